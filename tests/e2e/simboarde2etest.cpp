#include "codec/commandcode.h"
#include "codec/statuscode.h"
#include "tests/support/targetprograms.h"
#include "tools/frhost/hostclient.h"
#include "tools/simboard/boardroot.h"
#include "tools/simboard/simboard.h"

#include <filesystem>
#include <string>

#include <stdlib.h>

#include <gtest/gtest.h>

namespace {

// "sim_board run ROOT --bin build/bin": the programs run inside the board
// root, and a directory given relative to the caller must still find them.
TEST(SimBoardEndToEnd, ProgramsOfARelativeDirectoryStart) {
    char pattern[] = "/tmp/fiscal-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    std::filesystem::remove(root);
    simboard::BoardLayout layout;
    layout.flashPartitions.clear();
    std::string error;
    ASSERT_TRUE(simboard::makeBoardRoot(root, layout, error)) << error;

    const std::string binDir =
        std::filesystem::relative(testing_support::programDirectory(FISCAL_BIN_DIR)).string();
    ASSERT_FALSE(binDir.empty());
    ASSERT_NE(binDir[0], '/');
    {
        simboard::SimBoard board(root, binDir);
        simboard::StartOptions options;
        options.runUpdater = false;
        options.printer = false;
        options.launcher = testing_support::programLauncher();
        ASSERT_TRUE(board.start(options, error)) << error;
        frhost::HostClient host;
        ASSERT_TRUE(host.open(board.hostPort(), error)) << error;
        host.setTimeoutMs(3000);
        const frhost::CallResult r = host.call(CommandCode::kVersion);
        ASSERT_TRUE(r.ok()) << r.message;
        EXPECT_EQ(r.answer.status, StatusCode::kOk);
    }
    std::filesystem::remove_all(root);
}

// A missing emulator is said at the start, not found out from a register
// that never answers.
TEST(SimBoardEndToEnd, MissingLauncherIsAnErrorAtTheStart) {
    simboard::ChildProcess child;
    std::string error;
    EXPECT_FALSE(child.start(testing_support::programDirectory(FISCAL_BIN_DIR) + "/fiscal_core", {},
                             "/tmp", "", error, {"no-such-emulator-here", "-L", "/"}));
    EXPECT_NE(error.find("no-such-emulator-here"), std::string::npos) << error;
    EXPECT_FALSE(child.isRunning());
}

}  // namespace
