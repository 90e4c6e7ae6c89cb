#pragma once

#include "tools/frhost/documentrunner.h"
#include "tools/frhost/hostclient.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace frhost::serve {

struct LineOptions {
    std::string port;
    // One wait for every answer; 0 keeps each command's own wait.
    int timeoutMs = 0;
    // How long a check that the register answers again waits.
    int probeMs = 1000;
    // How long a request whose end got no answer waits for the register to
    // answer again before it says what the register holds.
    int recoveryWaitMs = 30000;
    // Runs after each request is written (HostClient::setRequestSentHook):
    // how a test takes the register away in the middle of a command.
    std::function<void(std::uint8_t code)> requestSent;
};

// The service's one hold on the register's line, used by the worker thread
// alone. It remembers whether the register answered the last call, so that
// once it stops answering requests are turned away at once (a cheap check
// first) instead of each waiting out a command's full time.
class RegisterLine {
  public:
    explicit RegisterLine(LineOptions options);

    // Whether a request may be sent now: the line is open and the register
    // answered the last call, or answers a check now. A document that a
    // request may have left open when the register went away is cancelled
    // before anything else is sent, so that the next begin is not refused.
    bool ready();
    HostClient& client() { return client_; }
    // Opens the line now: how the service finds at its start that it cannot
    // have the line (no such device, no right, another program holds it).
    bool open(std::string& error);
    // Why the register last could not be reached: the open's error or the
    // check's; what a refused request names as its cause.
    const std::string& fault() const { return fault_; }

    // Takes note of a call's result: a call with no answer means the
    // register is gone until it answers a check again.
    void note(const CallResult& result);
    // A document may be open on the register with nobody to end it.
    void noteDocumentMayBeOpen() { documentMayBeOpen_ = true; }

    // Waits at most recoveryWaitMs for the register to answer again and
    // gives its status answer (0x30); empty when it did not answer in time.
    std::optional<CallResult> waitForStatus();

    const LineOptions& options() const { return options_; }

    // What the document jobs run just before a document's end is sent, for
    // the job running now (set by the keyed requests around one job).
    void setBeforeDocumentEnd(DocumentRunner::BeforeEnd beforeEnd) {
        beforeDocumentEnd_ = std::move(beforeEnd);
    }
    const DocumentRunner::BeforeEnd& beforeDocumentEnd() const { return beforeDocumentEnd_; }

  private:
    bool probe();

    LineOptions options_;
    HostClient client_;
    bool answering_ = false;
    bool documentMayBeOpen_ = false;
    std::string fault_;
    DocumentRunner::BeforeEnd beforeDocumentEnd_;
};

}  // namespace frhost::serve
