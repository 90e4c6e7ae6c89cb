#include "tools/frhost/cli.h"

#include "codec/commandcode.h"
#include "codec/cp866.h"
#include "codec/statuscode.h"
#include "state/frsettings.h"
#include "state/printersettings.h"
#include "tools/cli/toolcli.h"
#include "tools/frhost/answers.h"
#include "tools/frhost/counterblocks.h"
#include "tools/frhost/documentrunner.h"
#include "tools/frhost/hostclient.h"
#include "tools/frhost/jsoninput.h"
#include "tools/frhost/reports.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace frhost {
namespace {

static_assert(kExitUsage == toolcli::kExitUsage, "a wrong command line exits alike in every tool");

const std::vector<toolcli::ExitCode> kExitCodes = {
    {kExitOk, "success"},
    {kExitUsage, "wrong command line or input file; nothing was sent"},
    {kExitPort, "the port cannot be opened or used"},
    {kExitTimeout, "no answer within the wait"},
    {kExitBadFrame, "an answer with a CRC mismatch or of impossible form"},
    {kExitRefused, "the register refused: a non-zero status, shown with its meaning"},
};

constexpr unsigned long long kMax32 = 0xFFFFFFFFull;

struct Options {
    std::string port;
    bool json = false;
    bool verbose = false;
    int timeoutMs = 0;  // the wait of each command (tools/frhost/timeouts.h)
};

// A number as people and scripts write it: decimal, or hex after 0x. A
// leading zero does not make it octal: a password typed as 0123 is 123.
bool parseNumber(const std::string& text, unsigned long long max, unsigned long long& value) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") !=
                              std::string::npos) {
        return false;
    }
    errno = 0;
    value = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
    return errno == 0 && value <= max;
}

std::string rangeText(unsigned long long min, unsigned long long max) {
    if (min == 0 && max == kMax32)
        return "a 32-bit number";
    return "a number from " + std::to_string(min) + " to " + std::to_string(max);
}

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

// One run of a command: the options, the line and where its output goes.
class Session {
  public:
    Session(const Options& options, const CLI::App& command, std::ostream& out, std::ostream& err)
        : options_(options), command_(command), out_(out), err_(err) {}

    // A command line that the command's own checks refuse; nothing is sent.
    int usage(const std::string& message) const {
        return toolcli::usageError(command_, message, err_);
    }

    int connect() {
        std::string error;
        if (!client_.open(options_.port, error)) {
            err_ << "fr_host: " << error << "\n";
            return kExitPort;
        }
        client_.setTimeoutMs(options_.timeoutMs);
        return kExitOk;
    }

    // Prints the answer of one call through decode.
    int show(const CallResult& result, const Decoder& decode) {
        Fields fields;
        if (int rc = collect(result, decode, fields))
            return rc;
        print(fields);
        return kExitOk;
    }

