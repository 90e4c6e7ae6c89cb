#include "tools/frhost/answers.h"
#include "tools/frhost/cli.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/timezone.h"
#include "support/toolrun.h"

namespace {

using testing_support::TimeZone;

TEST(ClockText, LocalTimeInAndOut) {
    const struct {
        const char* zone;
        const char* text;
        std::optional<std::uint32_t> seconds;
    } cases[] = {
        {"UTC0", "2026-12-18 10:00:00", 1797588000u},
        {"MSK-3", "2026-12-18 13:00:00", 1797588000u},
        {"UTC0", "1970-01-01 00:00:00", 0u},
        {"UTC0", "2038-01-19 03:14:07", 0x7FFFFFFFu},
        {"UTC0", "2038-01-19 03:14:08", 0x80000000u},
        {"MSK-3", "2106-02-07 09:28:15", 0xFFFFFFFFu},
        // Beyond the register's clock, before its start, or not a time.
        {"UTC0", "2106-02-07 06:28:16", std::nullopt},
        {"UTC0", "1969-12-31 23:59:59", std::nullopt},
        {"UTC0", "2026-02-29 10:00:00", std::nullopt},
        {"UTC0", "2026-12-18 24:00:00", std::nullopt},
        {"UTC0", "2026-12-18 10:00", std::nullopt},
        {"UTC0", "2026-12-18 10:00:00 ", std::nullopt},
        {"UTC0", "18.12.2026 10:00:00", std::nullopt},
        {"UTC0", "", std::nullopt},
        // An hour that the change to summer time skips.
        {"CET-1CEST,M3.5.0,M10.5.0/3", "2026-03-29 02:30:00", std::nullopt},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "2026-03-29 03:30:00", 1774747800u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.text);
        const TimeZone zone(c.zone);
        EXPECT_EQ(frhost::parseClockText(c.text), c.seconds);
        if (c.seconds) {
            EXPECT_EQ(frhost::clockText(*c.seconds), c.text);
        }
    }
}

TEST(Rights, NamesAndNumbers) {
    const struct {
        const char* text;
        std::optional<std::uint16_t> rights;
    } cases[] = {
        {"sales,returns", 0x11},
        {"cashier-table,goods-tables,configuration", 0x184},
        {"all", 0x3FF},
        {"0x113", 0x113},
        {"275", 0x113},
        {"0", 0},
        {"sales,bogus", std::nullopt},
        {"sales,", std::nullopt},
        {"sales,,returns", std::nullopt},
        {"65536", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(frhost::parseRights(c.text), c.rights);
    }
    // Bits without a name are shown as a number, so nothing is hidden.
    EXPECT_EQ(frhost::rightNames(0x3FF),
              "sales,shift-and-cash,configuration,registration,returns,serial-number,"
              "goods-tables,cashier-table,0x240");
    EXPECT_EQ(frhost::parseRights(frhost::rightNames(0x113)), 0x113);
}

TEST(Decoders, RecordsOfTheWrongShapeAreNotDecoded) {
    EXPECT_FALSE(frhost::decodeCashier(Bytes(262, 0)));
    EXPECT_FALSE(frhost::decodeSection(Bytes(128, 0)));  // number 0
    EXPECT_FALSE(frhost::decodeDiscount(Bytes(140, 1)));
    EXPECT_FALSE(frhost::decodeClock(Bytes(5, 0)));
    EXPECT_FALSE(frhost::decodePrinterFlags(Bytes{1}));
    EXPECT_FALSE(frhost::decodeRoundingMode(Bytes{}));
}

TEST(Output, EachKindOfFieldInJsonAndInText) {
    const frhost::Fields fields = {
        frhost::Field::text("name", "say \"hi\"\n"),
        frhost::Field::number("count", 7),
        frhost::Field::flag("cancelled", true),
        frhost::Field::list("names", {"a\\b", "c"}),
        frhost::Field::list("none", {}),
    };
    EXPECT_EQ(frhost::formatJson(fields),
              R"({"name":"say \"hi\"\n","count":7,"cancelled":true,"names":["a\\b","c"],)"
              R"("none":[]})"
              "\n");
    EXPECT_EQ(frhost::formatText(fields),
              "name: say \"hi\"\n\ncount: 7\ncancelled: true\nnames: a\\b,c\nnone: \n");
}

