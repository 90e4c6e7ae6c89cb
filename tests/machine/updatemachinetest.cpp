// A firmware update on the emulated board: fw_upload sends a signed image
// over the updater's line, the device build's fw_updater writes it into the
// kernel's simulated NAND (whole pages, sections of odd lengths), reads it
// back and restarts the board through /sbin/reboot. A power cut during the
// write leaves an updater that answers after the boot and takes a new
// upload. The NAND keeps its pages in the machine's memory: what a cut left
// in the flash cannot be looked at after it.

#include "tools/fwpack/fwpackcli.h"
#include "tools/fwupload/uploadcli.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <random>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "machine/machinetestsupport.h"
#include "support/machineregister.h"

namespace {

using namespace testing_support;
using Clock = std::chrono::steady_clock;

struct Upload {
    int exit = -1;
    std::string out;
    std::string err;
};

class UpdateOnMachine : public ::testing::Test {
  protected:
    // A signed image with one section of length bytes per entry, sections
    // to /dev/mtd0, 1, ...
    std::string packImage(const std::string& name, const std::vector<std::size_t>& lengths) {
        std::vector<std::string> args = {"pack", "--key", MachineRegister::keyFile(), "-o",
                                         reg_.root() + "/" + name + ".img"};
        std::mt19937 rng(static_cast<unsigned>(lengths.size() * 7919 + lengths.front()));
        for (std::size_t device = 0; device < lengths.size(); ++device) {
            const std::string path = reg_.root() + "/" + name + std::to_string(device) + ".bin";
            std::string bytes(lengths[device], '\0');
            for (char& byte : bytes) {
                byte = static_cast<char>(rng());
            }
            std::ofstream(path, std::ios::binary) << bytes;
            args.push_back(std::to_string(device) + ":" + path);
        }
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(fwpack::runFwPack(args, out, err, ""), 0) << err.str();
        return args[4];
    }

    Upload upload(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"-q", "-p", reg_.board().updaterPort(), "--flash-timeout",
                                        "60"};
        all.insert(all.end(), args.begin(), args.end());
        std::ostringstream out;
        std::ostringstream err;
        Upload result;
        result.exit = fwupload::runFwUpload(all, out, err, false);
        result.out = out.str();
        result.err = err.str();
        return result;
    }

    // The updater answers some seconds after the register: its signature
    // library waits at its start for the kernel's random pool, which fills
    // slowly on a board with no entropy source.
    bool updaterAnswers(int timeoutMs) {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < deadline) {
            if (upload({"version"}).exit == 0) {
                return true;
            }
        }
        return false;
    }

    // The board's console since offset: the kernel's and the updater's lines.
    std::string consoleSince(std::size_t offset) const {
        const std::string text = MachineRegister::readFile(reg_.machine().consoleLog());
        std::string since = offset < text.size() ? text.substr(offset) : "";
        // The console line ends its lines with CR LF.
        since.erase(std::remove(since.begin(), since.end(), '\r'), since.end());
        return since;
    }
    std::size_t consoleSize() const {
        return MachineRegister::readFile(reg_.machine().consoleLog()).size();
    }

    // Until the console shows text after offset, or the time is up.
    bool waitForConsole(std::size_t offset, const std::string& text, int timeoutMs) const {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < deadline) {
            if (consoleSince(offset).find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    MachineRegister reg_;
};

TEST_F(UpdateOnMachine, ImageIsWrittenReadBackAndTheUpdaterRebootsTheBoard) {
    SKIP_WITHOUT_MACHINE();
    ASSERT_TRUE(reg_.powerOn());
    ASSERT_TRUE(updaterAnswers(60000));
    // Odd lengths: the last page of each is padded on the NAND.
    const std::string image = packImage("update", {100003, 777, 16385});
    const std::size_t before = consoleSize();

    const Upload done = upload({"--key", MachineRegister::keyFile(), image});
    ASSERT_EQ(done.exit, 0) << done.out << done.err << consoleSince(before);
    EXPECT_NE(done.out.find("Verified 117165 bytes"), std::string::npos) << done.out;
    EXPECT_NE(done.out.find("rebooting"), std::string::npos) << done.out;
    const std::string log = consoleSince(before);
    for (const char* section :
         {"Should verify section with size 100003 to dev 0\nVerify with /dev/mtd0\nMTD Type: 4\n",
          "Should verify section with size 777 to dev 1\n",
          "Should verify section with size 16385 to dev 2\n"}) {
        EXPECT_NE(log.find(section), std::string::npos) << section << "\n" << log;
    }

    // The updater's reboot restarts the kernel in the same machine, and the
    // register answers again after the boot.
    EXPECT_TRUE(waitForConsole(before, "reboot: Restarting system", 30000)) << consoleSince(before);
    std::string error;
    EXPECT_TRUE(reg_.board().waitUntilReady(60000, error)) << error << consoleSince(before);
    EXPECT_TRUE(updaterAnswers(60000)) << consoleSince(before);
}

TEST_F(UpdateOnMachine, AfterACutDuringTheWriteTheUpdaterAnswersAndANewUploadSucceeds) {
    SKIP_WITHOUT_MACHINE();
    ASSERT_TRUE(reg_.powerOn());
    ASSERT_TRUE(updaterAnswers(60000));
    const std::string large = packImage("large", {(1u << 20) + 3});
    const std::string small = packImage("small", {4097, 3});
    const std::size_t before = consoleSize();

    std::future<Upload> cutShort = std::async(std::launch::async, [&] { return upload({large}); });
    // The cut comes once the updater has begun to write the flash.
    const bool writing = waitForConsole(before, "Write to /dev/mtd0\n", 120000);
    reg_.cutPower();
    const Upload cut = cutShort.get();
    ASSERT_TRUE(writing) << consoleSince(before);
    EXPECT_NE(cut.exit, 0) << cut.out;
    std::cout << "update cut: the updater had "
              << (consoleSince(before).find("ALL SECTIONS OK") == std::string::npos
                      ? "not finished the write"
                      : "finished the write")
              << " when the power went" << std::endl;

    ASSERT_TRUE(reg_.powerOn());
    ASSERT_TRUE(updaterAnswers(60000)) << consoleSince(before);
    const Upload again = upload({"--key", MachineRegister::keyFile(), small});
    EXPECT_EQ(again.exit, 0) << again.out << again.err;
    EXPECT_NE(again.out.find("Verified 4100 bytes"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("rebooting"), std::string::npos) << again.out;
}

}  // namespace
