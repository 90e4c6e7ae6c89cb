// Power cuts on the emulated board: qemu is killed at random points during
// documents, so the guest's page cache is lost as at a real cut. After each
// boot the card is checked with fsck.fat -n (what it finds is recorded, not
// failed), its files are exported, fr_archive verifies the journal with the
// EEPROM and the internal storage, and the journal holds every document the
// host saw acknowledged, none twice, no number used twice.
//
// FISCAL_MACHINE_SEED replays a run (the seed is printed);
// FISCAL_MACHINE_CUTS (20) sets its size.

#include "codec/documenttype.h"

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "machine/machinetestsupport.h"
#include "support/machineregister.h"
#include "support/soakshop.h"
#include "support/toolrun.h"

namespace {

using namespace testing_support;

// After a cut nothing more comes from the line; the call gives up soon.
constexpr int kAnswerAfterCutMs = 300;

struct Planned {
    DocumentType kind;
    frhost::Receipt receipt;
    std::int64_t amount = 0;
    std::uint8_t descriptor;
};

class CutShop {
  public:
    explicit CutShop(std::uint64_t seed) : rng_(seed) {}

    Planned next() {
        if (!registered_) {
            return {DocumentType::Registration, {}, 0, DocDescriptor::kRegistration};
        }
        if (!shiftOpen_) {
            return {DocumentType::ShiftOpen, {}, 0, DocDescriptor::kShiftOpen};
        }
        const int roll = pick(0, 99);
        if (roll < 8) {
            return {DocumentType::ShiftClose, {}, 0, DocDescriptor::kShiftClose};
        }
        if (roll < 16) {
            return {DocumentType::CashIn, {}, 100 * pick(1, 500), DocDescriptor::kCashIn};
        }
        frhost::Receipt receipt;
        std::int64_t total = 0;
        for (int line = pick(1, 8); line > 0; --line) {
            receipt.items.push_back(item("Товар", 10 * pick(1, 3000), Decimal(1, 1), 1, kNoVat, 0));
            total += receipt.items.back().priceKopecks;
        }
        receipt.cashKopecks = total + pick(0, 5000);
        return {DocumentType::Receipt, receipt, 0, DocDescriptor::kReceipt};
    }

    frhost::DocumentOutcome run(frhost::HostClient& client, const Planned& planned) {
        frhost::DocumentRunner runner(client);
        switch (planned.kind) {
            case DocumentType::Registration:
                return runner.registration(kAdministrator, shopRegistration());
            case DocumentType::Receipt:
                return runner.receipt(kAdministrator, planned.receipt);
            case DocumentType::CashIn:
                return runner.cashIn(kAdministrator, planned.amount);
            default:
                return runner.plain(planned.kind, kAdministrator);
        }
    }

    void stored(const Planned& planned) {
        types.push_back(planned.descriptor);
        registered_ = true;
        if (planned.kind == DocumentType::ShiftOpen) {
            shiftOpen_ = true;
        } else if (planned.kind == DocumentType::ShiftClose) {
            shiftOpen_ = false;
        }
    }

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

    std::vector<std::uint8_t> types;

