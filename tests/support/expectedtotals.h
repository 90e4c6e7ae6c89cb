/*
 * Keeps a test's own books beside the register's. A test sends documents through a host client and
 * repeats them on ExpectedTotals, where addReceipt and addCash move one shared drawer balance and
 * post the same amounts to the shift, registration and archive blocks. openShift and registerAgain
 * start a block afresh at the points where the register does, so they must be called in the order
 * of the real documents. expectTotals then reads the register's blocks and compares them with
 * these, down to the bytes.
 */
#pragma once

#include "codec/commandcode.h"
#include "codec/cp866.h"
#include "codec/decimal.h"
#include "codec/statuscode.h"
#include "platform/buildconfig.h"
#include "records/counterblock.h"
#include "records/sectiontotals.h"
#include "tools/frhost/answers.h"
#include "tools/frhost/documents.h"
#include "tools/frhost/hostclient.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

// A shop that sells through fr_host: its cashier, registration, items, and
// the totals that the test computes itself from what it sold, to hold
// against what the register reports.
namespace testing_support {

inline const frhost::CashierLogin kAdministrator{20, FISCAL_ADMIN_PASSWORD_VALUE};
inline constexpr std::uint8_t kTenPercentOff = 1;
inline constexpr std::uint8_t kVat20 = 1;  // tax contained in the amount, 20 %
inline constexpr std::uint8_t kNoVat = 2;  // method 0: the rate's sum is the line totals

// The text must have a CP866 form, because the conversion's result is dereferenced unchecked.
inline std::string cp(const char* utf8) {
    return *cp866::fromUtf8(utf8);
}

// Gives a readable placeholder instead of failing, so that a comparison shows whether the whole
// answer or just the named field was missing. The first field of that name wins.
inline std::string fieldOf(const std::optional<frhost::Fields>& fields, const std::string& name) {
    if (!fields) {
        return "(no fields)";
    }
    for (const frhost::Field& field : *fields) {
        if (field.name == name) {
            return field.value;
        }
    }
    return "(absent)";
}

inline frhost::Registration shopRegistration() {
    frhost::Registration registration;
    registration.inn = "7701234567";
    registration.regNumber = "0000000001012345";
    registration.userName = cp("ООО Ромашка");
    registration.settlementPlace = cp("Магазин у дома");
    registration.settlementAddress = cp("Москва, ул. Летняя, 1");
    // The rate is in hundredths of a percent, so 2000 is 20 %. The numbers and methods here must
    // agree with what ExpectedTotals::tax computes.
    registration.taxRates = {{kVat20, 1, 2000, cp("НДС 20%")}, {kNoVat, 0, 0, cp("БЕЗ НДС")}};
    return registration;
}

inline frhost::ReceiptItem item(const char* name, std::int64_t price, Decimal quantity,
                                std::uint8_t section, std::uint8_t taxRate,
                                std::uint8_t discount = 0) {
    frhost::ReceiptItem line;
    line.name = cp(name);
    line.priceKopecks = price;
    line.quantity = quantity;
    line.section = section;
    line.taxRate = taxRate;
    line.discount = discount;
    return line;
}

// The register's totals as the test computes them from what it sold.
class ExpectedTotals {
  public:
    // The kind numbers are part of what expectTotals compares, so they are set before anything is
    // counted. The archive gets them just here, since no later step replaces that block.
    ExpectedTotals() {
        for (std::size_t kind = 0; kind < OperationKind::kCount; ++kind) {
            shift.setKind(kind, static_cast<std::uint8_t>(kind));
            registration.setKind(kind, static_cast<std::uint8_t>(kind));
            archive.setKind(kind, static_cast<std::uint8_t>(kind));
        }
    }

    // The line total of an item: price times quantity, less 10 % when the
    // discount is given (the test's amounts need no rounding).
    static std::int64_t lineTotal(const frhost::ReceiptItem& line) {
        // Multiplies before dividing to keep the fraction of a quantity: 5000 kopecks times 1.5,
        // held as mantissa 15 and scale 10, is 75000 / 10 = 7500.
        const std::int64_t amount = line.priceKopecks * line.quantity.mantissa() /
                                    static_cast<std::int64_t>(line.quantity.scale());
        // With the discount, 7500 becomes 7500 - 750 = 6750.
        return line.discount == kTenPercentOff ? amount - amount / 10 : amount;
    }

