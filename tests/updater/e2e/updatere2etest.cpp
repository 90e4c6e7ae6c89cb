// The built fw_updater on a simulated board of its own, driven from the host
// side of a pseudo-terminal through the fw_upload library, with images made
// by fw_pack.

#include "tests/support/targetprograms.h"
#include "tests/updater/harness/simulatedupdater.h"
#include "tests/updater/unit/testsupport.h"
#include "tools/fwpack/fwpackcli.h"
#include "tools/fwupload/updaterclient.h"
#include "tools/fwupload/uploadcli.h"
#include "tools/fwupload/uploader.h"
#include "tools/simboard/boardroot.h"
#include "tools/simboard/simboard.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using fwupload::UpdaterCommand;
using updatertest::SimulatedUpdater;

std::unique_ptr<SimulatedUpdater> startUpdater(const std::vector<std::string>& args = {}) {
    SimulatedUpdater::Options options;
    options.args = args;
    options.launcher = testing_support::programLauncher();
    std::string error;
    auto updater = SimulatedUpdater::start(
        testing_support::programPath("fw_updater", FW_UPDATER_BINARY), options, error);
    EXPECT_NE(updater, nullptr) << error;
    return updater;
}

std::string testKey() {
    return std::string(UPDATER_TEST_KEY_DIR) + "/test_fw_signing.key";
}

// Packs partition files with the fw_pack command, as a release is made.
std::vector<std::uint8_t> packWithFwPack(
    const updatertest::TempDir& dir, const std::string& key,
    const std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>& parts) {
    std::vector<std::string> args = {"pack", "--key", key, "-o", dir / "release.img"};
    for (const auto& [device, bytes] : parts) {
        // Each partition becomes a file of its own and one argument made of device number, colon
        // and path, ending in part2.bin for device 2.
        const std::string file = dir / ("part" + std::to_string(device) + ".bin");
        EXPECT_TRUE(updatertest::writeFileBytes(file, bytes));
        args.push_back(std::to_string(device) + ":" + file);
    }
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(fwpack::runFwPack(args, out, err, ""), 0) << err.str();
    return updatertest::readFileBytes(dir / "release.img");
}

// The search resumes one character past the last match, so overlapping matches count too: aa
// occurs twice in aaa.
int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// A missing file reads as no bytes, so an empty string also stands for a board with no recorded
// reboot.
std::string rebootRecord(const SimulatedUpdater& updater) {
    const auto bytes = updatertest::readFileBytes(updater.root() + "/sim/reboots");
    return std::string(bytes.begin(), bytes.end());
}

TEST(UpdaterEndToEnd, PackedImageIsUploadedWrittenVerifiedAndTheBoardRestarted) {
    auto updater = startUpdater();
    ASSERT_NE(updater, nullptr);
    updatertest::TempDir release;
    const auto kernel =
        updatertest::patternBytes(150000, 1);  // every byte value, in two erase blocks
    const auto config = updatertest::patternBytes(777, 2);
    const auto image = packWithFwPack(release, testKey(), {{0, kernel}, {2, config}});

    fwupload::UpdaterClient client(updater->hostFd());
    std::uint64_t lastSent = 0;
    int pieces = 0;
    std::vector<fwupload::UploadStep> steps;
    fwupload::UploadCallbacks callbacks;
    callbacks.progress = [&](std::uint64_t sent, std::uint64_t) { lastSent = sent, ++pieces; };
    callbacks.stepDone = [&](fwupload::UploadStep step) { steps.push_back(step); };
    const auto result = fwupload::uploadImage(client, image, {}, callbacks);

    ASSERT_TRUE(result.ok) << result.message << "\n" << updater->log();
    EXPECT_EQ(lastSent, image.size());
    EXPECT_EQ(pieces, static_cast<int>((image.size() + 1023) / 1024));
    EXPECT_EQ(steps.size(), 6u);
    const auto mtd0 = updater->partition(0);
    EXPECT_TRUE(std::equal(kernel.begin(), kernel.end(), mtd0.begin()));
    const auto mtd2 = updater->partition(2);
    EXPECT_TRUE(std::equal(config.begin(), config.end(), mtd2.begin()));
    EXPECT_EQ(updater->partition(1), std::vector<std::uint8_t>(0x40000, 0x00));
    const std::string log = updater->log();
    EXPECT_NE(log.find("IMAGE DATA RECEIVED " + std::to_string(image.size()) + " of " +
                       std::to_string(image.size()) + "\n"),
              std::string::npos);
    EXPECT_EQ(occurrences(log, "ALL SECTIONS OK\n"), 2) << log;  // written, then compared
    const std::string reboots = rebootRecord(*updater);
    EXPECT_EQ(std::count(reboots.begin(), reboots.end(), '\n'), 1) << reboots;
    // The simulated reboot leaves the updater running.
    EXPECT_TRUE(client.exchange(UpdaterCommand::kVersion, nullptr, 0, 2000).has_value());
}

