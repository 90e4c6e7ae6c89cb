// Killed at random: shops trade through fr_host on simulated registers while
// fiscal_core is killed with SIGKILL at random moments (in the middle of a
// command, of a store, of the start-up) and started again each time. After
// every restart the journal holds every document the host got a success
// answer for, whole; the one whose end was in flight is all there or not at
// all; the totals and the status equal the shop's own books.
//
// FISCAL_SOAK_SEED replays a run (the seed is printed); FISCAL_SOAK_KILLS
// (1000) and FISCAL_SOAK_BOARDS (16) set its size; FISCAL_SOAK_SECONDS (900)
// bounds it.

#include "codec/commandcode.h"
#include "codec/documenttype.h"

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

#include <gtest/gtest.h>

#include "support/soakshop.h"

namespace {

using testing_support::SoakShop;
using Clock = std::chrono::steady_clock;

// After a kill, what the register had sent before it died comes within this.
constexpr int kAnswerAfterCutMs = 150;
// The start-up's printer reset alone waits half a second.
constexpr int kLongestStartUpMs = 800;

struct Figures {
    std::atomic<int> kills{0};
    std::atomic<int> killsInStartUp{0};
    std::atomic<int> endsInFlight{0};
    std::atomic<int> inFlightStored{0};
    std::atomic<int> documents{0};
    std::atomic<int> lostOrMiscounted{0};
};

// One shop on its own board, killed now and then.
class KilledShop {
  public:
    KilledShop(std::uint64_t seed, int kills, Clock::time_point deadline, Figures& figures)
        : shop_(seed), killsWanted_(kills), deadline_(deadline), figures_(figures) {}

    void run() {
        ASSERT_TRUE(shop_.prepare());
        shop_.client().setRequestSentHook([this](std::uint8_t code) { maybeCut(code); });
        planNextKill();
        while (kills_ < killsWanted_ && Clock::now() < deadline_ &&
               !::testing::Test::HasFailure()) {
            perform(shop_.next());
        }
        // The shop's last day on this register: the shift is closed and the
        // archive with it; cuts may still fall anywhere in them.
        while (!shop_.archiveClosed() && Clock::now() < deadline_ &&
               !::testing::Test::HasFailure()) {
            const SoakShop::Kind kind =
                shop_.shiftOpen() ? SoakShop::Kind::ShiftClose : SoakShop::Kind::ArchiveClose;
            perform({kind, {}, 0});
        }
        shop_.client().setRequestSentHook({});
        if (!::testing::Test::HasFailure()) {
            ASSERT_TRUE(shop_.reg().powerOn());
            shop_.client().setTimeoutMs(0);
            shop_.verify();
            EXPECT_EQ(frhost::DocumentRunner(shop_.client())
                          .plain(DocumentType::ShiftOpen, testing_support::kAdministrator)
                          .result.answer.status,
                      StatusCode::kArchiveClosed);
        }
        figures_.documents += static_cast<int>(shop_.types.size());
    }

  private:
    void planNextKill() {
        callsUntilKill_ = static_cast<int>(shop_.pick(1, 30));
        cut_ = false;
        endInFlight_ = false;
    }