    // The tax of a line: 20 % contained is the line total times 0.1667,
    // to the kopeck; the rate of method 0 sums the line totals themselves.
    static std::int64_t tax(const frhost::ReceiptItem& line) {
        const std::int64_t total = lineTotal(line);
        // Adding 5000 before the division rounds to the nearest kopeck. A total of 5000 gives
        // 8340000 / 10000 = 834, where an exact sixth would round to 833, so the factor must stay
        // 0.1667.
        return line.taxRate == kVat20 ? (total * 1667 + 5000) / 10000 : total;
    }

    // Adds a receipt; its total and the cash that stays in the drawer.
    std::pair<std::int64_t, std::int64_t> addReceipt(const frhost::Receipt& receipt) {
        std::int64_t total = 0;
        std::map<std::size_t, std::int64_t> taxes;
        // The operation's numeric value serves as the index into the blocks and sections, so it
        // must stay below OperationKind::kCount.
        const auto kind = static_cast<std::size_t>(receipt.operation);
        for (const frhost::ReceiptItem& line : receipt.items) {
            total += lineTotal(line);
            // Tax is rounded per line and then summed. Two lines of 5000 give 834 + 834 = 1668,
            // while one line of 10000 gives 1667.
            taxes[line.taxRate] += tax(line);
            SectionTotals& bySection = sections[kind];
            // A line without a section, given as 0, is counted in section 1.
            const std::size_t section = line.section == 0 ? 1 : line.section;
            bySection.setSum(section, bySection.sum(section) + lineTotal(line));
        }
        // These two operations bring money into the drawer; the others pay it out.
        const bool incoming = receipt.operation == tag::OperationType::Sale ||
                              receipt.operation == tag::OperationType::PurchaseReturn;
        // A receipt paid with nothing is paid in cash.
        std::int64_t cash =
            receipt.cashKopecks + receipt.cardKopecks == 0 ? total : receipt.cashKopecks;
        // Change comes out of the cash part alone. For a total of 7500 paid with 5000 cash and
        // 3000 by card, the excess is 500 and 4500 stays as cash.
        if (incoming && cash + receipt.cardKopecks > total) {
            cash -= cash + receipt.cardKopecks - total;  // the change
        }
        drawer += incoming ? cash : -cash;
        // The drawer is updated before this loop, so both blocks record the balance after the
        // receipt. The archive summary is posted separately below, without a balance or taxes.
        for (CounterBlock* block : {&shift, &registration}) {
            block->setReceiptCount(block->receiptCount() + 1);
            block->setCashBalance(drawer);
            block->setCount(kind, block->count(kind) + 1);
            block->setTotal(kind, block->total(kind) + total);
            block->setCash(kind, block->cash(kind) + cash);
            block->setCashless(kind, block->cashless(kind) + receipt.cardKopecks);
            for (const auto& [rate, sum] : taxes) {
                block->setTax(kind, rate, block->tax(kind, rate) + sum);
            }
        }
        archive.setReceiptCount(archive.receiptCount() + 1);
        archive.setCount(kind, archive.count(kind) + 1);
        archive.setTotal(kind, archive.total(kind) + total);
        archive.setCash(kind, archive.cash(kind) + cash);
        archive.setCashless(kind, archive.cashless(kind) + receipt.cardKopecks);
        return {total, cash};
    }

    // A kind other than CashIn is booked as cash out. The receipt count stays as it is, and the
    // 16-bit counts wrap to 0 after 65535.
    void addCash(DocumentType kind, std::int64_t amount) {
        const bool in = kind == DocumentType::CashIn;
        drawer += in ? amount : -amount;
        for (CounterBlock* block : {&shift, &registration}) {
            block->setCashBalance(drawer);
            if (in) {
                block->setCashInCount(static_cast<std::uint16_t>(block->cashInCount() + 1));
                block->setCashInTotal(block->cashInTotal() + amount);
            } else {
                block->setCashOutCount(static_cast<std::uint16_t>(block->cashOutCount() + 1));
                block->setCashOutTotal(block->cashOutTotal() + amount);
            }
        }
        if (in) {
            archive.setCashInCount(static_cast<std::uint16_t>(archive.cashInCount() + 1));
            archive.setCashInTotal(archive.cashInTotal() + amount);
        } else {
            archive.setCashOutCount(static_cast<std::uint16_t>(archive.cashOutCount() + 1));
            archive.setCashOutTotal(archive.cashOutTotal() + amount);
        }
    }

