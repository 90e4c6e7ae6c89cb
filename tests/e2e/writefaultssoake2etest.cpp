// Writes that fail in the real process, through the simulated board's
// failure switches: an EEPROM that fails during a registration, and the
// power cut at every write of a store, with that write torn or whole. The
// host's answers, the journal and the totals must agree after every restart.

#include "codec/commandcode.h"
#include "codec/statuscode.h"
#include "tools/frarchive/journal.h"
#include "tools/frarchive/sidefiles.h"
#include "tools/simboard/boardroot.h"

#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/soakshop.h"

namespace {

using testing_support::fieldOf;
using testing_support::JournalFile;
using testing_support::SoakShop;
using Kind = SoakShop::Kind;

// Long enough for an end on the simulated board; an end whose power was cut
// never answers, and one that answers later counts as in flight.
constexpr int kCutEndWaitMs = 500;
// The cancel that follows an end without an answer finds no register.
constexpr int kCancelAfterCutWaitMs = 50;

class WriteFaults : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(shop_.prepare()); }

    void store(Kind kind, std::int64_t amount = 0) {
        const SoakShop::Planned planned = kind == Kind::Receipt
                                              ? SoakShop::Planned{kind, shop_.randomReceipt(), 0}
                                              : SoakShop::Planned{kind, {}, amount};
        const frhost::DocumentOutcome outcome = shop_.run(planned);
        ASSERT_TRUE(outcome.ok()) << outcome.step << ": "
                                  << frhost::statusText(outcome.result.answer.status);
        shop_.stored(planned);
    }

    std::string flags() {
        return fieldOf(frhost::decodeRegisterStatus(
                           shop_.client().call(CommandCode::kRegisterStatus).answer.data),
                       "flagNames");
    }

    void restart() {
        ASSERT_TRUE(shop_.reg().powerOn());
        shop_.client().setTimeoutMs(0);
    }

    // The registration copy of the archive and the EEPROM's registration
    // record, byte for byte.
    std::pair<Bytes, Bytes> registrationCopies() {
        std::string error;
        const std::optional<frarchive::Journal> journal =
            frarchive::Journal::open(shop_.reg().root() + JournalFile::kArchivePath, error);
        EXPECT_TRUE(journal) << error;
        const Bytes eeprom = shop_.reg().eeprom();
        if (!journal || eeprom.size() != frarchive::EepromImage::kSize) {
            return {};
        }
        const RegData archived = journal->state().regData();
        const auto at = static_cast<std::ptrdiff_t>(frarchive::EepromImage::kRegDataAt);
        return {Bytes(archived.bytes().begin(), archived.bytes().end()),
                Bytes(eeprom.begin() + at,
                      eeprom.begin() + at + static_cast<std::ptrdiff_t>(archived.bytes().size()))};
    }

    void failEeprom(bool failing) {
        std::string error;
        ASSERT_TRUE(simboard::setEepromWriteFault(shop_.reg().root(), failing, error)) << error;
    }

    SoakShop shop_{11};
};

// The archive holds the registration, so it answers 0; flag 64 tells of the
// EEPROM until a start brings the EEPROM up to date.
TEST_F(WriteFaults, FailingEepromDuringARegistrationAnswers0AndTheNextStartMendsIt) {
    struct Case {
        const char* what;
        std::vector<Kind> before;
    };
    for (const Case& c : {Case{"first registration", {}},
                          Case{"registration again", {Kind::ShiftOpen, Kind::ShiftClose}}}) {
        SCOPED_TRACE(c.what);
        for (const Kind kind : c.before) {
            store(kind);
        }
        failEeprom(true);
        store(Kind::Registration);
        EXPECT_NE(flags().find("eeprom-fault"), std::string::npos) << flags();
        EXPECT_NE(flags().find("registered"), std::string::npos) << flags();
        const std::pair<Bytes, Bytes> behind = registrationCopies();
        EXPECT_NE(behind.first, behind.second) << "the EEPROM write went through";
        const JournalFile journal =
            JournalFile::read(shop_.reg().root(), JournalFile::Eeprom::Ignored);
        EXPECT_TRUE(journal.problems.empty()) << journal.report();

        // Started while the EEPROM still fails, the register cannot write
        // its device key back and holds none: it takes no archive and issues
        // nothing, and the journal stays as it was.
        restart();
        EXPECT_NE(flags().find("eeprom-fault"), std::string::npos) << flags();
        EXPECT_EQ(flags().find("archive-usable"), std::string::npos) << flags();
        EXPECT_NE(frhost::DocumentRunner(shop_.client())
                      .plain(DocumentType::ShiftOpen, testing_support::kAdministrator)
                      .result.answer.status,
                  StatusCode::kOk);
        const JournalFile kept =
            JournalFile::read(shop_.reg().root(), JournalFile::Eeprom::Ignored);
        EXPECT_TRUE(kept.problems.empty()) << kept.report();
        EXPECT_EQ(kept.types(), shop_.types);

        // Mended, the next start writes the archive's registration to it.
        failEeprom(false);
        restart();
        EXPECT_EQ(flags().find("eeprom-fault"), std::string::npos) << flags();
        const std::pair<Bytes, Bytes> mended = registrationCopies();
        EXPECT_EQ(toHex(mended.first), toHex(mended.second));
        shop_.verify();
        store(Kind::ShiftOpen);
        store(Kind::Receipt);
        store(Kind::ShiftClose);
        if (HasFailure()) {
            return;
        }
    }
}

