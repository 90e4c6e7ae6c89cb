// The receive loop and the commands it answers itself, over a scripted line.

#include "tests/updater/harness/simulatedupdater.h"
#include "tests/updater/unit/testsupport.h"
#include "updater/byteline.h"
#include "updater/imageupdater.h"
#include "updater/serialline.h"
#include "updater/sim/simulatedboard.h"
#include "updater/updaterlink.h"

#include <chrono>
#include <deque>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The link's clock in these tests: it moves only when the line says so.
std::uint64_t fakeNowMs = 0;
std::uint64_t fakeClock() {
    return fakeNowMs;
}

// Hands out the scripted bytes at most maxRead at a time and keeps what is
// written. A read that finds nothing takes the 10 ms the real line waits; a
// silence in the script is such reads until its time has passed.
class ScriptedLine : public updater::ByteLine {
  public:
    static constexpr std::uint64_t kReadWaitMs = 10;

    std::ptrdiff_t readSerial(std::uint8_t* buffer, std::size_t count) override {
        ++reads;
        const auto silence = silences.find(consumed);
        if (input.empty() || (silence != silences.end() && silence->second > 0)) {
            if (silence != silences.end() && silence->second > 0) {
                silence->second -= std::min(silence->second, kReadWaitMs);
            }
            fakeNowMs += kReadWaitMs;
            return 0;
        }
        std::size_t n = std::min({count, maxRead, input.size()});
        const auto nextSilence = silences.upper_bound(consumed);
        if (nextSilence != silences.end()) {
            n = std::min(n, nextSilence->first - consumed);
        }
        for (std::size_t i = 0; i < n; ++i) {
            buffer[i] = input.front();
            input.pop_front();
        }
        consumed += n;
        return static_cast<std::ptrdiff_t>(n);
    }
    std::ptrdiff_t writeSerial(const std::uint8_t* bytes, std::size_t count) override {
        output.insert(output.end(), bytes, bytes + count);
        return static_cast<std::ptrdiff_t>(count);
    }
    void feed(const Bytes& bytes) { input.insert(input.end(), bytes.begin(), bytes.end()); }
    // Nothing arrives for ms before the bytes fed next.
    void silence(std::uint64_t ms) { silences[consumed + input.size()] += ms; }

    std::deque<std::uint8_t> input;
    std::map<std::size_t, std::uint64_t> silences;  // by the number of bytes read before
    std::size_t consumed = 0;
    Bytes output;
    std::size_t maxRead = 4096;
    int reads = 0;
};

// A frame is the start byte 0x04, the data length as four little-endian bytes, the code, then the
// data. The length is a parameter of its own, so header and data can be made to disagree.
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