    // A new shift: its totals start from zero, keeping the drawer.
    void openShift(std::uint16_t number) {
        shift = CounterBlock();
        // The fresh block has lost its kind numbers, so they are set again.
        for (std::size_t kind = 0; kind < OperationKind::kCount; ++kind) {
            shift.setKind(kind, static_cast<std::uint8_t>(kind));
        }
        shift.setHead(number);
        shift.setCashBalance(drawer);
        // The registration block's head goes up by one with each shift opened, while the shift and
        // archive heads take the shift's number.
        registration.setHead(static_cast<std::uint16_t>(registration.head() + 1));
        archive.setHead(number);
        // Section totals cover one shift, so they are cleared with it.
        for (SectionTotals& totals : sections) {
            totals = SectionTotals();
        }
    }

    // A registration starts its block again from zero, keeping the drawer.
    void registerAgain() {
        // Read before the block is replaced, which would lose it. The shift, archive and section
        // totals are left alone.
        const std::int64_t balance = registration.cashBalance();
        registration = CounterBlock();
        for (std::size_t kind = 0; kind < OperationKind::kCount; ++kind) {
            registration.setKind(kind, static_cast<std::uint8_t>(kind));
        }
        registration.setCashBalance(balance);
    }

    CounterBlock shift;
    CounterBlock registration;
    CounterSummary archive;
    // Indexed by operation kind, in the order in which expectTotals joins them.
    SectionTotals sections[OperationKind::kCount];
    // Cash in kopecks, carried across shifts and registrations.
    std::int64_t drawer = 0;
};

// A failed expectation doesn't stop the test here, so the data may be empty or short and the
// caller has to check its size before decoding.
inline Bytes answerOf(const frhost::CallResult& result) {
    EXPECT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(result.answer.status, StatusCode::kOk);
    return result.answer.data;
}

// The register's four totals against the test's own.
inline void expectTotals(frhost::HostClient& client, const ExpectedTotals& expected) {
    const Bytes shift = answerOf(client.readShiftBlock());
    const Bytes registration = answerOf(client.readRegistrationBlock());
    const Bytes archive = answerOf(client.readArchiveBlock());
    const Bytes sections = answerOf(client.readSectionTotals());
    // The decoded results of these two blocks are dereferenced below, so a wrong size ends the
    // comparison here. The other two are compared as hex, which needs no size check.
    if (shift.size() != CounterBlock::kSize || sections.size() != 4 * SectionTotals::kSize) {
        ADD_FAILURE() << "the register did not answer with its totals";
        return;
    }
    // Compared as decoded fields first, which name what differs.
    EXPECT_EQ(
        frhost::formatText(*frhost::decodeCounterBlock(shift, "", "head")),
        frhost::formatText(*frhost::decodeCounterBlock(
            Bytes(expected.shift.bytes().begin(), expected.shift.bytes().end()), "", "head")));
    // The raw bytes are compared as well, to catch a difference that the decoded text doesn't
    // show.
    EXPECT_EQ(toHex(shift), toHex(expected.shift.bytes().data(), CounterBlock::kSize));
    EXPECT_EQ(toHex(registration),
              toHex(expected.registration.bytes().data(), CounterBlock::kSize));
    EXPECT_EQ(toHex(archive), toHex(expected.archive.bytes().data(), CounterSummary::kSize));
    Bytes expectedSections;
    for (const SectionTotals& totals : expected.sections) {
        expectedSections.insert(expectedSections.end(), totals.bytes().begin(),
                                totals.bytes().end());
    }
    EXPECT_EQ(frhost::formatText(*frhost::decodeSectionTotals(sections, "")),
              frhost::formatText(*frhost::decodeSectionTotals(expectedSections, "")));
}

}  // namespace testing_support
