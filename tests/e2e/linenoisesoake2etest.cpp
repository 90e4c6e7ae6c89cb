// Line noise: random bytes and malformed frames on the host line, between
// real document traffic. Once the link has answered the noise, every valid
// frame is answered as it would be on a clean line; a frame swallowed by a
// header cut off in the noise is refused and never executed; no document is
// stored twice or lost; fiscal_core's resident memory stays flat.
//
// FISCAL_NOISE_SEED replays a run (the seed is printed); FISCAL_NOISE_BYTES
// (100000 here, 10^6 in scripts/soak.sh) sets how much noise is sent.

#include "codec/commandcode.h"
#include "codec/hostframe.h"
#include "codec/statuscode.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/soakshop.h"

namespace {

using testing_support::SoakShop;

// Longer than the link's wait between the bytes of a frame (500 ms), so a
// header cut off at the end of the noise has been answered within it.
constexpr int kSyncAnswerMs = 1500;

// Sends a frame that changes nothing (the version query) until its own
// answer comes back: the link has then read and answered everything before
// it. A quiet line proves nothing, since the link may still be reading a
// long stretch of noise that it answers nothing to. False when it never
// comes back.
bool waitUntilNoiseAnswered(frhost::HostClient& client, std::uint32_t& nextId) {
    const int wait = client.timeoutMs();
    client.setTimeoutMs(kSyncAnswerMs);
    bool answered = false;
    for (int attempt = 0; attempt < 100 && !answered; ++attempt) {
        const std::uint32_t id = nextId++;
        if (!client.writeRaw(hostframe::request(CommandCode::kVersion, id, {}))) {
            break;
        }
        // Answers to the noise come first; a timeout means the query was
        // swallowed by a header in the noise, and another one is sent.
        for (frhost::CallResult result = client.readAnswer(); result.ok();
             result = client.readAnswer()) {
            if (result.answer.id == id) {
                answered = result.answer.status == StatusCode::kOk;
                break;
            }
        }
    }
    client.setTimeoutMs(wait);
    return answered;
}

// fiscal_core's resident memory in KiB, from its /proc status.
long residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// Random bytes with malformed frames among them: frames whose CRC is wrong,
// lengths beyond what a request may have, empty frames, runs of resend
// requests. No valid frame is left in them by chance.
class Noise {
  public:
    explicit Noise(std::mt19937_64& rng) : rng_(rng) {}

    Bytes make(std::size_t size) {
        Bytes out;
        while (out.size() < size) {
            switch (pick(0, 9)) {
                case 0: {
                    Bytes frame =
                        hostframe::request(static_cast<std::uint8_t>(pick(0, 255)),
                                           static_cast<std::uint32_t>(pick(0, 1 << 30)),
                                           randomBytes(static_cast<std::size_t>(pick(0, 64))));
                    frame.back() ^= static_cast<std::uint8_t>(pick(1, 255));
                    append(out, frame);
                    break;
                }
                case 1: {
                    const auto length = static_cast<std::uint16_t>(
                        pick(static_cast<std::int64_t>(hostframe::kMaxRequestPayload) + 1, 65535));
                    Bytes header{hostframe::kStart};
                    le::append16(header, length);
                    append(out, header);
                    break;
                }
                case 2:
                    append(out, hostframe::wrap({}));
                    break;
                case 3:
                    append(out, Bytes(static_cast<std::size_t>(pick(1, 8)), hostframe::kResend));
                    break;
                default:
                    append(out, randomBytes(static_cast<std::size_t>(pick(1, 512))));
                    break;
            }
        }
        out.resize(size);
        spoilValidFrames(out);
        return out;
    }

  private:
    std::int64_t pick(std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(rng_);
    }
    Bytes randomBytes(std::size_t count) {
        Bytes out(count);
        for (std::uint8_t& byte : out) {
            byte = static_cast<std::uint8_t>(pick(0, 255));
        }
        return out;
    }
    static void append(Bytes& out, const Bytes& more) {
        out.insert(out.end(), more.begin(), more.end());
    }

    // A frame that chance made whole would be executed: its CRC is spoilt.
    static void spoilValidFrames(Bytes& noise) {
        for (std::size_t at = 0; at + hostframe::kHeadSize <= noise.size(); ++at) {
            if (noise[at] != hostframe::kStart) {
                continue;
            }
            const std::size_t length = le::get16(noise.data() + at + 1);
            const std::size_t end = at + hostframe::kHeadSize + length + hostframe::kCrcSize;
            if (length == 0 || length > hostframe::kMaxRequestPayload || end > noise.size()) {
                continue;
            }
            const std::uint8_t* payload = noise.data() + at + hostframe::kHeadSize;
            if (hostframe::crcOf(noise.data() + at + 1, payload, length) ==
                le::get16(payload + length)) {
                noise[end - 1] ^= 0x01;
            }
        }
    }