    // Adds the decoded answer of one call to fields; a failed call or a
    // refusal is reported here, and its exit code returned.
    int collect(const CallResult& result, const Decoder& decode, Fields& fields) {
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

    void print(const Fields& fields) {
        out_ << (options_.json ? formatJson(fields) : formatText(fields));
    }

    // A failed call as an exit code, its message on the error stream.
    int callFailure(const CallResult& result) {
        err_ << "fr_host: " << result.message << "\n";
        return result.error == CallError::Timeout ? kExitTimeout
               : result.error == CallError::Port  ? kExitPort
                                                  : kExitBadFrame;
    }

    Fields refusalFields(const Answer& answer) const {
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

    void reportRefusal(const Answer& answer) {
        err_ << "fr_host: the register answered status " << int(answer.status) << ": "
             << statusText(answer.status);
        if (answer.status == StatusCode::kMissingTag && answer.data.size() == 2) {
            err_ << ", tag " << le::get16(answer.data.data());
        }
        err_ << "\n";
    }

    // A whole document's outcome: its close answer, or the step that failed
    // and whether the document was cancelled after it.
    int showOutcome(const DocumentOutcome& outcome, const Decoder& decode) {
        if (outcome.ok()) {
            return show(outcome.result, decode);
        }
        std::string cancelText;
        if (outcome.cancel) {
            const CallResult& cancel = *outcome.cancel;
            cancelText = !cancel.ok()                ? "the cancel got no answer: " + cancel.message
                         : cancel.answer.status == 0 ? "the document was cancelled"
                                                     : "the cancel answered status " +
                                                           std::to_string(cancel.answer.status) +
                                                           ": " + statusText(cancel.answer.status);
        }
        err_ << "fr_host: the " << outcome.step << " step failed"
             << (cancelText.empty() ? "" : "; " + cancelText) << "\n";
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
                      const std::string& help) {
    return command.add_option(name, value, help)->type_name("");
}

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

std::optional<Fields> nothingToShow(const Bytes& data) {
    return data.empty() ? std::optional<Fields>(Fields{}) : std::nullopt;
}

// ------------------------------------------------------------ queries

// A command without arguments whose answer decode reads.
Define query(std::uint8_t code, Decoder decode) {
    return [code, decode](CLI::App&) -> Run {
        return [code, decode](Session& session) -> int {
            if (int rc = session.connect())
                return rc;
            return session.show(session.client().call(code), decode);
        };
    };
}

Run defineResend(CLI::App&) {
    return [](Session& session) -> int {
        if (int rc = session.connect())
            return rc;
        return session.show(session.client().resend(), rawFields);
    };
}

Run defineTag(CLI::App& command) {
    auto tag = std::make_shared<unsigned>(0);
    numberArgument(command, "NUMBER", *tag, "the tag number (0-65535)", 0, 0xFFFF)->required();
    return [tag](Session& session) -> int {
        if (int rc = session.connect())
            return rc;
        Bytes data;
        le::append16(data, static_cast<std::uint16_t>(*tag));
        return session.show(session.client().call(CommandCode::kRegistrationTag, 0, data),
                            decodeRegistrationTag);
    };
}

Run defineRegistration(CLI::App&) {
    return [](Session& session) -> int {
        if (int rc = session.connect())
            return rc;
        static constexpr std::uint16_t kTags[] = {11037, 11018, 11048, 11187, 11009, 11012,
                                                  11041, 13105, 13106, 13107, 13108, 13109};
        for (std::uint16_t number : kTags) {
            Bytes data;
            le::append16(data, number);
            if (int rc = session.show(session.client().call(CommandCode::kRegistrationTag, 0, data),
                                      decodeRegistrationTag)) {
                return rc;
            }
        }
        return kExitOk;
    };
}

Run defineSetSerial(CLI::App& command) {
    struct Args {
        std::string digits;
        LoginArgs login;
    };
    auto args = std::make_shared<Args>();
    argument(command, "DIGITS", args->digits, "the serial number: 10 digits")->required();
    addLogin(command, args->login);
    return [args](Session& session) -> int {
        // The register keeps the number for good: a wrong one is refused
        // here rather than stored.
        const std::string& digits = args->digits;
        if (digits.size() != 10 || digits.find_first_not_of("0123456789") != std::string::npos) {
            return session.usage("DIGITS is a serial number of 10 digits, not \"" + digits + "\"");
        }
        if (int rc = session.connect())
            return rc;
        Bytes request;
        request.push_back(static_cast<std::uint8_t>(args->login.number));
        le::append32(request, args->login.password);
        request.insert(request.end(), digits.begin(), digits.end());
        return session.show(session.client().call(CommandCode::kSetSerialNumber, 0, request),
                            rawFields);
    };
}

// The printer check (192) and then the sensors as the status flags keep
// them (0x30): the check's answer has no room for the near-end sensor.
Run definePrinterStatus(CLI::App&) {
    return [](Session& session) -> int {
        if (int rc = session.connect())
            return rc;
        const CallResult check = session.client().call(CommandCode::kPrinterStatus);
        if (!check.ok())
            return session.callFailure(check);
        const CallResult status = session.client().call(CommandCode::kRegisterStatus);
        if (!status.ok())
            return session.callFailure(status);
        Fields fields = session.refusalFields(check.answer);
        if (check.answer.status == StatusCode::kOk) {
            // The message of a success says nothing.
            fields.erase(fields.end() - 1);
        }
        const std::optional<std::uint16_t> flags = status.answer.status == StatusCode::kOk
                                                       ? statusFlags(status.answer.data)
                                                       : std::nullopt;
        if (flags) {
            const Fields sensors = printerSensors(*flags);
            fields.insert(fields.end(), sensors.begin(), sensors.end());
        } else if (status.answer.status != StatusCode::kOk) {
            session.err() << "fr_host: the paper sensors are not known: the status query "
                             "answered status "
                          << int(status.answer.status) << ": " << statusText(status.answer.status)
                          << "\n";
        } else {
            session.err() << "fr_host: status answer of unexpected shape: "
                          << toHex(status.answer.data) << "\n";
            return kExitBadFrame;
        }
        session.print(fields);
        if (check.answer.status != StatusCode::kOk) {
            session.reportRefusal(check.answer);
            return kExitRefused;
        }
        return kExitOk;
    };
}

Run defineCut(CLI::App&) {
    return [](Session& session) -> int {
        if (int rc = session.connect())
            return rc;
        return session.show(session.client().call(CommandCode::kCutPaper), rawFields);
    };
}

Run definePrintRaw(CLI::App& command) {
    auto hex = std::make_shared<std::string>();
    argument(command, "HEX", *hex, "the bytes as hex digits, e.g. 1B64 03")->required();
    return [hex](Session& session) -> int {
        Bytes data;
        if (!fromHex(*hex, data) || data.empty()) {
            return session.usage("HEX takes the bytes as an even number of hex digits");
        }
        if (int rc = session.connect())
            return rc;
        return session.show(session.client().call(CommandCode::kPrintRaw, 0, data), rawFields);
    };
}

Run definePrint(CLI::App& command) {
    struct Args {
        bool center = false;
        bool right = false;
        bool bold = false;
        bool inverted = false;
        bool enlarged = false;
        bool cut = false;
        unsigned font = 0;
        unsigned spacing = 0;
        std::string text;
    };
    auto args = std::make_shared<Args>();
    argument(command, "TEXT", args->text, "UTF-8 text; -- before a text that begins with -")
        ->required();
    CLI::Option* center = command.add_flag("--center", args->center, "centred");
    command.add_flag("--right", args->right, "aligned right")->excludes(center);
    command.add_flag("--bold", args->bold, "bold");
    command.add_flag("--inverted", args->inverted, "white on black");
    command.add_flag("--enlarged", args->enlarged, "double size");
    command.add_flag("--cut", args->cut, "cut the paper after the text");
    command.add_option("--font", args->font, "font 0-3")->type_name("N")->transform(numberIn(0, 3));
    command.add_option("--spacing", args->spacing, "line spacing 0-5")
        ->type_name("N")
        ->transform(numberIn(0, 5));
    return [args](Session& session) -> int {
        const std::optional<std::string> encoded = cp866::fromUtf8(args->text);
        if (!encoded) {
            return session.usage("TEXT has characters that code page 866 cannot print");
        }
        const std::uint8_t alignment = args->center ? 1 : args->right ? 2 : 0;
        const std::uint8_t flags =
            static_cast<std::uint8_t>((args->bold ? 0x01 : 0) | (args->inverted ? 0x04 : 0) |
                                      (args->enlarged ? 0x08 : 0) | (args->cut ? 0x10 : 0));
        // The four style bytes, then the text in code page 866.
        Bytes request = {static_cast<std::uint8_t>(args->spacing), alignment,
                         static_cast<std::uint8_t>(args->font), flags};
        request.insert(request.end(), encoded->begin(), encoded->end());
        if (int rc = session.connect())
            return rc;
        return session.show(session.client().call(CommandCode::kPrintFormattedText, 0, request),
                            rawFields);
    };
}

Run defineRaw(CLI::App& command) {
    struct Args {
        unsigned code = 0;
        std::uint32_t id = 0;
        std::string hex;
    };
    auto args = std::make_shared<Args>();
    numberArgument(command, "CODE", args->code, "the command code, decimal or 0x hex", 0, 0xFF)
        ->required();
    numberArgument(command, "ID", args->id,
                   "the transaction identifier (32-bit; 0 or none: a fresh one)", 0, kMax32);
    argument(command, "HEX", args->hex, "the request data as hex digits");
    return [args](Session& session) -> int {
        Bytes data;
        if (!fromHex(args->hex, data)) {
            return session.usage("HEX must be an even number of hex digits");
        }
        if (int rc = session.connect())
            return rc;
        return session.show(
            session.client().call(static_cast<std::uint8_t>(args->code), args->id, data),
            rawFields);
    };
}

// ------------------------------------------------------------ configuration

// A UTF-8 name as the register keeps it: code page 866, at most maxBytes.
std::optional<std::string> recordName(const std::string& text, std::size_t maxBytes,
                                      std::string& error) {
    std::optional<std::string> encoded = cp866::fromUtf8(text);
    if (!encoded) {
        error = "the name has characters that code page 866 cannot hold";
        return std::nullopt;
    }
    if (encoded->size() > maxBytes) {
        error = "the name is longer than the record's " + std::to_string(maxBytes) + " characters";
        return std::nullopt;
    }
    return encoded;
}

// Reads one record of the table before it is changed, so that the fields
// the command line does not name keep their stored values.
std::optional<Bytes> storedImage(Session& session, const CashierLogin& login, TableKind kind,
                                 std::uint8_t number, int& rc) {
    Bytes image;
    Fields ignored;
    rc = session.collect(
        session.client().readTableRecord(login, kind, number),
        [&image](const Bytes& data) -> std::optional<Fields> {
            image = data;
            return Fields{};
        },
        ignored);
    if (rc != kExitOk)
        return std::nullopt;
    return image;
}

// NUMBER and LOGIN, of the commands on one record of a table.
struct RecordArgs {
    unsigned number = 0;
    LoginArgs login;
};

void addRecord(CLI::App& command, RecordArgs& record) {
    numberArgument(command, "NUMBER", record.number, "the record number (1-20)", 1, 20)->required();
    addLogin(command, record.login);
}

Define readRecord(TableKind kind, std::optional<Fields> (*decode)(const Bytes&)) {
    return [kind, decode](CLI::App& command) -> Run {
        auto args = std::make_shared<RecordArgs>();
        addRecord(command, *args);
        return [args, kind, decode](Session& session) -> int {
            if (int rc = session.connect())
                return rc;
            return session.show(
                session.client().readTableRecord(args->login.login(), kind,
                                                 static_cast<std::uint8_t>(args->number)),
                decode);
        };
    };
}

Run defineSetCashier(CLI::App& command) {
    struct Args {
        RecordArgs record;
        std::string name;
        std::uint32_t password = 0;
        std::string rights;
        CLI::Option* nameGiven = nullptr;
        CLI::Option* passwordGiven = nullptr;
        CLI::Option* rightsGiven = nullptr;
    };
    auto args = std::make_shared<Args>();
    addRecord(command, args->record);
    args->nameGiven =
        command.add_option("--name", args->name, "the cashier's name")->type_name("TEXT");
    args->passwordGiven =
        command.add_option("--new-password", args->password, "the cashier's new password (32-bit)")
            ->type_name("P")
            ->transform(numberIn(0, kMax32));
    args->rightsGiven =
        command
            .add_option("--rights", args->rights,
                        "a number, or names separated by commas: sales, shift-and-cash, "
                        "configuration, registration, returns, serial-number, goods-tables, "
                        "cashier-table, all")
            ->type_name("RIGHTS");
    return [args](Session& session) -> int {
        std::optional<std::string> name;
        std::string error;
        if (*args->nameGiven && !(name = recordName(args->name, Cashier::kMaxNameBytes, error)))
            return session.usage("--name: " + error);
        std::optional<std::uint16_t> rights;
        if (*args->rightsGiven && !(rights = parseRights(args->rights)))
            return session.usage("--rights takes a number or names of rights, not " + args->rights);
        if (int rc = session.connect())
            return rc;
        const CashierLogin login = args->record.login.login();
        const auto number = static_cast<std::uint8_t>(args->record.number);
        int rc = kExitOk;
        const std::optional<Bytes> stored =
            storedImage(session, login, TableKind::Cashiers, number, rc);
        if (!stored)
            return rc;
        Cashier cashier;
        if (!cashierFromImage(*stored, cashier)) {
            session.err() << "fr_host: the stored cashier record is of unexpected shape\n";
            return kExitBadFrame;
        }
        if (name)
            cashier.name = *name;
        if (*args->passwordGiven)
            cashier.password = args->password;
        if (rights)
            cashier.rights = *rights;
        return session.show(session.client().writeCashier(login, cashier), decodeCashier);
    };
}

Run defineSetSection(CLI::App& command) {
    struct Args {
        RecordArgs record;
        std::string name;
    };
    auto args = std::make_shared<Args>();
    addRecord(command, args->record);
    command.add_option("--name", args->name, "the section's name; an empty text clears it")
        ->type_name("TEXT")
        ->required();
    return [args](Session& session) -> int {
        std::string error;
        const std::optional<std::string> name =
            recordName(args->name, Section::kMaxNameBytes, error);
        if (!name)
            return session.usage("--name: " + error);
        if (int rc = session.connect())
            return rc;
        return session.show(session.client().writeSection(
                                args->record.login.login(),
                                Section(static_cast<std::uint8_t>(args->record.number), *name)),
                            decodeSection);
    };
}

Run defineSetDiscount(CLI::App& command) {
    struct Args {
        RecordArgs record;
        std::string kind;
        std::string value;
        std::string name;
        CLI::Option* kindGiven = nullptr;
        CLI::Option* valueGiven = nullptr;
        CLI::Option* nameGiven = nullptr;
    };
    auto args = std::make_shared<Args>();
    addRecord(command, args->record);
    args->kindGiven = command.add_option("--kind", args->kind, "amount, percent or none")
                          ->type_name("KIND")
                          ->check(CLI::IsMember({"amount", "percent", "none"}));
    args->valueGiven =
        command.add_option("--value", args->value, "roubles or percent with up to two decimals")
            ->type_name("V");
    args->nameGiven =
        command.add_option("--name", args->name, "the discount's name")->type_name("TEXT");
    return [args](Session& session) -> int {
        std::optional<std::int64_t> value;
        if (*args->valueGiven && !(value = parseHundredths(args->value)))
            return session.usage("--value takes a number with up to two decimals, not " +
                                 args->value);
        std::optional<std::string> name;
        std::string error;
        if (*args->nameGiven && !(name = recordName(args->name, Discount::kMaxNameBytes, error)))
            return session.usage("--name: " + error);
        if (int rc = session.connect())
            return rc;
        const CashierLogin login = args->record.login.login();
        int rc = kExitOk;
        const std::optional<Bytes> stored =
            storedImage(session, login, TableKind::Discounts,
                        static_cast<std::uint8_t>(args->record.number), rc);
        if (!stored)
            return rc;
        Discount discount;
        if (!discountFromImage(*stored, discount)) {
            session.err() << "fr_host: the stored discount record is of unexpected shape\n";
            return kExitBadFrame;
        }
        if (*args->kindGiven) {
            discount.kind = args->kind == "amount"    ? Discount::kFixedAmount
                            : args->kind == "percent" ? Discount::kPercentage
                                                      : Discount::kNotSet;
        }
        if (value)
            discount.value = *value;
        if (name)
            discount.name = *name;
        return session.show(session.client().writeDiscount(login, discount), decodeDiscount);
    };
}

Run defineClock(CLI::App&) {
    return [](Session& session) -> int {
        if (int rc = session.connect())
            return rc;
        return session.show(session.client().readClock(), decodeClock);
    };
}

Run defineSetClock(CLI::App& command) {
    struct Args {
        std::string time;
        LoginArgs login;
    };
    auto args = std::make_shared<Args>();
    argument(command, "TIME", args->time,
             "local time as \"2026-12-18 10:00:00\", or now for this computer's")
        ->required();
    addLogin(command, args->login);
    return [args](Session& session) -> int {
        std::optional<std::uint32_t> seconds;
        if (args->time == "now") {
            const std::time_t now = std::time(nullptr);
            if (now >= 0 && now <= 0x7FFFFFFF)
                seconds = static_cast<std::uint32_t>(now);
        } else {
            seconds = parseClockText(args->time);
        }
        if (!seconds) {
            return session.usage(
                "TIME is a local time as \"YYYY-MM-DD HH:MM:SS\" that exists and is before "
                "2038-01-19, or now");
        }
        if (int rc = session.connect())
            return rc;
        return session.show(session.client().setClock(args->login.login(), *seconds), decodeClock);
    };
}

// The register's settings as one set of fields: one read per setting.
int showSettings(Session& session, const CashierLogin& login) {
    Fields fields;
    if (int rc =
            session.collect(session.client().readSetting(login, FrSettings::kRoundingModeSetting),
                            decodeRoundingMode, fields))
        return rc;
    session.print(fields);
    return kExitOk;
}

int showPrinterSettings(Session& session, const CashierLogin& login) {
    Fields fields;
    if (int rc = session.collect(
            session.client().readPrinterSetting(login, PrinterSettings::kPaperWidthSetting),
            decodePaperWidth, fields))
        return rc;
    if (int rc = session.collect(
            session.client().readPrinterSetting(login, PrinterSettings::kPrinterFlagsSetting),
            decodePrinterFlags, fields))
        return rc;
    session.print(fields);
    return kExitOk;
}

Define settings(int (*show)(Session&, const CashierLogin&)) {
    return [show](CLI::App& command) -> Run {
        auto login = std::make_shared<LoginArgs>();
        addLogin(command, *login);
        return [login, show](Session& session) -> int {
            if (int rc = session.connect())
                return rc;
            return show(session, login->login());
        };
    };
}

Run defineSetSettings(CLI::App& command) {
    struct Args {
        std::string rounding;
        LoginArgs login;
    };
    auto args = std::make_shared<Args>();
    command.add_option("--rounding", args->rounding, "half-up, half-to-even or a number 0-255")
        ->type_name("MODE")
        ->required();
    addLogin(command, args->login);
    return [args](Session& session) -> int {
        unsigned long long mode = 0;
        if (args->rounding == "half-up") {
            mode = FrSettings::kRoundHalfUp;
        } else if (args->rounding == "half-to-even") {
            mode = FrSettings::kRoundHalfToEven;
        } else if (!parseNumber(args->rounding, 0xFF, mode)) {
            return session.usage("--rounding takes half-up, half-to-even or a number 0-255, not " +
                                 args->rounding);
        }
        if (int rc = session.connect())
            return rc;
        const CashierLogin login = args->login.login();
        Fields ignored;
        if (int rc = session.collect(
                session.client().writeSetting(login, FrSettings::kRoundingModeSetting,
                                              Bytes{static_cast<std::uint8_t>(mode)}),
                nothingToShow, ignored))
            return rc;
        return showSettings(session, login);
    };
}

Run defineSetPrinterSettings(CLI::App& command) {
    struct Args {
        unsigned width = 0;
        std::uint32_t flags = 0;
        LoginArgs login;
        CLI::Option* widthGiven = nullptr;
        CLI::Option* flagsGiven = nullptr;
    };
    auto args = std::make_shared<Args>();
    args->widthGiven =
        command.add_option("--paper-width", args->width, "paper width in mm (1-255)")
            ->type_name("MM")
            ->transform(numberIn(1, 0xFF));
    args->flagsGiven = command.add_option("--flags", args->flags, "printer flags (32-bit)")
                           ->type_name("N")
                           ->transform(numberIn(0, kMax32));
    addLogin(command, args->login);
    return [args](Session& session) -> int {
        if (!*args->widthGiven && !*args->flagsGiven)
            return session.usage("give --paper-width MM, --flags N or both");
        if (int rc = session.connect())
            return rc;
        const CashierLogin login = args->login.login();
        Fields ignored;
        if (*args->widthGiven) {
            if (int rc = session.collect(session.client().writePrinterSetting(
                                             login, PrinterSettings::kPaperWidthSetting,
                                             Bytes{static_cast<std::uint8_t>(args->width)}),
                                         nothingToShow, ignored))
                return rc;
        }
        if (*args->flagsGiven) {
            Bytes value;
            le::append32(value, args->flags);
            if (int rc = session.collect(session.client().writePrinterSetting(
                                             login, PrinterSettings::kPrinterFlagsSetting, value),
                                         nothingToShow, ignored))
                return rc;
        }
        return showPrinterSettings(session, login);
    };
}

// ------------------------------------------------------------ documents

// The text of FILE, or of standard input for "-".
std::optional<std::string> readInput(const std::string& path, std::string& error) {
    std::string text;
    if (path == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        if (std::cin.bad()) {
            error = "cannot read standard input";
            return std::nullopt;
        }
        return text;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return text;
}

// LOGIN and the optional operator name of a document's begin.
struct BeginArgs {
    LoginArgs login;
    std::string operatorName;
};

void addBegin(CLI::App& command, BeginArgs& begin) {
    addLogin(command, begin.login);
    command
        .add_option("--operator", begin.operatorName,
                    "a name printed and stored instead of the cashier's")
        ->type_name("NAME");
}

// The operator name in code page 866, or the usage error's exit code.
std::optional<std::string> operatorName(Session& session, const BeginArgs& begin, int& rc) {
    std::string error;
    std::optional<std::string> encoded =
        recordName(begin.operatorName, kMaxOperatorNameBytes, error);
    if (!encoded)
        rc = session.usage("--operator: " + error);
    return encoded;
}

Decoder closeDecoder(DocumentType kind) {
    return [kind](const Bytes& data) { return decodeCloseAnswer(kind, data); };
}

Define plainDocument(DocumentType kind) {
    return [kind](CLI::App& command) -> Run {
        auto begin = std::make_shared<BeginArgs>();
        addBegin(command, *begin);
        return [begin, kind](Session& session) -> int {
            int rc = kExitOk;
            const std::optional<std::string> name = operatorName(session, *begin, rc);
            if (!name)
                return rc;
            if ((rc = session.connect()))
                return rc;
            DocumentRunner runner(session.client());
            return session.showOutcome(runner.plain(kind, begin->login.login(), *name),
                                       closeDecoder(kind));
        };
    };
}

Define cashDocument(DocumentType kind) {
    return [kind](CLI::App& command) -> Run {
        struct Args {
            std::string amount;
            BeginArgs begin;
        };
        auto args = std::make_shared<Args>();
        argument(command, "AMOUNT", args->amount, "roubles with up to two decimals, e.g. 100.50")
            ->required();
        addBegin(command, args->begin);
        return [args, kind](Session& session) -> int {
            const std::optional<std::int64_t> amount = parseHundredths(args->amount);
            if (!amount) {
                return session.usage(
                    "AMOUNT is roubles with up to two decimals, e.g. 100.50, "
                    "not " +
                    args->amount);
            }
            int rc = kExitOk;
            const std::optional<std::string> name = operatorName(session, args->begin, rc);
            if (!name)
                return rc;
            if ((rc = session.connect()))
                return rc;
            DocumentRunner runner(session.client());
            const CashierLogin login = args->begin.login.login();
            return session.showOutcome(kind == DocumentType::CashIn
                                           ? runner.cashIn(login, *amount, *name)
                                           : runner.cashOut(login, *amount, *name),
                                       closeDecoder(kind));
        };
    };
}

// FILE and the begin of the documents whose content is a JSON file.
struct FileDocumentArgs {
    std::string file;
    BeginArgs begin;
};

std::shared_ptr<FileDocumentArgs> addFileDocument(CLI::App& command, const std::string& what) {
    auto args = std::make_shared<FileDocumentArgs>();
    argument(command, "FILE", args->file, "a JSON file of " + what + ", or - for standard input")
        ->required();
    addBegin(command, args->begin);
    return args;
}

// A document read from its JSON file, with the operator name it is begun in.
template <typename Content>
struct FileDocument {
    Content content;
    std::string operatorName;
};

// What a document from a JSON file needs before its first command: the file
// read and parsed, the operator name checked and the line open. Nothing when
// the command ends before that, with its exit code in rc.
template <typename Content>
std::optional<FileDocument<Content>> prepareFileDocument(
    Session& session, const FileDocumentArgs& args,
    std::optional<Content> (*parse)(const std::string&, std::string&), int& rc) {
    std::string error;
    const std::optional<std::string> text = readInput(args.file, error);
    if (!text) {
        rc = session.usage(error);
        return std::nullopt;
    }
    std::optional<Content> content = parse(*text, error);
    if (!content) {
        rc = session.usage(error);
        return std::nullopt;
    }
    std::optional<std::string> name = operatorName(session, args.begin, rc);
    if (!name)
        return std::nullopt;
    if ((rc = session.connect()))
        return std::nullopt;
    return FileDocument<Content>{std::move(*content), std::move(*name)};
}

Run defineReceipt(CLI::App& command) {
    auto args = addFileDocument(command, "the operation, items and payments");
    return [args](Session& session) -> int {
        int rc = kExitOk;
        const auto document = prepareFileDocument(session, *args, parseReceiptJson, rc);
        if (!document)
            return rc;
        DocumentRunner runner(session.client());
        return session.showOutcome(
            runner.receipt(args->begin.login.login(), document->content, document->operatorName),
            closeDecoder(DocumentType::Receipt));
    };
}

Define registrationDocument(bool preview) {
    return [preview](CLI::App& command) -> Run {
        auto args = addFileDocument(command, "the requisites and tax rates");
        return [args, preview](Session& session) -> int {
            int rc = kExitOk;
            const auto document = prepareFileDocument(session, *args, parseRegistrationJson, rc);
            if (!document)
                return rc;
            const Registration& registration = document->content;
            const std::string& name = document->operatorName;
            DocumentRunner runner(session.client());
            const CashierLogin login = args->begin.login.login();
            if (!preview) {
                return session.showOutcome(runner.registration(login, registration, name),
                                           closeDecoder(DocumentType::Registration));
            }
            const DocumentOutcome previewed = runner.previewRegistration(login, registration, name);
            return session.showOutcome(previewed, [&previewed](const Bytes&) {
                return std::optional<Fields>(
                    Fields{Field::flag("previewed", true),
                           Field::flag("cancelled", previewed.cancelled())});
            });
        };
    };
}

Run defineCancel(CLI::App&) {
    return [](Session& session) -> int {
        if (int rc = session.connect())
            return rc;
        return session.show(session.client().cancelDocument(), nothingToShow);
    };
}

Run defineOpenDocument(CLI::App&) {
    return [](Session& session) -> int {
        if (int rc = session.connect())
            return rc;
        return session.show(session.client().queryOpenDocument(), decodeStateSummary);
    };
}

Run defineCounters(CLI::App& command) {
    auto which = std::make_shared<std::string>();
    std::vector<std::string> names;
    for (const CounterBlockKind& kind : counterBlockKinds()) {
        names.push_back(kind.name);
    }
    argument(command, "WHICH", *which,
             "shift, registration, archive or sections; all four when none is named")
        ->check(CLI::IsMember(names));
    return [which](Session& session) -> int {
        if (int rc = session.connect())
            return rc;
        HostClient& client = session.client();
        const bool all = which->empty();
        Fields fields;
        for (const CounterBlockKind& kind : counterBlockKinds()) {
            if (!all && *which != kind.name)
                continue;
            // Fields named by their block when all four are shown.
            const std::string prefix = all ? std::string(kind.name) + "." : "";
            const Decoder decode = [&kind, &prefix](const Bytes& d) {
                return kind.decode(d, prefix);
            };
            if (int rc = session.collect((client.*kind.read)(), decode, fields))
                return rc;
        }
        session.print(fields);
        return kExitOk;
    };
}

// ------------------------------------------------------------ reports

// One word of a report command before its login.
struct ReportWord {
    const char* name;
    const char* help;
    bool required;
};

// A report command: its words, checked by the reports' own parser.
Define report(const char* name, std::vector<ReportWord> words) {
    return [name, words](CLI::App& command) -> Run {
        struct Args {
            std::vector<std::string> words;
            LoginArgs login;
        };
        auto args = std::make_shared<Args>();
        args->words.resize(words.size());
        for (std::size_t i = 0; i < words.size(); ++i) {
            CLI::Option* word = argument(command, words[i].name, args->words[i], words[i].help);
            if (words[i].required)
                word->required();
        }
        addLogin(command, args->login);
        return [args, name](Session& session) -> int {
            std::vector<std::string> given;
            for (const std::string& word : args->words) {
                if (!word.empty())
                    given.push_back(word);
            }
            std::ostringstream why;
            const std::optional<ReportCommand> parsed = parseReportCommand(name, given, why);
            if (!parsed) {
                // "fr_host: what is wrong\n", as the reports write it.
                std::string message = why.str();
                const std::string tool = "fr_host: ";
                if (message.rfind(tool, 0) == 0)
                    message.erase(0, tool.size());
                while (!message.empty() && message.back() == '\n')
                    message.pop_back();
                return session.usage(message);
            }
            if (int rc = session.connect())
                return rc;
            const CallResult result = parsed->run(session.client(), args->login.login());
            if (parsed->controlTape && result.ok())
                session.err() << controlTapeHint(result.answer);
            return session.show(result, nothingToShow);
        };
    };
}

// ------------------------------------------------------------ the service

ServeCommand& serveCommand() {
    static ServeCommand command;
    return command;
}

Run defineServe(CLI::App& command) {
    auto options = std::make_shared<serve::ServeOptions>();
    command
        .add_option("--listen", options->listen,
                    "ADDRESS:PORT to listen on (default 127.0.0.1:" +
                        std::to_string(serve::kDefaultHttpPort) +
                        "; port 0: any free port); any address but the loopback's needs "
                        "--token-file")
        ->type_name("ADDRESS:PORT");
    command
        .add_option("--token-file", options->tokenFile,
                    "a file whose content (less a trailing newline) every request must carry "
                    "as \"Authorization: Bearer TOKEN\"")
        ->type_name("FILE");
    command
        .add_option("--paper", options->paperDirectory,
                    "the printer emulator's pictures for the test page (default: ROOT/paper of "
                    "a simulated board's ROOT/host/ttyGS0)")
        ->type_name("DIR");
    command
        .add_option("--queue", options->queueCapacity,
                    "requests that may wait for the register; beyond them 503 (default 16)")
        ->type_name("N")
        ->transform(numberIn(1, 1000));
    command
        .add_option("--recovery-wait", options->recoveryWaitMs,
                    "how long a request whose end got no answer waits for the register to "
                    "answer again (default 30000)")
        ->type_name("MS")
        ->transform(numberIn(1, 3600000));
    return [options](Session& session) -> int {
        if (!serveCommand()) {
            return session.usage("serve is not in this build of fr_host");
        }
        serve::ServeOptions given = *options;
        given.port = session.options().port;
        given.timeoutMs = session.options().timeoutMs;
        return serveCommand()(given, session.out(), session.err());
    };
}

// ------------------------------------------------------------ the table

struct CommandDef {
    const char* group;
    const char* name;
    const char* summary;
    Define define;
};

// Every command of fr_host, in the order the help lists them. One more
// command is one more row.
std::vector<CommandDef> commandTable() {
    constexpr const char* kQueries = "Queries and printing";
    constexpr const char* kService = "The HTTP service";
    constexpr const char* kConfiguration =
        "Configuration (LOGIN is --cashier N --password P, the cashier in whose name the "
        "command is made)";
    constexpr const char* kDocuments =
        "Documents (a step that fails after the begin is followed by a cancel)";
    constexpr const char* kReports = "Reports";
    return {
        {kQueries, "version", "firmware version (0x33)",
         query(CommandCode::kVersion, decodeVersion)},
        {kQueries, "status", "register status with its flags (0x30)",
         query(CommandCode::kRegisterStatus, decodeRegisterStatus)},
        {kQueries, "shift", "shift status and cash in the drawer (0x10)",
         query(CommandCode::kShiftStatus, decodeShiftStatus)},
        {kQueries, "model", "model data: model code, serial number, name (0x31)",
         query(CommandCode::kModelData, decodeModelData)},
        {kQueries, "key", "firmware version and device key (0x32)",
         query(CommandCode::kDeviceKey, decodeDeviceKey)},
        {kQueries, "tag", "one registration tag record (0x44)", defineTag},
        {kQueries, "registration", "every registration tag the register holds (0x44)",
         defineRegistration},
        {kQueries, "set-serial",
         "set the factory serial number, 10 digits, once (63); LOGIN needs the serial number "
         "right",
         defineSetSerial},
        {kQueries, "raw", "any command: CODE, optional ID and HEX data", defineRaw},
        {kQueries, "resend", "the register's last answer again (0x05)", defineResend},
        {kQueries, "print", "print UTF-8 text in code page 866 (195)", definePrint},
        {kQueries, "print-raw", "send bytes to the printer unchanged (196)", definePrintRaw},
        {kQueries, "cut", "feed and cut the paper (197)", defineCut},
        {kQueries, "printer-status",
         "the printer check (192) and its sensors: responding, paper near end, paper out",
         definePrinterStatus},
        {kConfiguration, "cashier", "a cashier record (1); needs the cashier table right",
         readRecord(TableKind::Cashiers, decodeCashier)},
        {kConfiguration, "set-cashier",
         "change a cashier record (1, then 2); fields not given keep their stored values",
         defineSetCashier},
        {kConfiguration, "section", "a section record (1); needs the goods tables right",
         readRecord(TableKind::Sections, decodeSection)},
        {kConfiguration, "set-section", "name a section (2)", defineSetSection},
        {kConfiguration, "discount", "a discount record (1); needs the goods tables right",
         readRecord(TableKind::Discounts, decodeDiscount)},
        {kConfiguration, "set-discount",
         "change a discount (1, then 2); fields not given keep their stored values",
         defineSetDiscount},
        {kConfiguration, "clock", "the register's date and time, in local time (3)", defineClock},
        {kConfiguration, "set-clock", "set the register's clock (4); needs the configuration right",
         defineSetClock},
        {kConfiguration, "settings", "register settings: the rounding mode (64)",
         settings(showSettings)},
        {kConfiguration, "set-settings", "change the rounding mode (65), then read it back",
         defineSetSettings},
        {kConfiguration, "printer-settings", "paper width and printer flags (193)",
         settings(showPrinterSettings)},
        {kConfiguration, "set-printer-settings",
         "change them (194), then read them back; needs the configuration right",
         defineSetPrinterSettings},
        {kDocuments, "register", "registration or re-registration (8, tags, 9) from FILE",
         registrationDocument(false)},
        {kDocuments, "preview",
         "print the registration as it would be (8, tags, 32), then cancel it (6)",
         registrationDocument(true)},
        {kDocuments, "open-shift", "shift open (17, 18)", plainDocument(DocumentType::ShiftOpen)},
        {kDocuments, "close-shift", "shift close, the Z-report (19, 20)",
         plainDocument(DocumentType::ShiftClose)},
        {kDocuments, "receipt", "a receipt (21, one item per tag, 22) from FILE", defineReceipt},
        {kDocuments, "cash-in", "put cash into the drawer (162, 163)",
         cashDocument(DocumentType::CashIn)},
        {kDocuments, "cash-out", "take cash out of the drawer (164, 165)",
         cashDocument(DocumentType::CashOut)},
        {kDocuments, "close-archive", "archive close (24, 25): the card takes no more documents",
         plainDocument(DocumentType::ArchiveClose)},
        {kDocuments, "cancel", "drop the open document (6)", defineCancel},
        {kDocuments, "open-document", "the open document's type and state (176)",
         defineOpenDocument},
        {kDocuments, "counters", "the totals (54 to 57)", defineCounters},
        {kReports, "report", "print a report (177)",
         report("report",
                {{"KIND", "x, x-sections, registration, archive, period or shifts", true},
                 {"FROM",
                  "period: the first local time, as \"2026-12-18 10:00:00\"; shifts: "
                  "the first shift number",
                  false},
                 {"TO", "period: the last local time; shifts: the last shift number", false}})},
        {kReports, "copy", "a copy of a stored document (178)",
         report("copy", {{"NUMBER", "the stored document's number", true}})},
        {kReports, "control-tape", "the shift's receipts (58)",
         report("control-tape", {{"FROM",
                                  "after a paper change, go on from the number after the last "
                                  "receipt printed",
                                  false}})},
        {kService, "serve",
         "an HTTP service with a JSON endpoint for every command and a test page at /; "
         "see the README",
         defineServe},
    };
}

}  // namespace

void setServeCommand(ServeCommand command) {
    serveCommand() = std::move(command);
}

int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CLI::App app(
        "fr_host: talks to a register over its host line (a USB serial device, or the\n"
        "host/ttyGS0 link of a simulated board).\n\n"
        "Output is one \"name: value\" line per field, or with --json one JSON object\n"
        "per line. The options before COMMAND may also follow it.\n",
        "fr_host");
    Options options;
    app.add_option("-p,--port", options.port, "the register's serial line, e.g. /dev/ttyACM0")
        ->type_name("PATH")
        ->required();
    app.add_flag("--json", options.json, "one JSON object per answer");
    app.add_option("--timeout", options.timeoutMs,
                   "one wait for every answer, instead of each command's own (1-3600000)")
        ->type_name("MS")
        ->transform(numberIn(1, 3600000));
    app.add_flag("-v,--verbose", options.verbose, "also show each answer's transaction identifier");

    const std::vector<CommandDef> table = commandTable();
    std::vector<std::pair<const CLI::App*, Run>> commands;
    for (const CommandDef& def : table) {
        CLI::App* command = app.add_subcommand(def.name, def.summary);
        command->fallthrough();
        commands.emplace_back(command, def.define(*command));
    }
    app.require_subcommand(1);
    toolcli::finishApp(app, kExitCodes);
    for (std::size_t i = 0; i < table.size(); ++i) {
        app.get_subcommand(table[i].name)->group(table[i].group);
    }

    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (const std::optional<int> done = toolcli::parse(app, args, out, err)) {
        return *done;
    }
    for (const auto& [command, run] : commands) {
        if (command->parsed()) {
            Session session(options, *command, out, err);
            return run(session);
        }
    }
    return toolcli::usageError(app, "no command given", err);
}

}  // namespace frhost
