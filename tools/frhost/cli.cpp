#include "tools/frhost/cli.h"

#include "core/frsettings.h"
#include "core/printersettings.h"
#include "core/statuscode.h"
#include "model/cp866.h"
#include "tools/frhost/answers.h"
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
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace frhost {
namespace {

constexpr const char* kUsage =
    "usage: fr_host --port PATH [--json] [--timeout MS] COMMAND [ARGS]\n"
    "  --timeout MS: one wait for every answer, instead of each command's own\n"
    "\n"
    "Talks to a register over its host line (a USB serial device, or the\n"
    "host/ttyGS0 link of a simulated board).\n"
    "\n"
    "commands:\n"
    "  version              firmware version (0x33)\n"
    "  status               register status with its flags (0x30)\n"
    "  shift                shift status and cash in the drawer (0x10)\n"
    "  model                model data: model code, serial number, name (0x31)\n"
    "  key                  firmware version and device key (0x32)\n"
    "  tag NUMBER           one registration tag record (0x44)\n"
    "  registration         every registration tag the register holds (0x44)\n"
    "  set-serial DIGITS --cashier N --password P\n"
    "                       set the factory serial number, 10 digits, once (63);\n"
    "                       the cashier needs the serial number right\n"
    "  raw CODE [ID] [HEX]  any command: code and identifier in decimal or 0x hex,\n"
    "                       data as hex digits\n"
    "  resend               the register's last answer again (0x05)\n"
    "  print [STYLE] TEXT   print UTF-8 text in code page 866 (195); STYLE options:\n"
    "                       --center --right --bold --inverted --enlarged --cut\n"
    "                       --font N (0-3) --spacing N (0-5)\n"
    "  print-raw HEX        send bytes to the printer unchanged (196)\n"
    "  cut                  feed and cut the paper (197)\n"
    "  printer-status       ask the printer for its paper sensors (192)\n"
    "\n"
    "configuration (LOGIN is --cashier N --password P, the cashier in whose name\n"
    "the command is made; NUMBER is a record number from 1 to 20):\n"
    "  cashier NUMBER LOGIN a cashier record (1); needs the cashier table right\n"
    "  set-cashier NUMBER [--name TEXT] [--new-password P] [--rights RIGHTS] LOGIN\n"
    "                       change a cashier record (1, then 2); fields not given keep\n"
    "                       their stored values. RIGHTS: a number, or names separated\n"
    "                       by commas: sales, shift-and-cash, configuration,\n"
    "                       registration, returns, serial-number, goods-tables,\n"
    "                       cashier-table, all\n"
    "  section NUMBER LOGIN a section record (1); needs the goods tables right\n"
    "  set-section NUMBER --name TEXT LOGIN\n"
    "                       name a section (2)\n"
    "  discount NUMBER LOGIN\n"
    "                       a discount record (1); needs the goods tables right\n"
    "  set-discount NUMBER [--kind amount|percent|none] [--value V] [--name TEXT] LOGIN\n"
    "                       change a discount (1, then 2); V in roubles or percent\n"
    "                       with up to two decimals\n"
    "  clock                the register's date and time, in local time (3)\n"
    "  set-clock TIME LOGIN set the register's clock (4): TIME in local time as\n"
    "                       \"2026-12-18 10:00:00\", or now for this computer's time;\n"
    "                       needs the configuration right\n"
    "  settings LOGIN       register settings: the rounding mode (64)\n"
    "  set-settings --rounding half-up|half-to-even|N LOGIN\n"
    "                       change the rounding mode (65), then read it back\n"
    "  printer-settings LOGIN\n"
    "                       paper width and printer flags (193)\n"
    "  set-printer-settings [--paper-width MM] [--flags N] LOGIN\n"
    "                       change them (194), then read them back; needs the\n"
    "                       configuration right\n"
    "\n"
    "documents (FILE is a JSON file, or - for standard input; every begin takes\n"
    "LOGIN and --operator NAME, a name printed and stored instead of the\n"
    "cashier's):\n"
    "  register FILE LOGIN  registration or re-registration (8, tags, 9): the\n"
    "                       requisites and tax rates in FILE\n"
    "  preview FILE LOGIN   print the registration as it would be (8, tags, 32),\n"
    "                       then cancel it (6)\n"
    "  open-shift LOGIN     shift open (17, 18)\n"
    "  close-shift LOGIN    shift close, the Z-report (19, 20)\n"
    "  receipt FILE LOGIN   a receipt (21, one item per tag, 22): operation, items\n"
    "                       and payments in FILE\n"
    "  cash-in AMOUNT LOGIN put cash into the drawer (162, 163); AMOUNT in roubles\n"
    "  cash-out AMOUNT LOGIN\n"
    "                       take cash out of the drawer (164, 165)\n"
    "  close-archive LOGIN  archive close (24, 25): the card takes no more documents\n"
    "  cancel               drop the open document (6)\n"
    "  open-document        the open document's type and state (176)\n"
    "  counters [shift|registration|archive|sections]\n"
    "                       the totals (54 to 57), all four when none is named\n"
    "  A step that fails after the begin is followed by a cancel (6).\n"
    "\n"
    "reports (177, 178, 58; each takes LOGIN):\n"
    "  report x|x-sections|registration|archive\n"
    "  report period FROM TO    FROM and TO in local time as \"2026-12-18 10:00:00\"\n"
    "  report shifts FIRST LAST\n"
    "  copy NUMBER              a copy of stored document NUMBER\n"
    "  control-tape [FROM]      the shift's receipts; after a paper change, go on\n"
    "                           from the number after the last receipt printed\n"
    "\n"
    "output: readable fields, or with --json one JSON object per line.\n"
    "exit codes: 0 success, 1 usage, 2 the port cannot be used, 3 timeout,\n"
    "            4 CRC mismatch or malformed answer, 5 the register refused\n"
    "            (non-zero status, shown with its meaning)\n";

struct Options {
    std::string port;
    bool json = false;
    int timeoutMs = 0;  // the wait of each command (tools/frhost/timeouts.h)
    std::vector<std::string> args;
};

bool parseNumber(const std::string& text, unsigned long long max, unsigned long long& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text.c_str(), &end, 0);
    return errno == 0 && *end == '\0' && text[0] != '-' && value <= max;
}

class Session {
  public:
    Session(const Options& options, std::ostream& out, std::ostream& err)
        : options_(options), out_(out), err_(err) {}

    int connect() {
        std::string error;
        if (!client_.open(options_.port, error)) {
            err_ << "fr_host: " << error << "\n";
            return kExitPort;
        }
        client_.setTimeoutMs(options_.timeoutMs);
        return kExitOk;
    }

    // Runs one call and prints its answer through decode.
    int show(const CallResult& result,
             const std::function<std::optional<Fields>(const Bytes&)>& decode) {
        Fields fields;
        if (int rc = collect(result, decode, fields))
            return rc;
        print(fields);
        return kExitOk;
    }

    // Adds the decoded answer of one call to fields; a failed call or a
    // refusal is reported here, and its exit code returned.
    int collect(const CallResult& result,
                const std::function<std::optional<Fields>(const Bytes&)>& decode, Fields& fields) {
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
        if (fields.empty())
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

    static Fields refusalFields(const Answer& answer) {
        Fields refusal{Field::number("status", answer.status), Field::number("id", answer.id),
                       Field::text("message", statusText(answer.status))};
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
    int showOutcome(const DocumentOutcome& outcome,
                    const std::function<std::optional<Fields>(const Bytes&)>& decode) {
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
            fields.push_back(Field::number("cancelled", outcome.cancelled() ? "true" : "false"));
            out_ << formatJson(fields);
        }
        reportRefusal(outcome.result.answer);
        return kExitRefused;
    }

    HostClient& client() { return client_; }

  private:
    const Options& options_;
    std::ostream& out_;
    std::ostream& err_;
    HostClient client_;
};

std::optional<Fields> rawFields(const Bytes& data) {
    return Fields{Field::number("status", "0"), Field::text("data", toHex(data))};
}

// The cashier header (number, 32-bit password) and the ten digits.
std::optional<Bytes> serialRequest(const std::vector<std::string>& args, std::ostream& err) {
    std::optional<std::string> digits;
    unsigned long long cashier = 0;
    unsigned long long password = 0;
    bool haveCashier = false;
    bool havePassword = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--cashier" && i + 1 < args.size() &&
            parseNumber(args[i + 1], 20, cashier) && cashier >= 1) {
            haveCashier = true;
            ++i;
        } else if (args[i] == "--password" && i + 1 < args.size() &&
                   parseNumber(args[i + 1], 0xFFFFFFFFull, password)) {
            havePassword = true;
            ++i;
        } else if (!digits && args[i].rfind("--", 0) != 0) {
            digits = args[i];
        } else {
            err << "fr_host: set-serial takes DIGITS, --cashier 1-20 and --password; not "
                   "understood: "
                << args[i] << "\n";
            return std::nullopt;
        }
    }
    if (!digits || !haveCashier || !havePassword) {
        err << "fr_host: set-serial needs DIGITS, --cashier N and --password P\n";
        return std::nullopt;
    }
    Bytes request;
    request.push_back(static_cast<std::uint8_t>(cashier));
    le::append32(request, static_cast<std::uint32_t>(password));
    request.insert(request.end(), digits->begin(), digits->end());
    return request;
}

