#pragma once

// The pieces that every group of fr_host's commands uses: the options of
// a run, its session with the register, and the helpers that define
// arguments. Only the command line's own files include it.

#include "tools/cli/toolcli.h"
#include "tools/frhost/answers.h"
#include "tools/frhost/cli.h"
#include "tools/frhost/documentrunner.h"
#include "tools/frhost/hostclient.h"
#include "tools/frhost/operations/registeroperations.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace frhost::cli {

inline constexpr unsigned long long kMax32 = 0xFFFFFFFFull;

struct Options {
    std::string port;
    bool json = false;
    bool verbose = false;
    int timeoutMs = 0;  // the wait of each command (tools/frhost/timeouts.h)
};

// Checks a number option or argument and hands it on in decimal, so that
// CLI11 stores it as it is meant.
CLI::Validator numberIn(unsigned long long min, unsigned long long max);

// One run of a command: the options, the line and where its output goes.
class Session {
  public:
    Session(const Options& options, const CLI::App& command, std::ostream& out, std::ostream& err)
        : options_(options), command_(command), out_(out), err_(err) {}

    // A command line that the command's own checks refuse; nothing is sent.
    int usage(const std::string& message) const;

    int connect();

    // Prints the answer of one call through decode.
    int show(const CallResult& result, const Decoder& decode);

    // The answer of a command whose success carries no data: the line of
    // what was done (tools/frhost/donetexts.h), with --json the status and
    // that line as "done". Data in the answer is of unexpected shape.
    int done(const CallResult& result, const std::string& word = "");

    // Adds the decoded answer of one call to fields; a failed call or a
    // refusal is reported here, and its exit code returned.
    int collect(const CallResult& result, const Decoder& decode, Fields& fields);

    void print(const Fields& fields);

    // A failed call as an exit code, its message on the error stream.
    int callFailure(const CallResult& result);

    Fields refusalFields(const Answer& answer) const;

    void reportRefusal(const Answer& answer);

    // A whole document's outcome: its close answer, or the step that failed
    // and whether the document was cancelled after it.
    int showOutcome(const DocumentOutcome& outcome, const Decoder& decode);
    // After an end that met only a damaged frame's answer: what the register
    // says of its open document and its last document number.
    void reportDamagedEnd(const DocumentOutcome& outcome);

    // Opens the line and runs one of the operations that the service makes
    // alike; its shown answers are printed as one set of fields.
    int run(const std::function<void(RegisterOperations&)>& operation);

    HostClient& client() { return client_; }
    std::ostream& err() { return err_; }
    std::ostream& out() { return out_; }
    const Options& options() const { return options_; }

  private:
    const Options& options_;
    const CLI::App& command_;
    std::ostream& out_;
    std::ostream& err_;
    HostClient client_;
};

// What a command does once its command line is parsed: its own checks, then
// its calls. Its CLI11 command keeps the parsed values alive until then.
using Run = std::function<int(Session&)>;
// Adds a command's arguments and options to its CLI11 command.
using Define = std::function<Run(CLI::App& command)>;

CLI::Option* argument(CLI::App& command, const std::string& name, std::string& value,
                      const std::string& help);

template <typename T>
CLI::Option* numberArgument(CLI::App& command, const std::string& name, T& value,
                            const std::string& help, unsigned long long min,
                            unsigned long long max) {
    return command.add_option(name, value, help)->type_name("")->transform(numberIn(min, max));
}

// LOGIN: the cashier in whose name a command is made.
struct LoginArgs {
    unsigned number = 0;
    std::uint32_t password = 0;

    CashierLogin login() const {
        CashierLogin login;
        login.number = static_cast<std::uint8_t>(number);
        login.password = password;
        return login;
    }
};

void addLogin(CLI::App& command, LoginArgs& login);

// The answer's status and data as they are.
std::optional<Fields> rawFields(const Bytes& data);

}  // namespace frhost::cli
