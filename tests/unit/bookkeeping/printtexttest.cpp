/*
 * Checks the text made for printing: the heading and requisites taken from registration data, and
 * the totals taken from counter blocks, summaries and section tables. The totals functions return
 * a list of pieces, each with its lines and a style; the tests compare lines in bulk and look at
 * styles separately. Amounts are stored in hundredths and printed with two decimals, so 5000
 * becomes 50.00. A tab parts the label from its value, and it stays even when the value is empty.
 */
#include "bookkeeping/printtext.h"
#include "state/printstyle.h"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/documentfixtures.h"

namespace {

using testing_support::cp;
using Lines = std::vector<std::string>;

// The expected texts are those of the shared registration fixture, so changing that fixture means
// changing them here. The ASSERT lines stop the test before an empty optional is dereferenced.
TEST(RegDataPrint, BlocksOfAValidRecord) {
    const RegData reg = testing_support::regWithTaxRates();
    const std::optional<PrintDocument> heading = printtext::headingBlock(reg);
    ASSERT_TRUE(heading.has_value());
    EXPECT_EQ(heading->lines(), (Lines{"OOO Romashka", "Shop 1", "Moscow"}));
    EXPECT_TRUE(heading->style().hasFlag(PrintStyle::kCentered));
    EXPECT_EQ(heading->style().font(), 1);
    EXPECT_EQ(heading->style().paperWidth(), defaultPaperWidth());

    const std::optional<PrintDocument> requisites = printtext::requisitesBlock(reg);
    ASSERT_TRUE(requisites.has_value());
    EXPECT_EQ(requisites->lines(), (Lines{cp("ИНН\t7701234567"), cp("ФН\t0000000001012345")}));
}

TEST(RegDataPrint, InvalidRecordPrintsNothing) {
    RegData reg = testing_support::regWithTaxRates();
    // A zero registration time is enough to make the record invalid. The result is then no
    // document at all, not a document without lines.
    reg.setRegDateTime(0);
    EXPECT_FALSE(printtext::headingBlock(reg).has_value());
    EXPECT_FALSE(printtext::requisitesBlock(reg).has_value());
    EXPECT_FALSE(printtext::headingBlock(RegData()).has_value());
}

// Keeps one list per piece, so a comparison also covers where one piece ends and the next begins.
// Styles are dropped and need their own checks.
std::vector<Lines> linesOf(const std::vector<PrintDocument>& pieces) {
    std::vector<Lines> result;
    for (const PrintDocument& piece : pieces) {
        result.push_back(piece.lines());
    }
    return result;
}

// An entry without receipts still gets its piece, but only the line with count and total. The head
// of 13 is not printed under the shift heading; a missing block gives an empty list.
TEST(TotalsPrint, FreshShiftBlock) {
    CounterBlock block;
    block.setHead(13);
    block.setCashBalance(5000);
    const std::vector<PrintDocument> pieces = printtext::blockTotals(
        &block, printtext::BlockHeading::Shift, testing_support::regWithTaxRates());
    const std::vector<Lines> expected = {
        {cp("ИТОГИ СМЕНЫ")},
        {cp("ВНЕСЕНИЙ 0\tНА 0.00"), cp("ВЫПЛАТ 0\tНА 0.00"), cp("ВСЕГО ЧЕКОВ\t0"),
         cp("НАЛ. В КАССЕ\t50.00")},
        {cp("ПРОДАЖ 0\tНА 0.00")},
        {cp("ПОКУПОК 0\tНА 0.00")},
        {cp("ВОЗВРАТОВ ПРОДАЖ 0\tНА 0.00")},
        {cp("ВОЗВРАТОВ ПОКУПОК 0\tНА 0.00")},
    };
    EXPECT_EQ(linesOf(pieces), expected);
    EXPECT_EQ(pieces[0].style().flags(), printtext::kCentred);
    EXPECT_EQ(pieces[1].style().flags(), printtext::kNormal);
    EXPECT_EQ(pieces[1].style().font(), 1);
    EXPECT_TRUE(printtext::blockTotals(nullptr, printtext::BlockHeading::Shift, RegData()).empty());
}

TEST(TotalsPrint, EntriesWithPaymentsAndTaxLabels) {
    CounterBlock block;
    block.setHead(4);
    block.setCashInCount(2);
    block.setCashInTotal(150);
    block.setCount(0, 3);
    block.setTotal(0, 1000);
    block.setCash(0, 1000);
    block.setTax(0, 1, 167);
    block.setTax(0, 5, 3);   // slot 5 is not in use
    block.setTax(0, 2, -1);  // not above zero: no line
    // The word follows the entry's position, whatever its kind byte says.
    block.setKind(1, 200);
    const std::vector<PrintDocument> pieces = printtext::blockTotals(
        &block, printtext::BlockHeading::SinceRegistration, testing_support::regWithTaxRates());
    // The title, the common lines and four entries make six pieces, so the entry at position n is
    // pieces[2 + n]. The size is asserted first because the indexing below relies on it.
    ASSERT_EQ(pieces.size(), 6u);
    EXPECT_EQ(pieces[0].lines(), Lines{cp("ИТОГО С ПОСЛЕДНЕЙ РЕГИСТРАЦИИ")});
    EXPECT_EQ(pieces[1].lines()[0], cp("СМЕН\t4"));
    EXPECT_EQ(pieces[1].lines()[1], cp("ВНЕСЕНИЙ 2\tНА 1.50"));
    // With three receipts counted, both payment lines appear, even the cashless one at 0.00. Slot
    // 1 prints under its rate's name, 167 as 1.67, while slot 5 falls back to a label with its
    // number. Slot 2 holds -1 and leaves no line.
    EXPECT_EQ(pieces[2].lines(),
              (Lines{cp("ПРОДАЖ 3\tНА 10.00"), cp("НАЛИЧНЫМИ\t10.00"), cp("БЕЗНАЛИЧНЫМИ\t0.00"),
                     cp("НДС 20%\t1.67"), cp("НАЛОГ 5\t0.03")}));
    EXPECT_EQ(pieces[3].lines(), Lines{cp("ПОКУПОК 0\tНА 0.00")});
}

// A summary prints its shift count but no drawer line. Position 3 is the last entry, so its 500
// comes out under purchase returns as 5.00.
TEST(TotalsPrint, SummaryBlock) {
    CounterSummary summary;
    summary.setHead(40);
    summary.setCashOutCount(1);
    summary.setCashOutTotal(6000);
    summary.setReceiptCount(2);
    summary.setCount(3, 2);
    summary.setTotal(3, 500);
    summary.setCashless(3, 500);
    const std::vector<Lines> expected = {
        {cp("ГРОСС ИТОГИ")},
        {cp("СМЕН\t40"), cp("ВНЕСЕНИЙ 0\tНА 0.00"), cp("ВЫПЛАТ 1\tНА 60.00"), cp("ВСЕГО ЧЕКОВ\t2")},
        {cp("ПРОДАЖ 0\tНА 0.00")},
        {cp("ПОКУПОК 0\tНА 0.00")},
        {cp("ВОЗВРАТОВ ПРОДАЖ 0\tНА 0.00")},
        {cp("ВОЗВРАТОВ ПОКУПОК 2\tНА 5.00"), cp("НАЛИЧНЫМИ\t0.00"), cp("БЕЗНАЛИЧНЫМИ\t5.00")},
    };
    EXPECT_EQ(linesOf(printtext::summaryTotals(&summary)), expected);
    EXPECT_TRUE(printtext::summaryTotals(nullptr).empty());
}

TEST(TotalsPrint, SectionTotals) {
    // One record per receipt kind, in entry order: the 10000 in the first is sales of section 3,
    // the 500 in the last is purchase returns of section 7. A section with an amount in any record
    // gets all four lines, zeros included.
    std::vector<SectionTotals> records(4);
    records[0].setSum(3, 10000);
    records[3].setSum(7, 500);
    // Sums that add up to 0 in 64 bits are still amounts.
    records[1].setSum(9, std::numeric_limits<std::int64_t>::min());
    // With the line above this makes -2^64, which wraps to 0. Deciding by the sum of the four
    // amounts would therefore drop section 9, so each has to be looked at by itself.
    records[2].setSum(9, std::numeric_limits<std::int64_t>::min());
    const auto names = [](int section) { return section == 3 ? std::string("Dairy") : ""; };
    const std::vector<Lines> expected = {
        {cp("ИТОГИ ПО ОТДЕЛАМ")},
        {cp("ОТДЕЛ 3\tDairy"), cp("ПРОДАЖ НА\t100.00"), cp("ПОКУПОК НА\t0.00"),
         cp("ВОЗВРАТОВ ПРОДАЖ НА\t0.00"), cp("ВОЗВРАТОВ ПОКУПОК НА\t0.00"), cp("ОТДЕЛ 7\t"),
         cp("ПРОДАЖ НА\t0.00"), cp("ПОКУПОК НА\t0.00"), cp("ВОЗВРАТОВ ПРОДАЖ НА\t0.00"),
         cp("ВОЗВРАТОВ ПОКУПОК НА\t5.00"), cp("ОТДЕЛ 9\t"), cp("ПРОДАЖ НА\t0.00"),
         cp("ПОКУПОК НА\t-92233720368547758.08"), cp("ВОЗВРАТОВ ПРОДАЖ НА\t-92233720368547758.08"),
         cp("ВОЗВРАТОВ ПОКУПОК НА\t0.00")},
    };
    EXPECT_EQ(linesOf(printtext::sectionTotals(records, names)), expected);
    // Four records without amounts still give the title. With three records, as in the next check,
    // nothing is printed, not even that.
    EXPECT_EQ(linesOf(printtext::sectionTotals(std::vector<SectionTotals>(4), names)),
              (std::vector<Lines>{{cp("ИТОГИ ПО ОТДЕЛАМ")}}));
    EXPECT_TRUE(printtext::sectionTotals(std::vector<SectionTotals>(3), names).empty());
}

// The model line ends in a tab with nothing after it, and the copy mark differs from the totals
// title in being bold as well as centred.
TEST(TotalsPrint, ModelAndCopyLines) {
    ModelData model;
    const PrintDocument modelLine = printtext::modelLine(model);
    EXPECT_EQ(modelLine.lines(), Lines{model.modelName() + "\t"});
    EXPECT_EQ(modelLine.style().flags(), printtext::kNormal);
    const PrintDocument copy = printtext::copyLine();
    EXPECT_EQ(copy.lines(), Lines{cp("(КОПИЯ)")});
    EXPECT_EQ(copy.style().flags(), printtext::kCentredBold);
}

}  // namespace
