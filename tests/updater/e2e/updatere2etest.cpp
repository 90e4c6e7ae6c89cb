// The built fw_updater on a simulated board of its own, driven from the host
// side of a pseudo-terminal through the fw_upload library, with images made
// by fw_pack.

#include "tests/support/targetprograms.h"
#include "tests/updater/harness/simulatedupdater.h"
#include "tests/updater/unit/testsupport.h"
#include "tools/fwpack/fwpackcli.h"
#include "tools/fwupload/updaterclient.h"
#include "tools/fwupload/uploader.h"

#include <sstream>
#include <string>
#include <vector>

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
        const std::string file = dir / ("part" + std::to_string(device) + ".bin");
        EXPECT_TRUE(updatertest::writeFileBytes(file, bytes));
        args.push_back(std::to_string(device) + ":" + file);
    }
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(fwpack::runFwPack(args, out, err, ""), 0) << err.str();
    return updatertest::readFileBytes(dir / "release.img");
}

int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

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
    const auto result = fwupload::uploadImage(
        client, image, {}, [&](std::uint64_t sent, std::uint64_t) { lastSent = sent, ++pieces; },
        [&](fwupload::UploadStep step) { steps.push_back(step); });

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
    ASSERT_EQ(::write(host, noise.data(), noise.size()), 3);
    fwupload::UpdaterClient client(host);
    const std::vector<std::uint8_t> tooLong(2000, 0x04);
    const auto dropped = client.exchange(UpdaterCommand::kBeginImage, tooLong.data(), 2000, 2000);
    ASSERT_TRUE(dropped.has_value()) << client.lastError();
    EXPECT_EQ(dropped->code, 22);
    EXPECT_EQ(dropped->text, "EINVAL");
    const auto version = client.exchange(UpdaterCommand::kVersion, nullptr, 0, 2000);
    ASSERT_TRUE(version.has_value()) << client.lastError();
    EXPECT_EQ(version->code, 0);
    EXPECT_NE(updater->log().find("exec cmd 0 with skip data len 0\nCmd reply: 22 'EINVAL'\n"),
              std::string::npos);
}

}  // namespace
