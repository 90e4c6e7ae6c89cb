/*
 * Turns a command line into exchanges with a register, and their outcome into printed fields and
 * an exit code. runCli gathers the options, matches the command word and checks its arguments, and
 * opens the port only once they are accepted, so a usage error touches no device. A command's data
 * is built in place or by a helper that returns nothing after explaining the problem on err.
 * Session holds the line and both streams: connect must succeed before a call goes through
 * client(), and show then maps the result to output and an ExitCode.
 */
#include "tools/frhost/cli.h"

#include "model/cp866.h"
#include "tools/frhost/answers.h"
#include "tools/frhost/hostclient.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace frhost {
namespace {

// Goes to out with exit code 0 for --help, but to err when the command line is unusable. The exit
// codes at its end repeat the ExitCode enum and the number ranges repeat the limits passed to
// parseNumber, so a change there needs one here.
constexpr const char* kUsage =
    "usage: fr_host --port PATH [--json] [--timeout MS] COMMAND [ARGS]\n"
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
    "output: readable fields, or with --json one JSON object per line.\n"
    "exit codes: 0 success, 1 usage, 2 the port cannot be used, 3 timeout,\n"
    "            4 CRC mismatch or malformed answer, 5 the register refused\n"
    "            (non-zero status, shown with its meaning)\n";

// What runCli collected from argv. An empty port means that none was given, and runCli refuses to
// go on.
struct Options {
    std::string port;
    bool json = false;
    int timeoutMs = HostClient::kDefaultTimeoutMs;
    // The command word at index 0, then its own arguments in the order they were typed.
    std::vector<std::string> args;
};

// Accepts text only if the whole of it is one number no larger than max. Base 0 lets strtoull take
// 0x hex as well as decimal, so "0x44" gives 68. Look at the result before using value, which may
// be written even on refusal: "21" with a max of 20 leaves 21 there.
bool parseNumber(const std::string& text, unsigned long long max, unsigned long long& value) {
    // On an empty string strtoull stops with *end already '\0', so without this test it would pass
    // as 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtoull reports overflow through errno but does not clear it on success, so an old ERANGE
    // would be blamed on this number.
    errno = 0;
    value = std::strtoull(text.c_str(), &end, 0);
    // strtoull takes a minus sign and wraps the value around, so the sign is refused separately.
    // The test of *end rejects trailing characters, as in "12x".
    return errno == 0 && *end == '\0' && text[0] != '-' && value <= max;
}

// One run's line to the register together with the places its output goes. It owns the client but
// holds the options and streams by reference, so they must outlive it.
class Session {
  public:
    Session(const Options& options, std::ostream& out, std::ostream& err)
        : options_(options), out_(out), err_(err) {}

    // Success is kExitOk, which is 0, so callers can write if (int rc = session.connect()) and
    // pass a failure straight on.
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
        // No usable answer came back, so nothing goes to out, not even with --json. Crc and
        // Malformed share kExitBadFrame.
        if (!result.ok()) {
            err_ << "fr_host: " << result.message << "\n";
            return result.error == CallError::Timeout ? kExitTimeout
                   : result.error == CallError::Port  ? kExitPort
                                                      : kExitBadFrame;
        }
        const Answer& answer = result.answer;
        // A refusal goes to err as a sentence in either mode, and with --json to out as an object
        // too. decode never sees the data of a refusal; the object carries it as hex.
        if (answer.status != 0) {
            Fields fields{{"status", std::to_string(answer.status), true},
                          {"id", std::to_string(answer.id), true},
                          {"message", statusText(answer.status), false}};
            if (!answer.data.empty())
                fields.push_back({"data", toHex(answer.data), false});
            if (options_.json)
                out_ << formatJson(fields);
            // status is a std::uint8_t, which a stream prints as a character: without the cast, 51
            // would come out as "3".
            err_ << "fr_host: the register answered status " << int(answer.status) << ": "
                 << statusText(answer.status) << "\n";
            return kExitRefused;
        }
        // A decoder returns nothing when the data does not fit it. That counts as a malformed
        // answer even though the frame's CRC was right.
        std::optional<Fields> fields = decode(answer.data);
        if (!fields) {
            err_ << "fr_host: answer data of unexpected shape: " << toHex(answer.data) << "\n";
            return kExitBadFrame;
        }
        // The identifier comes from the frame and not from the data, so it is put in front here
        // for every decoder alike.
        fields->insert(fields->begin(), {"id", std::to_string(answer.id), true});
        out_ << (options_.json ? formatJson(*fields) : formatText(*fields));
        return kExitOk;
    }

