// A shift that runs across 2038-01-19 03:14:08 UTC, the second a signed
// 32-bit time_t cannot hold: on the 32-bit ARM build as on the PC, every
// date on paper and in the tools is the right one and every check passes.

#include "codec/statuscode.h"
#include "platform/board.h"
#include "platform/buildconfig.h"
#include "stores/internalstorage.h"
#include "stores/sdarchive.h"
#include "tools/frarchive/cli.h"
#include "tools/frhost/cli.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/simregister.h"
#include "support/timezone.h"
#include "support/toolrun.h"

namespace {

using testing_support::SimRegister;

constexpr const char* kRegistration = R"({
    "inn": "7701234567", "regNumber": "0000000001012345",
    "userName": "ООО Ромашка", "settlementPlace": "Магазин у дома",
    "settlementAddress": "Москва, ул. Летняя, 1",
    "taxRates": [{"number": 1, "method": 1, "rate": "20.00", "name": "НДС 20%"}]
})";

constexpr const char* kReceipt = R"({
    "operation": "sale",
    "items": [{"name": "Хлеб", "price": "45.90", "quantity": 2, "taxRate": 1}],
    "payments": {"cash": "100.00"}
})";

constexpr frhost::CashierLogin kAdmin{20, FISCAL_ADMIN_PASSWORD_VALUE};

class Past2038EndToEnd : public ::testing::Test {
  protected:
    int cli(std::vector<std::string> args, std::string& out, bool login = true) {
        const testing_support::ToolRun run = testing_support::runFrHostOn(
            reg_->board().hostPort(), login ? testing_support::withAdminLogin(args) : args);
        out = run.all();
        return run.exit;
    }

    std::string writeJson(const std::string& name, const std::string& text) {
        const std::string path = reg_->root() + "/sim/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Runs an fr_host command that prints one piece of paper, and returns it.
    std::string printed(const std::vector<std::string>& args) {
        const int cutsBefore = reg_->cutsSoFar();
        std::string out;
        EXPECT_EQ(cli(args, out), frhost::kExitOk) << args[0] << ": " << out;
        for (int waited = 0; waited < 5000 && reg_->cutsSoFar() <= cutsBefore; waited += 20) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return SimRegister::readFile(reg_->paperPath(cutsBefore + 1));
    }

    void setClock(const std::string& local) {
        std::string out;
        ASSERT_EQ(cli({"set-clock", local}, out), frhost::kExitOk) << out;
    }

    // The register, fr_host and fr_archive all read local time in one zone,
    // which the programs on the board inherit from this process.
    const testing_support::TimeZone zone_{"UTC0"};
    const std::unique_ptr<SimRegister> reg_ = std::make_unique<SimRegister>();
};

TEST_F(Past2038EndToEnd, ShiftAcrossTheSignedLimitPrintsAndChecksEveryDate) {
    std::string out;
    ASSERT_EQ(cli({"set-serial", "0123456789"}, out), frhost::kExitOk) << out;
    const std::string registration = writeJson("registration.json", kRegistration);
    const std::string receipt = writeJson("receipt.json", kReceipt);

    // Documents 1 to 3 before the limit, 4 and 5 after it.
    setClock("2038-01-19 03:13:00");
    ASSERT_EQ(cli({"register", registration}, out), frhost::kExitOk) << out;
    ASSERT_EQ(cli({"open-shift"}, out), frhost::kExitOk) << out;
    const std::string before = printed({"receipt", receipt});
    EXPECT_NE(before.find("19.01.2038 03:13:"), std::string::npos) << before;

    // The host sets the first second past 2^31 - 1.
    ASSERT_EQ(reg_->client().setClock(kAdmin, 0x80000000u).answer.status, StatusCode::kOk);
    ASSERT_EQ(cli({"clock"}, out, false), frhost::kExitOk) << out;
    EXPECT_NE(out.find("2038-01-19 03:14:"), std::string::npos) << out;
    const std::string after = printed({"receipt", receipt});
    EXPECT_NE(after.find("19.01.2038 03:14:"), std::string::npos) << after;

    // The shift opened before the limit.
    const std::string x = printed({"report", "x"});
    EXPECT_NE(x.find("19.01.2038 03:13:"), std::string::npos) << x;
    const std::string shiftClose = printed({"close-shift"});
    EXPECT_NE(shiftClose.find("19.01.2038 03:14:"), std::string::npos) << shiftClose;

    // The period across the limit holds the shift and both receipts.
    const std::string period =
        printed({"report", "period", "2038-01-19 03:00:00", "2038-01-19 04:00:00"});
    EXPECT_NE(period.find("ОТЧЕТ ЗА ПЕРИОД"), std::string::npos) << period;
    EXPECT_NE(period.find("19.01.2038 03:00:00"), std::string::npos) << period;
    EXPECT_NE(period.find("19.01.2038 04:00:00"), std::string::npos) << period;
    EXPECT_NE(period.find("183.60"), std::string::npos) << period;

    const std::string copy = printed({"copy", "4"});
    EXPECT_NE(copy.find("(КОПИЯ)"), std::string::npos) << copy;
    EXPECT_NE(copy.find("19.01.2038 03:14:"), std::string::npos) << copy;

    // A registration after the limit is a valid one: the register keeps it
    // and answers its time.
    const std::string again = printed({"register", registration});
    EXPECT_NE(again.find("19.01.2038 03:14:"), std::string::npos) << again;
    ASSERT_EQ(cli({"status"}, out, false), frhost::kExitOk) << out;
    EXPECT_NE(out.find("registered"), std::string::npos) << out;
    ASSERT_EQ(cli({"tag", "11012"}, out, false), frhost::kExitOk) << out;
    EXPECT_NE(out.find("214748"), std::string::npos) << out;

    for (const std::string& paper : {before, after, x, shiftClose, period, copy, again}) {
        EXPECT_EQ(paper.find("1901"), std::string::npos) << paper;
        EXPECT_EQ(paper.find("1970"), std::string::npos) << paper;
    }

    // The last second the clock holds is accepted; behind the last document
    // is still refused, from either side of the limit.
    const frhost::CallResult last = reg_->client().setClock(kAdmin, 0xFFFFFFFFu);
    EXPECT_EQ(last.answer.status, StatusCode::kOk);
    EXPECT_EQ(last.answer.data, (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    for (const std::uint32_t behind : {0x7FFFFFFFu, 0x80000000u}) {
        EXPECT_EQ(reg_->client().setClock(kAdmin, behind).answer.status, StatusCode::kClockBehind)
            << behind;
    }

    // Offline, the card's journal agrees with the EEPROM and the internal
    // storage, and shows the dates as the register printed them.
    reg_->powerOff();
    const std::string archive =
        reg_->root() + std::string(platform::kCardMountPath) + SdCard::kArchiveName;
    const auto frArchive = [](const std::vector<std::string>& args, std::string& text) {
        const testing_support::ToolRun run = testing_support::runFrArchive(args);
        text = run.all();
        return run.exit;
    };
    EXPECT_EQ(frArchive({"verify", archive, "--eeprom", reg_->root() + "/" + simboard::kEepromPath,
                         "--storage", reg_->root() + InternalStorage::kStoragePath},
                        out),
              frarchive::kExitOk)
        << out;
    ASSERT_EQ(frArchive({"show", archive, "4"}, out), frarchive::kExitOk) << out;
    EXPECT_NE(out.find("19.01.2038 03:14:"), std::string::npos) << out;
}

}  // namespace
