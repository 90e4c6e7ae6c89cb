/*
 * Drives a simulated register over the host protocol and through the command-line tool, and checks
 * that tables, settings and the clock are written, refused and read back. The fixture first writes
 * cashier 5 under the administrator's login, and the later writes rely on the rights given there.
 * Restarts in the middle of a test separate what the board has kept from what was only answered.
 * Two tests also compare the PC's own mount table and clock before and after, since the simulated
 * board must not touch them.
 */
#include "codec/cp866.h"
#include "codec/statuscode.h"
#include "platform/buildconfig.h"
#include "tools/frhost/cli.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include "support/simregister.h"
#include "support/toolrun.h"

namespace {

using frhost::CashierLogin;
using frhost::TableKind;
using testing_support::SimRegister;

const CashierLogin kAdministrator{20, FISCAL_ADMIN_PASSWORD_VALUE};
// A cashier who keeps the tables and the configuration, but is not the
// administrator.
const CashierLogin kManager{5, 5555};

// Uses EXPECT because ASSERT cannot stand in a function that returns a value. The size is
// therefore tested again before the read, and an answer of another length gives 0.
std::uint32_t clockOf(const frhost::CallResult& result) {
    EXPECT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(result.answer.status, StatusCode::kOk);
    EXPECT_EQ(result.answer.data.size(), 4u);
    return result.answer.data.size() == 4 ? le::get32(result.answer.data.data()) : 0;
}

// The expected answer data of a clock command: four bytes, lowest first. 1893499200 is 0x70DC8140
// and becomes 40 81 DC 70.
Bytes u32(std::uint32_t value) {
    Bytes out;
    le::append32(out, value);
    return out;
}

// The arguments are signed 64-bit, so a 32-bit clock reading is widened before the subtraction. A
// clock two seconds behind gives 2, not a huge wrapped number.
long long secondsApart(std::int64_t a, std::int64_t b) {
    return std::llabs(static_cast<long long>(a - b));
}

// How far the PC's wall clock is from a clock that no one can set: it
// changes only when someone sets the PC's clock.
std::int64_t pcClockStepSeconds() {
    using namespace std::chrono;
    // Both readings are cut to whole seconds, so the difference can move by one with nobody
    // setting the clock. Wall 10.9 and steady 5.2 give 10 - 5 = 5; 0.2 s later 11.1 and 5.4 give
    // 11 - 5 = 6.
    const auto wall = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    const auto steady = duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
    // The value means nothing by itself, as the steady clock starts at an arbitrary point; only
    // the change between two calls counts.
    return wall - steady;
}

class ConfigEndToEnd : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so no test goes on without the
    // manager's record.
    void SetUp() override {
        Cashier manager;
        manager.number = kManager.number;
        manager.password = kManager.password;
        manager.name = *cp866::fromUtf8("Петрова");
        manager.rights = Rights::kCashierTable | Rights::kGoodsTables | Rights::kConfiguration;
        const frhost::CallResult written = reg_.client().writeCashier(kAdministrator, manager);
        // ok() and the status are separate checks: a command the register refuses can still be a
        // call that went through.
        ASSERT_TRUE(written.ok()) << written.message;
        ASSERT_EQ(written.answer.status, StatusCode::kOk);
    }

    // Returns the tool's exit code. The output replaces what was in out, so the checks after a run
    // see that run alone.
    int cli(std::vector<std::string> args, std::string& out) {
        const testing_support::ToolRun run =
            testing_support::runFrHostOn(reg_.board().hostPort(), std::move(args));
        out = run.all();
        return run.exit;
    }

    SimRegister reg_;
};

