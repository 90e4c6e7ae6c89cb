/*
 * Exercises the bookkeeping that adds receipts and cash movements to counter blocks, archive
 * summaries and section tables, then the conversion of blocks and summaries to tagged records and
 * back. The tests build their records locally, so no state passes from one to another and they can
 * run in any order. Receipts come from one small helper and go through the adding functions.
 * Several results are compared as whole records, so a change to a field that should stay untouched
 * fails too. The tag tests also capture stdout, because the reader reports tags it does not know
 * there.
 */
#include "bookkeeping/counters.h"
#include "codec/taglist.h"

#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace counters;

// Taxes and sections stay empty until a test fills them. The total is taken as given, not derived
// from cash and cashless, so a test may pass amounts that do not add up.
ReceiptCounts receipt(std::uint8_t kind, std::int64_t total, std::int64_t cash,
                      std::int64_t cashless = 0) {
    ReceiptCounts counts;
    counts.kind = kind;
    counts.total = total;
    counts.cash = cash;
    counts.cashless = cashless;
    return counts;
}

// Kinds 0 and 3 add their cash to the drawer, the others take it out, and the balance stops at
// zero: 30000 less 50000 gives 0, not -20000. The receipt is counted once whatever happens to the
// drawer.
TEST(Counters, ReceiptsMoveTheDrawerByDirection) {
    struct Case {
        std::uint8_t kind;
        std::int64_t balance;
        std::int64_t cash;
        std::int64_t expected;
    };
    const Case cases[] = {
        {0, 100, 50, 150},
        {3, 100, 50, 150},
        {1, 30000, 50000, 0},  // a purchase above the drawer empties it
        {2, 100, 0, 100},
        {2, 100, 40, 60},
        // Kinds 4 to 14 move the drawer as outgoing receipts do.
        {4, 100, 30, 70},
        {14, 10, 30, 0},
    };
    for (const Case& c : cases) {
        CounterBlock block;
        block.setCashBalance(c.balance);
        addToCounterBlock(block, receipt(c.kind, c.cash, c.cash));
        EXPECT_EQ(block.cashBalance(), c.expected) << int(c.kind);
        EXPECT_EQ(block.receiptCount(), 1u) << int(c.kind);
    }
}

TEST(Counters, ReceiptEntryGetsCountsSumsAndTaxes) {
    CounterBlock block;
    CounterSummary summary;
    ReceiptCounts purchase = receipt(1, 50000, 50000, 700);
    // The block takes this receipt twice and the summary once, so slot 1 ends at 2 * 833 = 1666
    // and slot 5 at 20. The 999 under slots 6 and 0 would spoil those sums if it landed in either.
    purchase.taxes = {{1, 833}, {5, 10}, {6, 999}, {0, 999}};
    addToCounterBlock(block, purchase);
    addToCounterBlock(block, purchase);
    addToCounterSummary(summary, purchase);
    EXPECT_EQ(block.kind(1), 1);
    EXPECT_EQ(block.count(1), 2u);
    EXPECT_EQ(block.total(1), 100000);
    EXPECT_EQ(block.cash(1), 100000);
    EXPECT_EQ(block.cashless(1), 1400);
    EXPECT_EQ(block.tax(1, 1), 1666);
    EXPECT_EQ(block.tax(1, 5), 20);
    EXPECT_EQ(block.count(0), 0u);
    EXPECT_EQ(summary.receiptCount(), 1u);
    EXPECT_EQ(summary.count(1), 1u);
    EXPECT_EQ(summary.cashless(1), 700);
}

// Types 4 to 14 have no entry: they count as receipts and touch nothing
// beyond the end of the entries.
TEST(Counters, KindsBeyondThreeTouchNoEntry) {
    for (std::uint8_t kind = 4; kind <= 14; ++kind) {
        CounterBlock block;
        CounterSummary summary;
        SectionTotals sections;
        ReceiptCounts counts = receipt(kind, 500, 0);
        counts.taxes = {{1, 5}};
        counts.sections = {{1, 500}};
        addToCounterBlock(block, counts);
        addToCounterSummary(summary, counts);
        addToSectionTotals(sections, counts);
        // The expected records differ from fresh ones only in the receipt count. Comparing them
        // whole shows that the tax, the total and the section amount of 500 left no trace
        // anywhere.
        CounterBlock expectedBlock;
        expectedBlock.setReceiptCount(1);
        CounterSummary expectedSummary;
        expectedSummary.setReceiptCount(1);
        EXPECT_EQ(block, expectedBlock) << int(kind);
        EXPECT_EQ(summary, expectedSummary) << int(kind);
        EXPECT_EQ(sections, SectionTotals()) << int(kind);
    }
}

