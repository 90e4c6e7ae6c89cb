#include "tests/printeremu/tempdir.h"
#include "tools/printeremu/printeremucli.h"
#include "tools/printeremu/printerstate.h"

#include <sstream>

#include <gtest/gtest.h>

namespace printeremu {
namespace {

constexpr const char* kRootMark = "ROOT";

struct CliCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* message;
};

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
        CliCase{"UnknownCommand", {"print"}, kExitUsage, "unknown command \"print\""},
        CliCase{"RunWithoutRoot", {"run"}, kExitUsage, "run needs a board root"},
        CliCase{"WidthNotANumber",
                {"run", kRootMark, "--width", "wide"},
                kExitUsage,
                "paper width must be a number of mm"},
        CliCase{"WidthZero", {"run", kRootMark, "--width", "0"}, kExitUsage, "not \"0\""},
        CliCase{"WidthMissing", {"run", kRootMark, "--width"}, kExitUsage, "--width needs"},
        CliCase{"UnknownOption", {"run", kRootMark, "--fast"}, kExitUsage, "unknown option"},
        CliCase{
            "RunMissingRoot", {"run", "/nonexistent/board"}, kExitFailure, "is not a directory"},
        CliCase{"StateWithoutState", {"state", kRootMark}, kExitUsage, "state needs"},
        CliCase{"UnknownState",
                {"state", kRootMark, "jammed"},
                kExitUsage,
                "unknown printer state \"jammed\""},
        CliCase{"StateMissingRoot",
                {"state", "/nonexistent/board", "ready"},
                kExitFailure,
                "is not a directory"}),
    [](const auto& caseInfo) { return caseInfo.param.name; });

TEST(CliState, WritesTheConditionFileUnderSim) {
    testing::TempDir root;
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(runPrinterEmuCli({"state", root.str(), "0x0E"}, out, err), kExitOk) << err.str();
    ConditionFile file(boardConditionFilePath(root.str()));
    std::string error;
    EXPECT_EQ(file.pollChange(error), parseCondition("0x0E"));
}

TEST(CliHelp, PrintsUsageAndSucceeds) {
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(runPrinterEmuCli({"--help"}, out, err), kExitOk);
    EXPECT_NE(out.str().find("printer_emu run ROOT"), std::string::npos);
    EXPECT_TRUE(err.str().empty());
}

}  // namespace
}  // namespace printeremu