    std::mt19937_64& rng_;
};

TEST(LineNoiseSoak, DocumentsGoOnBetweenTheNoise) {
    const std::uint64_t seed = testing_support::soakSeed("FISCAL_NOISE_SEED");
    const std::uint64_t total = testing_support::soakSetting("FISCAL_NOISE_BYTES", 100000);
    std::cout << "line noise soak: FISCAL_NOISE_SEED=" << seed << " FISCAL_NOISE_BYTES=" << total
              << std::endl;
    SoakShop shop(seed);
    ASSERT_TRUE(shop.prepare());
    Noise noise(shop.rng());
    const pid_t core = shop.reg().board().core().pid();

    std::uint32_t syncId = 0x5E000000;
    std::uint64_t sent = 0;
    long firstResident = -1;
    long peakResident = 0;
    int documents = 0;
    for (int round = 0; sent < total && !HasFailure(); ++round) {
        const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(
            total - sent, 1000 + static_cast<std::uint64_t>(shop.pick(0, 40000))));
        const Bytes bytes = noise.make(size);
        // Written in pieces, with the link's answers to the noise read away
        // in between, as a host that keeps listening does.
        for (std::size_t at = 0; at < bytes.size(); at += 1024) {
            const std::size_t piece = std::min<std::size_t>(1024, bytes.size() - at);
            ASSERT_TRUE(shop.client().writeRaw(
                Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at + piece))));
            shop.client().drain(0);
        }
        sent += size;
        ASSERT_TRUE(waitUntilNoiseAnswered(shop.client(), syncId));

        // Every frame from here on is answered as on a clean line.
        for (int i = 0; i < 3; ++i) {
            const SoakShop::Planned planned = shop.next();
            const frhost::DocumentOutcome outcome = shop.run(planned);
            ASSERT_TRUE(outcome.ok()) << "round " << round << ", " << outcome.step << ": "
                                      << frhost::statusText(outcome.result.answer.status) << " "
                                      << outcome.result.message;
            shop.stored(planned);
            ++documents;
        }
        if (round % 8 == 0) {
            shop.verify();
        }
        const long resident = residentKiB(core);
        if (round == 0) {
            firstResident = resident;
        }
        peakResident = std::max(peakResident, resident);
    }
    shop.verify();
    const long lastResident = residentKiB(core);
    std::cout << "bytes of line noise: " << sent << ", documents between them: " << documents
              << ", resident KiB after the first round " << firstResident << ", peak "
              << peakResident << ", at the end " << lastResident << std::endl;
    RecordProperty("noiseBytes", static_cast<int>(sent));
    // Noise leaves nothing behind: what the first round brought in is all the
    // process ever holds, give or take the allocator's pages.
    EXPECT_GT(firstResident, 0);
    EXPECT_LE(peakResident - firstResident, 512);
}

// A header at the end of the noise reads the start of the next frame as its
// payload: that frame is refused, whole or in part, and nothing of it runs.
TEST(LineNoise, FrameSwallowedByACutHeaderIsRefusedNotExecuted) {
    SoakShop shop(1);
    ASSERT_TRUE(shop.prepare());
    for (const SoakShop::Kind kind : {SoakShop::Kind::Registration, SoakShop::Kind::ShiftOpen}) {
        const SoakShop::Planned planned{kind, {}, 0};
        ASSERT_TRUE(shop.run(planned).ok());
        shop.stored(planned);
    }
    struct Case {
        const char* what;
        Bytes cut;
    };
    const Case cases[] = {
        {"a lone start byte", {hostframe::kStart}},
        {"a start byte and half a length", {hostframe::kStart, 0x03}},
        {"a length shorter than the frame", {hostframe::kStart, 0x06, 0x00}},
        {"a length longer than the frame", {hostframe::kStart, 0x40, 0x00}},
    };
    const std::int64_t amount = 12345;
    std::uint32_t syncId = 0x5E000000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(shop.client()
                      .beginDocument(DocumentType::CashIn, testing_support::kAdministrator)
                      .answer.status,
                  StatusCode::kOk);
        const long before = shop.lastDocumentNumber();
        ASSERT_TRUE(shop.client().writeRaw(c.cut));
        // The register's refusal of the damaged frame carries identifier 0,
        // which the client never takes as the end's own answer: it waits for
        // one until its deadline, and then says the frame was damaged.
        const int timeoutMs = shop.client().timeoutMs();
        shop.client().setTimeoutMs(3000);
        const frhost::CallResult swallowed = shop.client().endCashIn(amount);
        shop.client().setTimeoutMs(timeoutMs);
        ASSERT_FALSE(swallowed.ok());
        EXPECT_EQ(swallowed.error, frhost::CallError::Damaged) << swallowed.message;
        ASSERT_TRUE(waitUntilNoiseAnswered(shop.client(), syncId));
        // The cash in is still open and unstored; ended again, it counts once.
        EXPECT_EQ(shop.lastDocumentNumber(), before);
        EXPECT_EQ(shop.client().queryOpenDocument().answer.status, StatusCode::kOk);
        const frhost::CallResult ended = shop.client().endCashIn(amount);
        ASSERT_TRUE(ended.ok()) << ended.message;
        ASSERT_EQ(ended.answer.status, StatusCode::kOk);
        shop.stored({SoakShop::Kind::CashIn, {}, amount});
    }
    shop.verify();
}

}  // namespace