TEST(Output, StatusFlagNamesAreAnArrayInJson) {
    const struct {
        std::uint16_t flags;
        const char* json;
        const char* text;
    } cases[] = {
        {0, R"("flagNames":[])", "flagNames: \n"},
        {0x000A, R"("flagNames":["registered","shift-open"])",
         "flagNames: registered,shift-open\n"},
        // A bit without a name is not shown as one.
        {0x2100, R"("flagNames":["paper-near-end"])", "flagNames: paper-near-end\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        const std::string serial = "0123456789";
        Bytes data(serial.begin(), serial.end());
        data.resize(serial.size() + 21, 0);
        data[serial.size()] = static_cast<std::uint8_t>(c.flags & 0xFF);
        data[serial.size() + 1] = static_cast<std::uint8_t>(c.flags >> 8);
        const std::optional<frhost::Fields> fields = frhost::decodeRegisterStatus(data);
        ASSERT_TRUE(fields);
        EXPECT_NE(frhost::formatJson(*fields).find(c.json), std::string::npos)
            << frhost::formatJson(*fields);
        EXPECT_NE(frhost::formatText(*fields).find(c.text), std::string::npos)
            << frhost::formatText(*fields);
    }
}

using testing_support::ToolRun;

ToolRun runTool(const std::vector<std::string>& args) {
    return testing_support::runFrHost(args);
}

// The port does not exist: a command line that got as far as opening it
// exits 3, so 2 means that it was refused before anything could be sent.
TEST(CommandLine, UsageErrorsNameWhatIsWrong) {
    const std::vector<std::string> port = {"--port", "/nonexistent/ttyGS0"};
    const std::vector<std::string> login = {"--cashier", "20", "--password", "30"};
    const struct {
        std::vector<std::string> args;
        bool withPort;
        bool withLogin;
        const char* message;  // the whole first line of the error
    } cases[] = {
        {{"status"}, false, false, "fr_host: --port is required (see fr_host --help)"},
        {{"--port"}, false, false, "fr_host: --port needs a value (see fr_host --help)"},
        {{}, true, false, "fr_host: no command given (see fr_host --help)"},
        {{"frob"}, true, false, "fr_host: unknown command frob (see fr_host --help)"},
        {{"status", "--frob"},
         true,
         false,
         "fr_host: unknown option --frob (see fr_host status --help)"},
        {{"status", "extra"},
         true,
         false,
         "fr_host: unexpected argument extra (see fr_host status --help)"},
        // An option of the tool given after the command is still the tool's.
        {{"status", "--timeout=0"},
         true,
         false,
         "fr_host: --timeout: takes a number from 1 to 3600000, not 0 (see fr_host --help)"},
        {{"cashier", "21"},
         true,
         true,
         "fr_host: NUMBER: takes a number from 1 to 20, not 21 (see fr_host cashier --help)"},
        {{"cashier", "5"},
         true,
         false,
         "fr_host: --cashier is required (see fr_host cashier --help)"},
        {{"cashier", "5", "--cashier=21", "--password", "30"},
         true,
         false,
         "fr_host: --cashier: takes a number from 1 to 20, not 21 (see fr_host cashier --help)"},
        {{"cashier"}, true, true, "fr_host: NUMBER is required (see fr_host cashier --help)"},
        {{"section", "5", "6"},
         true,
         true,
         "fr_host: unexpected argument 6 (see fr_host section --help)"},
        {{"set-cashier", "5", "--rights", "sales,bogus"},
         true,
         true,
         "fr_host: --rights takes a number or names of rights, not sales,bogus (see fr_host "
         "set-cashier --help)"},
        {{"set-cashier", "5", "--new-password", "-1"},
         true,
         true,
         "fr_host: --new-password: takes a 32-bit number, not -1 (see fr_host set-cashier "
         "--help)"},
        {{"set-cashier", "5", "--name", std::string(256, 'a')},
         true,
         true,
         "fr_host: --name: the name is longer than the record's 255 characters (see fr_host "
         "set-cashier --help)"},
        {{"set-section", "5"},
         true,
         true,
         "fr_host: --name is required (see fr_host set-section --help)"},
        {{"set-section", "5", "--name", "ƒ"},
         true,
         true,
         "fr_host: --name: the name has characters that code page 866 cannot hold (see fr_host "
         "set-section --help)"},
        {{"set-discount", "5", "--value", "1.234"},
         true,
         true,
         "fr_host: --value takes a number with up to two decimals, not 1.234 (see fr_host "
         "set-discount --help)"},
        {{"set-discount", "5", "--kind", "gift"},
         true,
         true,
         "fr_host: --kind: gift not in {amount,percent,none} (see fr_host set-discount --help)"},
        {{"set-clock", "2026-02-30 10:00:00"},
         true,
         true,
         "fr_host: TIME is a local time as \"YYYY-MM-DD HH:MM:SS\" that exists and is before "
         "2106-02-06, or now (see fr_host set-clock --help)"},
        {{"set-clock"}, true, true, "fr_host: TIME is required (see fr_host set-clock --help)"},
        {{"clock", "now"},
         true,
         false,
         "fr_host: unexpected argument now (see fr_host clock --help)"},
        {{"set-settings"},
         true,
         true,
         "fr_host: --rounding is required (see fr_host set-settings --help)"},
        {{"set-settings", "--rounding", "256"},
         true,
         true,
         "fr_host: --rounding takes half-up, half-to-even or a number 0-255, not 256 (see "
         "fr_host set-settings --help)"},
        {{"set-printer-settings"},
         true,
         true,
         "fr_host: give --paper-width MM, --flags N or both (see fr_host set-printer-settings "
         "--help)"},
        {{"set-printer-settings", "--paper-width", "0"},
         true,
         true,
         "fr_host: --paper-width: takes a number from 1 to 255, not 0 (see fr_host "
         "set-printer-settings --help)"},
        {{"set-printer-settings", "--cashier", "20", "--password", "30", "--flags"},
         true,
         false,
         "fr_host: --flags needs a value (see fr_host set-printer-settings --help)"},
        {{"print", "--font", "4", "hi"},
         true,
         false,
         "fr_host: --font: takes a number from 0 to 3, not 4 (see fr_host print --help)"},
        {{"print", "--center", "--right", "hi"},
         true,
         false,
         "fr_host: --center excludes --right (see fr_host print --help)"},
        {{"print", "ƒ"},
         true,
         false,
         "fr_host: TEXT has characters that code page 866 cannot print (see fr_host print "
         "--help)"},
        {{"print-raw", "ABC"},
         true,
         false,
         "fr_host: HEX takes the bytes as an even number of hex digits (see fr_host print-raw "
         "--help)"},
        {{"raw", "0x100"},
         true,
         false,
         "fr_host: CODE: takes a number from 0 to 255, not 0x100 (see fr_host raw --help)"},
        {{"tag", "65536"},
         true,
         false,
         "fr_host: NUMBER: takes a number from 0 to 65535, not 65536 (see fr_host tag --help)"},
        {{"counters", "weekly"},
         true,
         false,
         "fr_host: WHICH: weekly not in {shift,registration,archive,sections} (see fr_host "
         "counters --help)"},
        {{"cash-in", "1.005"},
         true,
         true,
         "fr_host: AMOUNT is roubles with up to two decimals, e.g. 100.50, not 1.005 (see "
         "fr_host cash-in --help)"},
        {{"control-tape", "1", "2"},
         true,
         true,
         "fr_host: unexpected argument 2 (see fr_host control-tape --help)"},
        {{"copy", "0"},
         true,
         true,
         "fr_host: copy takes the NUMBER of a stored document (see fr_host copy --help)"},
        // The serial number is stored for good: only 10 digits are sent.
        {{"set-serial", "123456789"},
         true,
         true,
         "fr_host: DIGITS is a serial number of 10 digits, not \"123456789\" (see fr_host "
         "set-serial --help)"},
        {{"set-serial", "12345678901"},
         true,
         true,
         "fr_host: DIGITS is a serial number of 10 digits, not \"12345678901\" (see fr_host "
         "set-serial --help)"},
        {{"set-serial", "12345678x0"},
         true,
         true,
         "fr_host: DIGITS is a serial number of 10 digits, not \"12345678x0\" (see fr_host "
         "set-serial --help)"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.withPort ? port : std::vector<std::string>{};
        args.insert(args.end(), c.args.begin(), c.args.end());
        if (c.withLogin)
            args.insert(args.end(), login.begin(), login.end());
        SCOPED_TRACE(c.message);
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.exit, frhost::kExitUsage);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.message);
        EXPECT_EQ(run.out, "");
    }
}