// The four style bytes of a formatted print, then the text in code page 866.
std::optional<Bytes> formattedPrint(const std::vector<std::string>& args, std::ostream& err) {
    std::uint8_t spacing = 0;
    std::uint8_t alignment = 0;
    std::uint8_t font = 0;
    std::uint8_t flags = 0;
    std::optional<std::string> text;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        unsigned long long value = 0;
        if (arg == "--center") {
            alignment = 1;
        } else if (arg == "--right") {
            alignment = 2;
        } else if (arg == "--bold") {
            flags |= 0x01;
        } else if (arg == "--inverted") {
            flags |= 0x04;
        } else if (arg == "--enlarged") {
            flags |= 0x08;
        } else if (arg == "--cut") {
            flags |= 0x10;
        } else if (arg == "--font" && i + 1 < args.size() && parseNumber(args[i + 1], 3, value)) {
            font = static_cast<std::uint8_t>(value);
            ++i;
        } else if (arg == "--spacing" && i + 1 < args.size() &&
                   parseNumber(args[i + 1], 5, value)) {
            spacing = static_cast<std::uint8_t>(value);
            ++i;
        } else if (!text && arg.rfind("--", 0) != 0) {
            text = arg;
        } else {
            err << "fr_host: print takes style options and one TEXT; not understood: " << arg
                << "\n";
            return std::nullopt;
        }
    }
    if (!text) {
        err << "fr_host: print needs the TEXT to print\n";
        return std::nullopt;
    }
    std::optional<std::string> encoded = cp866::fromUtf8(*text);
    if (!encoded) {
        err << "fr_host: the text has characters that code page 866 cannot print\n";
        return std::nullopt;
    }
    Bytes request = {spacing, alignment, font, flags};
    request.insert(request.end(), encoded->begin(), encoded->end());
    return request;
}

