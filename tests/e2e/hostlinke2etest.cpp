/*
 * Checks the link between host and register at the level of single frames: answers to known and
 * unknown codes, resends, damaged and split frames, and lines that are closed, unplugged or filled
 * with noise. Each test starts a SimRegister of its own and sends either whole commands with call
 * or raw bytes with writeRaw and readAnswer. An answer carries the id of its request, and the
 * tests use that to tell the awaited answer from an older one. A command that still works
 * afterwards shows that the register came through the disturbance.
 */
#include "codec/commandcode.h"
#include "codec/hostframe.h"
#include "codec/statuscode.h"

#include <chrono>
#include <csignal>
#include <thread>

#include <gtest/gtest.h>

#include "support/simregister.h"

namespace {

using frhost::CallError;
using testing_support::SimRegister;

// The helper returns a value, so a bad literal is recorded by EXPECT, not ASSERT, and the test
// goes on with whatever was converted.
Bytes hex(const char* text) {
    Bytes out;
    EXPECT_TRUE(fromHex(text, out)) << text;
    return out;
}

TEST(HostLinkEndToEnd, FreshRegisterAnswersTheLinkCommands) {
    SimRegister reg;
    // Codes and statuses are plain numbers here, so the test holds the values on the wire even if
    // the named constants are changed.
    struct Case {
        std::uint8_t code;
        Bytes data;
        std::uint8_t status;
        Bytes answer;
    };
    // Code 0x44 appears twice to tell two refusals apart: with two data bytes it answers 38, with
    // one byte 22.
    for (const Case& c :
         {Case{0x33, {}, 0, hex("000006")}, Case{0x10, {}, 13, {}}, Case{0x30, {}, 13, {}},
          Case{0x31, {}, 13, {}}, Case{0x44, {0x1D, 0x2B}, 38, {}}, Case{0x44, {0x1D}, 22, {}}}) {
        frhost::CallResult r = reg.client().call(c.code, 4242, c.data);
        ASSERT_TRUE(r.ok()) << r.message;
        EXPECT_EQ(r.answer.status, c.status) << "code " << int(c.code);
        EXPECT_EQ(r.answer.id, 4242u);
        EXPECT_EQ(r.answer.data, c.answer);
    }
    // The first start drew the device key.
    frhost::CallResult key = reg.client().call(CommandCode::kDeviceKey, 4243);
    ASSERT_TRUE(key.ok()) << key.message;
    EXPECT_EQ(key.answer.status, StatusCode::kOk);
    // Of the 27 bytes only the first 11 are fixed and compared. The other 16 are left out because
    // they differ from one register to the next.
    ASSERT_EQ(key.answer.data.size(), 27u);
    EXPECT_EQ(toHex(Bytes(key.answer.data.begin(), key.answer.data.begin() + 11)),
              "0000063E00000000000000");
}

TEST(HostLinkEndToEnd, UnknownCodesAnswer10ThroughTheCore) {
    SimRegister reg;
    // Code 5 travels inside a complete frame here, so it is a command code and not the lone 0x05
    // that asks for a resend. The id is 9000 plus the code, for example 9255 for 255, so a late
    // answer to another code would show.
    for (std::uint8_t code : std::initializer_list<std::uint8_t>{0, 5, 23, 255}) {
        frhost::CallResult r = reg.client().call(code, 9000u + code, {1, 2, 3});
        ASSERT_TRUE(r.ok()) << r.message;
        EXPECT_EQ(r.answer.status, StatusCode::kUnknownCommand) << "code " << int(code);
        EXPECT_EQ(r.answer.id, 9000u + code);
        EXPECT_TRUE(r.answer.data.empty());
    }
}

TEST(HostLinkEndToEnd, ExactFramesOnTheWire) {
    SimRegister reg;
    frhost::HostClient& host = reg.client();
    // 0x05 before any answer: status 17.
    frhost::CallResult first = host.resend();
    ASSERT_TRUE(first.ok()) << first.message;
    EXPECT_EQ(first.answer.status, StatusCode::kNotFound);

    // The frame is 04, the length 0500 (5, low byte first), the code 33, the id 01000000 (1) and
    // two CRC bytes. The length counts the code and the id only.
    ASSERT_TRUE(host.writeRaw(hex("0405003301000000E11C")));
    frhost::CallResult version = host.readAnswer();
    ASSERT_TRUE(version.ok());
    EXPECT_EQ(version.answer.id, 1u);
    EXPECT_EQ(version.answer.data, hex("000006"));

    // A resend repeats the last answer with its old id, so it must come before the damaged frames
    // below, which get answers of their own.
    frhost::CallResult again = host.resend();
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.answer.id, 1u);
    EXPECT_EQ(again.answer.data, hex("000006"));

    // The same frame with its last CRC byte changed from 1C to 1D.
    ASSERT_TRUE(host.writeRaw(hex("0405003301000000E11D")));
    EXPECT_EQ(host.readAnswer().answer.status, StatusCode::kCrcMismatch);
    // After the start byte, 01 04 reads low byte first as a length of 1025. The frame is refused
    // as malformed, and the log line checked below shows the same length.
    ASSERT_TRUE(host.writeRaw(hex("040104")));
    EXPECT_EQ(host.readAnswer().answer.status, StatusCode::kMalformedFrame);
    EXPECT_TRUE(reg.waitForLog("read 117 0104 1025\n"));
    EXPECT_TRUE(reg.waitForLog("<< 5 "));
}