// Sections 3 and 20 take their amounts, 100 + 250 = 350 and 7, while 0 and 21 are skipped without
// disturbing their neighbours. The receipt's own total is 0, so the sums can come only from its
// section list.
TEST(Counters, SectionTotalsPassOverSectionsOutsideTheTable) {
    SectionTotals record;
    record.setSum(3, 100);
    ReceiptCounts counts = receipt(0, 0, 0);
    counts.sections = {{3, 250}, {20, 7}, {21, 9}, {0, 9}};
    addToSectionTotals(record, counts);
    EXPECT_EQ(record.sum(3), 350);
    EXPECT_EQ(record.sum(20), 7);
    SectionTotals expected;
    expected.setSum(3, 350);
    expected.setSum(20, 7);
    EXPECT_EQ(record, expected);
}

// Adding 1 to the largest 64-bit value must give the smallest. Signed overflow is undefined in
// C++, so the addition has to be done on unsigned values to keep this result.
TEST(Counters, SumsWrapAsUnsigned) {
    CounterBlock block;
    block.setTotal(0, std::numeric_limits<std::int64_t>::max());
    addToCounterBlock(block, receipt(0, 1, 0));
    EXPECT_EQ(block.total(0), std::numeric_limits<std::int64_t>::min());
}

TEST(Counters, CashOutIsLoweredToTheBalance) {
    // 100.00 out when the shift holds 60.00 and the registration period
    // 80.00: both give 60.00, and the archive totals take 60.00.
    CounterBlock shift;
    shift.setCashBalance(6000);
    CounterBlock period;
    period.setCashBalance(8000);
    CounterSummary archive;
    // Each call returns the amount it really took, and that goes into the next one, so the order
    // matters. The shift lowers 10000 to 6000; the period then gives 6000 and keeps 2000. Handed
    // the original 10000, the period would be asked for more than the shift paid out.
    const std::int64_t applied = addCashToBlock(shift, CashDirection::Out, 10000);
    const std::int64_t second = addCashToBlock(period, CashDirection::Out, applied);
    addCashToSummary(archive, CashDirection::Out, second);
    EXPECT_EQ(applied, 6000);
    EXPECT_EQ(second, 6000);
    EXPECT_EQ(shift.cashBalance(), 0);
    EXPECT_EQ(shift.cashOutTotal(), 6000);
    EXPECT_EQ(shift.cashOutCount(), 1);
    EXPECT_EQ(period.cashBalance(), 2000);
    EXPECT_EQ(archive.cashOutTotal(), 6000);
    EXPECT_EQ(archive.cashOutCount(), 1);

    // Cash coming in is not limited by the balance: the emptied drawer takes all 500 and the call
    // returns the same amount.
    EXPECT_EQ(addCashToBlock(shift, CashDirection::In, 500), 500);
    EXPECT_EQ(shift.cashBalance(), 500);
    EXPECT_EQ(shift.cashInCount(), 1);
    EXPECT_EQ(shift.cashInTotal(), 500);
    addCashToSummary(archive, CashDirection::In, 500);
    EXPECT_EQ(archive.cashInTotal(), 500);
}

TEST(Counters, ResetKeepsTheWholeBalance) {
    CounterBlock block;
    // This balance does not fit in 32 bits, so a reset that carried it through a narrower type
    // would fail the comparison.
    block.setCashBalance(5000000000);
    block.setReceiptCount(9);
    block.setCount(2, 4);
    block.setTax(3, 5, 1);
    block.setCashInCount(3);
    resetBlock(block, 13);
    CounterBlock expected;
    expected.setCashBalance(5000000000);
    expected.setHead(13);
    // A reset block is not all zeros: besides the balance and the new head, every entry carries
    // its own position as its kind byte.
    for (std::size_t entry = 0; entry < 4; ++entry) {
        expected.setKind(entry, static_cast<std::uint8_t>(entry));
    }
    EXPECT_EQ(block, expected);
}

