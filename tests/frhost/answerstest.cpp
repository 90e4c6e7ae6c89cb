// The register's answers decoded into fields, and the amounts a host gives
// as text.

#include "codec/bytes.h"
#include "codec/documenttype.h"
#include "records/counterblock.h"
#include "records/sectiontotals.h"
#include "tools/frhost/answers.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "support/hexbytes.h"

namespace {

using testing_support::hex;

std::string fieldOf(const frhost::Fields& fields, const std::string& name) {
    for (const frhost::Field& field : fields) {
        if (field.name == name) {
            return field.value;
        }
    }
    return "(absent)";
}

bool hasField(const frhost::Fields& fields, const std::string& name) {
    return fieldOf(fields, name) != "(absent)";
}

TEST(CloseAnswers, ReceiptAnswerIsDecodedField_by_field) {
    // Number 7, sign 0xA1B2C3D4, time 1700000000, shift 3, receipt 12,
    // total 125.50, change 4.50.
    const Bytes data =
        hex("07000000 D4C3B2A1 00F15365 0300 0C00 0631000000000000 C201000000000000");

    const std::optional<frhost::Fields> fields =
        frhost::decodeCloseAnswer(DocumentType::Receipt, data);

    ASSERT_TRUE(fields);
    EXPECT_EQ(fieldOf(*fields, "documentNumber"), "7");
    EXPECT_EQ(fieldOf(*fields, "fiscalSign"), "2712847316");
    EXPECT_EQ(fieldOf(*fields, "dateTime"), "1700000000");
    EXPECT_EQ(fieldOf(*fields, "shiftNumber"), "3");
    EXPECT_EQ(fieldOf(*fields, "receiptNumber"), "12");
    EXPECT_EQ(fieldOf(*fields, "total"), "125.50");
    EXPECT_EQ(fieldOf(*fields, "change"), "4.50");
}

TEST(CloseAnswers, CashAnswerCarriesTheDrawer) {
    const Bytes data = hex("02000000 01000000 00F15365 0100 10270000000000 00");

    const std::optional<frhost::Fields> fields =
        frhost::decodeCloseAnswer(DocumentType::CashOut, data);

    ASSERT_TRUE(fields);
    EXPECT_EQ(fieldOf(*fields, "shiftNumber"), "1");
    EXPECT_EQ(fieldOf(*fields, "cashInDrawer"), "100.00");
}

// Each kind's answer has one length; any other is not that kind's answer.
TEST(CloseAnswers, OnlyTheKindsOwnLengthIsAccepted) {
    const std::pair<DocumentType, std::size_t> kSizes[] = {
        {DocumentType::Registration, 12}, {DocumentType::ArchiveClose, 12},
        {DocumentType::ShiftOpen, 14},    {DocumentType::ShiftClose, 14},
        {DocumentType::CashIn, 22},       {DocumentType::CashOut, 22},
        {DocumentType::Receipt, 32},
    };
    for (const auto& [kind, size] : kSizes) {
        EXPECT_TRUE(frhost::decodeCloseAnswer(kind, Bytes(size))) << documentKind(kind).name;
        EXPECT_FALSE(frhost::decodeCloseAnswer(kind, Bytes(size - 1))) << documentKind(kind).name;
        EXPECT_FALSE(frhost::decodeCloseAnswer(kind, Bytes(size + 1))) << documentKind(kind).name;
    }
}

TEST(StateSummaries, ReceiptAndOtherDocuments) {
    const std::optional<frhost::Fields> receipt =
        frhost::decodeStateSummary(hex("03 02 0500 0300 E803000000000000"));
    const std::optional<frhost::Fields> shiftOpen = frhost::decodeStateSummary(hex("07"));

    ASSERT_TRUE(receipt);
    EXPECT_EQ(fieldOf(*receipt, "document"), "receipt");
    EXPECT_EQ(fieldOf(*receipt, "operation"), "sale-return");
    EXPECT_EQ(fieldOf(*receipt, "receiptNumber"), "5");
    EXPECT_EQ(fieldOf(*receipt, "items"), "3");
    EXPECT_EQ(fieldOf(*receipt, "total"), "10.00");
    ASSERT_TRUE(shiftOpen);
    EXPECT_EQ(fieldOf(*shiftOpen, "document"), "shift-open");
    // A receipt's summary is 14 bytes; anything else's one.
    EXPECT_FALSE(frhost::decodeStateSummary(hex("03")));
    EXPECT_FALSE(frhost::decodeStateSummary(hex("0700")));
    EXPECT_FALSE(frhost::decodeStateSummary({}));
}

TEST(CounterAnswers, BlockFieldsComeFromTheirOffsets) {
    CounterBlock block;
    block.setHead(4);
    block.setCashInCount(2);
    block.setCashInTotal(50000);
    block.setCashOutCount(1);
    block.setCashOutTotal(12345);
    block.setReceiptCount(9);
    block.setCashBalance(-5);
    block.setCount(OperationKind::kSaleReturn, 1);
    block.setTotal(OperationKind::kSaleReturn, 700);
    block.setCash(OperationKind::kSaleReturn, 600);
    block.setCashless(OperationKind::kSaleReturn, 100);
    block.setOtherPayment(OperationKind::kSale, 2, 11);
    block.setTax(OperationKind::kSale, 5, 333);
    const Bytes data(block.bytes().begin(), block.bytes().end());

    const std::optional<frhost::Fields> fields =
        frhost::decodeCounterBlock(data, "shift.", "shiftNumber");

    ASSERT_TRUE(fields);
    EXPECT_EQ(fieldOf(*fields, "shift.shiftNumber"), "4");
    EXPECT_EQ(fieldOf(*fields, "shift.cashInCount"), "2");
    EXPECT_EQ(fieldOf(*fields, "shift.cashInTotal"), "500.00");
    EXPECT_EQ(fieldOf(*fields, "shift.cashOutCount"), "1");
    EXPECT_EQ(fieldOf(*fields, "shift.cashOutTotal"), "123.45");
    EXPECT_EQ(fieldOf(*fields, "shift.receiptCount"), "9");
    EXPECT_EQ(fieldOf(*fields, "shift.cashBalance"), "-0.05");
    EXPECT_EQ(fieldOf(*fields, "shift.saleReturn.count"), "1");
    EXPECT_EQ(fieldOf(*fields, "shift.saleReturn.total"), "7.00");
    EXPECT_EQ(fieldOf(*fields, "shift.saleReturn.cash"), "6.00");
    EXPECT_EQ(fieldOf(*fields, "shift.saleReturn.cashless"), "1.00");
    EXPECT_EQ(fieldOf(*fields, "shift.sale.otherPayment3"), "0.11");
    EXPECT_EQ(fieldOf(*fields, "shift.sale.tax5"), "3.33");
    // Zero tax and further payment sums are left out.
    EXPECT_FALSE(hasField(*fields, "shift.sale.tax1"));
    EXPECT_FALSE(hasField(*fields, "shift.saleReturn.otherPayment1"));
    EXPECT_FALSE(frhost::decodeCounterBlock(Bytes(405), "", "head"));
}

TEST(CounterAnswers, SummaryHasNoBalanceAndNoTaxes) {
    CounterSummary summary;
    summary.setHead(6);
    summary.setCount(OperationKind::kPurchaseReturn, 2);
    summary.setCashless(OperationKind::kPurchaseReturn, 990);
    const Bytes data(summary.bytes().begin(), summary.bytes().end());

    const std::optional<frhost::Fields> fields =
        frhost::decodeCounterSummary(data, "", "shiftNumber");

    ASSERT_TRUE(fields);
    EXPECT_EQ(fieldOf(*fields, "shiftNumber"), "6");
    EXPECT_EQ(fieldOf(*fields, "purchaseReturn.count"), "2");
    EXPECT_EQ(fieldOf(*fields, "purchaseReturn.cashless"), "9.90");
    EXPECT_FALSE(hasField(*fields, "cashBalance"));
    EXPECT_FALSE(frhost::decodeCounterSummary(Bytes(406), "", "shiftNumber"));
}

TEST(CounterAnswers, SectionTotalsNameKindAndSection) {
    Bytes data(4 * SectionTotals::kSize);
    // Sales in section 1 and 20; purchase returns in section 3.
    le::put64(data.data(), 1250);
    le::put64(data.data() + 19 * 8, 1);
    le::put64(data.data() + 3 * SectionTotals::kSize + 2 * 8, static_cast<std::uint64_t>(-300));

    const std::optional<frhost::Fields> fields = frhost::decodeSectionTotals(data, "sections.");

    ASSERT_TRUE(fields);
    ASSERT_EQ(fields->size(), 3u);
    EXPECT_EQ(fieldOf(*fields, "sections.sale.section1"), "12.50");
    EXPECT_EQ(fieldOf(*fields, "sections.sale.section20"), "0.01");
    EXPECT_EQ(fieldOf(*fields, "sections.purchaseReturn.section3"), "-3.00");
    EXPECT_FALSE(frhost::decodeSectionTotals(Bytes(639), ""));
}

// ------------------------------------------------------------ amounts

TEST(Amounts, TextIsReadExactly) {
    const std::pair<const char*, std::optional<std::int64_t>> kCases[] = {
        {"12.50", 1250},
        {"12.5", 1250},
        {"7", 700},
        {"0.05", 5},
        {"1000000000000", 100000000000000},
        {"1000000000000.01", 100000000000001},
        {"1000000000001", std::nullopt},
        {"12.505", std::nullopt},
        {"-1", std::nullopt},
        {"1.", std::nullopt},
        {".5", std::nullopt},
        {"", std::nullopt},
        {"1e3", std::nullopt},
        {"12,50", std::nullopt},
        {" 1", std::nullopt},
    };
    for (const auto& [text, kopecks] : kCases) {
        EXPECT_EQ(frhost::parseHundredths(text), kopecks) << text;
    }
}

TEST(Amounts, QuantityKeepsItsPlaces) {
    const std::optional<Decimal> weighed = frhost::parseQuantity("0.350");
    const std::optional<Decimal> whole = frhost::parseQuantity("2");
    ASSERT_TRUE(weighed);
    EXPECT_EQ(weighed->scale(), 1000u);
    EXPECT_EQ(weighed->mantissa(), 350);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->scale(), 1u);
    EXPECT_EQ(whole->mantissa(), 2);
    for (const char* bad : {"0", "0.000", "-1", "1.1234567", "", "1.", "abc", "1234567890"}) {
        EXPECT_FALSE(frhost::parseQuantity(bad)) << bad;
    }
}

}  // namespace