TEST(UpdaterEndToEnd, UploadStopsAtTheCheckWhenSignedWithAnotherKey) {
    auto updater = startUpdater();
    ASSERT_NE(updater, nullptr);
    updatertest::TempDir release;
    std::ostringstream ignored;
    // The new key is well formed but is not the one the updater checks against, so the upload gets
    // as far as the check before it is refused.
    ASSERT_EQ(fwpack::runFwPack({"keygen", release / "stranger.key"}, ignored, ignored, ""), 0);
    const auto image = packWithFwPack(release, release / "stranger.key",
                                      {{0, updatertest::patternBytes(3000, 3)}});

    fwupload::UpdaterClient client(updater->hostFd());
    const auto result = fwupload::uploadImage(client, image, {});
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.refused);
    EXPECT_EQ(result.failedStep, fwupload::UploadStep::kCheck);
    EXPECT_EQ(result.reply.code, 124);
    EXPECT_EQ(result.reply.text, "EMEDIUMTYPE sign");
    EXPECT_NE(result.message.find("does not verify with the updater's key"), std::string::npos);
    // A refused image must leave no trace: the partition keeps its zeros and no reboot is
    // recorded.
    EXPECT_EQ(updater->partition(0), std::vector<std::uint8_t>(0x40000, 0x00));
    EXPECT_EQ(rebootRecord(*updater), "");
}

TEST(UpdaterEndToEnd, VersionNamesTheModelGivenOnTheCommandLine) {
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    };
    for (const Case& c :
         {Case{{}, R"({"model": "unknown", "version":"20220618_1545"})"},
          Case{{"KKM-Test 02"}, R"({"model": "KKM-Test 02", "version":"20220618_1545"})"}}) {
        // The arguments are fixed when the process starts, so each case needs an updater of its
        // own. The model with a space stays one argument because no shell splits it.
        auto updater = startUpdater(c.args);
        ASSERT_NE(updater, nullptr);
        fwupload::UpdaterClient client(updater->hostFd());
        const auto reply = client.exchange(UpdaterCommand::kVersion, nullptr, 0, 2000);
        ASSERT_TRUE(reply.has_value()) << client.lastError();
        EXPECT_EQ(reply->code, 0);
        EXPECT_EQ(reply->text, c.expected);
    }
}

TEST(UpdaterEndToEnd, NoiseAndOversizedFramesOnTheLineAreConsumed) {
    auto updater = startUpdater();
    ASSERT_NE(updater, nullptr);
    const int host = updater->hostFd();
    const std::vector<std::uint8_t> noise = {0x00, 0xFF, 0x42};
    // These bytes reach the line ahead of the client's first frame, so the updater has to get past
    // them to find it.
    ASSERT_EQ(::write(host, noise.data(), noise.size()), 3);
    fwupload::UpdaterClient client(host);
    const std::vector<std::uint8_t> tooLong(2000, 0x04);
    // The first 2000 is the payload length; the second is the same last argument the version calls
    // pass. The rejected payload must still be read to its end, or the leftover bytes would run
    // into the version command that follows.
    const auto dropped = client.exchange(UpdaterCommand::kBeginImage, tooLong.data(), 2000, 2000);
    ASSERT_TRUE(dropped.has_value()) << client.lastError();
    EXPECT_EQ(dropped->code, 22);
    EXPECT_EQ(dropped->text, "EINVAL");
    const auto version = client.exchange(UpdaterCommand::kVersion, nullptr, 0, 2000);
    ASSERT_TRUE(version.has_value()) << client.lastError();
    EXPECT_EQ(version->code, 0);
    // The oversized frame is logged as command 0 with no data, and its error reply follows
    // directly.
    EXPECT_NE(updater->log().find("exec cmd 0 with skip data len 0\nCmd reply: 22 'EINVAL'\n"),
              std::string::npos);
}

// What a host leaves on the line before the upload: the updater must drop
// it within a few seconds, whatever it was, and take the upload that follows.
struct LeftoverCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    // false: the upload starts at once, its first frames swallowed by the
    // leftover until the updater drops it; fw_upload asks again.
    bool waitForTheDrop = true;
};

void PrintTo(const LeftoverCase& leftover, std::ostream* out) {
    *out << leftover.name;
}

class LeftoverOnTheLine : public ::testing::TestWithParam<LeftoverCase> {};

