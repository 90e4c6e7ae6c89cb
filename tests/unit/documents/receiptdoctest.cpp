#include "bookkeeping/printtext.h"
#include "codec/statuscode.h"
#include "codec/taglist.h"
#include "documents/receiptdoc.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/documentfixtures.h"

namespace {

using namespace testing_support;

constexpr std::uint32_t kNow = 1700000100;

Bytes payment(std::int64_t cash, std::int64_t card) {
    Bytes data(16, 0);
    le::put64(data.data(), static_cast<std::uint64_t>(cash));
    le::put64(data.data() + 8, static_cast<std::uint64_t>(card));
    return data;
}

class ReceiptTest : public ::testing::Test {
  protected:
    // A begun receipt of operation type.
    std::unique_ptr<ReceiptDoc> open(std::uint8_t type = 0, Cashier who = documentCashier()) {
        auto receipt = std::make_unique<ReceiptDoc>(&model, &reg, &who);
        receipt->setEnvironment(env);
        EXPECT_EQ(receipt->begin({type}), StatusCode::kOk);
        return receipt;
    }

    // A begun receipt with one item of total kopecks.
    std::unique_ptr<ReceiptDoc> withTotal(std::int64_t kopecks, std::uint8_t type = 0) {
        std::unique_ptr<ReceiptDoc> receipt = open(type);
        Bytes printed;
        EXPECT_EQ(receipt->addTag(itemRecord("Milk", kopecks, Decimal(1, 1)), printed),
                  StatusCode::kOk);
        return receipt;
    }