  private:
    std::mt19937_64 rng_;
    bool registered_ = false;
    bool shiftOpen_ = false;
};

// What fsck.fat -n said, by kind: a cut always leaves the dirty bit of a
// mounted card; anything else is counted on its own.
std::vector<std::string> findingKinds(const simboard::CardImage::Check& check) {
    if (check.clean) {
        return {"clean"};
    }
    std::vector<std::string> kinds;
    for (const char* kind : {"Dirty bit", "Reclaimed", "Free cluster summary", "Orphan", "truncat",
                             "lost", "Unable", "has no cluster", "chain"}) {
        if (check.report.find(kind) != std::string::npos) {
            kinds.push_back(kind);
        }
    }
    if (kinds.empty()) {
        kinds.push_back("other");
    }
    return kinds;
}

TEST(PowerCutOnMachine, EveryAcknowledgedDocumentSurvivesCutsDuringDocuments) {
    SKIP_WITHOUT_MACHINE();
    const std::uint64_t seed = soakSeed("FISCAL_MACHINE_SEED");
    const int cutsWanted = static_cast<int>(soakSetting("FISCAL_MACHINE_CUTS", 20));
    std::cout << "machine power cuts: FISCAL_MACHINE_SEED=" << seed
              << " FISCAL_MACHINE_CUTS=" << cutsWanted << std::endl;
    SCOPED_TRACE("seed " + std::to_string(seed));
    MachineRegister reg;
    CutShop shop(seed);
    ASSERT_TRUE(reg.powerOn());
    ASSERT_TRUE(prepareRegister(reg.client()));

    int cuts = 0;
    int inFlight = 0;
    int inFlightStored = 0;
    int lost = 0;
    std::map<std::string, int> findings;
    bool cut = false;
    int callsUntilCut = shop.pick(1, 25);
    reg.client().setRequestSentHook([&](std::uint8_t) {
        if (cut || --callsUntilCut > 0) {
            return;
        }
        // Most cuts fall in the first milliseconds after a request, where a
        // document's end writes the card, the EEPROM and /nv/.
        std::this_thread::sleep_for(
            std::chrono::milliseconds(shop.pick(0, 1) ? shop.pick(0, 40) : shop.pick(0, 400)));
        reg.cutPowerNow();
        cut = true;
        reg.client().setTimeoutMs(kAnswerAfterCutMs);
    });
    while (cuts < cutsWanted && !HasFailure()) {
        const Planned planned = shop.next();
        cut = false;
        const frhost::DocumentOutcome outcome = shop.run(reg.client(), planned);
        if (!cut) {
            ASSERT_TRUE(outcome.ok()) << "refused at " << outcome.step << ": "
                                      << frhost::statusText(outcome.result.answer.status);
            shop.stored(planned);
            continue;
        }
        ++cuts;
        // The host saw the end acknowledged: the document must be kept. An
        // end in flight may be kept or not, but whole.
        const bool acknowledged = outcome.ok();
        if (acknowledged) {
            shop.stored(planned);
        }
        const bool endInFlight = !acknowledged && outcome.step == "end";
        ASSERT_TRUE(reg.powerOn()) << "the register does not answer after cut " << cuts;
        const std::optional<simboard::CardImage::Check> check = reg.checkCard();
        if (check) {
            for (const std::string& kind : findingKinds(*check)) {
                findings[kind]++;
            }
        }
        const long last = lastDocumentNumber(reg.client());
        const long known = static_cast<long>(shop.types.size());
        if (endInFlight) {
            ++inFlight;
        }
        if (endInFlight && last == known + 1) {
            shop.stored(planned);
            ++inFlightStored;
        } else if (last != known) {
            ++lost;
            ADD_FAILURE() << "after cut " << cuts << " the journal ends at " << last
                          << " where the host knows " << known;
        }
        const std::string files = reg.exportFiles("cut");
        // Before the first registration is kept the register has no internal
        // storage to check; from then on its file must be there.
        std::vector<std::string> verifyArgs = {"verify", files + JournalFile::kArchivePath,
                                               "--eeprom", files + "/" + simboard::kEepromPath};
        if (!shop.types.empty() || std::filesystem::exists(files + JournalFile::kStoragePath)) {
            verifyArgs.insert(verifyArgs.end(), {"--storage", files + JournalFile::kStoragePath});
        }
        const ToolRun verify = runFrArchive(verifyArgs);
        EXPECT_EQ(verify.exit, 0) << "after cut " << cuts << ": " << verify.all();
        const JournalFile journal = JournalFile::read(files);
        EXPECT_TRUE(journal.problems.empty()) << "after cut " << cuts << ": " << journal.report();
        EXPECT_EQ(journal.types(), shop.types) << "after cut " << cuts;
        reg.client().setTimeoutMs(0);
        callsUntilCut = shop.pick(1, 25);
    }
    reg.client().setRequestSentHook({});
    std::cout << "machine power cuts: " << cuts << " cuts, " << shop.types.size()
              << " documents acknowledged or kept, " << inFlight << " ends in flight ("
              << inFlightStored << " of them kept), lost or twice: " << lost << "; fsck.fat -n:";
    for (const auto& [kind, count] : findings) {
        std::cout << " " << kind << " " << count;
    }
    std::cout << std::endl;
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(cuts, cutsWanted);
}

}  // namespace