    HostClient& client() { return client_; }

  private:
    const Options& options_;
    std::ostream& out_;
    std::ostream& err_;
    HostClient client_;
};

// For answers shown without a decoder of their own. It never fails, and it can state status 0
// because show calls it only after ruling out any other.
std::optional<Fields> rawFields(const Bytes& data) {
    return Fields{{"status", "0", true}, {"data", toHex(data), false}};
}

// The cashier header (number, 32-bit password) and the ten digits.
std::optional<Bytes> serialRequest(const std::vector<std::string>& args, std::ostream& err) {
    std::optional<std::string> digits;
    unsigned long long cashier = 0;
    unsigned long long password = 0;
    bool haveCashier = false;
    bool havePassword = false;
    // An accepted option also consumes its value through the extra ++i. A missing or out-of-range
    // value fails the condition, and a word starting with "--" cannot pass as the digits either,
    // so "--cashier 21" ends in the error branch.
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
            // Only the first plain word is taken; a second one is an error. rfind with position 0
            // can match at the start alone, which makes it a prefix test.
            digits = args[i];
        } else {
            err << "fr_host: set-serial takes DIGITS, --cashier 1-20 and --password; not "
                   "understood: "
                << args[i] << "\n";
            return std::nullopt;
        }
    }
    // The two flags are needed because 0 is an acceptable password, so the value alone cannot tell
    // whether the option was given.
    if (!digits || !haveCashier || !havePassword) {
        err << "fr_host: set-serial needs DIGITS, --cashier N and --password P\n";
        return std::nullopt;
    }
    // One byte of cashier number, four of password, then the digits as characters: ten digits make
    // 15 bytes.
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
    // Options may stand before or after TEXT. Of two alignments, fonts or spacings the later one
    // wins.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        unsigned long long value = 0;
        if (arg == "--center") {
            alignment = 1;
        } else if (arg == "--right") {
            alignment = 2;
        } else if (arg == "--bold") {
            // The flags are separate bits and add up: --bold --cut gives 0x01 | 0x10 = 0x11.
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
            // A word starting with "--" is never taken as the text, so a mistyped option is
            // reported instead of printed.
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
    // Converted before the port is opened, so one character outside the code page means that
    // nothing is printed at all.
    std::optional<std::string> encoded = cp866::fromUtf8(*text);
    if (!encoded) {
        err << "fr_host: the text has characters that code page 866 cannot print\n";
        return std::nullopt;
    }
    // The order of the four bytes is fixed. For --center --bold --font 2 Hi the request is 00 01
    // 02 01 48 69.
    Bytes request = {spacing, alignment, font, flags};
    request.insert(request.end(), encoded->begin(), encoded->end());
    return request;
}

}  // namespace

int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    Options options;
    // --json and --help are taken wherever they stand, even behind the command, so they never
    // reach it as arguments. The same holds for --port and --timeout when a value follows them.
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
            // The upper bound keeps ms within an int. 0 is refused because readAnswer would then
            // find its deadline already reached.
            if (!parseNumber(argv[++i], 3600000, ms) || ms == 0) {
                err << "fr_host: --timeout takes milliseconds from 1 to 3600000\n";
                return kExitUsage;
            }
            options.timeoutMs = static_cast<int>(ms);
        } else if (arg.rfind("--", 0) == 0 && options.args.empty()) {
            // Ahead of the command word an unknown "--" option is an error; behind it the option
            // is left to the command, as in print --bold.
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
    // Runs a command that sends its code alone, with identifier 0 and no data.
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
        // extra is tested first, so options.args[1] is read only when it exists.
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
        // Asked for one by one, each with the full timeout to itself.
        static constexpr std::uint16_t kTags[] = {11037, 11018, 11048, 11187, 11009, 11012,
                                                  11041, 13105, 13106, 13107, 13108, 13109};
        for (std::uint16_t number : kTags) {
            Bytes data;
            le::append16(data, number);
            // Stops at the first tag that fails and returns its exit code. The records before it
            // have already been printed, so the output can be partial.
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
        // Empty data is refused as well, so the command is never sent with nothing to print.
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
        // The arguments are positional, so HEX can only follow an ID, as in raw 0x30 0 0102. A
        // missing ID stays 0.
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
    err << "fr_host: unknown command " << command << "\n" << kUsage;
    return kExitUsage;
}

}  // namespace frhost