TEST_F(ConfigEndToEnd, TableRecordsAnswerAsAPointOfSaleProgramExpects) {
    frhost::HostClient& host = reg_.client();
    const Section bakery(3, *cp866::fromUtf8("Хлеб"));
    frhost::CallResult written = host.writeSection(kManager, bakery);
    ASSERT_TRUE(written.ok()) << written.message;
    EXPECT_EQ(written.answer.status, StatusCode::kOk);
    // A write answers with the record's image, which is compared byte for byte; the read that
    // follows must give the same bytes.
    EXPECT_EQ(written.answer.data, sectionImage(bakery));
    EXPECT_EQ(host.readTableRecord(kManager, TableKind::Sections, 3).answer.data,
              sectionImage(bakery));

    // The administrator's password stays with the administrator.
    const frhost::CallResult byManager = host.readTableRecord(kManager, TableKind::Cashiers, 20);
    ASSERT_EQ(byManager.answer.status, StatusCode::kOk);
    Cashier seen;
    ASSERT_TRUE(cashierFromImage(byManager.answer.data, seen));
    // Only the password is blanked for the manager; the rights in the same record are still shown.
    EXPECT_EQ(seen.password, 0u);
    EXPECT_EQ(seen.rights, Rights::kAdministrator);
    const frhost::CallResult byAdministrator =
        host.readTableRecord(kAdministrator, TableKind::Cashiers, 20);
    ASSERT_TRUE(cashierFromImage(byAdministrator.answer.data, seen));
    EXPECT_EQ(seen.password, kAdministrator.password);

    // Refusals, with the answer data the host gets.
    seen.name = "Mallory";
    // seen now holds cashier 20's full record with a changed name. The refusal sends back the
    // image that was offered, not the one that is stored.
    const frhost::CallResult takeover = host.writeCashier(kManager, seen);
    EXPECT_EQ(takeover.answer.status, StatusCode::kNoRight);
    EXPECT_EQ(takeover.answer.data, cashierImage(seen));
    EXPECT_EQ(host.readTableRecord(kManager, static_cast<TableKind>(4), 1).answer.status,
              StatusCode::kUnknownSetting);
    // A record missing from a known table has its own status, unlike the unknown table kind 4
    // above.
    EXPECT_EQ(host.readTableRecord(kManager, TableKind::Discounts, 21).answer.status,
              StatusCode::kNotFound);
    const frhost::CallResult wrongPassword =
        host.readTableRecord({20, kAdministrator.password + 1}, TableKind::Sections, 3);
    EXPECT_EQ(wrongPassword.answer.status, StatusCode::kLoginFailed);
    // A failed login returns no data at all, while the missing right above echoed the record.
    EXPECT_TRUE(wrongPassword.answer.data.empty());

    // Everything written is on the board and comes back after a restart.
    reg_.restart();
    EXPECT_EQ(reg_.client().readTableRecord(kManager, TableKind::Sections, 3).answer.data,
              sectionImage(bakery));
}

TEST_F(ConfigEndToEnd, SettingsAreKeptAndRefusedAsTheRegisterSays) {
    frhost::HostClient& host = reg_.client();
    EXPECT_EQ(host.writeSetting(kManager, 1, {1}).answer.status, StatusCode::kOk);
    EXPECT_EQ(host.writePrinterSetting(kManager, 1, {80}).answer.status, StatusCode::kOk);
    EXPECT_EQ(host.writePrinterSetting(kManager, 2, {1, 2, 3}).answer.status,
              StatusCode::kUnknownSetting);
    // Setting 2 is unknown here, yet printer setting 2 reads as four bytes below: the two groups
    // are numbered separately.
    EXPECT_EQ(host.readSetting(kManager, 2).answer.status, StatusCode::kUnknownSetting);

    reg_.restart();
    EXPECT_EQ(reg_.client().readSetting(kManager, 1).answer.data, Bytes{1});
    EXPECT_EQ(reg_.client().readPrinterSetting(kManager, 1).answer.data, Bytes{80});
    // Four zero bytes show that nothing of the refused 1, 2, 3 was kept.
    EXPECT_EQ(reg_.client().readPrinterSetting(kManager, 2).answer.data, (Bytes{0, 0, 0, 0}));
}

std::string pcMountTable() {
    std::ifstream in("/proc/self/mounts");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The start-up mounts the card as the board would; the simulated board
// keeps that mount to itself.
TEST(StartUpEndToEnd, MountingTheCardLeavesThePcMountTableAlone) {
    // Must be read before the SimRegister is built, because its start-up does the mounting.
    const std::string before = pcMountTable();
    SimRegister reg;
    // An answered call shows that the start-up has finished; the files are looked at only after
    // it.
    ASSERT_TRUE(reg.client().resend().ok()) << "the start-up is over";
    EXPECT_TRUE(std::filesystem::exists(reg.root() + "/sim/sd_mounted"));
    EXPECT_EQ(std::filesystem::file_size(reg.root() + "/mnt/sd/V0XD24TX"), 16777220u)
        << "the start-up made the archive on the card";
    EXPECT_EQ(pcMountTable(), before);
}

// The simulated board keeps its clock under sim/ and never hands date or
// hwclock to the PC, which runs these tests as root.
TEST_F(ConfigEndToEnd, ClockSetByTheHostSurvivesARestartAndLeavesThePcClockAlone) {
    const std::int64_t stepBefore = pcClockStepSeconds();
    const std::uint32_t target = 1893499200;  // 2030-01-01 12:00:00 UTC

    const frhost::CallResult set = reg_.client().setClock(kManager, target);
    ASSERT_TRUE(set.ok()) << set.message;
    ASSERT_EQ(set.answer.status, StatusCode::kOk);
    EXPECT_EQ(set.answer.data, u32(target));
    // Taken from the steady clock, so the elapsed time stays right even if the PC's wall clock
    // were changed.
    const auto setAt = std::chrono::steady_clock::now();
    EXPECT_LE(secondsApart(clockOf(reg_.client().readClock()), target), 2);

    reg_.restart();
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - setAt)
            .count();
    // The clock must have run on through the restart. A restart of 3.9 s counts as 3, and the
    // tolerance of 2 covers that cut and the time of the call.
    EXPECT_LE(secondsApart(clockOf(reg_.client().readClock()), target + elapsed), 2);

    // Refused times leave the clock where it is.
    EXPECT_EQ(reg_.client().setClock(kManager, 1600000000).answer.status, StatusCode::kClockBehind);
    // The time itself was accepted above, so the refusal comes from the login alone.
    EXPECT_EQ(reg_.client().setClock({3, 0}, target).answer.status, StatusCode::kLoginFailed);
    EXPECT_GE(clockOf(reg_.client().readClock()), target);

    // One second is allowed for the whole-second rounding of the two readings.
    EXPECT_LE(secondsApart(pcClockStepSeconds(), stepBefore), 1);
    const std::int64_t pcNow = std::time(nullptr);
    EXPECT_GT(secondsApart(target, pcNow), 86400) << "pick a target far from the PC's own time";
}

