/*
 * Drives a HostLink over a pseudo-terminal and checks its answers to good, repeated, broken and
 * random frames. The test thread plays the host, writing a frame and reading one answer back,
 * while the link runs on a second thread and a CoreWorker serves commands on a third. Some
 * commands answer from process-wide state (EepromDataHolder, FrStatus), so that state is reset
 * before the threads start and after they are joined. An answer left unread would be taken for the
 * next one, which is why the random-byte test drains the line before its final exchange.
 */
#include "codec/hostframe.h"
#include "codec/statuscode.h"
#include "core/coreworker.h"
#include "devices/hostlink.h"
#include "state/eepromdataholder.h"
#include "state/frstatus.h"

#include <atomic>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "support/eepromrecords.h"
#include "support/processstate.h"
#include "support/ptyfixture.h"
#include "support/testboard.h"

namespace {

using testing_support::PtyEnd;

// The board's clock is set to this value, so log lines that carry the time can be compared
// exactly.
constexpr std::int64_t kNow = 1700000000;
constexpr int kAnswerWaitMs = 2000;

// Malformed text fails the running test through EXPECT but does not stop it; the caller still gets
// whatever was put in out.
Bytes hex(const char* text) {
    Bytes out;
    EXPECT_TRUE(fromHex(text, out)) << text;
    return out;
}

// ok stays false unless length and CRC both match, so the other fields mean something only when it
// is true.
struct ParsedAnswer {
    bool ok = false;
    std::uint8_t status = 0;
    std::uint32_t id = 0;
    Bytes data;
};

// Splits a frame laid out as 0x04, a two-byte little-endian length, the payload and a two-byte
// CRC, which makes the whole frame length + 5 bytes. The payload is a status byte, then a
// four-byte identifier, then data. In 04 0800 00 01000000 000006 D573 the length 8 covers status
// 0, identifier 1 and three data bytes.
ParsedAnswer parse(const Bytes& frame) {
    ParsedAnswer a;
    if (frame.size() < 6 || frame[0] != 0x04)
        return a;
    // The minimum of six bytes checked above keeps this read, and the status byte at offset 3,
    // inside the frame.
    const std::size_t length = le::get16(frame.data() + 1);
    if (frame.size() != length + 5)
        return a;
    if (hostframe::crcOf(frame.data() + 1, frame.data() + 3, length) !=
        le::get16(frame.data() + 3 + length)) {
        return a;
    }
    a.status = frame[3];
    // A payload of one to four bytes has no room for an identifier: it still parses as ok, with id
    // 0 and no data. At exactly five the data range is empty, as offset 8 is then where the CRC
    // starts.
    if (length >= 5) {
        a.id = le::get32(frame.data() + 4);
        a.data.assign(frame.begin() + 8, frame.end() - 2);
    }
    a.ok = true;
    return a;
}

// A host link on a pseudo-terminal with a core thread behind it; the test is
// the host on the other end.
class HostLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pty_.ok());
        board_.setNow(kNow);
        testing_support::resetProcessState();
        link_ = std::make_unique<HostLink>(pty_.slaveName());
        // Plays the core's part for commands the link does not answer by itself; the short sleep
        // keeps the loop from spinning.
        core_ = std::thread([this] {
            CoreWorker worker;
            while (!stopCore_) {
                worker.serveOne();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        linkThread_ = std::thread([this] { link_->run(); });
    }

    // The link thread is joined while the core thread still runs, so a command it has in hand can
    // still be served. Both must be joined before the members they use are destroyed.
    void TearDown() override {
        link_->stop();
        pty_.write(hex("04010033FFFF"));  // wakes the reader so it sees the stop
        linkThread_.join();
        stopCore_ = true;
        core_.join();
        testing_support::resetProcessState();
    }

    // One answer frame: head first, then as much as it announces.
    Bytes readAnswer() {
        Bytes head = pty_.read(3, kAnswerWaitMs);
        if (head.size() < 3)
            return head;
        // The two extra bytes are the CRC, which the length does not count. If the line falls
        // silent, the short result is returned as it is and parse rejects it.
        Bytes rest = pty_.read(le::get16(head.data() + 1) + 2u, kAnswerWaitMs);
        head.insert(head.end(), rest.begin(), rest.end());
        return head;
    }

    // One full exchange. It relies on no earlier answer being left on the line.
    ParsedAnswer call(const Bytes& frame) {
        pty_.write(frame);
        return parse(readAnswer());
    }

    testing_support::TestBoard board_;
    // Declared after board_, which it refers to, so it is built later and destroyed earlier.
    platform::ScopedBoard scoped_{board_};
    PtyEnd pty_;
    std::unique_ptr<HostLink> link_;
    std::atomic<bool> stopCore_{false};
    std::thread core_;
    std::thread linkThread_;
};

TEST_F(HostLinkTest, AnswersTheKnownFramesByteForByte) {
    pty_.write(hex("0405003301000000E11C"));
    EXPECT_EQ(toHex(readAnswer()),
              "04080000010000000000"
              "06D573");
}

// The payloads hold zero, one and three bytes after the code, all short of the four an identifier
// takes. The command must still run and give its usual data.
TEST_F(HostLinkTest, MakesANonZeroIdentifierWhenTheHostGivesNone) {
    // Code only, and code with one to three stray bytes that are dropped.
    for (const Bytes& payload : {Bytes{0x33}, Bytes{0x33, 1}, Bytes{0x33, 1, 2, 3}}) {
        ParsedAnswer a = call(hostframe::wrap(payload));
        ASSERT_TRUE(a.ok);
        EXPECT_EQ(a.status, StatusCode::kOk);
        EXPECT_NE(a.id, 0u);
        EXPECT_EQ(a.data, hex("000006"));
    }
}

// Status 17 is the 11 after the length in the expected frame, and its identifier is 0 because
// there is no request to take one from.
TEST_F(HostLinkTest, ResendBeforeAnyAnswerGivesStatus17AndLogsTheByte) {
    ::testing::internal::CaptureStdout();
    pty_.write({0x05});
    Bytes answer = readAnswer();
    // The stray-byte line is written before the resend.
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(toHex(answer), "04050011000000006226");
    EXPECT_EQ(log, "<< 5 " + std::to_string(kNow) + "\n");
}

TEST_F(HostLinkTest, ResendRepeatsTheLastAnswer) {
    // The comma operator puts the write before the read, so first holds the complete answer, CRC
    // included.
    const Bytes first = (pty_.write(hex("0405003301000000E11C")), readAnswer());
    pty_.write({0x05});
    EXPECT_EQ(readAnswer(), first);
}

// bytes and answer are hex text; the answer is compared as a whole frame.
struct BadFrameCase {
    const char* name;
    const char* bytes;
    const char* answer;
    const char* log;  // expected standard output, "" for none
};

// Takes the running link from HostLinkTest and adds the parameter, so each case starts with its
// own link and core threads.
class HostLinkBadFrameTest : public HostLinkTest,
                             public ::testing::WithParamInterface<BadFrameCase> {};

// A cut-off frame is answered only after the link stops waiting for the rest, which has to happen
// within kAnswerWaitMs. The log is collected after the answer has arrived.
TEST_P(HostLinkBadFrameTest, AnswersItsStatusAndLogsItsLine) {
    ::testing::internal::CaptureStdout();
    pty_.write(hex(GetParam().bytes));
    Bytes answer = readAnswer();
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(toHex(answer), GetParam().answer);
    EXPECT_EQ(log, GetParam().log);
    // Nothing of the bad frame is kept: the next frame is read afresh.
    EXPECT_EQ(call(hex("0405003301000000E11C")).data, hex("000006"));
}

// The byte after the length in each answer is the status: 9 for the wrong CRC, 0x0B (11) for the
// others. For LengthTooLarge the bytes 01 04 read as 0x0401, the 1025 in its log line, and are
// refused without a payload. PayloadShort announces 5 bytes but brings two, which the log shows as
// 3301.
INSTANTIATE_TEST_SUITE_P(Framing, HostLinkBadFrameTest,
                         ::testing::Values(BadFrameCase{"WrongCrc", "0405003301000000E11D",
                                                        "04050009000000001520", ""},
                                           BadFrameCase{"LengthTooLarge", "040104",
                                                        "0405000B00000000"
                                                        "9664",
                                                        "read 117 0104 1025\n"},
                                           BadFrameCase{"LengthMissing", "04",
                                                        "0405000B00000000"
                                                        "9664",
                                                        "read 110 04\n"},
                                           BadFrameCase{"HalfALength", "0405",
                                                        "0405000B00000000"
                                                        "9664",
                                                        "read 110 05\n"},
                                           BadFrameCase{"PayloadShort", "0405003301",
                                                        "0405000B00000000"
                                                        "9664",
                                                        "read 124  5 3301\n"},
                                           BadFrameCase{"NoPayloadAtAll", "040500",
                                                        "0405000B00000000"
                                                        "9664",
                                                        "read 124  5 0500\n"},
                                           BadFrameCase{"EmptyPayload", "0400000F1D",
                                                        "0405000B00000000"
                                                        "9664",
                                                        ""}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(HostLinkTest, FrameInPiecesIsReadWhole) {
    const Bytes frame = hex("0405003301000000E11C");
    // The cuts fall after the start byte, inside the length, after the length, inside the payload
    // and inside the CRC of this ten-byte frame.
    for (std::size_t split : {1u, 2u, 3u, 5u, 9u}) {
        const auto at = frame.begin() + static_cast<std::ptrdiff_t>(split);
        pty_.write(Bytes(frame.begin(), at));
        // Long enough for the link to meet the first piece alone, yet short enough that it must go
        // on waiting for the rest.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        pty_.write(Bytes(at, frame.end()));
        EXPECT_EQ(toHex(readAnswer()),
                  "04080000010000000000"
                  "06D573")
            << "split at " << split;
    }
}

// No records are held after the reset, so the codes answer with error statuses, still carrying
// identifier 77. For 0x44, two data bytes pass as a tag and give 38, while three or none give 22.
TEST_F(HostLinkTest, LocalCommandsOfAFreshRegister) {
    struct Case {
        std::uint8_t code;
        Bytes data;
        std::uint8_t status;
    };
    for (const Case& c :
         {Case{0x10, {}, 13}, Case{0x30, {}, 13}, Case{0x31, {}, 13}, Case{0x32, {}, 25},
          Case{0x44, {0x1D, 0x2B}, 38}, Case{0x44, {0x1D, 0x2B, 0x00}, 22}, Case{0x44, {}, 22}}) {
        ParsedAnswer a = call(hostframe::request(c.code, 77, c.data));
        ASSERT_TRUE(a.ok);
        EXPECT_EQ(a.status, c.status) << "code " << int(c.code);
        EXPECT_EQ(a.id, 77u);
        EXPECT_TRUE(a.data.empty());
    }
}

TEST_F(HostLinkTest, LocalCommandsAnswerFromTheHeldRecords) {
    const Bytes key = hex("00112233445566778899AABBCCDDEEFF");
    const ModelData model = testing_support::validModel(key);
    ASSERT_TRUE(model.isValid());
    EepromDataHolder::instance().setModelData(model);
    EepromDataHolder::instance().setDeviceKey(key);
    FrStatus::setFlags(FrStatus::kShiftOpen | FrStatus::kSdCardPresent, true);
    FrStatus::setShiftNumber(0x0102);
    FrStatus::setReceiptCounter(3);
    FrStatus::setCashInDrawer(500);

    // Eleven fixed bytes come before the sixteen bytes of the key.
    ParsedAnswer keyAnswer = call(hostframe::request(0x32, 1, {}));
    EXPECT_EQ(toHex(keyAnswer.data), "0000063E00000000000000" + toHex(key));

    ParsedAnswer modelAnswer = call(hostframe::request(0x31, 2, {}));
    EXPECT_EQ(modelAnswer.data, Bytes(model.bytes().begin(), model.bytes().end()));

    ParsedAnswer shift = call(hostframe::request(0x10, 3, {}));
    ASSERT_EQ(shift.data.size(), 29u);
    // After a leading 01, the shift number 0x0102 appears as 02 01 and the receipt counter 3 as 03
    // 00, both little-endian.
    EXPECT_EQ(toHex(Bytes(shift.data.begin(), shift.data.begin() + 5)), "0102010300");
    // The cash amount fills the last eight of the 29 bytes, from offset 21.
    EXPECT_EQ(le::get64(shift.data.data() + 5 + 16), 500u);

    const RegData reg = testing_support::validReg(key);
    ASSERT_TRUE(reg.isValid());
    // Set only now, after the other records; the 0x44 requests below look their tags up in it.
    EepromDataHolder::instance().setRegData(reg);
    // Tag 11037, the registration number, as a serialised record.
    EXPECT_EQ(toHex(call(hostframe::request(0x44, 5, {0x1D, 0x2B})).data),
              "1D2B1000" + toHex(toBytes("0000000001012345")));
    // Tag 0x2B30 (11056) is not in the record. With a record held that is status OK with no data,
    // unlike the 38 a fresh register gives.
    ParsedAnswer unknown = call(hostframe::request(0x44, 6, {0x30, 0x2B}));
    EXPECT_EQ(unknown.status, StatusCode::kOk);
    EXPECT_TRUE(unknown.data.empty());

    // Zeroed just before the request, so the 50 found below must come from handling the command.
    FrStatus::setMarker(0);
    ParsedAnswer status = call(hostframe::request(0x30, 4, {}));
    ASSERT_EQ(status.data.size(), 10u + 21u);
    EXPECT_EQ(std::string(status.data.begin(), status.data.begin() + 10), "0123456789");
    EXPECT_EQ(status.data[10], 9);       // flags 1 and 8
    EXPECT_EQ(status.data[10 + 3], 50);  // the marker is put back
}

// The identifiers differ per code, 1005 for code 5 for instance, which shows that each answer
// keeps its own request's identifier on the way through the core.
TEST_F(HostLinkTest, OtherCodesGoThroughTheCore) {
    for (std::uint8_t code : std::initializer_list<std::uint8_t>{5, 23, 255, 0x34}) {
        ParsedAnswer a = call(hostframe::request(code, 1000u + code, {1, 2}));
        ASSERT_TRUE(a.ok);
        EXPECT_EQ(a.status, StatusCode::kUnknownCommand);
        EXPECT_EQ(a.id, 1000u + code);
        EXPECT_TRUE(a.data.empty());
    }
}

TEST_F(HostLinkTest, RandomBytesAndBrokenFramesNeverStopTheLink) {
    std::atomic<bool> draining{true};
    // Takes the answers off the line while garbage is being written; otherwise they could fill the
    // terminal's buffer and block the link in a write.
    std::thread drain([&] {
        while (draining)
            pty_.read(4096, 50);
    });
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(12345);
    for (int round = 0; round < 200; ++round) {
        Bytes garbage(1 + random() % 300);
        for (auto& b : garbage)
            b = static_cast<std::uint8_t>(random());
        if (round % 3 == 0)
            garbage[0] = 0x04;  // many start bytes with odd lengths
        if (round % 7 == 0) {
            Bytes frame = hostframe::request(0x33, static_cast<std::uint32_t>(random()), garbage);
            // XOR with a non-zero value always changes the byte, so the CRC cannot match by
            // chance.
            frame[frame.size() - 1] ^= 0x5A;  // broken CRC
            garbage = frame;
        }
        pty_.write(garbage);
    }
    // Let an unfinished frame run out of time and every answer be sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    draining = false;
    // Joined before the test reads again, or this thread could take part of the final answer.
    drain.join();
    // Throws away what is still buffered, so that the next read starts at the head of a new
    // answer.
    pty_.read(1 << 20, 300);

    pty_.write(hex("0405003301000000E11C"));
    EXPECT_EQ(toHex(readAnswer()),
              "04080000010000000000"
              "06D573");
}

}  // namespace