    ModelData model = validModel(kDocumentKey);
    RegData reg = regWithTaxRates();
    // Shift 12 with four receipts made and 10.00 in the drawer.
    DocumentEnvironment env = documentEnvironment(false, Decimal::Rounding::HalfUp, {12, 4, 1000});
};

TEST_F(ReceiptTest, BeginChecksTheOperationTypeAndTheRights) {
    struct Case {
        Bytes data;
        std::uint16_t rights;
        std::int32_t status;
    };
    const Case cases[] = {
        {{}, Rights::kAdministrator, StatusCode::kBadOperation},
        {{15}, Rights::kAdministrator, StatusCode::kBadOperation},
        {{0}, Rights::kSales, StatusCode::kOk},
        {{1}, Rights::kSales, StatusCode::kOk},
        {{2}, Rights::kSales, StatusCode::kNoRight},
        {{3}, Rights::kSales, StatusCode::kNoRight},
        {{2}, Rights::kReturns, StatusCode::kOk},
        {{0}, Rights::kReturns, StatusCode::kNoRight},
        // Types 4 to 14 ask for no right at all.
        {{4}, Rights::kShiftAndCash, StatusCode::kOk},
        {{14}, Rights::kShiftAndCash, StatusCode::kOk},
        {{0, 3, 'A'}, Rights::kSales, StatusCode::kBadCashierName},
    };
    for (const Case& c : cases) {
        Cashier who = documentCashier();
        who.rights = c.rights;
        ReceiptDoc receipt(&model, &reg, &who);
        EXPECT_EQ(receipt.begin(c.data), c.status) << toHex(c.data) << " rights " << c.rights;
    }
    const std::unique_ptr<ReceiptDoc> receipt = open(0);
    EXPECT_EQ(receipt->receiptNumber(), 5);
    EXPECT_EQ(receipt->shift(), 12);
    EXPECT_EQ(receipt->title(), cp("ФИСКАЛЬНЫЙ КАССОВЫЙ ЧЕК НА ТОВАРЫ (УСЛУГИ)"));
    EXPECT_EQ(open(2)->title(), cp("ФИСКАЛЬНЫЙ КАССОВЫЙ ЧЕК ВЫДАЧИ СРЕДСТВ"));
    EXPECT_EQ(open(4)->title(), "");
}

TEST_F(ReceiptTest, AddTagRefusesAndLeavesTheReceiptAsItWas) {
    const TagRecord truncatedLast(11059, [] {
        Bytes value = TagRecord::ofText(11030, "Tea").serialise();
        const Bytes price = TagRecord::ofVarUInt(11079, 100).serialise();
        value.insert(value.end(), price.begin(), price.end() - 1);
        return value;
    }());
    const auto with = [](std::initializer_list<TagRecord> more) {
        return itemRecord("Milk", 100, Decimal(1, 1), 4, TagList(more));
    };
    struct Case {
        const char* what;
        TagRecord record;
        std::int32_t status;
    };
    const Case cases[] = {
        {"not an item", TagRecord::ofVarUInt(11020, 5), StatusCode::kTagNotAccepted},
        {"no children", TagRecord(11059, Bytes{}), StatusCode::kBadCashierHeader},
        {"only an empty child", TagRecord(11059, Bytes{0, 0, 0, 0}), StatusCode::kBadCashierHeader},
        {"truncated last child", truncatedLast, StatusCode::kBadCashierHeader},
        {"unknown child", with({TagRecord(11020, Bytes{0x0A, 0xFF})}), StatusCode::kBadRequest},
        {"section 21", with({TagRecord::ofByte(11301, 21)}), StatusCode::kBadSection},
        {"section of two bytes", with({TagRecord::ofU16(11301, 3)}), StatusCode::kBadSection},
        {"discount 21", with({TagRecord::ofByte(11303, 21)}), StatusCode::kBadDiscount},
        {"discount not set", with({TagRecord::ofByte(11303, 3)}), StatusCode::kBadDiscount},
        {"tax rate 0", itemRecord("Milk", 100, Decimal(1, 1), 0), StatusCode::kBadTaxRate},
        {"tax rate not in use", itemRecord("Milk", 100, Decimal(1, 1), 5), StatusCode::kBadTaxRate},
        {"tax rate 6", itemRecord("Milk", 100, Decimal(1, 1), 6), StatusCode::kBadTaxRate},
        {"no name", itemRecord("", 100, Decimal(1, 1)), StatusCode::kItemInvalid},
        {"quantity 0", itemRecord("Milk", 100, Decimal(1, 0)), StatusCode::kItemInvalid},
        {"fixed discount above the amount", with({TagRecord::ofByte(11303, 2)}),
         StatusCode::kItemInvalid},
        // A stored discount with its top bit set would raise the total.
        {"negative discount", with({TagRecord::ofVarUInt(11304, 0xFFFFFFFFFFFFFF00)}),
         StatusCode::kItemInvalid},
        {"quantity with nine places", itemRecord("Milk", 1099, Decimal(1000000000, 1000000000)),
         StatusCode::kItemInvalid},
    };
    const std::unique_ptr<ReceiptDoc> receipt = withTotal(250);
    const Bytes before = receipt->storedSegments();
    for (const Case& c : cases) {
        Bytes printed{1};
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(receipt->addTag(c.record, printed), c.status) << c.what;
        const std::string log = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(log, c.status == StatusCode::kBadRequest ? "UNKNOWN TAG 11020 0AFF\n" : "")
            << c.what;
        EXPECT_TRUE(printed.empty()) << c.what;
        EXPECT_EQ(receipt->items().size(), 1u) << c.what;
        EXPECT_EQ(receipt->total(), Decimal(100, 250)) << c.what;
    }
    // What the look-ups cached stays; nothing else changed.
    EXPECT_EQ(
        receipt->toStored(),
        Bytes(before.begin(), before.begin() + static_cast<long>(receipt->toStored().size())));
}

TEST_F(ReceiptTest, SectionZeroMeansSectionOneAndAnEmptySectionTableRefuses) {
    const std::unique_ptr<ReceiptDoc> receipt = open();
    Bytes printed;
    ASSERT_EQ(
        receipt->addTag(itemRecord("Milk", 100, Decimal(1, 1), 4, {TagRecord::ofByte(11301, 0)}),
                        printed),
        StatusCode::kOk);
    EXPECT_EQ(receipt->items().back().section()->number(), 1);
    EXPECT_FALSE(printed.empty());

    const Cashier who = documentCashier();
    ReceiptDoc noTable(&model, &reg, &who);
    ASSERT_EQ(noTable.begin({0, 1, 'A'}), StatusCode::kOk);
    EXPECT_EQ(noTable.addTag(itemRecord("Milk", 100, Decimal(1, 1)), printed),
              StatusCode::kBadSection);
}

TEST_F(ReceiptTest, ItemsSumIntoTotalTaxesAndSections) {
    const std::unique_ptr<ReceiptDoc> receipt = open();
    Bytes printed;
    // 120.00 at 20 % contained: 20.00; twice 10.00 at 10 % on top: 1.00
    // each; 3.00 without tax collects the line total.
    ASSERT_EQ(receipt->addTag(
                  itemRecord("A", 12000, Decimal(1, 1), 1, {TagRecord::ofByte(11301, 3)}), printed),
              0);
    ASSERT_EQ(receipt->addTag(itemRecord("B", 1000, Decimal(1, 1), 2), printed), 0);
    ASSERT_EQ(receipt->addTag(
                  itemRecord("C", 1000, Decimal(1, 1), 2, {TagRecord::ofByte(11301, 3)}), printed),
              0);
    ASSERT_EQ(receipt->addTag(itemRecord("D", 100, Decimal(1, 3), 3), printed), 0);
    EXPECT_EQ(receipt->total(), Decimal(100, 14300));
    EXPECT_EQ(receipt->taxSums(),
              (std::map<std::uint8_t, Decimal>{
                  {1, Decimal(100, 2000)}, {2, Decimal(100, 200)}, {3, Decimal(100, 300)}}));
    EXPECT_EQ(receipt->sectionSums(),
              (std::map<std::uint8_t, Decimal>{{1, Decimal(100, 1300)}, {3, Decimal(100, 13000)}}));
    EXPECT_EQ(printed, receipt->items().back().printText(false));
}

TEST_F(ReceiptTest, TotalThatWouldOverflowRefusesTheItem) {
    const std::unique_ptr<ReceiptDoc> receipt = open();
    Bytes printed;
    const TagRecord large = itemRecord("Gold", 4000000000000000000, Decimal(1, 1));
    ASSERT_EQ(receipt->addTag(large, printed), StatusCode::kOk);
    ASSERT_EQ(receipt->addTag(large, printed), StatusCode::kOk);
    EXPECT_EQ(receipt->addTag(large, printed), StatusCode::kItemInvalid);
    EXPECT_EQ(receipt->total(), Decimal(100, 8000000000000000000));
    EXPECT_EQ(receipt->items().size(), 2u);
}

// Items are taken only while the receipt as the archive writes it stays
// within 32768 bytes; the refused one leaves the receipt as it was, and the
// receipt can still be ended and stored.
TEST_F(ReceiptTest, SizeLimitIsTheArchivesOwn) {
    const std::unique_ptr<ReceiptDoc> receipt = open();
    Bytes printed;
    std::size_t taken = 0;
    std::int32_t status = StatusCode::kOk;
    // The estimate by host records, which this limit replaces: it counted
    // each record once, with its header, from the receipt's base part.
    std::size_t hostBytes = receipt->toStored().size();
    std::size_t refusedLength = 0;
    while (status == StatusCode::kOk && taken < 5000) {
        // Small host records whose stored form, with the section, tax and
        // line total added, is nearly twice as long.
        const TagRecord record = itemRecord("I", 100, Decimal(1, 1), 1);
        status = receipt->addTag(record, printed);
        if (status == StatusCode::kOk) {
            ++taken;
            hostBytes += record.length() + 4;
        } else {
            refusedLength = record.length();
        }
    }
    ASSERT_EQ(status, StatusCode::kDocumentTooLarge);
    EXPECT_EQ(receipt->items().size(), taken);
    EXPECT_LT(refusedLength + hostBytes + 3, 24576u) << "the estimate would have taken it";
    ASSERT_EQ(receipt->finish(kNow, kDocumentKey,
                              payment(0x7FFFFFFFFFFFFFFF, receipt->total().mantissa() - 1),
                              *std::make_unique<tag::Number>()),
              StatusCode::kOk);
    std::shared_ptr<DocDescriptor> descriptor;
    Bytes head;
    ASSERT_TRUE(receipt->seal(descriptor, head, 99999, 1, kDocumentKey, 0));
    const std::size_t written = receipt->storedSegments().size();
    EXPECT_LE(written, ReceiptDoc::kMaxStoredSize);
    EXPECT_GT(written, ReceiptDoc::kMaxStoredSize - 200);
}

TEST_F(ReceiptTest, FinishChecksThePayment) {
    struct Case {
        const char* what;
        std::uint8_t type;
        std::int64_t total;
        Bytes data;
        std::int32_t status;
        std::int64_t cash;
        std::int64_t change;
    };
    const Case cases[] = {
        {"no amounts: paid in cash", 0, 1250, payment(0, 0), 0, 1250, 0},
        {"cash with change", 0, 1250, payment(2000, 0), 0, 1250, 750},
        {"cash and card with change", 0, 1250, payment(500, 1000), 0, 250, 250},
        {"exact card", 3, 1250, payment(0, 1250), 0, 0, 0},
        {"short", 0, 1250, payment(1000, 0), StatusCode::kPaymentShort, 1000, 0},
        {"card above the total", 0, 1250, payment(0, 1500), StatusCode::kPaymentTooLarge, 0, 0},
        {"card above the total, cash too", 0, 1250, payment(5000, 1500),
         StatusCode::kPaymentTooLarge, 5000, 0},
        {"outgoing paid above its total", 2, 1250, payment(2000, 0), StatusCode::kPaymentTooLarge,
         2000, 0},
        {"outgoing cash above the drawer", 1, 1250, payment(1250, 0), StatusCode::kDrawerShort,
         1250, 0},
        {"outgoing within the drawer", 1, 900, payment(900, 0), 0, 900, 0},
        {"incoming above the cap", 0, 100000000001, payment(0, 0), StatusCode::kPaymentTooLarge,
         100000000001, 0},
        {"incoming at the cap", 0, 100000000000, payment(0, 0), 0, 100000000000, 0},
        // Cash 20.00 and card -7.50 would pass every sum and put 7.50 too
        // much into the drawer.
        {"negative card", 0, 1250, payment(2000, -750), StatusCode::kBadRequest, 0, 0},
        {"negative cash", 0, 1250, payment(-100, 2000), StatusCode::kBadRequest, 0, 0},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<ReceiptDoc> receipt = withTotal(c.total, c.type);
        tag::Number missing = 0;
        EXPECT_EQ(receipt->finish(kNow, kDocumentKey, c.data, missing), c.status) << c.what;
        EXPECT_EQ(receipt->dateTime(), kNow) << c.what;
        EXPECT_EQ(receipt->cash().mantissa(), c.cash) << c.what;
        EXPECT_EQ(receipt->change().mantissa(), c.change) << c.what;
    }
}

TEST_F(ReceiptTest, FinishGivesTheMissingTag) {
    struct Case {
        const char* what;
        Bytes data;
        bool items;
        std::string cashier;
        tag::Number missing;
    };
    const Case cases[] = {
        {"no cashier name", payment(0, 0), true, "", 11021},
        {"seven bytes", Bytes(7, 0), true, "A", 11031},
        {"eight bytes", Bytes(8, 0), true, "A", 11081},
        {"seventeen bytes", Bytes(17, 0), true, "A", 11081},
        {"no items", payment(0, 0), false, "A", 11059},
    };
    for (const Case& c : cases) {
        std::unique_ptr<ReceiptDoc> receipt = c.items ? withTotal(100) : open();
        receipt->setCashierName(c.cashier);
        tag::Number missing = 0;
        EXPECT_EQ(receipt->finish(kNow, kDocumentKey, c.data, missing), StatusCode::kMissingTag)
            << c.what;
        EXPECT_EQ(missing, c.missing) << c.what;
    }
}

TEST_F(ReceiptTest, FailedFinishCanBeRepeated) {
    const std::unique_ptr<ReceiptDoc> receipt = withTotal(1250);
    tag::Number missing = 0;
    ASSERT_EQ(receipt->finish(kNow, kDocumentKey, payment(100, 0), missing),
              StatusCode::kPaymentShort);
    ASSERT_EQ(receipt->finish(kNow + 5, kDocumentKey, payment(1250, 0), missing), 0);
    EXPECT_EQ(receipt->dateTime(), kNow + 5);
    EXPECT_EQ(receipt->cash(), Decimal(100, 1250));
}

TEST_F(ReceiptTest, CloseAnswerAndStateSummary) {
    const std::unique_ptr<ReceiptDoc> receipt = withTotal(1250);
    tag::Number missing = 0;
    ASSERT_EQ(receipt->finish(kNow, kDocumentKey, payment(2000, 0), missing), 0);
    receipt->setNumber(0x0102);
    receipt->setFiscalSign(0x0A0B0C0D);
    Bytes answer = {0x02, 0x01, 0, 0, 0x0D, 0x0C, 0x0B, 0x0A};
    le::append32(answer, kNow);
    const Bytes tail = {12, 0, 5, 0, 0xE2, 0x04, 0, 0, 0, 0, 0, 0, 0xEE, 0x02, 0, 0, 0, 0, 0, 0};
    answer.insert(answer.end(), tail.begin(), tail.end());
    EXPECT_EQ(receipt->closeAnswer(), answer);
    EXPECT_EQ(receipt->stateSummary(), (Bytes{3, 0, 5, 0, 1, 0, 0xE2, 0x04, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ReceiptTest, StoredRecordsOfTaxesAndSections) {
    const std::unique_ptr<ReceiptDoc> receipt = open();
    Bytes printed;
    ASSERT_EQ(receipt->addTag(
                  itemRecord("A", 12000, Decimal(1, 1), 1, {TagRecord::ofByte(11301, 3)}), printed),
              0);
    // A refused item's rate stays cached and is stored with a sum of 0.
    ASSERT_EQ(receipt->addTag(itemRecord("", 100, Decimal(1, 1), 2), printed),
              StatusCode::kItemInvalid);
    Bytes taxes;
    TagRecord::ofList(13105,
                      {TagRecord::ofByte(13102, 1), TagRecord::ofU16(13103, 2000),
                       TagRecord::ofText(13104, cp("НДС 20%")), TagRecord::ofVarUInt(11102, 2000)})
        .appendTo(taxes);
    TagRecord::ofList(13106,
                      {TagRecord::ofByte(13102, 2), TagRecord::ofU16(13103, 1000),
                       TagRecord::ofText(13104, cp("НДС 10%")), TagRecord::ofVarUInt(11102, 0)})
        .appendTo(taxes);
    EXPECT_EQ(receipt->taxRecords(), taxes);
    Bytes sections;
    sectionToTags(Section(1)).appendTo(sections);
    sectionToTags(Section(3, "Dairy")).appendTo(sections);
    EXPECT_EQ(receipt->sectionRecords(), sections);
    EXPECT_EQ(receipt->firstItemRecord(), receipt->items()[0].toStored().serialise());
    EXPECT_EQ(receipt->nextItemRecord(), Bytes());
}

TEST_F(ReceiptTest, CloneHasItsOwnCaches) {
    std::unique_ptr<ReceiptDoc> receipt = open();
    Bytes printed;
    ASSERT_EQ(
        receipt->addTag(itemRecord("A", 1000, Decimal(1, 1), 1,
                                   {TagRecord::ofByte(11301, 3), TagRecord::ofByte(11303, 1)}),
                        printed),
        0);
    const Bytes expected = receipt->storedSegments();
    const Bytes expectedPrint = receipt->items()[0].printText(false);
    const auto copy = std::dynamic_pointer_cast<ReceiptDoc>(receipt->clone());
    receipt.reset();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->storedSegments(), expected);
    EXPECT_EQ(copy->items()[0].printText(false), expectedPrint);
    EXPECT_EQ(copy->items()[0].section(), &copy->sectionCache().at(3));
}

class ReceiptPrintTest : public ReceiptTest {
  protected:
    static Bytes line(const std::string& text, std::uint8_t flags, std::uint8_t font = 1) {
        return printtext::line(text, flags, font).render(false);
    }
    static Bytes lines(const std::vector<std::string>& texts) {
        PrintDocument doc = PrintDocument::make(printtext::style(printtext::kNormal));
        for (const std::string& text : texts) {
            doc.addLine(text);
        }
        return doc.render(false);
    }
    static Bytes join(std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& part : parts) {
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }
};

TEST_F(ReceiptPrintTest, HeaderOfASale) {
    const std::unique_ptr<ReceiptDoc> receipt = open(0);
    const Bytes expected = join({
        printtext::headingBlock(reg)->render(false),
        line(cp("ФИСКАЛЬНЫЙ КАССОВЫЙ ЧЕК НА ТОВАРЫ (УСЛУГИ)"), printtext::kCentredBold),
        line(cp("КАССИР\tIvanova"), printtext::kNormal),
        line(cp("ПРОДАЖА ЧЕК 5\tСМЕНА 12"), printtext::kNormal),
    });
    EXPECT_EQ(receipt->printHeader(), expected);
    // Type 4 has no title and no operation name.
    EXPECT_EQ(open(4)->printHeader(),
              join({printtext::headingBlock(reg)->render(false), line("", printtext::kCentredBold),
                    line(cp("КАССИР\tIvanova"), printtext::kNormal),
                    line(cp(" ЧЕК 5\tСМЕНА 12"), printtext::kNormal)}));
}

TEST_F(ReceiptPrintTest, FooterWithChangeAndTaxes) {
    const std::unique_ptr<ReceiptDoc> receipt = open(0);
    Bytes printed;
    ASSERT_EQ(receipt->addTag(itemRecord("A", 1250, Decimal(1, 1), 1), printed), 0);
    tag::Number missing = 0;
    ASSERT_EQ(receipt->finish(kNow, kDocumentKey, payment(2000, 0), missing), 0);
    receipt->setNumber(31);
    receipt->setFiscalSign(1234567);
    // 12.50 at 20 % contained: 12.50 x 0.1667 = 2.08.
    const Bytes expected = join({
        line(cp("ИТОГО\t12.50"), printtext::kEnlarged, 0),
        lines({cp("НАЛИЧНЫМИ\t20.00")}),
        line(cp("СДАЧА\t7.50"), printtext::kEnlarged),
        lines({cp("НДС 20%\t2.08")}),
        Bytes{'\n'},
        printtext::requisitesBlock(reg)->render(false),
        lines({cp("ДАТА\t") + printtext::dateTimeText(kNow),
               cp("ФД 31\t") + model.modelName() + " " + kTestSerial}),
        printtext::line(cp("ФП 0001234567"), printtext::kCentredBoldEnlarged, 0).render(true),
    });
    EXPECT_EQ(receipt->printFooter(true), expected);

    // Change is not stored: a copy shows the cash that stayed, and no change.
    receipt->setStoredTag(TagRecord::ofVarUInt(11031, 1250));
    const auto copy = std::dynamic_pointer_cast<ReceiptDoc>(receipt->clone());
    Bytes head;
    std::shared_ptr<DocDescriptor> descriptor;
    ASSERT_TRUE(receipt->seal(descriptor, head, 31, 1, kDocumentKey, 0));
    const std::shared_ptr<BaseWorkDocument> loaded =
        reloadDocument(*descriptor, receipt->storedSegments(), model, reg, env);
    const Bytes footer = loaded->printFooter(false);
    const Bytes cashLine = lines({cp("НАЛИЧНЫМИ\t12.50")});
    EXPECT_NE(std::search(footer.begin(), footer.end(), cashLine.begin(), cashLine.end()),
              footer.end());
    const std::string changeWord = cp("СДАЧА");
    EXPECT_EQ(std::search(footer.begin(), footer.end(), changeWord.begin(), changeWord.end()),
              footer.end());
}

TEST_F(ReceiptPrintTest, ControlTapeTexts) {
    const std::unique_ptr<ReceiptDoc> receipt = open(1);
    Bytes printed;
    ASSERT_EQ(receipt->addTag(itemRecord("A", 500, Decimal(1, 1), 3), printed), 0);
    tag::Number missing = 0;
    ASSERT_EQ(receipt->finish(kNow, kDocumentKey, payment(0, 500), missing), 0);
    receipt->setNumber(77);
    EXPECT_EQ(receipt->tapeHeader(), lines({cp("КАССИР\tIvanova"), cp("ПОКУПКА ЧЕК 5\tФД 77")}));
    EXPECT_EQ(receipt->tapeTotals(),
              join({lines({cp("ИТОГО\t5.00"), cp("НАЛИЧНЫМИ\t0.00"), cp("БЕЗНАЛИЧНЫМИ\t5.00")}),
                    lines({cp("БЕЗ НДС\t5.00")})}));
}

}  // namespace
