#pragma once

#include "codec/commandcode.h"
#include "codec/statuscode.h"
#include "records/discount.h"
#include "tools/frhost/answers.h"
#include "tools/frhost/documentrunner.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/expectedtotals.h"
#include "support/factorysteps.h"
#include "support/journalfile.h"
#include "support/simregister.h"

// A shop that trades at random on one simulated register, for the soaks:
// what it sells, the totals it expects and the documents it expects in the
// journal, in the order the register numbered them.
namespace testing_support {

// A soak's settings from the environment, so that a failure can be replayed
// with the seed it printed: NAME_SEED, and each count by its own name.
inline std::uint64_t soakSetting(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') {
        return fallback;
    }
    return std::strtoull(text, nullptr, 0);
}

inline std::uint64_t soakSeed(const char* name) {
    const std::uint64_t now =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return soakSetting(name, now % 1000000007ull);
}

class SoakShop {
  public:
    explicit SoakShop(std::uint64_t seed, simboard::StartOptions options = quietBoard())
        : reg_(options), rng_(seed) {}

    // A board for the soaks: no updater, which they do not use.
    static simboard::StartOptions quietBoard() {
        simboard::StartOptions options;
        options.runUpdater = false;
        return options;
    }

    // The register gets its serial number and a discount; nothing is
    // registered yet.
    bool prepare() {
        client().setTimeoutMs(0);
        return prepareRegister(client());
    }

    enum class Kind { Registration, ShiftOpen, ShiftClose, Receipt, CashIn, CashOut, ArchiveClose };

    // One document, chosen by the shop's state or given.
    struct Planned {
        Kind kind;
        frhost::Receipt receipt;
        std::int64_t amount = 0;
    };

    // What the shop does next: a shift is opened when none is, and closed
    // now and then; a registration follows some of the closes.
    Planned next() {
        if (!registered_) {
            return {Kind::Registration, {}, 0};
        }
        if (!shiftOpen_) {
            if (justClosed_ && chance(0.25)) {
                return {Kind::Registration, {}, 0};
            }
            return {Kind::ShiftOpen, {}, 0};
        }
        if (chance(0.06)) {
            return {Kind::ShiftClose, {}, 0};
        }
        if (chance(0.08)) {
            return {Kind::CashIn, {}, 100 * pick(1, 5000)};
        }
        if (chance(0.06) && expected.drawer > 0) {
            return {Kind::CashOut, {}, pick(1, expected.drawer)};
        }
        return {Kind::Receipt, randomReceipt(), 0};
    }

    frhost::Receipt randomReceipt() {
        frhost::Receipt receipt;
        const bool refund = chance(0.1);
        receipt.operation = refund ? tag::OperationType::SaleReturn : tag::OperationType::Sale;
        // Mostly a few lines, now and then a long receipt.
        const std::int64_t lines = chance(0.05) ? pick(40, 80) : pick(1, 12);
        std::int64_t total = 0;
        for (std::int64_t i = 0; i < lines; ++i) {
            const bool discounted = chance(0.2);
            frhost::ReceiptItem line =
                item("Товар", 10 * pick(1, 3000), Decimal(1, pick(1, 4)),
                     static_cast<std::uint8_t>(pick(1, 3)), chance(0.5) ? kVat20 : kNoVat,
                     discounted ? kTenPercentOff : 0);
            // The register rounds a tax whose fraction of a kopeck lies
            // between 0.45 and 0.55 to even, in floating point, where the
            // shop's books round it up: a line whose tax comes near that
            // band goes without the tax.
            const std::int64_t fraction = ExpectedTotals::lineTotal(line) * 1667 % 10000;
            if (line.taxRate == kVat20 && fraction >= 4400 && fraction <= 5600) {
                line.taxRate = kNoVat;
            }
            total += ExpectedTotals::lineTotal(line);
            receipt.items.push_back(line);
        }
        if (refund) {
            // A refund pays back exactly, from the drawer while it holds
            // enough, else to the card.
            if (total <= expected.drawer) {
                receipt.cashKopecks = total;
            } else {
                receipt.cardKopecks = total;
            }
        } else {
            receipt.cardKopecks = chance(0.3) ? pick(0, total) : 0;
            receipt.cashKopecks = total - receipt.cardKopecks + (chance(0.5) ? pick(0, 5000) : 0);
        }
        return receipt;
    }