// The words of a configuration command: positional arguments, and options
// that each take one value. The login options are common to all of them.
struct CommandArgs {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;

    const std::string* option(const std::string& name) const {
        const auto found = options.find(name);
        return found == options.end() ? nullptr : &found->second;
    }
};

std::optional<CommandArgs> parseCommandArgs(const std::string& command,
                                            const std::vector<std::string>& args,
                                            std::size_t positionalCount,
                                            std::initializer_list<const char*> ownOptions,
                                            bool needsLogin, std::ostream& err) {
    std::set<std::string> known(ownOptions.begin(), ownOptions.end());
    if (needsLogin) {
        known.insert({"--cashier", "--password"});
    }
    CommandArgs parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (known.count(arg) != 0) {
            if (i + 1 >= args.size()) {
                err << "fr_host: " << command << ": " << arg << " needs a value\n";
                return std::nullopt;
            }
            parsed.options[arg] = args[++i];
        } else if (arg.rfind("--", 0) != 0 && parsed.positional.size() < positionalCount) {
            parsed.positional.push_back(arg);
        } else {
            err << "fr_host: " << command << ": not understood: " << arg << "\n";
            return std::nullopt;
        }
    }
    if (parsed.positional.size() != positionalCount) {
        err << "fr_host: " << command << " takes " << positionalCount << " argument"
            << (positionalCount == 1 ? "" : "s") << " before its options\n";
        return std::nullopt;
    }
    return parsed;
}

std::optional<CashierLogin> loginOf(const std::string& command, const CommandArgs& args,
                                    std::ostream& err) {
    unsigned long long number = 0;
    unsigned long long password = 0;
    const std::string* numberText = args.option("--cashier");
    const std::string* passwordText = args.option("--password");
    if (!numberText || !passwordText || !parseNumber(*numberText, 20, number) || number < 1 ||
        !parseNumber(*passwordText, 0xFFFFFFFFull, password)) {
        err << "fr_host: " << command
            << " needs --cashier N (1-20) and --password P (32-bit), the cashier it is made "
               "for\n";
        return std::nullopt;
    }
    CashierLogin login;
    login.number = static_cast<std::uint8_t>(number);
    login.password = static_cast<std::uint32_t>(password);
    return login;
}

