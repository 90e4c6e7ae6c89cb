#include "tests/printeremu/registerside.h"
#include "tests/printeremu/tempdir.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace printeremu {
namespace {

using namespace std::chrono_literals;
using testing::RegisterSide;
using testing::TempDir;

// The printer_emu program itself, as a service engineer runs it beside a board.
class PrinterEmuProgram {
  public:
    explicit PrinterEmuProgram(std::vector<std::string> args) {
        args.insert(args.begin(), PRINTER_EMU_BINARY);
        pid_ = ::fork();
        // The child has its own copy of args, so these pointers stay good until execv replaces the
        // process. If execv fails, _exit(127) ends the child without running the test program's
        // exit handlers, and waitForExit() reports 127.
        if (pid_ == 0) {
            std::vector<char*> argv;
            for (std::string& arg : args) {
                argv.push_back(arg.data());
            }
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    // Two copies would both kill and reap the same child.
    PrinterEmuProgram(const PrinterEmuProgram&) = delete;
    PrinterEmuProgram& operator=(const PrinterEmuProgram&) = delete;
    ~PrinterEmuProgram() {
        // pid_ is -1 after a failed fork or once the child is reaped. The check matters because
        // kill(-1, ...) signals every process the user may signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // The exit code after SIGTERM, or -1 when it did not exit normally.
    int terminate() {
        ::kill(pid_, SIGTERM);
        return waitForExit();
    }
    // Gives up after a while, so a program that never ends fails the test
    // instead of hanging it; the destructor then kills it.
    int waitForExit() {
        for (auto waited = 0ms; waited < 10000ms; waited += 10ms) {
            int status = 0;
            const pid_t exited = ::waitpid(pid_, &status, WNOHANG);
            if (exited == pid_) {
                // Once reaped, the number may be given to another process, so it is forgotten
                // before the destructor can signal it.
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (exited < 0) {
                return -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

  private:
    pid_t pid_ = -1;
};

bool waitForPath(const std::filesystem::path& path) {
    for (auto waited = 0ms; waited < 5000ms; waited += 20ms) {
        // With an error code, a failed lookup counts as "not there yet" instead of throwing.
        // exists() follows links, so a link whose target is missing does not count either.
        std::error_code ignored;
        if (std::filesystem::exists(path, ignored)) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

int runToEnd(std::vector<std::string> args) {
    // The temporary lives until the return value is computed, so a run that timed out is killed
    // before this function returns.
    return PrinterEmuProgram(std::move(args)).waitForExit();
}

TEST(PrinterEmuBinary, ServesTheBoardLineFollowsStateAndCleansUpOnSigterm) {
    TempDir root;
    testing::makeBoardLayout(root.path());
    PrinterEmuProgram program({"run", root.str(), "--width", "80"});
    const std::filesystem::path link = root.path() / "dev" / "ttyS0";
    ASSERT_TRUE(waitForPath(link));

    RegisterSide line(link.string());
    ASSERT_TRUE(line.isOpen());
    EXPECT_EQ(line.queryStatus(2000ms), 0x00);
    ASSERT_EQ(runToEnd({"state", root.str(), "paper-out"}), 0);
    EXPECT_EQ(line.queryStatus(2000ms), 0x0F);
    ASSERT_EQ(runToEnd({"state", root.str(), "ready"}), 0);
    ASSERT_TRUE(
        line.send("\x1b"
                  "a\x01"
                  "centre\n\x1bi"));
    ASSERT_EQ(line.queryStatus(2000ms), 0x00) << "query after the print: the print is done";

    EXPECT_EQ(program.terminate(), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    EXPECT_EQ(testing::readFile(root.path() / "paper" / "receipt-0001.txt"),
              std::string(21, ' ') + "centre\n");
    // Beside the text, the piece's picture and the bytes that printed it;
    // the query made while the paper was out reached no paper.
    EXPECT_EQ(testing::readFile(root.path() / "paper" / "receipt-0001.png").substr(0, 8),
              "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(testing::readFile(root.path() / "paper" / "receipt-0001.bin"),
              "\x1bv\x1b"
              "a\x01"
              "centre\n\x1bi");
}

TEST(PrinterEmuBinary, StrictRunEndsWithFailureAtAnUnknownCommand) {
    TempDir root;
    PrinterEmuProgram program({"run", root.str(), "--strict"});
    const std::filesystem::path link = root.path() / "dev" / "ttyS0";
    ASSERT_TRUE(waitForPath(link));
    RegisterSide line(link.string());
    ASSERT_TRUE(line.isOpen());
    ASSERT_TRUE(line.send("\x1bz"));
    EXPECT_EQ(program.waitForExit(), 1);
}

TEST(PrinterEmuBinary, RefusesToReplaceSomethingThatIsNotALink) {
    TempDir root;
    std::filesystem::create_directories(root.path() / "dev");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // program starts.
    std::ofstream(root.path() / "dev" / "ttyS0") << "not a link";
    EXPECT_EQ(runToEnd({"run", root.str()}), 1);
    EXPECT_EQ(testing::readFile(root.path() / "dev" / "ttyS0"), "not a link");
}

}  // namespace
}  // namespace printeremu