struct TornStore {
    const char* name;
    std::vector<Kind> before;
    Kind kind;
};

void PrintTo(const TornStore& store, std::ostream* out) {
    *out << store.name;
}

class PowerCutAtEveryWrite : public WriteFaults, public ::testing::WithParamInterface<TornStore> {
  protected:
    // A shift open or close that came through is undone by its counterpart,
    // so that the same kind can be made again.
    void readyForAnother(Kind kind) {
        if (kind == Kind::ShiftOpen && shop_.shiftOpen()) {
            store(Kind::ShiftClose);
        }
        if (kind == Kind::ShiftClose && !shop_.shiftOpen()) {
            store(Kind::ShiftOpen);
        }
    }
};

// For every write k of the store, and the write torn or whole: the power
// fails there, the register starts again, and the document is in the journal
// whole exactly when the host was told so or when it was in flight and came
// through; then the same document is made again until a store passes k.
TEST_P(PowerCutAtEveryWrite, TheDocumentComesBackWholeOrNotAtAll) {
    const TornStore& param = GetParam();
    for (const Kind kind : param.before) {
        store(kind, 50000);
    }
    const std::string root = shop_.reg().root();
    int cuts = 0;
    int storedInFlight = 0;
    int answersLost = 0;
    for (const bool torn : {true, false}) {
        for (long k = 1; k < 40; ++k) {
            SCOPED_TRACE(std::string(torn ? "torn" : "whole") + " write " + std::to_string(k));
            const SoakShop::Planned planned =
                param.kind == Kind::Receipt
                    ? SoakShop::Planned{param.kind, shop_.randomReceipt(), 0}
                    : SoakShop::Planned{param.kind, {}, 1000};
            std::string error;
            ASSERT_TRUE(simboard::armPowerCut(root, k, torn, error)) << error;
            shop_.client().setTimeoutMs(kCutEndWaitMs);
            shop_.client().setRequestSentHook([this](std::uint8_t code) {
                if (code == CommandCode::kCancelDocument) {
                    shop_.client().setTimeoutMs(kCancelAfterCutWaitMs);
                }
            });
            const frhost::DocumentOutcome outcome = shop_.run(planned);
            shop_.client().setRequestSentHook({});
            shop_.client().setTimeoutMs(0);
            if (!simboard::takePowerCutFired(root)) {
                // The store made fewer writes than k: every one was cut. The
                // register still counts down to the cut; a restart forgets it.
                simboard::disarmPowerCut(root);
                ASSERT_TRUE(outcome.ok())
                    << outcome.step << ": " << frhost::statusText(outcome.result.answer.status);
                shop_.stored(planned);
                ASSERT_GT(k, 1);
                shop_.reg().cutPower();
                restart();
                readyForAnother(param.kind);
                break;
            }
            ++cuts;
            // The power went at the cut: no answer of the document left.
            EXPECT_FALSE(outcome.ok()) << "answered after the power was cut";
            ++answersLost;
            shop_.reg().cutPower();
            if (outcome.ok()) {
                shop_.stored(planned);
            }
            restart();
            const long last = shop_.lastDocumentNumber();
            const long known = static_cast<long>(shop_.types.size());
            if (!outcome.ok() && last == known + 1) {
                shop_.stored(planned);
                ++storedInFlight;
            } else {
                ASSERT_EQ(last, known) << "answered " << outcome.ok();
            }
            shop_.verify();
            if (HasFailure()) {
                return;
            }
            if (shop_.archiveClosed()) {
                break;
            }
            readyForAnother(param.kind);
        }
        if (shop_.archiveClosed()) {
            break;
        }
    }
    std::cout << param.name << ": " << cuts << " power cuts, " << answersLost
              << " answers lost to the cut, " << storedInFlight
              << " stores in flight that came through" << std::endl;
    EXPECT_GT(cuts, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, PowerCutAtEveryWrite,
    ::testing::Values(
        TornStore{"registration", {}, Kind::Registration},
        TornStore{"shift_open", {Kind::Registration}, Kind::ShiftOpen},
        TornStore{"receipt", {Kind::Registration, Kind::ShiftOpen}, Kind::Receipt},
        TornStore{"cash_in", {Kind::Registration, Kind::ShiftOpen}, Kind::CashIn},
        TornStore{"cash_out", {Kind::Registration, Kind::ShiftOpen, Kind::CashIn}, Kind::CashOut},
        TornStore{"shift_close", {Kind::Registration, Kind::ShiftOpen}, Kind::ShiftClose},
        TornStore{"registration_again",
                  {Kind::Registration, Kind::ShiftOpen, Kind::ShiftClose},
                  Kind::Registration},
        TornStore{"archive_close",
                  {Kind::Registration, Kind::ShiftOpen, Kind::Receipt, Kind::ShiftClose},
                  Kind::ArchiveClose}),
    [](const ::testing::TestParamInfo<TornStore>& caseInfo) {
        return std::string(caseInfo.param.name);
    });

}  // namespace