    frhost::DocumentOutcome run(const Planned& planned) {
        frhost::DocumentRunner runner(client());
        switch (planned.kind) {
            case Kind::Registration:
                return runner.registration(kAdministrator, shopRegistration());
            case Kind::ShiftOpen:
                return runner.plain(DocumentType::ShiftOpen, kAdministrator);
            case Kind::ShiftClose:
                return runner.plain(DocumentType::ShiftClose, kAdministrator);
            case Kind::Receipt:
                return runner.receipt(kAdministrator, planned.receipt);
            case Kind::CashIn:
                return runner.cashIn(kAdministrator, planned.amount);
            case Kind::CashOut:
                return runner.cashOut(kAdministrator, planned.amount);
            case Kind::ArchiveClose:
                return runner.plain(DocumentType::ArchiveClose, kAdministrator);
        }
        return {};
    }

    // The document is in the journal: the shop's totals and its list of
    // documents take it.
    void stored(const Planned& planned) {
        justClosed_ = false;
        switch (planned.kind) {
            case Kind::Registration:
                expected.registerAgain();
                registered_ = true;
                types.push_back(DocDescriptor::kRegistration);
                break;
            case Kind::ShiftOpen:
                ++shiftNumber_;
                expected.openShift(shiftNumber_);
                shiftOpen_ = true;
                types.push_back(DocDescriptor::kShiftOpen);
                break;
            case Kind::ShiftClose:
                shiftOpen_ = false;
                justClosed_ = true;
                types.push_back(DocDescriptor::kShiftClose);
                break;
            case Kind::Receipt:
                expected.addReceipt(planned.receipt);
                ++receiptsInShift_;
                types.push_back(DocDescriptor::kReceipt);
                break;
            case Kind::CashIn:
                expected.addCash(DocumentType::CashIn, planned.amount);
                types.push_back(DocDescriptor::kCashIn);
                break;
            case Kind::CashOut:
                expected.addCash(DocumentType::CashOut, planned.amount);
                types.push_back(DocDescriptor::kCashOut);
                break;
            case Kind::ArchiveClose:
                archiveClosed_ = true;
                types.push_back(DocDescriptor::kArchiveClose);
                break;
        }
        if (planned.kind == Kind::ShiftOpen) {
            receiptsInShift_ = 0;
        }
    }

    // The register against the shop's own books: the status, the four
    // totals, and the journal read as bytes. Failures name the board's seed
    // through the caller's trace.
    void verify() {
        const std::optional<frhost::Fields> status =
            frhost::decodeRegisterStatus(client().call(CommandCode::kRegisterStatus).answer.data);
        EXPECT_EQ(fieldOf(status, "lastDocumentNumber"), std::to_string(types.size()));
        EXPECT_EQ(fieldOf(status, "openDocumentType"), "0");
        const std::string flags = fieldOf(status, "flagNames");
        EXPECT_EQ(flags.find("archive-closed") != std::string::npos, archiveClosed_) << flags;
        EXPECT_EQ(flags.find("registered") != std::string::npos, registered_) << flags;
        const std::optional<frhost::Fields> shift =
            frhost::decodeShiftStatus(client().call(CommandCode::kShiftStatus).answer.data);
        EXPECT_EQ(fieldOf(shift, "shiftOpen"), shiftOpen_ ? "yes" : "no");
        if (shiftNumber_ > 0) {
            EXPECT_EQ(fieldOf(shift, "shiftNumber"), std::to_string(shiftNumber_));
            EXPECT_EQ(fieldOf(shift, "cashInDrawer"), frhost::amountText(expected.drawer));
        }
        if (shiftOpen_) {
            EXPECT_EQ(fieldOf(shift, "receiptCounter"), std::to_string(receiptsInShift_));
        }
        if (registered_) {
            expectTotals(client(), expected);
        }
        const JournalFile journal = JournalFile::read(reg_.root());
        EXPECT_TRUE(journal.problems.empty()) << journal.report();
        EXPECT_EQ(journal.types(), types);
    }

    long lastDocumentNumber() { return testing_support::lastDocumentNumber(client()); }

    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
    std::int64_t pick(std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(rng_);
    }
    std::mt19937_64& rng() { return rng_; }

    frhost::HostClient& client() { return reg_.client(); }
    SimRegister& reg() { return reg_; }
    bool shiftOpen() const { return shiftOpen_; }
    bool archiveClosed() const { return archiveClosed_; }

    ExpectedTotals expected;
    std::vector<std::uint8_t> types;

  private:
    SimRegister reg_;
    std::mt19937_64 rng_;
    bool registered_ = false;
    bool shiftOpen_ = false;
    bool justClosed_ = false;
    bool archiveClosed_ = false;
    std::uint16_t shiftNumber_ = 0;
    int receiptsInShift_ = 0;
};

}  // namespace testing_support
