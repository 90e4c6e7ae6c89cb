/*
 * Turns the results of register calls into HTTP replies with a JSON body. ReplyBuilder serves
 * requests made of one or more calls: it merges decoded fields until the first failure, which then
 * becomes the reply. outcomeReply serves whole documents, where a lost answer may leave a document
 * open or stored, so it also tells the RegisterLine what happened and may wait for the register's
 * status. Both take failure bodies from noAnswerReply and refusalReply.
 */
#include "tools/frhost/serve/callreplies.h"

#include "codec/bytes.h"
#include "codec/statuscode.h"
#include "tools/frhost/fields.h"

namespace frhost::serve {
namespace {

using nlohmann::json;

// Timeout and Port count as silence; any other error is treated as an answer that could not be
// read. The choice decides between 503 and 502, and whether a failed begin may have opened a
// document.
bool unanswered(const CallResult& result) {
    return result.error == CallError::Timeout || result.error == CallError::Port;
}

json refusalBody(const Answer& answer) {
    json body{{"code", answer.status}, {"message", statusText(answer.status)}, {"id", answer.id}};
    if (answer.status == StatusCode::kMissingTag && answer.data.size() == 2) {
        body["missingTag"] = le::get16(answer.data.data());
    } else if (!answer.data.empty()) {
        body["data"] = toHex(answer.data);
    }
    return body;
}

}  // namespace

Reply noAnswerReply(const CallResult& result) {
    if (unanswered(result)) {
        return Reply{http::kUnavailable,
                     json{{"error", "the register is not answering"}, {"detail", result.message}}};
    }
    return Reply{http::kBadGateway, json{{"error", "the register's answer could not be read"},
                                         {"detail", result.message}}};
}

Reply refusalReply(const Answer& answer) {
    return Reply{http::kRefused, refusalBody(answer)};
}

bool ReplyBuilder::add(const CallResult& result, const Decoder& decode, const std::string& key) {
    // The first failure stands: later results are neither noted on the line nor decoded.
    if (failure_) {
        return false;
    }
    line_.note(result);
    if (!result.ok()) {
        failure_ = noAnswerReply(result);
        return false;
    }
    if (result.answer.status != StatusCode::kOk) {
        failure_ = refusalReply(result.answer);
        return false;
    }
    const std::optional<Fields> decoded = decode(result.answer.data);
    if (!decoded) {
        failure_ = Reply{http::kBadGateway, json{{"error", "answer data of unexpected shape"},
                                                 {"data", toHex(result.answer.data)}}};
        return false;
    }
    // The fields' own JSON values, as fr_host --json prints them.
    const json decodedJson(fieldsJson(*decoded));
    // With no key the fields merge into the top level, where a repeated name replaces the earlier
    // value. A key such as "items[]" appends an object to the list "items"; any other key holds
    // one object, and a second add under it replaces the first.
    if (key.empty()) {
        fields_.update(decodedJson);
    } else if (key.size() > 2 && key.compare(key.size() - 2, 2, "[]") == 0) {
        fields_[key.substr(0, key.size() - 2)].push_back(decodedJson);
    } else {
        fields_[key] = decodedJson;
    }
    return true;
}

void ReplyBuilder::unusable(const std::string& message) {
    if (!failure_) {
        failure_ = errorReply(http::kBadGateway, message);
    }
}

Reply ReplyBuilder::reply() const {
    if (failure_) {
        return *failure_;
    }
    json body{{"code", StatusCode::kOk}, {"message", statusText(StatusCode::kOk)}};
    body.update(fields_);
    return Reply{http::kOk, body};
}

Reply outcomeReply(RegisterLine& line, const DocumentOutcome& outcome, const Decoder& decode) {
    line.note(outcome.result);
    // A begin that was refused opened nothing, but one that got no answer may have been carried
    // out. A failure at any later step is taken to mean that the document began. Unless the
    // outcome is good or the cancel went through, the line is told of it.
    const bool beganOrMayHave = outcome.step != "begin" || unanswered(outcome.result);
    if (outcome.cancel) {
        line.note(*outcome.cancel);
    }
    if (beganOrMayHave && !outcome.ok() && !outcome.cancelled()) {
        line.noteDocumentMayBeOpen();
    }
    if (outcome.ok()) {
        ReplyBuilder builder(line);
        builder.add(outcome.result, decode);
        return builder.reply();
    }
    const bool cancelled = outcome.cancelled();
    if (!outcome.result.ok() && outcome.step == "end") {
        // The end may have been stored before the answer was lost: the host
        // must not make the document again without looking.
        json body{{"error", "outcome unknown"},
                  {"message",
                   "the end was sent and no answer came: the document may have been stored; "
                   "compare lastDocumentNumber with the number before the request"},
                  {"detail", outcome.result.message},
                  {"step", outcome.step},
                  {"cancelled", cancelled}};
        // When no status comes, registerAnswering is false and lastDocumentNumber stays null, so
        // the client still finds both keys.
        const std::optional<CallResult> status = line.waitForStatus();
        const std::optional<Fields> fields = status && status->answer.status == StatusCode::kOk
                                                 ? decodeRegisterStatus(status->answer.data)
                                                 : std::nullopt;
        // null means that the state was asked for but not learned, as against true or false for a
        // known one; the key is absent when there was no such query.
        if (outcome.openState) {
            body["documentOpen"] =
                outcome.openState->ok() ? json(!outcome.nothingLeftOpen()) : json(nullptr);
        }
        body["registerAnswering"] = status.has_value();
        body["lastDocumentNumber"] = nullptr;
        if (const Field* last = fields ? findField(*fields, "lastDocumentNumber") : nullptr) {
            body["lastDocumentNumber"] = last->json;
        }
        return Reply{http::kOutcomeUnknown, body};
    }
    Reply reply =
        outcome.result.ok() ? refusalReply(outcome.result.answer) : noAnswerReply(outcome.result);
    reply.body["step"] = outcome.step;
    reply.body["cancelled"] = cancelled;
    if (outcome.cancel && !cancelled) {
        reply.body["cancel"] = outcome.cancel->ok() ? statusText(outcome.cancel->answer.status)
                                                    : "no answer: " + outcome.cancel->message;
    }
    return reply;
}

}  // namespace frhost::serve
