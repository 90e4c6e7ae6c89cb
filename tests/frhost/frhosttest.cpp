#include "tools/frhost/answers.h"
#include "tools/frhost/cli.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Runs the code with the time zone set to zone, and puts the old one back.
class TimeZone {
  public:
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;
    ~TimeZone() {
        if (old_)
            ::setenv("TZ", old_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

  private:
    std::optional<std::string> old_;
};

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
        // Beyond the register's clock, before its start, or not a time.
        {"UTC0", "2038-01-19 03:14:08", std::nullopt},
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
        frhost::Field::number("cancelled", "true"),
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

// Command lines that must be refused before the line is opened: the port
// does not exist, so a command that got as far as opening it would exit 2.
TEST(CommandLine, BadConfigurationArgumentsAreUsageErrors) {
    const std::vector<std::string> login = {"--cashier", "20", "--password", "30"};
    const struct {
        std::vector<std::string> args;
        bool withLogin;
        const char* message;
    } cases[] = {
        {{"cashier", "21"}, true, "1 to 20"},
        {{"cashier", "5"}, false, "--cashier N"},
        {{"cashier"}, true, "takes 1 argument"},
        {{"section", "5", "6"}, true, "not understood: 6"},
        {{"set-cashier", "5", "--rights", "sales,bogus"}, true, "--rights"},
        {{"set-cashier", "5", "--new-password", "-1"}, true, "--new-password"},
        {{"set-cashier", "5", "--name", std::string(256, 'a')}, true, "255 characters"},
        {{"set-section", "5"}, true, "--name TEXT"},
        {{"set-section", "5", "--name", "ƒ"}, true, "code page 866"},
        {{"set-discount", "5", "--value", "1.234"}, true, "two decimals"},
        {{"set-discount", "5", "--value", "-1"}, true, "two decimals"},
        {{"set-discount", "5", "--kind", "gift"}, true, "amount, percent or none"},
        {{"set-clock", "2026-02-30 10:00:00"}, true, "YYYY-MM-DD HH:MM:SS"},
        {{"set-clock"}, true, "takes 1 argument"},
        {{"clock", "now"}, false, "no arguments"},
        {{"set-settings"}, true, "--rounding"},
        {{"set-settings", "--rounding", "256"}, true, "--rounding"},
        {{"set-printer-settings"}, true, "--paper-width"},
        {{"set-printer-settings", "--paper-width", "0"}, true, "--paper-width"},
        {{"set-printer-settings", "--cashier", "20", "--password", "30", "--flags"},
         false,
         "needs a value"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"fr_host", "--port", "/nonexistent/ttyGS0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        if (c.withLogin)
            args.insert(args.end(), login.begin(), login.end());
        SCOPED_TRACE(args[3]);
        std::vector<const char*> argv;
        for (const std::string& arg : args)
            argv.push_back(arg.c_str());
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(frhost::runCli(static_cast<int>(argv.size()), argv.data(), out, err),
                  frhost::kExitUsage);
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    }
}

}  // namespace
