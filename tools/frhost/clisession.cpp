#include "tools/frhost/clisession.h"

#include "codec/statuscode.h"
#include "tools/frhost/donetexts.h"

namespace frhost::cli {
namespace {

std::string rangeText(unsigned long long min, unsigned long long max) {
    if (min == 0 && max == kMax32)
        return "a 32-bit number";
    return "a number from " + std::to_string(min) + " to " + std::to_string(max);
}

// The command line's sink of an operation's answers: the shown fields are
// gathered and printed once at the end, an entry of a list at once.
class SessionSink : public CallSink {
  public:
    explicit SessionSink(Session& session) : session_(session) {}

    bool show(const CallResult& result, const Decoder& decode, const std::string& group) override {
        const bool listEntry = group.size() > 2 && group.compare(group.size() - 2, 2, "[]") == 0;
        if (listEntry) {
            Fields entry;
            rc_ = session_.collect(result, decode, entry);
            if (rc_ == kExitOk)
                session_.print(entry);
            return rc_ == kExitOk;
        }
        // A block of its own is told apart by its name's prefix.
        const Decoder named = group.empty() ? decode : [&decode, &group](const Bytes& data) {
            std::optional<Fields> fields = decode(data);
            if (fields) {
                for (Field& field : *fields)
                    field.name = group + "." + field.name;
            }
            return fields;
        };
        rc_ = session_.collect(result, named, fields_);
        shown_ = shown_ || rc_ == kExitOk;
        return rc_ == kExitOk;
    }

    bool check(const CallResult& result, const Decoder& decode) override {
        Fields ignored;
        rc_ = session_.collect(result, decode, ignored);
        return rc_ == kExitOk;
    }

    void unusable(const std::string& message) override {
        session_.err() << "fr_host: " << message << "\n";
        rc_ = kExitBadFrame;
    }

    int finish() {
        if (rc_ == kExitOk && shown_)
            session_.print(fields_);
        return rc_;
    }

