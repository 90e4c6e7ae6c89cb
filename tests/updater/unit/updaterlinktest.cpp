// The receive loop and the commands it answers itself, over a scripted line.

#include "tests/updater/harness/simulatedupdater.h"
#include "tests/updater/unit/testsupport.h"
#include "updater/byteline.h"
#include "updater/imageupdater.h"
#include "updater/updaterboard.h"
#include "updater/updaterlink.h"

#include <deque>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Hands out the scripted bytes at most maxRead at a time and keeps what is written.
class ScriptedLine : public updater::ByteLine {
  public:
    std::ptrdiff_t readSerial(std::uint8_t* buffer, std::size_t count) override {
        ++reads;
        std::size_t n = std::min({count, maxRead, input.size()});
        for (std::size_t i = 0; i < n; ++i) {
            buffer[i] = input.front();
            input.pop_front();
        }
        return static_cast<std::ptrdiff_t>(n);
    }
    std::ptrdiff_t writeSerial(const std::uint8_t* bytes, std::size_t count) override {
        output.insert(output.end(), bytes, bytes + count);
        return static_cast<std::ptrdiff_t>(count);
    }
    void feed(const Bytes& bytes) { input.insert(input.end(), bytes.begin(), bytes.end()); }

    std::deque<std::uint8_t> input;
    Bytes output;
    std::size_t maxRead = 4096;
    int reads = 0;
};

Bytes frame(std::uint8_t code, const Bytes& data, std::uint32_t announcedLength) {
    Bytes bytes(6);
    bytes[0] = 0x04;
    updatertest::putLe32At(bytes, 1, announcedLength);
    bytes[5] = code;
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}
Bytes frame(std::uint8_t code, const Bytes& data = {}) {
    return frame(code, data, static_cast<std::uint32_t>(data.size()));
}

Bytes replyBytes(std::uint8_t code, const std::string& text) {
    Bytes bytes(6);
    bytes[0] = 0x04;
    updatertest::putLe32At(bytes, 1, static_cast<std::uint32_t>(text.size()));
    bytes[5] = code;
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

const std::string kUnknownVersion = R"({"model": "unknown", "version":"20220618_1545"})";

class UpdaterLinkTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(::mkdir((root_ / "sim").c_str(), 0755), 0); }

    // Runs the loop until the script is used up and the loop is idle again.
    void runScript() {
        for (int idle = 0; idle < 3;) {
            link_.pollOnce();
            idle = line_.input.empty() ? idle + 1 : 0;
        }
    }

    updatertest::TempDir root_;
    updater::SimulatedBoard board_{root_.path()};
    updater::ImageUpdater images_{board_, updatertest::testPublicKey()};
    ScriptedLine line_;
    updater::UpdaterLink link_{line_, images_, board_, "unknown"};
};

TEST_F(UpdaterLinkTest, SkipsNoiseBeforeTheStartByte) {
    line_.feed({0x00, 0xFF, 0x17});
    line_.feed(frame(255));
    updatertest::CapturedStdout log;
    runScript();
    EXPECT_EQ(line_.output, replyBytes(0, kUnknownVersion));
    EXPECT_EQ(log.text(), "exec cmd 255 with data len 0\nCmd reply: 0 '" + kUnknownVersion + "'\n");
}

TEST_F(UpdaterLinkTest, AssemblesFramesThatArriveByteByByte) {
    line_.maxRead = 1;
    line_.feed(frame(0, {10, 0, 0, 0}));
    line_.feed(frame(1, {1, 2, 3, 4, 5}));
    runScript();
    Bytes expected = replyBytes(0, "");
    const Bytes second = replyBytes(0, "");
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(line_.output, expected);
    EXPECT_EQ(images_.receivedBytes(), 5u);
}

TEST_F(UpdaterLinkTest, EmptyDataIsPresentButDroppedDataIsNot) {
    line_.feed(frame(0, {8, 0, 0, 0}));
    line_.feed(frame(1, {}));                       // N = 0: an empty piece, taken
    line_.feed(frame(1, Bytes(2000, 0xAA), 2000));  // N > 1024: consumed, run without data
    line_.feed(frame(255));                         // and the next frame is read correctly
    updatertest::CapturedStdout log;
    runScript();

    Bytes expected;
    for (const Bytes& reply : {replyBytes(0, ""), replyBytes(0, ""), replyBytes(22, "EINVAL"),
                               replyBytes(0, kUnknownVersion)}) {
        expected.insert(expected.end(), reply.begin(), reply.end());
    }
    EXPECT_EQ(line_.output, expected);
    EXPECT_EQ(images_.receivedBytes(), 0u);
    EXPECT_NE(log.text().find(
                  "exec cmd 1 with data len 0\nIMAGE DATA RECEIVED 0 of 8\nCmd reply: 0 ''\n"),
              std::string::npos)
        << log.text();
    EXPECT_NE(log.text().find("exec cmd 1 with skip data len 0\nCmd reply: 22 'EINVAL'\n"),
              std::string::npos);
}

TEST_F(UpdaterLinkTest, OversizedFrameIsReadInPiecesOfAtMostTheBuffer) {
    // A piece of 1024 bytes more than the frame holds must not be taken from the next frame.
    line_.feed(frame(7, Bytes(1025, 0x04), 1025));
    line_.feed(frame(255));
    runScript();
    Bytes expected = replyBytes(56, "EBADRQC");
    const Bytes version = replyBytes(0, kUnknownVersion);
    expected.insert(expected.end(), version.begin(), version.end());
    EXPECT_EQ(line_.output, expected);
}

TEST_F(UpdaterLinkTest, UnknownCodesAreRefused) {
    for (std::uint8_t code : std::initializer_list<std::uint8_t>{5, 100, 239, 241, 254}) {
        line_.output.clear();
        line_.feed(frame(code, {1, 2}));
        runScript();
        EXPECT_EQ(line_.output, replyBytes(56, "EBADRQC")) << static_cast<int>(code);
    }
}

TEST_F(UpdaterLinkTest, RebootIsRecordedAndAnsweredWithAnEmptyText) {
    line_.feed(frame(240, {9}));
    runScript();
    EXPECT_EQ(line_.output, replyBytes(0, ""));
    const auto record = updatertest::readFileBytes(root_ / "sim/reboots");
    const std::string text(record.begin(), record.end());
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

TEST(UpdaterLinkModelName, ComesFromTheFirstArgumentCutTo63Characters) {
    const char* none[] = {"fw_updater"};
    EXPECT_EQ(updater::UpdaterLink::modelNameFrom(1, none), "unknown");
    const std::string longName(70, 'M');
    const char* named[] = {"fw_updater", longName.c_str(), "ignored"};
    EXPECT_EQ(updater::UpdaterLink::modelNameFrom(3, named), std::string(63, 'M'));
}

TEST_F(UpdaterLinkTest, VersionCarriesTheModelName) {
    updater::UpdaterLink named(line_, images_, board_, "KKM-Alpha");
    line_.feed(frame(255, {1, 2, 3}));
    for (int i = 0; i < 4; ++i) {
        named.pollOnce();
    }
    EXPECT_EQ(line_.output, replyBytes(0, R"({"model": "KKM-Alpha", "version":"20220618_1545"})"));
}

}  // namespace