TEST_F(ConfigEndToEnd, CommandLineReadsAndWritesInReadableFields) {
    const std::vector<std::string> manager = {"--cashier", "5", "--password", "5555"};
    // Takes the arguments by value and appends the manager's login, so each command line below
    // names only its own options.
    auto with = [&manager](std::vector<std::string> args) {
        args.insert(args.end(), manager.begin(), manager.end());
        return args;
    };
    std::string out;

    ASSERT_EQ(cli(with({"set-cashier", "7", "--name", "Иванов", "--new-password", "77", "--rights",
                        "sales,returns"}),
                  out),
              frhost::kExitOk)
        << out;
    EXPECT_NE(out.find("rightNames: sales,returns\n"), std::string::npos) << out;
    // Fields not named keep their stored values.
    ASSERT_EQ(cli(with({"set-cashier", "7", "--rights", "0x13"}), out), frhost::kExitOk) << out;
    ASSERT_EQ(cli(with({"--json", "cashier", "7"}), out), frhost::kExitOk) << out;
    // 0x13 is 19, three bits that print as three names. The name and password come from the first
    // command, as the second gave only the rights.
    EXPECT_NE(out.find("\"number\":7,\"rights\":19,\"rightNames\":\"sales,shift-and-cash,returns\","
                       "\"name\":\"Иванов\",\"password\":77}"),
              std::string::npos)
        << out;

    ASSERT_EQ(cli(with({"set-discount", "2", "--kind", "percent", "--value", "10.5", "--name",
                        "Постоянный"}),
                  out),
              frhost::kExitOk)
        << out;
    ASSERT_EQ(cli(with({"discount", "2"}), out), frhost::kExitOk) << out;
    // The value is printed with two decimals, so 10.5 comes back as 10.50.
    EXPECT_NE(out.find("kindName: percent\nvalue: 10.50\nname: Постоянный\n"), std::string::npos)
        << out;

    ASSERT_EQ(cli(with({"set-section", "4", "--name", "Молоко"}), out), frhost::kExitOk) << out;
    EXPECT_NE(out.find("name: Молоко\n"), std::string::npos) << out;

    // The clock in local time, in and out.
    const std::string when = "2031-05-06 07:08:09";
    ASSERT_EQ(cli(with({"set-clock", when}), out), frhost::kExitOk) << out;
    EXPECT_NE(out.find("localTime: " + when + "\n"), std::string::npos) << out;
    ASSERT_EQ(cli({"clock"}, out), frhost::kExitOk) << out;
    // The seconds are left out because the clock runs between the two commands. Starting at 09
    // leaves 51 seconds before the minute would change.
    EXPECT_NE(out.find("localTime: 2031-05-06 07:08:"), std::string::npos) << out;

    ASSERT_EQ(cli(with({"set-settings", "--rounding", "half-to-even"}), out), frhost::kExitOk)
        << out;
    EXPECT_NE(out.find("roundingMode: 1\nrounding: half-to-even\n"), std::string::npos) << out;
    ASSERT_EQ(
        cli(with({"--json", "set-printer-settings", "--paper-width", "80", "--flags", "1"}), out),
        frhost::kExitOk)
        << out;
    EXPECT_NE(out.find("\"paperWidth\":80,\"paper\":\"wide\",\"printerFlags\":1,"
                       "\"itemLayout\":\"separate-lines\"}"),
              std::string::npos)
        << out;

    // A refusal: exit code 5, the status in JSON and its meaning for people.
    EXPECT_EQ(
        cli({"--json", "set-cashier", "20", "--name", "X", "--cashier", "5", "--password", "5555"},
            out),
        frhost::kExitRefused);
    // The exit code only tells that the register refused; which refusal it was is the register's
    // own status, 16.
    EXPECT_NE(out.find("{\"status\":16,"), std::string::npos) << out;
    EXPECT_NE(out.find("lacks the right"), std::string::npos) << out;
}

}  // namespace