  private:
    Session& session_;
    Fields fields_;
    bool shown_ = false;
    int rc_ = kExitOk;
};

}  // namespace

// Checks a number option or argument and hands it on in decimal, so that
// CLI11 stores it as it is meant.
CLI::Validator numberIn(unsigned long long min, unsigned long long max) {
    return CLI::Validator(
        [min, max](std::string& text) -> std::string {
            unsigned long long value = 0;
            if (!parseNumber(text, max, value) || value < min) {
                return "takes " + rangeText(min, max) + ", not " + text;
            }
            text = std::to_string(value);
            return {};
        },
        "");
}

int Session::usage(const std::string& message) const {
    return toolcli::usageError(command_, message, err_);
}

int Session::connect() {
    std::string error;
    if (!client_.open(options_.port, error)) {
        err_ << "fr_host: " << error << "\n";
        return kExitPort;
    }
    client_.setTimeoutMs(options_.timeoutMs);
    return kExitOk;
}

int Session::show(const CallResult& result, const Decoder& decode) {
    Fields fields;
    if (int rc = collect(result, decode, fields))
        return rc;
    print(fields);
    return kExitOk;
}

int Session::done(const CallResult& result, const std::string& word) {
    Fields fields;
    if (int rc = collect(result, nothingToShow, fields))
        return rc;
    const std::string line =
        doneText(command_.get_name(), word).value_or(command_.get_name() + " done");
    if (options_.json) {
        fields.push_back(Field::number("status", 0));
        fields.push_back(Field::text("done", line));
        out_ << formatJson(fields);
    } else {
        out_ << formatText(fields) << line << "\n";
    }
    return kExitOk;
}

int Session::collect(const CallResult& result, const Decoder& decode, Fields& fields) {
    if (!result.ok()) {
        return callFailure(result);
    }
    const Answer& answer = result.answer;
    if (answer.status != 0) {
        if (options_.json)
            out_ << formatJson(refusalFields(answer));
        reportRefusal(answer);
        return kExitRefused;
    }
    std::optional<Fields> decoded = decode(answer.data);
    if (!decoded) {
        err_ << "fr_host: answer data of unexpected shape: " << toHex(answer.data) << "\n";
        return kExitBadFrame;
    }
    if (fields.empty() && options_.verbose)
        fields.push_back(Field::number("id", answer.id));
    fields.insert(fields.end(), decoded->begin(), decoded->end());
    return kExitOk;
}

void Session::print(const Fields& fields) {
    out_ << (options_.json ? formatJson(fields) : formatText(fields));
}

int Session::callFailure(const CallResult& result) {
    err_ << "fr_host: " << result.message << "\n";
    return result.error == CallError::Timeout ? kExitTimeout
           : result.error == CallError::Port  ? kExitPort
                                              : kExitBadFrame;
}

Fields Session::refusalFields(const Answer& answer) const {
    Fields refusal{Field::number("status", answer.status)};
    if (options_.verbose)
        refusal.push_back(Field::number("id", answer.id));
    refusal.push_back(Field::text("message", statusText(answer.status)));
    if (answer.status == StatusCode::kMissingTag && answer.data.size() == 2) {
        refusal.push_back(Field::number("missingTag", le::get16(answer.data.data())));
    } else if (!answer.data.empty()) {
        refusal.push_back(Field::text("data", toHex(answer.data)));
    }
    return refusal;
}

void Session::reportRefusal(const Answer& answer) {
    err_ << "fr_host: the register answered status " << int(answer.status) << ": "
         << statusText(answer.status);
    if (answer.status == StatusCode::kMissingTag && answer.data.size() == 2) {
        err_ << ", tag " << le::get16(answer.data.data());
    }
    err_ << "\n";
}

int Session::showOutcome(const DocumentOutcome& outcome, const Decoder& decode) {
    if (outcome.ok()) {
        return show(outcome.result, decode);
    }
    std::string cancelText;
    if (outcome.cancel) {
        const CallResult& cancel = *outcome.cancel;
        cancelText = !cancel.ok() ? "the cancel got no answer: " + cancel.message
                     : cancel.answer.status == 0
                         ? "the document was cancelled"
                         : "the cancel answered status " + std::to_string(cancel.answer.status) +
                               ": " + statusText(cancel.answer.status);
    }
    err_ << "fr_host: the " << outcome.step << " step failed"
         << (cancelText.empty() ? "" : "; " + cancelText) << "\n";
    if (outcome.openState) {
        reportDamagedEnd(outcome);
    }
    if (!outcome.result.ok()) {
        return callFailure(outcome.result);
    }
    if (options_.json) {
        Fields fields = refusalFields(outcome.result.answer);
        fields.push_back(Field::text("step", outcome.step));
        fields.push_back(Field::flag("cancelled", outcome.cancelled()));
        out_ << formatJson(fields);
    }
    reportRefusal(outcome.result.answer);
    return kExitRefused;
}

void Session::reportDamagedEnd(const DocumentOutcome& outcome) {
    const CallResult& state = *outcome.openState;
    err_ << "fr_host: "
         << (!state.ok() ? "whether a document is still open is unknown: " + state.message
             : outcome.nothingLeftOpen()
                 ? std::string("no document is open now: the end may have been stored")
             : state.answer.status == 0
                 ? std::string("the document was still open: the end was not stored")
                 : "the open document query answered status " +
                       std::to_string(state.answer.status));
    const std::optional<Fields> status =
        outcome.registerStatus && outcome.registerStatus->ok() &&
                outcome.registerStatus->answer.status == 0
            ? decodeRegisterStatus(outcome.registerStatus->answer.data)
            : std::nullopt;
    if (const Field* last = status ? findField(*status, "lastDocumentNumber") : nullptr) {
        err_ << "; the last document is number " << last->json.dump();
    }
    err_ << "\n";
}

int Session::run(const std::function<void(RegisterOperations&)>& operation) {
    if (int rc = connect())
        return rc;
    SessionSink sink(*this);
    RegisterOperations operations(client_, sink);
    operation(operations);
    return sink.finish();
}

CLI::Option* argument(CLI::App& command, const std::string& name, std::string& value,
                      const std::string& help) {
    return command.add_option(name, value, help)->type_name("");
}

void addLogin(CLI::App& command, LoginArgs& login) {
    command.add_option("--cashier", login.number, "the cashier in whose name it is made (1-20)")
        ->type_name("N")
        ->required()
        ->transform(numberIn(1, 20));
    command.add_option("--password", login.password, "that cashier's password (32-bit)")
        ->type_name("P")
        ->required()
        ->transform(numberIn(0, kMax32));
}

std::optional<Fields> rawFields(const Bytes& data) {
    return Fields{Field::number("status", 0), Field::text("data", toHex(data))};
}

}  // namespace frhost::cli
