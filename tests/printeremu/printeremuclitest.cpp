#include "tests/printeremu/tempdir.h"
#include "tools/printeremu/printeremucli.h"
#include "tools/printeremu/printerlinelock.h"
#include "tools/printeremu/printerstate.h"

#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace printeremu {
namespace {

// Stands for the board root in the table, which is built before any test has a temporary
// directory. The test body swaps it for the real path.
constexpr const char* kRootMark = "ROOT";

struct CliCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    // Only a part of the error text: the test searches for it, so the wording around it may
    // change.
    const char* message;
};

// GoogleTest finds this overload by argument type and shows the case name instead of the raw bytes
// of the struct.
void PrintTo(const CliCase& c, std::ostream* os) {
    *os << c.name;
}

class CliErrors : public ::testing::TestWithParam<CliCase> {};

TEST_P(CliErrors, ExitWithTheirCodeAndSayWhy) {
    testing::TempDir root;
    std::vector<std::string> args = GetParam().args;
    for (std::string& arg : args) {
        if (arg == kRootMark) {
            arg = root.str();
        }
    }
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(runPrinterEmuCli(args, out, err), GetParam().exitCode);
    EXPECT_NE(err.str().find(GetParam().message), std::string::npos) << err.str();
    EXPECT_FALSE(std::filesystem::exists(root.path() / "dev")) << "nothing started";
}

INSTANTIATE_TEST_SUITE_P(
    All, CliErrors,
    ::testing::Values(
        CliCase{"NoCommand", {}, kExitUsage, "no command given"},
        CliCase{"UnknownCommand", {"print"}, kExitUsage, "unknown command print"},
        CliCase{"RunWithoutRoot", {"run"}, kExitUsage, "ROOT is required"},
        CliCase{"WidthNotANumber",
                {"run", kRootMark, "--width", "wide"},
                kExitUsage,
                "paper width must be a number of mm"},
        CliCase{"WidthZero", {"run", kRootMark, "--width", "0"}, kExitUsage, "not \"0\""},
        // The register keeps its paper width in one byte.
        CliCase{"WidthAboveTheSetting",
                {"run", kRootMark, "--width=256"},
                kExitUsage,
                "from 1 to 255, not \"256\""},
        CliCase{"WidthMissing", {"run", kRootMark, "--width"}, kExitUsage, "--width needs"},
        CliCase{"BaudNegative", {"run", kRootMark, "--baud", "-1"}, kExitUsage, "--baud"},
        CliCase{"BaudNotANumber", {"run", kRootMark, "--baud", "fast"}, kExitUsage, "--baud"},
        CliCase{"BaudAboveAnyLine", {"run", kRootMark, "--baud=4000001"}, kExitUsage, "--baud"},
        CliCase{"UnknownOption", {"run", kRootMark, "--fast"}, kExitUsage, "unknown option"},
        CliCase{
            "RunMissingRoot", {"run", "/nonexistent/board"}, kExitFailure, "is not a directory"},
        CliCase{"StateWithoutRoot", {"state"}, kExitUsage, "ROOT is required"},
        CliCase{
            "StateOfNoBoardRoot", {"state", kRootMark, "ready"}, kExitFailure, "is no board root"},
        CliCase{"UnknownState",
                {"state", kRootMark, "jammed"},
                kExitUsage,
                "unknown printer state \"jammed\""},
        CliCase{"StateMissingRoot",
                {"state", "/nonexistent/board", "ready"},
                kExitFailure,
                "is no board root"}),
    [](const auto& caseInfo) { return caseInfo.param.name; });

TEST(CliState, WritesTheConditionFileUnderSimAndPrintsTheCurrentOne) {
    testing::TempDir root;
    testing::makeBoardLayout(root.path());
    auto state = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"state", root.str()});
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(runPrinterEmuCli(args, out, err), kExitOk) << err.str();
        return out.str();
    };
    EXPECT_EQ(state({}), "ready\n");  // no condition file yet
    EXPECT_EQ(state({"0x0E"}), "");
    ConditionFile file(boardConditionFilePath(root.str()));
    std::string error;
    EXPECT_EQ(file.pollChange(error), parseCondition("0x0E"));
    EXPECT_EQ(state({}), "0x0E\n");
    state({"paper-out"});
    EXPECT_EQ(state({}), "paper-out\n");
}

TEST(CliRun, RefusesTheLineOfABoardWhosePrinterIsServed) {
    testing::TempDir root;
    testing::makeBoardLayout(root.path());
    std::string error;
    // As a running sim_board or another printer_emu holds it.
    const auto held = PrinterLineLock::take(root.str(), error);
    ASSERT_TRUE(held.has_value()) << error;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(runPrinterEmuCli({"run", root.str()}, out, err), kExitFailure);
    EXPECT_NE(err.str().find("is served already by process " + std::to_string(::getpid())),
              std::string::npos)
        << err.str();
    EXPECT_FALSE(std::filesystem::exists(root.path() / "dev/ttyS0"));
}

// The board of a restart takes its line back while a child forked elsewhere
// in the process still shares the old lock until its exec: not a second
// server, so the lock is taken once the child has let go.
TEST(CliRun, LockSharedBrieflyWithAForkedChildIsTakenAfterIt) {
    testing::TempDir root;
    testing::makeBoardLayout(root.path());
    std::string error;
    auto held = PrinterLineLock::take(root.str(), error);
    ASSERT_TRUE(held.has_value()) << error;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::usleep(300 * 1000);  // the moment before its exec
        ::_exit(0);
    }
    held.reset();
    const auto taken = PrinterLineLock::take(root.str(), error);
    EXPECT_TRUE(taken.has_value()) << error;
    int status = 0;
    ::waitpid(child, &status, 0);
}

TEST(CliHelp, EveryCommandPrintsItsUsageAndTheExitCodes) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                                 {"-h"},
                                                 {"run", "--help"},
                                                 {"render", "--help"},
                                                 {"state", "-h"},
                                                 {"state", "ROOT", "--help"}}) {
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(runPrinterEmuCli(args, out, err), kExitOk) << args[0];
        const std::string usage =
            "Usage: printer_emu" + (args[0][0] == '-' ? std::string() : " " + args[0]);
        EXPECT_NE(out.str().find(usage), std::string::npos) << out.str();
        EXPECT_NE(out.str().find("Exit codes:\n   0  done\n   1  failure"), std::string::npos)
            << out.str();
        EXPECT_TRUE(err.str().empty());
    }
}

}  // namespace
}  // namespace printeremu
