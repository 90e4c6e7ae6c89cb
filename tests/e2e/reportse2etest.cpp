// Reports, a copy and the control tape through fr_host's command line over
// the simulated serial line, on a day that the documents commands made.

#include "platform/buildconfig.h"
#include "tools/frhost/cli.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/simregister.h"
#include "support/toolrun.h"

namespace {

using testing_support::SimRegister;

// Gives each test a register of its own with an open shift and five documents, and pairs each
// command that prints with the paper it produced. The pairing rests on cuts_, so a test must
// account for every cut in order.
class ReportsEndToEnd : public ::testing::Test {
  protected:
    // Replaces out with this run's output, so a check on the text must come before the next call.
    // With login false the arguments go as given, without the administrator's login.
    int cli(std::vector<std::string> args, std::string& out, bool login = true) {
        const testing_support::ToolRun run = testing_support::runFrHostOn(
            reg_.board().hostPort(), login ? testing_support::withAdminLogin(args) : args);
        out = run.all();
        return run.exit;
    }

    std::string writeJson(const std::string& name, const std::string& text) {
        const std::string path = reg_.root() + "/sim/" + name;
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a command reads it.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // The next piece of paper, once it is cut.
    std::string nextPaper() {
        // Claims the next cut number first, then polls every 20 ms for about five seconds at most.
        // On a timeout it still reads that path, and the failure shows in the caller's text
        // checks.
        const int wanted = ++cuts_;
        for (int waited = 0; waited < 5000 && reg_.cutsSoFar() < wanted; waited += 20) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return SimRegister::readFile(reg_.paperPath(wanted));
    }

    // The order matters: the serial number precedes registration, and the shift is opened before
    // the receipts. Registration is document 1, the shift opening 2, the first receipt 3, the
    // cash-in 4 and the second receipt 5.
    void SetUp() override {
        std::string out;
        ASSERT_EQ(cli({"set-serial", "0123456789"}, out), frhost::kExitOk) << out;
        const std::string registration = writeJson("registration.json", R"({
            "inn": "7701234567", "regNumber": "0000000001012345",
            "userName": "ООО Ромашка", "settlementPlace": "Магазин у дома",
            "settlementAddress": "Москва, ул. Летняя, 1",
            "taxRates": [{"number": 1, "method": 1, "rate": "20.00", "name": "НДС 20%"}]
        })");
        ASSERT_EQ(cli({"register", registration}, out), frhost::kExitOk) << out;
        ASSERT_EQ(cli({"open-shift"}, out), frhost::kExitOk) << out;
        const std::string receipt = writeJson("receipt.json", R"({
            "operation": "sale",
            "items": [{"name": "Хлеб", "price": "45.90", "quantity": 2, "taxRate": 1}],
            "payments": {"cash": "100.00"}
        })");
        ASSERT_EQ(cli({"receipt", receipt}, out), frhost::kExitOk) << out;
        ASSERT_EQ(cli({"cash-in", "500"}, out), frhost::kExitOk) << out;
        ASSERT_EQ(cli({"receipt", receipt}, out), frhost::kExitOk) << out;
        // Documents 1 to 5, each cut once.
        cuts_ = reg_.cutsSoFar();
    }

    SimRegister reg_;
    // Number of the last paper already accounted for; nextPaper waits for the one after it.
    int cuts_ = 0;
};

TEST_F(ReportsEndToEnd, XReportCopyAndControlTapeOverTheLine) {
    std::string out;
    ASSERT_EQ(cli({"report", "x"}, out), frhost::kExitOk) << out;
    std::string paper = nextPaper();
    EXPECT_NE(paper.find("X-Отчет"), std::string::npos) << paper;
    EXPECT_NE(paper.find("ВСЕГО ЧЕКОВ"), std::string::npos) << paper;

    // Document 3 is the first receipt of SetUp, so its heading reads receipt 1.
    ASSERT_EQ(cli({"copy", "3"}, out), frhost::kExitOk) << out;
    paper = nextPaper();
    const auto copyLine = paper.find("(КОПИЯ)");
    ASSERT_NE(copyLine, std::string::npos) << paper;
    // A missing heading gives npos, the largest value, so this comparison fails then too.
    EXPECT_LT(paper.find("ПРОДАЖА ЧЕК 1"), copyLine) << paper;
    EXPECT_GT(paper.find("Хлеб"), copyLine) << paper;
    EXPECT_NE(paper.find("ООО Ромашка"), std::string::npos) << paper;

    ASSERT_EQ(cli({"control-tape"}, out), frhost::kExitOk) << out;
    paper = nextPaper();
    EXPECT_NE(paper.find("КОНТРОЛЬНАЯ ЛЕНТА"), std::string::npos) << paper;
    EXPECT_LT(paper.find("ЧЕК 1"), paper.find("ЧЕК 2")) << paper;

    // Starting from 4 skips document 3, the first receipt. The space after the 1 in the search
    // below keeps a longer number, such as 12, from matching.
    ASSERT_EQ(cli({"control-tape", "4"}, out), frhost::kExitOk) << out;
    paper = nextPaper();
    EXPECT_NE(paper.find("(ПРОДОЛЖЕНИЕ)"), std::string::npos) << paper;
    EXPECT_EQ(paper.find("ЧЕК 1 "), std::string::npos) << paper;

    // The shift is still open, and the register refuses the shifts report with status 17. An
    // unknown kind or a missing login ends in a usage error instead. None of these four may cut
    // paper, or the count below would be off.
    EXPECT_EQ(cli({"report", "shifts", "1", "1"}, out), frhost::kExitRefused) << out;
    EXPECT_NE(out.find("status 17"), std::string::npos) << out;
    EXPECT_EQ(cli({"copy", "99"}, out), frhost::kExitRefused) << out;
    EXPECT_EQ(cli({"report", "weekly"}, out), frhost::kExitUsage) << out;
    EXPECT_EQ(cli({"report", "x"}, out, false), frhost::kExitUsage) << out;

    ASSERT_EQ(cli({"close-shift"}, out), frhost::kExitOk) << out;
    // Closing the shift cuts a paper that is not read here. Without this step nextPaper would
    // return it in place of the period report.
    ++cuts_;
    ASSERT_EQ(cli({"report", "period", "2000-01-01 00:00:00", "2037-12-31 23:59:59"}, out),
              frhost::kExitOk)
        << out;
    paper = nextPaper();
    EXPECT_NE(paper.find("ОТЧЕТ ЗА ПЕРИОД"), std::string::npos) << paper;
    EXPECT_NE(paper.find("СМЕН"), std::string::npos) << paper;
}

// Without paper nothing of the tape is printed, and no receipt is named.
TEST_F(ReportsEndToEnd, ControlTapeWithoutPaperIsRefusedAtOnce) {
    // The paper runs out only after SetUp, whose documents need it.
    reg_.board().printer()->setState(printeremu::PrinterState::paperOut);
    std::string out;
    EXPECT_EQ(cli({"control-tape"}, out), frhost::kExitRefused) << out;
    EXPECT_NE(out.find("status 54"), std::string::npos) << out;
    EXPECT_EQ(out.find("repeat with control-tape"), std::string::npos) << out;
}

}  // namespace