TEST_P(LeftoverOnTheLine, IsDroppedAndTheNextUploadSucceeds) {
    auto updater = startUpdater();
    ASSERT_NE(updater, nullptr);
    const std::vector<std::uint8_t>& leftover = GetParam().bytes;
    ASSERT_EQ(::write(updater->hostFd(), leftover.data(), leftover.size()),
              static_cast<ssize_t>(leftover.size()));
    if (GetParam().waitForTheDrop) {
        ASSERT_TRUE(updater->waitForLog("Frame dropped after " + std::to_string(leftover.size()) +
                                            " bytes: nothing received for 1000 ms\n",
                                        5000))
            << updater->log();
    }

    updatertest::TempDir release;
    const auto kernel = updatertest::patternBytes(5000, 4);
    const auto image = packWithFwPack(release, testKey(), {{1, kernel}});
    fwupload::UpdaterClient client(updater->hostFd());
    fwupload::UploadOptions options;
    options.reboot = false;
    const auto result = fwupload::uploadImage(client, image, options);
    ASSERT_TRUE(result.ok) << result.message << "\n" << updater->log();
    const auto mtd1 = updater->partition(1);
    EXPECT_TRUE(std::equal(kernel.begin(), kernel.end(), mtd1.begin()));
}

std::vector<std::uint8_t> unfinishedDataFrame() {
    // Announces 1000 bytes of image data and brings 200 of them.
    std::vector<std::uint8_t> frame = {0x04, 0xE8, 0x03, 0x00, 0x00, 0x01};
    frame.resize(frame.size() + 200, 0x5A);
    return frame;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LeftoverOnTheLine,
    ::testing::Values(LeftoverCase{"StrayHeader", {0x04, 0x00, 0x10}},
                      LeftoverCase{"HostDiedMidFrame", unfinishedDataFrame()},
                      LeftoverCase{"StrayHeaderThenUploadAtOnce", {0x04, 0x00, 0x10}, false}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(UpdaterCommandLine, HelpPrintsTheUsageAndExits) {
    std::FILE* pipe = ::popen((std::string("'") + FW_UPDATER_BINARY + "' --help").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[512];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        out.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(out.rfind("Usage: fw_updater [MODEL]\n", 0), 0u) << out;
    // It never got as far as the serial line.
    EXPECT_EQ(out.find("Opened serial"), std::string::npos);
}

// fw_upload as a person runs it, against the updater of a simulated board
// (sim_board's, reached through its host end ROOT/host/ttyGS1).
class FwUploadOnABoard : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(
            simboard::makeBoardRoot(root_.path() + "/board", simboard::BoardLayout(), error))
            << error;
        simboard::StartOptions options;
        options.coreArgs = {"-s"};
        options.printer = false;
        const std::string binary = FW_UPDATER_BINARY;
        board_ = std::make_unique<simboard::SimBoard>(root_.path() + "/board",
                                                      binary.substr(0, binary.rfind('/')));
        ASSERT_TRUE(board_->start(options, error)) << error;
        ASSERT_TRUE(board_->updaterRunning());
    }

    struct ToolRun {
        int code;
        std::string out;
        std::string err;
    };
    ToolRun fwUpload(const std::vector<std::string>& args) {
        std::ostringstream out;
        std::ostringstream err;
        const int code = fwupload::runFwUpload(args, out, err, true);
        return {code, out.str(), err.str()};
    }
    std::string image(
        const std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>& parts) {
        packWithFwPack(release_, testKey(), parts);
        return release_ / "release.img";
    }

    updatertest::TempDir root_;
    updatertest::TempDir release_;
    std::unique_ptr<simboard::SimBoard> board_;
};

TEST_F(FwUploadOnABoard, ShowsTheTimeOfWritingAndComparingAndWhatWasWritten) {
    const std::string path =
        image({{0, updatertest::patternBytes(150000, 5)}, {2, updatertest::patternBytes(777, 6)}});
    const ToolRun run = fwUpload({"--port", board_->updaterPort(), "--no-reboot", path});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("image checked: signature valid\nWrote 150777 bytes in "),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(" s\nVerified 150777 bytes in "), std::string::npos) << run.out;
    // While each of them ran, its elapsed time was shown.
    EXPECT_NE(run.err.find("Writing flash... 0 s"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Comparing flash... 0 s"), std::string::npos) << run.err;
}

TEST_F(FwUploadOnABoard, RefusedWriteWarnsOfPartlyWrittenFlashAndListsTheSections) {
    const std::string path =
        image({{0, updatertest::patternBytes(3000, 5)}, {9, updatertest::patternBytes(10, 6)}});
    const ToolRun run = fwUpload({"--port", board_->updaterPort(), "--quiet", path});
    EXPECT_EQ(run.code, fwupload::kExitRefused) << run.err;
    EXPECT_NE(run.err.find("the updater refused to write: 5 EIO"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("the flash may be partly written; the image's sections:\n"
                           "  /dev/mtd0: 3000 bytes\n  /dev/mtd9: 10 bytes\n"
                           "fw_upload: the board's updater log says which: \"PARTITION CHECK "
                           "FAILED, NOTHING WRITTEN\" when a partition is missing"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out.find("Wrote"), std::string::npos);
}

TEST_F(FwUploadOnABoard, VersionNamesTheBoardsModel) {
    const ToolRun run = fwUpload({"--port", board_->updaterPort(), "version"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, R"({"model": "simulated", "version":"20220618_1545"})"
                       "\n");
}

}  // namespace