// Replies have the same layout as requests, with a status in place of the command code.
// replyBytes(22, "EINVAL") starts with 04 06 00 00 00 16, followed by the six letters.
Bytes replyBytes(std::uint8_t code, const std::string& text) {
    Bytes bytes(6);
    bytes[0] = 0x04;
    updatertest::putLe32At(bytes, 1, static_cast<std::uint32_t>(text.size()));
    bytes[5] = code;
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// Compared byte for byte, so the spacing counts: there is a space after the first colon and none
// after the second.
const std::string kUnknownVersion = R"({"model": "unknown", "version":"20220618_1545"})";

class UpdaterLinkTest : public ::testing::Test {
  protected:
    // The members are built before SetUp runs, so the board exists before its directory does. The
    // directory must be there before a test runs a command that records something in it.
    void SetUp() override { ASSERT_EQ(::mkdir((root_ / "sim").c_str(), 0755), 0); }

    // Runs the loop until the script is used up and the loop is idle again.
    void runScript() {
        // Three polls in a row must end with no input left. The extra rounds let the link finish
        // work on bytes it has already taken. The loop ends only if pollOnce() keeps reading the
        // script.
        for (int idle = 0; idle < 3;) {
            link_.pollOnce();
            idle = line_.input.empty() ? idle + 1 : 0;
        }
    }

    updatertest::TempDir root_;
    updater::SimulatedBoard board_{root_.path()};
    updater::ImageUpdater images_{board_, updatertest::testPublicKey()};
    ScriptedLine line_;
    updater::UpdaterLink link_{line_, images_, board_, "unknown", &fakeClock};
};

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// A frame the host never finishes, then silence, then a good upload: the
// stalled frame is dropped after a second without a byte and never runs, and
// everything after it is read as the host meant it.
struct StallCase {
    const char* name;
    Bytes stalled;        // what arrives of the frame that is never finished
    std::uint32_t bytes;  // how many of them the drop line counts
    std::uint64_t silenceMs;
};

void PrintTo(const StallCase& stall, std::ostream* out) {
    *out << stall.name;
}

class StalledFrameTest : public UpdaterLinkTest, public ::testing::WithParamInterface<StallCase> {};

TEST_P(StalledFrameTest, IsDroppedAndTheNextUploadIsTaken) {
    const Bytes image = updatertest::patternBytes(100, 7);
    line_.feed(frame(0, {100, 0, 0, 0}));
    line_.feed(GetParam().stalled);
    line_.silence(GetParam().silenceMs);
    line_.feed(frame(0, {100, 0, 0, 0}));
    line_.feed(frame(1, image));
    updatertest::CapturedStdout log;
    runScript();

    EXPECT_EQ(line_.output, concat({replyBytes(0, ""), replyBytes(0, ""), replyBytes(0, "")}));
    EXPECT_EQ(images_.receivedBytes(), 100u);
    EXPECT_NE(
        log.text().find("Cmd reply: 0 ''\nFrame dropped after " + std::to_string(GetParam().bytes) +
                        " bytes: nothing received for 1000 ms\nexec cmd 0 with data len 4\n"),
        std::string::npos)
        << log.text();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StalledFrameTest,
    ::testing::Values(
        // A few bytes written to the wrong port: a start byte and part of a head.
        StallCase{"StrayHeader", {0x04, 0x10, 0x00}, 3, 1000},
        // A host that dies in the middle of a piece.
        StallCase{"HostStopsMidFrame", concat({frame(1, Bytes(300, 0x55), 600)}), 306, 1000},
        StallCase{"HostStopsMidOversizedFrame", concat({frame(1, Bytes(1500, 0x55), 5000)}), 1506,
                  3000},
        StallCase{"HeadCompleteNoData", frame(1, {}, 20), 6, 1000}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(UpdaterLinkTest, SlowFrameIsKeptWhileEachPauseIsShorterThanASecond) {
    // 3 s for the whole frame, but never a second without a byte.
    const Bytes begin = frame(0, {8, 0, 0, 0});
    for (const std::uint8_t byte : begin) {
        line_.feed({byte});
        line_.silence(990);
    }
    updatertest::CapturedStdout log;
    runScript();
    EXPECT_EQ(line_.output, replyBytes(0, ""));
    EXPECT_EQ(images_.expectedBytes(), 8u);
    EXPECT_EQ(log.text().find("Frame dropped"), std::string::npos) << log.text();
}

TEST_F(UpdaterLinkTest, SilenceBetweenFramesDropsNothing) {
    line_.silence(5000);
    line_.feed(frame(255));
    updatertest::CapturedStdout log;
    runScript();
    EXPECT_EQ(line_.output, replyBytes(0, kUnknownVersion));
    EXPECT_EQ(log.text().find("Frame dropped"), std::string::npos) << log.text();
}

TEST_F(UpdaterLinkTest, SkipsNoiseBeforeTheStartByte) {
    // None of these bytes is the start byte 0x04. The exact comparisons below show that they leave
    // no trace in the reply or in the log.
    line_.feed({0x00, 0xFF, 0x17});
    line_.feed(frame(255));
    updatertest::CapturedStdout log;
    runScript();
    EXPECT_EQ(line_.output, replyBytes(0, kUnknownVersion));
    EXPECT_EQ(log.text(), "exec cmd 255 with data len 0\nCmd reply: 0 '" + kUnknownVersion + "'\n");
}

TEST_F(UpdaterLinkTest, AssemblesFramesThatArriveByteByByte) {
    // Even the six header bytes now come in separate reads, so the link has to keep a partial
    // frame between them.
    line_.maxRead = 1;
    // Announces an image of 10 bytes, little-endian. The next frame brings 5 of them, so the image
    // is still incomplete when receivedBytes() is compared.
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
    // The log separates the two cases that both show length 0: "data len 0" is an empty piece and
    // is answered with 0, while "skip data len 0" is dropped data and is answered with 22.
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
    // The frame above needs a second piece of one byte, as 1025 is 1024 + 1. Reading more would
    // swallow this six-byte frame and its reply would be missing. Reading less would leave a 0x04
    // behind, which looks like a start byte.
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
    // One line means one recorded reboot, although runScript() goes on polling after the command.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

TEST(SerialLineTest, LineThatCannotBeOpenedIsNamedOncePerCause) {
    updatertest::TempDir root;
    ASSERT_EQ(::mkdir((root / "dev").c_str(), 0755), 0);
    updater::SimulatedBoard board(root.path());
    updater::SerialLine line(board);
    std::uint8_t byte = 0;
    auto tryOften = [&] {
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(line.readSerial(&byte, 1), -1);
        }
    };
    std::string errors;
    {
        updatertest::CapturedStdout stderrText(STDERR_FILENO);
        updatertest::CapturedStdout stdoutText;
        tryOften();  // missing
        ASSERT_EQ(::mkdir((root / "dev/ttyGS1").c_str(), 0755), 0);
        tryOften();  // another cause: a directory
        ASSERT_EQ(::rmdir((root / "dev/ttyGS1").c_str()), 0);
        // Opens (a regular file is no terminal), reads end of file and closes:
        // the next failure to open is news again.
        ASSERT_TRUE(updatertest::writeFileBytes(root / "dev/ttyGS1", {}));
        EXPECT_EQ(line.readSerial(&byte, 1), 0);
        EXPECT_FALSE(line.isOpen());
        ASSERT_EQ(::unlink((root / "dev/ttyGS1").c_str()), 0);
        tryOften();
        errors = stderrText.text();
    }
    const std::string missing = "Serial port open failed: /dev/ttyGS1: No such file or directory\n";
    EXPECT_EQ(errors.find(missing), 0u) << errors;
    EXPECT_NE(errors.find(missing + "Serial port open failed: /dev/ttyGS1: Is a directory\n"),
              std::string::npos)
        << errors;
    EXPECT_EQ(errors.substr(errors.size() - missing.size()), missing) << errors;
    std::size_t lines = 0;
    for (auto at = errors.find("Serial port open failed"); at != std::string::npos;
         at = errors.find("Serial port open failed", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 3u) << errors;
}

std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t found = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++found;
    }
    return found;
}

// A line that opens but refuses every write (the full device) until it is
// replaced by one that takes the bytes: the write keeps trying, a pause
// apart, names the cause once, and ends with every byte written.
TEST(SerialLineTest, WriteThatKeepsFailingRetriesAPauseApartAndNamesTheCauseOnce) {
    updatertest::TempDir root;
    ASSERT_EQ(::mkdir((root / "dev").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("/dev/full", (root / "dev/ttyGS1").c_str()), 0);
    ASSERT_TRUE(updatertest::writeFileBytes(root / "dev/ready", {}));
    updater::SimulatedBoard board(root.path());
    updater::SerialLine line(board);
    const Bytes reply = {4, 0, 0, 0, 0, 0};
    std::string errors;
    std::string events;
    std::ptrdiff_t written = 0;
    {
        updatertest::CapturedStdout stderrText(STDERR_FILENO);
        updatertest::CapturedStdout stdoutText;
        std::thread writer([&] { written = line.writeSerial(reply.data(), reply.size()); });
        for (int i = 0; i < 1000 && stderrText.text().find("Write failed") == std::string::npos;
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Three pauses' worth of failing tries, then a line that works.
        std::this_thread::sleep_for(
            std::chrono::milliseconds(3 * updater::SerialLine::kWriteRetryPauseMs + 50));
        ASSERT_EQ(::rename((root / "dev/ready").c_str(), (root / "dev/ttyGS1").c_str()), 0);
        writer.join();
        errors = stderrText.text();
        events = stdoutText.text();
    }
    EXPECT_EQ(written, static_cast<std::ptrdiff_t>(reply.size()));
    EXPECT_EQ(updatertest::readFileBytes(root / "dev/ttyGS1"), reply);
    // The full device is no terminal, so each open also names tcgetattr.
    EXPECT_EQ(countOf(errors, "Write failed"), 1u) << errors;
    EXPECT_NE(errors.find("Write failed: No space left on device\n"), std::string::npos) << errors;
    // Each try reopens the line; a busy loop reopens it thousands of times.
    const std::size_t opens = countOf(events, "Opened serial /dev/ttyGS1\n");
    EXPECT_GE(opens, 3u) << events;
    EXPECT_LE(opens, 12u) << events;
}

TEST(UpdaterLinkCommandLine, HelpIsAskedForOnlyByItsOwnWords) {
    struct Case {
        std::vector<const char*> argv;
        bool help;
    };
    for (const Case& c : {Case{{"fw_updater"}, false}, Case{{"fw_updater", "--help"}, true},
                          Case{{"fw_updater", "-h"}, true}, Case{{"fw_updater", "KKM"}, false},
                          Case{{"fw_updater", "KKM", "--help"}, false}}) {
        EXPECT_EQ(updater::UpdaterLink::wantsHelp(static_cast<int>(c.argv.size()), c.argv.data()),
                  c.help)
            << c.argv.size();
    }
}

TEST(UpdaterLinkModelName, ComesFromTheFirstArgumentCutTo63Characters) {
    const char* none[] = {"fw_updater"};
    EXPECT_EQ(updater::UpdaterLink::modelNameFrom(1, none), "unknown");
    // Seven characters over the limit, so the cut is visible; the third argument must have no
    // effect.
    const std::string longName(70, 'M');
    const char* named[] = {"fw_updater", longName.c_str(), "ignored"};
    EXPECT_EQ(updater::UpdaterLink::modelNameFrom(3, named), std::string(63, 'M'));
}

TEST_F(UpdaterLinkTest, VersionCarriesTheModelName) {
    // A second link on the same line. runScript() would poll link_, which would take the bytes
    // first, so this test polls the new link itself. Four polls must be enough for the nine bytes
    // of the frame.
    updater::UpdaterLink named(line_, images_, board_, "KKM-Alpha");
    line_.feed(frame(255, {1, 2, 3}));
    for (int i = 0; i < 4; ++i) {
        named.pollOnce();
    }
    EXPECT_EQ(line_.output, replyBytes(0, R"({"model": "KKM-Alpha", "version":"20220618_1545"})"));
}

}  // namespace