    // Runs in the middle of a call, once its request is on the line.
    void maybeCut(std::uint8_t code) {
        if (!armed_ || cut_ || --callsUntilKill_ > 0) {
            return;
        }
        int delayUs = 0;
        if (isDocumentEnd(code)) {
            // An end stores before it prints: half of its cuts fall in the
            // first milliseconds, where the writes are.
            delayUs =
                static_cast<int>(shop_.chance(0.5) ? shop_.pick(0, 15000) : shop_.pick(0, 150000));
        } else {
            delayUs = static_cast<int>(shop_.pick(0, 40000));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
        shop_.reg().cutPower();
        cut_ = true;
        endInFlight_ = isDocumentEnd(code);
        ++kills_;
        ++figures_.kills;
        shop_.client().setTimeoutMs(kAnswerAfterCutMs);
    }

    void perform(const SoakShop::Planned& planned) {
        armed_ = true;
        const frhost::DocumentOutcome outcome = shop_.run(planned);
        armed_ = false;
        if (!cut_) {
            if (!outcome.ok()) {
                ADD_FAILURE() << "refused at " << outcome.step << ": "
                              << frhost::statusText(outcome.result.answer.status) << " "
                              << outcome.result.message;
                return;
            }
            shop_.stored(planned);
            return;
        }
        // The host got a success answer before the cut: the document must
        // be in the journal.
        const bool answered = outcome.ok();
        if (answered) {
            shop_.stored(planned);
        }
        const bool inFlight = !answered && endInFlight_;
        recover(planned, inFlight);
    }

    void recover(const SoakShop::Planned& planned, bool inFlight) {
        // Some cuts fall in the start-up that follows, before the link
        // answers: the roll-back of a pending store and the rebuild are
        // cut too.
        while (kills_ < killsWanted_ && shop_.chance(0.15)) {
            shop_.reg().powerOnAndCutAfter(static_cast<int>(shop_.pick(0, kLongestStartUpMs)));
            ++kills_;
            ++figures_.kills;
            ++figures_.killsInStartUp;
        }
        ASSERT_TRUE(shop_.reg().powerOn()) << "the register does not answer after a restart";
        shop_.client().setTimeoutMs(0);
        const long last = shop_.lastDocumentNumber();
        const long known = static_cast<long>(shop_.types.size());
        if (inFlight) {
            ++figures_.endsInFlight;
        }
        if (inFlight && last == known + 1) {
            shop_.stored(planned);
            ++figures_.inFlightStored;
        } else if (last != known) {
            ++figures_.lostOrMiscounted;
            ADD_FAILURE() << "the journal ends at document " << last << " where the host knows "
                          << known << (inFlight ? " and one in flight" : "");
        }
        shop_.verify();
        planNextKill();
    }

    SoakShop shop_;
    int killsWanted_;
    Clock::time_point deadline_;
    Figures& figures_;
    int kills_ = 0;
    int callsUntilKill_ = 0;
    bool armed_ = false;
    bool cut_ = false;
    bool endInFlight_ = false;
};

TEST(KillSoak, EveryAnsweredDocumentSurvivesRandomKills) {
    const std::uint64_t seed = testing_support::soakSeed("FISCAL_SOAK_SEED");
    const int kills = static_cast<int>(testing_support::soakSetting("FISCAL_SOAK_KILLS", 1000));
    const int boards = static_cast<int>(testing_support::soakSetting("FISCAL_SOAK_BOARDS", 16));
    const auto seconds = testing_support::soakSetting("FISCAL_SOAK_SECONDS", 900);
    std::cout << "kill soak: FISCAL_SOAK_SEED=" << seed << " FISCAL_SOAK_KILLS=" << kills
              << " FISCAL_SOAK_BOARDS=" << boards << std::endl;
    ASSERT_GT(boards, 0);

    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + std::chrono::seconds(seconds);
    Figures figures;
    std::vector<std::thread> threads;
    for (int board = 0; board < boards; ++board) {
        const int share = kills / boards + (board < kills % boards ? 1 : 0);
        threads.emplace_back([=, &figures] {
            SCOPED_TRACE("board " + std::to_string(board) + " of seed " + std::to_string(seed));
            KilledShop shop(seed + static_cast<std::uint64_t>(board), share, deadline, figures);
            shop.run();
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::cout << "kills survived: " << figures.kills << " (" << figures.killsInStartUp
              << " in the start-up, " << figures.endsInFlight << " with an end in flight, "
              << figures.inFlightStored << " of those stored), documents: " << figures.documents
              << ", lost or miscounted: " << figures.lostOrMiscounted << ", " << elapsed << " s"
              << std::endl;
    RecordProperty("kills", figures.kills.load());
    RecordProperty("documents", figures.documents.load());
    // A run cut short by its time bound has proved less than it was asked.
    if (!HasFailure()) {
        EXPECT_GE(figures.kills.load(), kills) << "the time bound ended the soak early";
    }
    EXPECT_EQ(figures.lostOrMiscounted.load(), 0);
}

}  // namespace
