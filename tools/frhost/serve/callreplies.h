#pragma once

#include "codec/bytes.h"
#include "tools/frhost/answers.h"
#include "tools/frhost/documentrunner.h"
#include "tools/frhost/hostclient.h"
#include "tools/frhost/operations/callsink.h"
#include "tools/frhost/serve/registerline.h"
#include "tools/frhost/serve/reply.h"

#include <functional>
#include <optional>
#include <string>

namespace frhost::serve {

// A call that brought back no answer: 503 when the register did not answer
// (it is gone or restarting; the request may be sent again), 502 when what
// came back could not be read.
Reply noAnswerReply(const CallResult& result);
// The register refused: 422 with its code, its message and what the answer
// carries (the missing tag of a refused end).
Reply refusalReply(const Answer& answer);

// Gathers the answers of the calls that one request makes into one reply:
// {"code": 0, "message": ..., fields...}, or the first failure.
class ReplyBuilder : public CallSink {
  public:
    explicit ReplyBuilder(RegisterLine& line) : line_(line) {}

    // Adds one call's decoded answer; false when the call failed, and the
    // reply then says why. Under key, the fields go into an object (or a
    // list, when key ends with "[]") of their own.
    bool add(const CallResult& result, const Decoder& decode, const std::string& key = "");
    bool failed() const { return failure_.has_value(); }

    bool show(const CallResult& result, const Decoder& decode, const std::string& group) override {
        return add(result, decode, group);
    }
    bool check(const CallResult& result, const Decoder& decode) override {
        return add(result, decode);
    }
    // 502 with the message: the register's data cannot be used.
    void unusable(const std::string& message) override;

    Reply reply() const;

  private:
    RegisterLine& line_;
    std::optional<Reply> failure_;
    nlohmann::json fields_ = nlohmann::json::object();
};

// A whole document's reply. Its end acknowledged: 200 with the close
// answer. A refusal: 422 with the step and whether the document was
// cancelled. The end sent but not answered: 504 "outcome unknown" with the
// register's last document number once it answers again, for the document
// may have been stored. Any other step unanswered: 503 (nothing was
// stored). A document the cancel could not reach is cancelled by the line
// once the register is back.
Reply outcomeReply(RegisterLine& line, const DocumentOutcome& outcome, const Decoder& decode);

}  // namespace frhost::serve