TEST(HostLinkEndToEnd, FramesInPiecesAreAnswered) {
    SimRegister reg;
    const Bytes frame = hostframe::request(0x33, 77, {});
    // The request has 10 bytes, so it is cut after 1, 4 and 7 of them. The pause of 100 ms must
    // stay shorter than the time the register allows an unfinished frame.
    for (std::size_t split = 1; split < frame.size(); split += 3) {
        const auto at = frame.begin() + static_cast<std::ptrdiff_t>(split);
        ASSERT_TRUE(reg.client().writeRaw(Bytes(frame.begin(), at)));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(reg.client().writeRaw(Bytes(at, frame.end())));
        frhost::CallResult r = reg.client().readAnswer();
        ASSERT_TRUE(r.ok()) << r.message;
        EXPECT_EQ(r.answer.status, StatusCode::kOk);
        EXPECT_EQ(r.answer.id, 77u);
    }
    // A frame that stays incomplete runs out of time and gets 11.
    ASSERT_TRUE(reg.client().writeRaw(Bytes(frame.begin(), frame.begin() + 5)));
    frhost::CallResult r = reg.client().readAnswer();
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.answer.status, StatusCode::kMalformedFrame);
    // The length promised 5 bytes but only 33 and 4D arrived, the code and the low byte of id 77.
    // The log line shows both facts.
    EXPECT_TRUE(reg.waitForLog("read 124  5 334D\n"));
}

TEST(HostLinkEndToEnd, HostThatGoesAwayAndComesBackIsAnswered) {
    SimRegister reg;
    ASSERT_TRUE(reg.client().call(CommandCode::kVersion, 1).ok());
    // The host program ends with a command unanswered on the line.
    ASSERT_TRUE(reg.client().writeRaw(hostframe::request(0x33, 2, {})));
    reg.client().close();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    frhost::HostClient again;
    std::string error;
    ASSERT_TRUE(again.open(reg.board().hostPort(), error)) << error;
    frhost::CallResult r = again.call(CommandCode::kVersion, 3);
    ASSERT_TRUE(r.ok()) << r.message;
    // Id 3 proves that the new client read its own answer and not the one left over for id 2.
    EXPECT_EQ(r.answer.id, 3u);
}

TEST(HostLinkEndToEnd, UnpluggedLineIsOpenedAgainWhenItReturns) {
    SimRegister reg;
    ASSERT_TRUE(reg.client().call(CommandCode::kVersion, 1).ok());
    ASSERT_TRUE(reg.board().hostLine().unplug());
    // The line is plugged in again only after the register has logged the failed read, otherwise
    // it might never notice the loss.
    EXPECT_TRUE(reg.waitForLog("read 104 "));
    std::string error;
    ASSERT_TRUE(reg.board().hostLine().replug(error)) << error;

    frhost::CallResult r;
    // The register needs time to open the line again, so the command is tried up to 20 times with
    // 250 ms each, about 5 s in all. Every try uses id 5, so an answer to an earlier try is
    // accepted too.
    for (int attempt = 0; attempt < 20; ++attempt) {
        reg.client().setTimeoutMs(250);
        r = reg.client().call(CommandCode::kVersion, 5);
        if (r.ok() && r.answer.id == 5)
            break;
    }
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(r.answer.id, 5u);
    EXPECT_EQ(r.answer.data, hex("000006"));
    EXPECT_TRUE(reg.board().core().isRunning());
}

TEST(HostLinkEndToEnd, LinkOnlyModeAnswersCoreCommandsWith8AtOnce) {
    simboard::StartOptions options;
    options.coreArgs = {"-s"};
    SimRegister reg(options);
    const auto start = std::chrono::steady_clock::now();
    frhost::CallResult r = reg.client().call(CommandCode::kReadTableRecord, 12, {});
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(r.answer.status, StatusCode::kNotExecuted);
    // The limit separates an immediate refusal from one that comes only after waiting for the
    // core.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    frhost::CallResult status = reg.client().call(CommandCode::kRegisterStatus, 13);
    ASSERT_TRUE(status.ok()) << status.message;
    EXPECT_EQ(status.answer.status, StatusCode::kModelDataInvalid);
    EXPECT_EQ(reg.client().call(CommandCode::kVersion, 14).answer.data, hex("000006"));
}

TEST(HostLinkEndToEnd, GarbageThenAValidFrame) {
    SimRegister reg;
    std::uint32_t seed = 7;
    auto next = [&seed] {
        // A fixed seed sends the same garbage in every run, so a failure can be repeated. The byte
        // is taken from the upper bits because the low bits of such a generator repeat after short
        // periods.
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::uint8_t>(seed >> 16);
    };
    ASSERT_TRUE(reg.client().call(CommandCode::kVersion, 1).ok());  // the link is up
    Bytes garbage(20000);
    for (auto& b : garbage)
        b = next();
    ASSERT_TRUE(reg.client().writeRaw(garbage));
    // Every answer to the garbage is out once the line stays quiet for
    // longer than an unfinished frame may wait.
    reg.client().drain(1500);
    frhost::CallResult r = reg.client().call(CommandCode::kVersion, 99);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(r.answer.id, 99u);
    EXPECT_EQ(r.answer.data, hex("000006"));
    EXPECT_TRUE(reg.board().core().isRunning());
}

// A write to a pipe or socket whose reader has gone raises SIGPIPE; the
// register must see a failed write and go on.
TEST(HostLinkEndToEnd, BrokenPipeDoesNotEndTheRegister) {
    SimRegister reg;
    ASSERT_TRUE(reg.client().call(CommandCode::kVersion).ok());
    // The signal is sent directly instead of breaking a pipe. Its default action ends a process,
    // so the register is still running after the pause only if it handles or ignores SIGPIPE.
    ASSERT_EQ(::kill(reg.board().core().pid(), SIGPIPE), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(reg.board().core().isRunning());
    frhost::CallResult r = reg.client().call(CommandCode::kVersion);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(r.answer.data, hex("000006"));
}

}  // namespace
