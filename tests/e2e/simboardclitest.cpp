// sim_board's command line, run in-process as a person would run the tool.

#include "tools/printeremu/printerlinelock.h"
#include "tools/simboard/boardroot.h"
#include "tools/simboard/simboardcli.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// What one run leaves behind. The two streams are kept apart because the tests check that help
// goes to one and errors to the other.
struct ToolRun {
    int code;
    std::string out;
    std::string err;
};

// args is what follows the program's name, so an empty vector is a run with no command at all.
ToolRun simBoard(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int code = simboard::runSimBoardCli(args, out, err);
    return {code, out.str(), err.str()};
}

// Gives each test a new temporary directory. board_ is only a path inside it and is not created
// here, so make starts from an absent root and a test can check that nothing appeared there.
class SimBoardCli : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the XXXXXX in place, so the string has to be writable
        // and is copied to dir_ only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "simboard-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        board_ = dir_ + "/board";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string dir_;
    std::string board_;
};

TEST_F(SimBoardCli, EveryCommandAnswersHelpOnStandardOutput) {
    // The last case asks for help after a ROOT that is not made here and still exits with kExitOk:
    // help wins over the check of the root.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                                 {"make", "--help"},
                                                 {"run", "-h"},
                                                 {"card", "--help"},
                                                 {"card", "ROOT", "capacity", "--help"}}) {
        const ToolRun run = simBoard(args);
        EXPECT_EQ(run.code, simboard::kExitOk) << args[0];
        EXPECT_EQ(run.err, "");
        EXPECT_NE(run.out.find("Usage: sim_board"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Exit codes:\n   0  success\n   2  wrong command line\n   3  "),
                  std::string::npos)
            << run.out;
    }
    EXPECT_NE(simBoard({"run", "--help"}).out.find("--model NAME"), std::string::npos);
}

TEST_F(SimBoardCli, UsageErrorsNameWhatIsWrongAndExitTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The hint at the end names the deepest command that was recognised: a bad BYTES points to
    // "card capacity --help", an unknown eject only to "card --help".
    const std::vector<Case> cases = {
        {{}, "sim_board: no command given (see sim_board --help)\n"},
        {{"frob", board_}, "sim_board: unknown command frob (see sim_board --help)\n"},
        {{"make"}, "sim_board: ROOT is required (see sim_board make --help)\n"},
        {{"run", board_, "--bin"}, "sim_board: --bin needs a value (see sim_board run --help)\n"},
        {{"run", board_, "--fast"},
         "sim_board: unknown option --fast (see sim_board run --help)\n"},
        {{"run", board_, "--printer-baud", "-1"},
         "sim_board: --printer-baud: Value -1 not in range 0 to 4000000 (see sim_board run "
         "--help)\n"},
        {{"card", board_, "eject"},
         "sim_board: unknown command eject (see sim_board card --help)\n"},
        {{"card", board_, "capacity", "-5"},
         "sim_board: BYTES: a capacity is a whole number of bytes, not \"-5\" (see sim_board card "
         "capacity --help)\n"},
    };
    for (const Case& c : cases) {
        // The run and card cases name a board that does not exist, yet expect kExitUsage and not
        // kExitBoard: the command line is judged before the root.
        const ToolRun run = simBoard(c.args);
        EXPECT_EQ(run.code, simboard::kExitUsage) << c.err;
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(board_)) << "a usage error makes nothing";
}

TEST_F(SimBoardCli, BoardFailuresHaveTheirOwnCode) {
    // The "--" ends the options, so what follows is taken as ROOT.
    ASSERT_EQ(simBoard({"make", "--", board_}).code, simboard::kExitOk);
    EXPECT_TRUE(simboard::isBoardRoot(board_));
    // The first make has filled the root, so the same command now fails as a board error.
    const ToolRun again = simBoard({"make", board_});
    EXPECT_EQ(again.code, simboard::kExitBoard);
    EXPECT_NE(again.err.find("is not empty"), std::string::npos) << again.err;
    // dir_ exists and holds a board, but is not one itself.
    const ToolRun notBoard = simBoard({"card", dir_, "pull"});
    EXPECT_EQ(notBoard.code, simboard::kExitBoard);
    EXPECT_NE(notBoard.err.find("is not a board root"), std::string::npos) << notBoard.err;
    // The capacity is a word of its own; joined with "=" it is an unknown command, a usage error
    // even on a good board.
    EXPECT_EQ(simBoard({"card", board_, "capacity=1000000"}).code, simboard::kExitUsage);
    EXPECT_EQ(simBoard({"card", board_, "capacity", "1000000"}).code, simboard::kExitOk);

    // A board whose printer line another emulator serves is not started.
    std::string error;
    // held stays in scope past the run below, which has to find the line taken.
    const auto held = printeremu::PrinterLineLock::take(board_, error);
    ASSERT_TRUE(held.has_value()) << error;
    const ToolRun run = simBoard({"run", board_, "--bin", FISCAL_BIN_DIR});
    EXPECT_EQ(run.code, simboard::kExitBoard);
    EXPECT_NE(run.err.find("is served already"), std::string::npos) << run.err;
}

}  // namespace