TEST(Counters, TagFormOfABlock) {
    CounterBlock block;
    block.setHead(12);
    block.setCashInCount(1);
    // At block level zero amounts are written too, as 12003 and 12004 show, while an entry leaves
    // out its zero sums and keeps only its count. Tags 11118 and 11136 appear at both levels: for
    // the whole block they hold the receipt count and drawer balance, inside an entry that entry's
    // count and cash. The entry lists do not follow numeric order, 11131 coming before 11130.
    block.setCashInTotal(300);
    block.setReceiptCount(3);
    block.setCashBalance(12345);
    block.setCount(0, 3);
    block.setTotal(0, 1000);
    block.setCash(0, 1000);
    block.setTax(0, 1, 167);
    block.setKind(2, 9);  // a stray kind byte is written from the position
    const TagRecord record = countersToTlv(block, 11194);
    ASSERT_EQ(record.tag(), 11194);
    const TagList expected = {
        TagRecord::ofU16(11038, 12),
        TagRecord::ofU16(12001, 1),
        TagRecord::ofU16(12003, 0),
        TagRecord::ofVarUInt(12002, 300),
        TagRecord::ofVarUInt(12004, 0),
        TagRecord::ofU32(11118, 3),
        TagRecord::ofVarUInt(11136, 12345),
        TagRecord::ofList(11129,
                          {TagRecord::ofU32(11118, 3), TagRecord::ofVarUInt(11201, 1000),
                           TagRecord::ofVarUInt(11136, 1000), TagRecord::ofVarUInt(13110, 167)}),
        TagRecord::ofList(11131, {TagRecord::ofU32(11118, 0)}),
        TagRecord::ofList(11130, {TagRecord::ofU32(11118, 0)}),
        TagRecord::ofList(11132, {TagRecord::ofU32(11118, 0)}),
    };
    EXPECT_EQ(record.readList(), expected);
    // The caller chooses the outer tag of a block, so the same counters can be written under
    // either number.
    EXPECT_EQ(countersToTlv(block, 11158).tag(), 11158);

    CounterBlock back;
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(tlvToCounters(record, &back));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // Kind bytes are not carried over as they were: the reader sets them from the position, so the
    // stray 9 comes back as 2. The original is adjusted to match before the comparison.
    block.setKind(2, 2);
    block.setKind(0, 0);
    block.setKind(1, 1);
    block.setKind(3, 3);
    EXPECT_EQ(back, block);
    // A null destination is refused with false. The cast picks the overload, since a bare nullptr
    // would fit both the block and the summary version.
    EXPECT_FALSE(tlvToCounters(record, static_cast<CounterBlock*>(nullptr)));
}

TEST(Counters, TagFormOfASummaryAndUnknownChildren) {
    CounterSummary summary;
    summary.setHead(40);
    summary.setCashOutCount(2);
    summary.setCashOutTotal(99);
    summary.setReceiptCount(1);
    summary.setCount(3, 1);
    summary.setTotal(3, 50);
    summary.setCashless(3, 50);
    summary.setOtherPayment(3, 0, 7);  // not part of the tag form
    const TagRecord record = countersToTlv(summary);
    EXPECT_EQ(record.tag(), 11157);
    CounterSummary back;
    EXPECT_TRUE(tlvToCounters(record, &back));
    // The other payment is lost on the way through the tags, so it is cleared here before the
    // records are compared.
    summary.setOtherPayment(3, 0, 0);
    for (std::size_t entry = 0; entry < 4; ++entry) {
        summary.setKind(entry, static_cast<std::uint8_t>(entry));
    }
    EXPECT_EQ(back, summary);

    // An unknown tag is reported and passed over, and the read still succeeds. What counts as
    // known depends on the record and level: 11136 and 13110 are accepted in a block, yet a
    // summary reports 11136 at its top level and 13110 inside an entry.
    const TagRecord strange =
        TagRecord::ofList(11157, {TagRecord::ofVarUInt(11136, 5),
                                  TagRecord::ofList(11129, {TagRecord::ofVarUInt(13110, 1)}),
                                  TagRecord::ofU16(1, 1)});
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(tlvToCounters(strange, &back));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "tlvToCounters 105 UNKNOWN TAG 11136\ntlvToCounters 351 UNKNOWN TAG 13110\n"
              "tlvToCounters 105 UNKNOWN TAG 1\n");
    CounterBlock block;
    // The block reader behaves alike but prints its own numbers, 81 at the top level and 291
    // inside an entry. The messages are matched exactly, so their text and order must stay as they
    // are.
    const TagRecord strangeBlock = TagRecord::ofList(
        11158, {TagRecord::ofU16(7, 1), TagRecord::ofList(11132, {TagRecord::ofU16(11301, 1)})});
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(tlvToCounters(strangeBlock, &block));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "tlvToCounters 81 UNKNOWN TAG 7\ntlvToCounters 291 UNKNOWN TAG 11301\n");
}

}  // namespace