// Command lines that are right get as far as the port, which here cannot be
// opened: the same exit code whichever way the options are written.
TEST(CommandLine, WellFormedLinesReachThePort) {
    const std::vector<std::vector<std::string>> cases = {
        {"--port", "/nonexistent/ttyGS0", "status"},
        {"--port=/nonexistent/ttyGS0", "--json", "--timeout=50", "-v", "status"},
        {"status", "--port", "/nonexistent/ttyGS0", "--json"},
        {"-p", "/nonexistent/ttyGS0", "cashier", "--cashier=20", "--password=0x1E", "020"},
        // After --, a text that looks like an option is the text.
        {"--port", "/nonexistent/ttyGS0", "print", "--bold", "--", "--center"},
        {"--port", "/nonexistent/ttyGS0", "set-serial", "0012345678", "--cashier", "20",
         "--password", "30"},
        {"--port", "/nonexistent/ttyGS0", "report", "shifts", "1", "2", "--cashier", "1",
         "--password", "1"},
        {"--port", "/nonexistent/ttyGS0", "counters", "shift"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.exit, frhost::kExitPort);
        EXPECT_EQ(run.err.rfind("fr_host: cannot open /nonexistent/ttyGS0", 0), 0u) << run.err;
    }
}

TEST(CommandLine, HelpOfACommandGoesToStandardOutput) {
    const ToolRun run = runTool({"set-serial", "--help"});
    EXPECT_EQ(run.exit, frhost::kExitOk);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("Usage: fr_host set-serial [OPTIONS] DIGITS\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("--cashier N REQUIRED"), std::string::npos) << run.out;
    // Every help ends with the exit codes, in the layout that every tool uses.
    const std::string codes =
        "Exit codes:\n"
        "   0  success\n"
        "   2  wrong command line or input file; nothing was sent\n"
        "   3  the port cannot be opened or used\n"
        "   4  no answer within the wait\n"
        "   5  an answer with a CRC mismatch or of impossible form\n"
        "   6  the register refused: a non-zero status, shown with its meaning\n";
    EXPECT_NE(run.out.find(codes), std::string::npos) << run.out;

    const ToolRun tool = runTool({"-h"});
    EXPECT_EQ(tool.exit, frhost::kExitOk);
    EXPECT_NE(tool.out.find(codes), std::string::npos) << tool.out;
    for (const char* command : {"printer-status", "set-serial", "control-tape", "counters"}) {
        EXPECT_NE(tool.out.find(std::string("\n  ") + command + " "), std::string::npos) << command;
    }
}

}  // namespace

namespace {

// The help of the commands that read a JSON file tells its fields, with
// their limits, before the exit codes.
TEST(FrHostHelp, FileCommandsDescribeTheirJson) {
    struct Case {
        const char* command;
        std::vector<const char*> lines;
    };
    const std::vector<Case> cases = {
        {"receipt",
         {"  items  list of object, required", "      taxRate  integer 1..5, required",
          "      name  text of 1..127, required", "  operation  sale|purchase|sale-return"}},
        {"register",
         {"  inn  text of 1..12", "  taxRates  list of object", "      rate  string, required"}},
    };
    for (const Case& c : cases) {
        const testing_support::ToolRun run = testing_support::runFrHost({c.command, "--help"});
        EXPECT_EQ(run.exit, 0) << c.command;
        for (const char* line : c.lines) {
            EXPECT_NE(run.out.find(line), std::string::npos) << c.command << ": " << run.out;
        }
        EXPECT_LT(run.out.find("FILE is a JSON object"), run.out.find("Exit codes:")) << run.out;
    }
}

}  // namespace