std::optional<std::uint8_t> recordNumberOf(const std::string& command, const std::string& text,
                                           std::ostream& err) {
    unsigned long long number = 0;
    if (!parseNumber(text, 20, number) || number < 1) {
        err << "fr_host: " << command << " takes a record NUMBER from 1 to 20\n";
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(number);
}

// A UTF-8 name as the register keeps it: code page 866, at most maxBytes.
std::optional<std::string> recordName(const std::string& text, std::size_t maxBytes,
                                      std::ostream& err) {
    std::optional<std::string> encoded = cp866::fromUtf8(text);
    if (!encoded) {
        err << "fr_host: the name has characters that code page 866 cannot hold\n";
        return std::nullopt;
    }
    if (encoded->size() > maxBytes) {
        err << "fr_host: the name is longer than the record's " << maxBytes << " characters\n";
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

int readRecordCommand(Session& session, const std::string& command,
                      const std::vector<std::string>& args, TableKind kind,
                      std::optional<Fields> (*decode)(const Bytes&), std::ostream& err) {
    const std::optional<CommandArgs> parsed = parseCommandArgs(command, args, 1, {}, true, err);
    if (!parsed)
        return kExitUsage;
    const std::optional<CashierLogin> login = loginOf(command, *parsed, err);
    const std::optional<std::uint8_t> number =
        login ? recordNumberOf(command, parsed->positional[0], err) : std::nullopt;
    if (!number)
        return kExitUsage;
    if (int rc = session.connect())
        return rc;
    return session.show(session.client().readTableRecord(*login, kind, *number), decode);
}

int setCashierCommand(Session& session, const std::vector<std::string>& args, std::ostream& err) {
    const std::string command = "set-cashier";
    const std::optional<CommandArgs> parsed =
        parseCommandArgs(command, args, 1, {"--name", "--new-password", "--rights"}, true, err);
    if (!parsed)
        return kExitUsage;
    const std::optional<CashierLogin> login = loginOf(command, *parsed, err);
    const std::optional<std::uint8_t> number =
        login ? recordNumberOf(command, parsed->positional[0], err) : std::nullopt;
    if (!number)
        return kExitUsage;
    std::optional<std::string> name;
    if (const std::string* text = parsed->option("--name")) {
        if (!(name = recordName(*text, Cashier::kMaxNameBytes, err)))
            return kExitUsage;
    }
    unsigned long long password = 0;
    const std::string* passwordText = parsed->option("--new-password");
    if (passwordText && !parseNumber(*passwordText, 0xFFFFFFFFull, password)) {
        err << "fr_host: set-cashier: --new-password takes a 32-bit number\n";
        return kExitUsage;
    }
    std::optional<std::uint16_t> rights;
    if (const std::string* text = parsed->option("--rights")) {
        if (!(rights = parseRights(*text))) {
            err << "fr_host: set-cashier: --rights takes a number or names of rights\n";
            return kExitUsage;
        }
    }
    if (int rc = session.connect())
        return rc;
    int rc = kExitOk;
    const std::optional<Bytes> stored =
        storedImage(session, *login, TableKind::Cashiers, *number, rc);
    Cashier cashier;
    if (!stored)
        return rc;
    if (!cashierFromImage(*stored, cashier)) {
        err << "fr_host: the stored cashier record is of unexpected shape\n";
        return kExitBadFrame;
    }
    if (name)
        cashier.name = *name;
    if (passwordText)
        cashier.password = static_cast<std::uint32_t>(password);
    if (rights)
        cashier.rights = *rights;
    return session.show(session.client().writeCashier(*login, cashier), decodeCashier);
}

int setSectionCommand(Session& session, const std::vector<std::string>& args, std::ostream& err) {
    const std::string command = "set-section";
    const std::optional<CommandArgs> parsed =
        parseCommandArgs(command, args, 1, {"--name"}, true, err);
    if (!parsed)
        return kExitUsage;
    const std::optional<CashierLogin> login = loginOf(command, *parsed, err);
    const std::optional<std::uint8_t> number =
        login ? recordNumberOf(command, parsed->positional[0], err) : std::nullopt;
    if (!number)
        return kExitUsage;
    const std::string* text = parsed->option("--name");
    if (!text) {
        err << "fr_host: set-section needs --name TEXT (an empty text clears the name)\n";
        return kExitUsage;
    }
    const std::optional<std::string> name = recordName(*text, Section::kMaxNameBytes, err);
    if (!name)
        return kExitUsage;
    if (int rc = session.connect())
        return rc;
    return session.show(session.client().writeSection(*login, Section(*number, *name)),
                        decodeSection);
}

int setDiscountCommand(Session& session, const std::vector<std::string>& args, std::ostream& err) {
    const std::string command = "set-discount";
    const std::optional<CommandArgs> parsed =
        parseCommandArgs(command, args, 1, {"--kind", "--value", "--name"}, true, err);
    if (!parsed)
        return kExitUsage;
    const std::optional<CashierLogin> login = loginOf(command, *parsed, err);
    const std::optional<std::uint8_t> number =
        login ? recordNumberOf(command, parsed->positional[0], err) : std::nullopt;
    if (!number)
        return kExitUsage;
    std::optional<std::uint32_t> kind;
    if (const std::string* text = parsed->option("--kind")) {
        if (*text == "amount")
            kind = Discount::kFixedAmount;
        else if (*text == "percent")
            kind = Discount::kPercentage;
        else if (*text == "none")
            kind = Discount::kNotSet;
        else {
            err << "fr_host: set-discount: --kind is amount, percent or none\n";
            return kExitUsage;
        }
    }
    std::optional<std::int64_t> value;
    if (const std::string* text = parsed->option("--value")) {
        if (!(value = parseHundredths(*text))) {
            err << "fr_host: set-discount: --value takes a number with up to two decimals\n";
            return kExitUsage;
        }
    }
    std::optional<std::string> name;
    if (const std::string* text = parsed->option("--name")) {
        if (!(name = recordName(*text, Discount::kMaxNameBytes, err)))
            return kExitUsage;
    }
    if (int rc = session.connect())
        return rc;
    int rc = kExitOk;
    const std::optional<Bytes> stored =
        storedImage(session, *login, TableKind::Discounts, *number, rc);
    if (!stored)
        return rc;
    Discount discount;
    if (!discountFromImage(*stored, discount)) {
        err << "fr_host: the stored discount record is of unexpected shape\n";
        return kExitBadFrame;
    }
    if (kind)
        discount.kind = *kind;
    if (value)
        discount.value = *value;
    if (name)
        discount.name = *name;
    return session.show(session.client().writeDiscount(*login, discount), decodeDiscount);
}

int setClockCommand(Session& session, const std::vector<std::string>& args, std::ostream& err) {
    const std::string command = "set-clock";
    const std::optional<CommandArgs> parsed = parseCommandArgs(command, args, 1, {}, true, err);
    if (!parsed)
        return kExitUsage;
    const std::optional<CashierLogin> login = loginOf(command, *parsed, err);
    if (!login)
        return kExitUsage;
    std::optional<std::uint32_t> seconds;
    if (parsed->positional[0] == "now") {
        const std::time_t now = std::time(nullptr);
        if (now >= 0 && now <= 0x7FFFFFFF)
            seconds = static_cast<std::uint32_t>(now);
    } else {
        seconds = parseClockText(parsed->positional[0]);
    }
    if (!seconds) {
        err << "fr_host: set-clock takes a local time as \"YYYY-MM-DD HH:MM:SS\" that exists "
               "and is before 2038-01-19, or now\n";
        return kExitUsage;
    }
    if (int rc = session.connect())
        return rc;
    return session.show(session.client().setClock(*login, *seconds), decodeClock);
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

std::optional<Fields> nothingToShow(const Bytes& data) {
    return data.empty() ? std::optional<Fields>(Fields{}) : std::nullopt;
}

int settingsCommand(Session& session, const std::string& command,
                    const std::vector<std::string>& args, std::ostream& err) {
    const bool printer = command == "printer-settings";
    const std::optional<CommandArgs> parsed = parseCommandArgs(command, args, 0, {}, true, err);
    if (!parsed)
        return kExitUsage;
    const std::optional<CashierLogin> login = loginOf(command, *parsed, err);
    if (!login)
        return kExitUsage;
    if (int rc = session.connect())
        return rc;
    return printer ? showPrinterSettings(session, *login) : showSettings(session, *login);
}

int setSettingsCommand(Session& session, const std::vector<std::string>& args, std::ostream& err) {
    const std::string command = "set-settings";
    const std::optional<CommandArgs> parsed =
        parseCommandArgs(command, args, 0, {"--rounding"}, true, err);
    if (!parsed)
        return kExitUsage;
    const std::optional<CashierLogin> login = loginOf(command, *parsed, err);
    if (!login)
        return kExitUsage;
    const std::string* text = parsed->option("--rounding");
    unsigned long long mode = 0;
    if (text && *text == "half-up") {
        mode = FrSettings::kRoundHalfUp;
    } else if (text && *text == "half-to-even") {
        mode = FrSettings::kRoundHalfToEven;
    } else if (!text || !parseNumber(*text, 0xFF, mode)) {
        err << "fr_host: set-settings needs --rounding half-up, half-to-even or a number 0-255\n";
        return kExitUsage;
    }
    if (int rc = session.connect())
        return rc;
    Fields ignored;
    if (int rc =
            session.collect(session.client().writeSetting(*login, FrSettings::kRoundingModeSetting,
                                                          Bytes{static_cast<std::uint8_t>(mode)}),
                            nothingToShow, ignored))
        return rc;
    return showSettings(session, *login);
}

int setPrinterSettingsCommand(Session& session, const std::vector<std::string>& args,
                              std::ostream& err) {
    const std::string command = "set-printer-settings";
    const std::optional<CommandArgs> parsed =
        parseCommandArgs(command, args, 0, {"--paper-width", "--flags"}, true, err);
    if (!parsed)
        return kExitUsage;
    const std::optional<CashierLogin> login = loginOf(command, *parsed, err);
    if (!login)
        return kExitUsage;
    const std::string* widthText = parsed->option("--paper-width");
    const std::string* flagsText = parsed->option("--flags");
    unsigned long long width = 0;
    unsigned long long flags = 0;
    if ((!widthText && !flagsText) ||
        (widthText && (!parseNumber(*widthText, 0xFF, width) || width == 0)) ||
        (flagsText && !parseNumber(*flagsText, 0xFFFFFFFFull, flags))) {
        err << "fr_host: set-printer-settings takes --paper-width MM (1-255) and/or --flags N "
               "(32-bit)\n";
        return kExitUsage;
    }
    if (int rc = session.connect())
        return rc;
    Fields ignored;
    if (widthText) {
        if (int rc = session.collect(
                session.client().writePrinterSetting(*login, PrinterSettings::kPaperWidthSetting,
                                                     Bytes{static_cast<std::uint8_t>(width)}),
                nothingToShow, ignored))
            return rc;
    }
    if (flagsText) {
        Bytes value;
        le::append32(value, static_cast<std::uint32_t>(flags));
        if (int rc = session.collect(session.client().writePrinterSetting(
                                         *login, PrinterSettings::kPrinterFlagsSetting, value),
                                     nothingToShow, ignored))
            return rc;
    }
    return showPrinterSettings(session, *login);
}

// The configuration commands, or kNotAConfigCommand.
constexpr int kNotAConfigCommand = -1;

int configCommand(Session& session, const std::string& command,
                  const std::vector<std::string>& args, std::ostream& err) {
    if (command == "cashier")
        return readRecordCommand(session, command, args, TableKind::Cashiers, decodeCashier, err);
    if (command == "section")
        return readRecordCommand(session, command, args, TableKind::Sections, decodeSection, err);
    if (command == "discount")
        return readRecordCommand(session, command, args, TableKind::Discounts, decodeDiscount, err);
    if (command == "set-cashier")
        return setCashierCommand(session, args, err);
    if (command == "set-section")
        return setSectionCommand(session, args, err);
    if (command == "set-discount")
        return setDiscountCommand(session, args, err);
    if (command == "clock") {
        if (!args.empty()) {
            err << "fr_host: clock takes no arguments\n";
            return kExitUsage;
        }
        if (int rc = session.connect())
            return rc;
        return session.show(session.client().readClock(), decodeClock);
    }
    if (command == "set-clock")
        return setClockCommand(session, args, err);
    if (command == "settings" || command == "printer-settings")
        return settingsCommand(session, command, args, err);
    if (command == "set-settings")
        return setSettingsCommand(session, args, err);
    if (command == "set-printer-settings")
        return setPrinterSettingsCommand(session, args, err);
    return kNotAConfigCommand;
}

// ------------------------------------------------------------ documents

// The document commands, or kNotADocumentCommand.
constexpr int kNotADocumentCommand = -2;

// The text of FILE, or of standard input for "-".
std::optional<std::string> readInput(const std::string& command, const std::string& path,
                                     std::ostream& err) {
    std::string text;
    if (path == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        if (std::cin.bad()) {
            err << "fr_host: " << command << ": cannot read standard input\n";
            return std::nullopt;
        }
        return text;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        err << "fr_host: " << command << ": cannot read " << path << ": " << std::strerror(errno)
            << "\n";
        return std::nullopt;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return text;
}

// The login and the optional operator name of a begin.
struct BeginArgs {
    CashierLogin login;
    std::string operatorName;
    std::vector<std::string> positional;
};

std::optional<BeginArgs> beginArgsOf(const std::string& command,
                                     const std::vector<std::string>& args,
                                     std::size_t positionalCount, std::ostream& err) {
    const std::optional<CommandArgs> parsed =
        parseCommandArgs(command, args, positionalCount, {"--operator"}, true, err);
    if (!parsed)
        return std::nullopt;
    const std::optional<CashierLogin> login = loginOf(command, *parsed, err);
    if (!login)
        return std::nullopt;
    BeginArgs begin;
    begin.login = *login;
    begin.positional = parsed->positional;
    if (const std::string* name = parsed->option("--operator")) {
        std::optional<std::string> encoded = recordName(*name, kMaxOperatorNameBytes, err);
        if (!encoded)
            return std::nullopt;
        begin.operatorName = *encoded;
    }
    return begin;
}

std::function<std::optional<Fields>(const Bytes&)> closeDecoder(DocumentKind kind) {
    return [kind](const Bytes& data) { return decodeCloseAnswer(kind, data); };
}

int counterCommand(Session& session, const std::vector<std::string>& args, std::ostream& err) {
    const std::string which = args.empty() ? "" : args[0];
    const bool all = which.empty();
    if (args.size() > 1 || (!all && which != "shift" && which != "registration" &&
                            which != "archive" && which != "sections")) {
        err << "fr_host: counters takes one of shift, registration, archive, sections, or "
               "nothing for all four\n";
        return kExitUsage;
    }
    if (int rc = session.connect())
        return rc;
    HostClient& client = session.client();
    // Fields named by their block when all four are shown.
    const auto prefix = [all](const char* name) { return all ? std::string(name) + "." : ""; };
    Fields fields;
    if (all || which == "shift") {
        if (int rc = session.collect(
                client.readShiftBlock(),
                [&](const Bytes& d) {
                    return decodeCounterBlock(d, prefix("shift"), "shiftNumber");
                },
                fields))
            return rc;
    }
    if (all || which == "registration") {
        if (int rc = session.collect(
                client.readRegistrationBlock(),
                [&](const Bytes& d) {
                    return decodeCounterBlock(d, prefix("registration"), "shiftsOpened");
                },
                fields))
            return rc;
    }
    if (all || which == "archive") {
        if (int rc = session.collect(
                client.readArchiveBlock(),
                [&](const Bytes& d) {
                    return decodeCounterSummary(d, prefix("archive"), "shiftNumber");
                },
                fields))
            return rc;
    }
    if (all || which == "sections") {
        if (int rc = session.collect(
                client.readSectionTotals(),
                [&](const Bytes& d) { return decodeSectionTotals(d, prefix("sections")); }, fields))
            return rc;
    }
    session.print(fields);
    return kExitOk;
}

int documentCommand(Session& session, const std::string& command,
                    const std::vector<std::string>& args, std::ostream& err) {
    struct Plain {
        const char* command;
        DocumentKind kind;
    };
    static constexpr Plain kPlain[] = {
        {"open-shift", DocumentKind::ShiftOpen},
        {"close-shift", DocumentKind::ShiftClose},
        {"close-archive", DocumentKind::ArchiveClose},
    };
    for (const Plain& plain : kPlain) {
        if (command == plain.command) {
            const std::optional<BeginArgs> begin = beginArgsOf(command, args, 0, err);
            if (!begin)
                return kExitUsage;
            if (int rc = session.connect())
                return rc;
            DocumentRunner runner(session.client());
            return session.showOutcome(runner.plain(plain.kind, begin->login, begin->operatorName),
                                       closeDecoder(plain.kind));
        }
    }
    if (command == "cash-in" || command == "cash-out") {
        const std::optional<BeginArgs> begin = beginArgsOf(command, args, 1, err);
        if (!begin)
            return kExitUsage;
        const std::optional<std::int64_t> amount = parseHundredths(begin->positional[0]);
        if (!amount) {
            err << "fr_host: " << command
                << " takes an AMOUNT in roubles with up to two decimals, e.g. 100.50\n";
            return kExitUsage;
        }
        if (int rc = session.connect())
            return rc;
        DocumentRunner runner(session.client());
        const bool in = command == "cash-in";
        return session.showOutcome(in ? runner.cashIn(begin->login, *amount, begin->operatorName)
                                      : runner.cashOut(begin->login, *amount, begin->operatorName),
                                   closeDecoder(in ? DocumentKind::CashIn : DocumentKind::CashOut));
    }
    if (command == "receipt") {
        const std::optional<BeginArgs> begin = beginArgsOf(command, args, 1, err);
        if (!begin)
            return kExitUsage;
        const std::optional<std::string> text = readInput(command, begin->positional[0], err);
        if (!text)
            return kExitUsage;
        std::string error;
        const std::optional<Receipt> receipt = parseReceiptJson(*text, error);
        if (!receipt) {
            err << "fr_host: receipt: " << error << "\n";
            return kExitUsage;
        }
        if (int rc = session.connect())
            return rc;
        DocumentRunner runner(session.client());
        return session.showOutcome(runner.receipt(begin->login, *receipt, begin->operatorName),
                                   closeDecoder(DocumentKind::Receipt));
    }
    if (command == "register" || command == "preview") {
        const std::optional<BeginArgs> begin = beginArgsOf(command, args, 1, err);
        if (!begin)
            return kExitUsage;
        const std::optional<std::string> text = readInput(command, begin->positional[0], err);
        if (!text)
            return kExitUsage;
        std::string error;
        const std::optional<Registration> registration = parseRegistrationJson(*text, error);
        if (!registration) {
            err << "fr_host: " << command << ": " << error << "\n";
            return kExitUsage;
        }
        if (int rc = session.connect())
            return rc;
        DocumentRunner runner(session.client());
        if (command == "register") {
            return session.showOutcome(
                runner.registration(begin->login, *registration, begin->operatorName),
                closeDecoder(DocumentKind::Registration));
        }
        const DocumentOutcome previewed =
            runner.previewRegistration(begin->login, *registration, begin->operatorName);
        return session.showOutcome(previewed, [&previewed](const Bytes&) {
            return std::optional<Fields>(
                Fields{Field::number("previewed", "true"),
                       Field::number("cancelled", previewed.cancelled() ? "true" : "false")});
        });
    }
    if (command == "cancel" || command == "open-document") {
        if (!args.empty()) {
            err << "fr_host: " << command << " takes no arguments\n";
            return kExitUsage;
        }
        if (int rc = session.connect())
            return rc;
        if (command == "cancel") {
            return session.show(session.client().cancelDocument(), nothingToShow);
        }
        return session.show(session.client().queryOpenDocument(), decodeStateSummary);
    }
    if (command == "counters")
        return counterCommand(session, args, err);
    return kNotADocumentCommand;
}

}  // namespace

int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            out << kUsage;
            return kExitOk;
        } else if (arg == "--port" && i + 1 < argc) {
            options.port = argv[++i];
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--timeout" && i + 1 < argc) {
            unsigned long long ms = 0;
            if (!parseNumber(argv[++i], 3600000, ms) || ms == 0) {
                err << "fr_host: --timeout takes milliseconds from 1 to 3600000\n";
                return kExitUsage;
            }
            options.timeoutMs = static_cast<int>(ms);
        } else if (arg.rfind("--", 0) == 0 && options.args.empty()) {
            err << "fr_host: unknown option " << arg << "\n" << kUsage;
            return kExitUsage;
        } else {
            options.args.push_back(arg);
        }
    }
    if (options.port.empty() || options.args.empty()) {
        err << kUsage;
        return kExitUsage;
    }

    const std::string& command = options.args[0];
    const std::size_t extra = options.args.size() - 1;
    Session session(options, out, err);
    auto simple = [&](std::uint8_t code, std::optional<Fields> (*decode)(const Bytes&)) -> int {
        if (extra != 0) {
            err << "fr_host: " << command << " takes no arguments\n";
            return kExitUsage;
        }
        if (int rc = session.connect())
            return rc;
        return session.show(session.client().call(code), decode);
    };

    if (command == "version")
        return simple(0x33, decodeVersion);
    if (command == "status")
        return simple(0x30, decodeRegisterStatus);
    if (command == "shift")
        return simple(0x10, decodeShiftStatus);
    if (command == "model")
        return simple(0x31, decodeModelData);
    if (command == "key")
        return simple(0x32, decodeDeviceKey);
    if (command == "resend") {
        if (extra != 0) {
            err << "fr_host: resend takes no arguments\n";
            return kExitUsage;
        }
        if (int rc = session.connect())
            return rc;
        return session.show(session.client().resend(), rawFields);
    }
    if (command == "tag") {
        unsigned long long tag = 0;
        if (extra != 1 || !parseNumber(options.args[1], 0xFFFF, tag)) {
            err << "fr_host: tag takes one tag number from 0 to 65535\n";
            return kExitUsage;
        }
        if (int rc = session.connect())
            return rc;
        Bytes data;
        le::append16(data, static_cast<std::uint16_t>(tag));
        return session.show(session.client().call(0x44, 0, data), decodeRegistrationTag);
    }
    if (command == "registration") {
        if (extra != 0) {
            err << "fr_host: registration takes no arguments\n";
            return kExitUsage;
        }
        if (int rc = session.connect())
            return rc;
        static constexpr std::uint16_t kTags[] = {11037, 11018, 11048, 11187, 11009, 11012,
                                                  11041, 13105, 13106, 13107, 13108, 13109};
        for (std::uint16_t number : kTags) {
            Bytes data;
            le::append16(data, number);
            if (int rc =
                    session.show(session.client().call(0x44, 0, data), decodeRegistrationTag)) {
                return rc;
            }
        }
        return kExitOk;
    }
    if (command == "set-serial") {
        std::optional<Bytes> request = serialRequest(
            std::vector<std::string>(options.args.begin() + 1, options.args.end()), err);
        if (!request)
            return kExitUsage;
        if (int rc = session.connect())
            return rc;
        return session.show(session.client().call(63, 0, *request), rawFields);
    }
    if (command == "printer-status")
        return simple(192, rawFields);
    if (command == "cut")
        return simple(197, rawFields);
    if (command == "print-raw") {
        Bytes data;
        if (extra != 1 || !fromHex(options.args[1], data) || data.empty()) {
            err << "fr_host: print-raw takes the bytes as hex digits\n";
            return kExitUsage;
        }
        if (int rc = session.connect())
            return rc;
        return session.show(session.client().call(196, 0, data), rawFields);
    }
    if (command == "print") {
        std::optional<Bytes> request = formattedPrint(
            std::vector<std::string>(options.args.begin() + 1, options.args.end()), err);
        if (!request)
            return kExitUsage;
        if (int rc = session.connect())
            return rc;
        return session.show(session.client().call(195, 0, *request), rawFields);
    }
    if (command == "raw") {
        unsigned long long code = 0;
        unsigned long long id = 0;
        Bytes data;
        if (extra < 1 || extra > 3 || !parseNumber(options.args[1], 0xFF, code) ||
            (extra >= 2 && !parseNumber(options.args[2], 0xFFFFFFFFull, id))) {
            err << "fr_host: raw takes CODE (0-255), optional ID (32-bit) and optional HEX data\n";
            return kExitUsage;
        }
        if (extra == 3) {
            if (!fromHex(options.args[3], data)) {
                err << "fr_host: data must be an even number of hex digits\n";
                return kExitUsage;
            }
        }
        if (int rc = session.connect())
            return rc;
        return session.show(session.client().call(static_cast<std::uint8_t>(code),
                                                  static_cast<std::uint32_t>(id), data),
                            rawFields);
    }
    const int configured =
        configCommand(session, command,
                      std::vector<std::string>(options.args.begin() + 1, options.args.end()), err);
    if (configured != kNotAConfigCommand)
        return configured;
    const int document = documentCommand(
        session, command, std::vector<std::string>(options.args.begin() + 1, options.args.end()),
        err);
    if (document != kNotADocumentCommand)
        return document;
    if (isReportCommand(command)) {
        // The reports take a varying number of arguments before the login.
        const std::vector<std::string> rest(options.args.begin() + 1, options.args.end());
        std::size_t positional = 0;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            const bool login = rest[i] == "--cashier" || rest[i] == "--password";
            i += login ? 1 : 0;
            positional += login ? 0 : 1;
        }
        const std::optional<CommandArgs> parsed =
            parseCommandArgs(command, rest, positional, {}, true, err);
        const std::optional<CashierLogin> login =
            parsed ? loginOf(command, *parsed, err) : std::nullopt;
        const std::optional<ReportCommand> report =
            login ? parseReportCommand(command, parsed->positional, err) : std::nullopt;
        if (!report)
            return kExitUsage;
        if (int rc = session.connect())
            return rc;
        const CallResult result = report->run(session.client(), *login);
        if (report->controlTape && result.ok())
            err << controlTapeHint(result.answer);
        return session.show(result, nothingToShow);
    }
    err << "fr_host: unknown command " << command << "\n" << kUsage;
    return kExitUsage;
}

}  // namespace frhost
