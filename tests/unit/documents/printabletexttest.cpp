// Texts that the host sends for printing: a control byte other than tab and
// line feed (a printer command such as ESC @) refuses the text where the
// document takes it, and nothing of it is kept or printed.

#include "codec/statuscode.h"
#include "documents/fiscalizationdocument.h"
#include "documents/receiptdoc.h"

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/documentfixtures.h"

namespace {

using namespace testing_support;

// Bytes the printer would take as commands, and the two that are layout.
const char kControlBytes[] = {'\x00', '\x07', '\x0D', '\x1B', '\x1F', '\x7F'};
const char kLayoutBytes[] = {'\t', '\n'};

std::string withByte(char byte) {
    return std::string("Br") + byte + "ead";
}

class PrintableTextTest : public ::testing::Test {
  protected:
    PrintableTextTest() { setShiftStatus(12, 4, 1000); }
    ~PrintableTextTest() override { FrStatus::resetStatus(); }

    ModelData model = validModel(kDocumentKey);
    RegData reg = regWithTaxRates();
    Cashier cashier = documentCashier();
};

// Each text child of an item, with its tag.
struct ItemText {
    const char* field;
    tag::Number tag;
};
const ItemText kItemTexts[] = {
    {"name", 11030}, {"code", 11163}, {"extra text", 12000}, {"unit", 12108}};

TagRecord itemWithText(const ItemText& text, const std::string& value) {
    if (text.tag == 11030) {
        return itemRecord(value, 100, Decimal(1, 1));
    }
    return itemRecord("Milk", 100, Decimal(1, 1), 4, {TagRecord::ofText(text.tag, value)});
}

TEST_F(PrintableTextTest, ItemTextWithAControlByteIsInvalidAndNeitherKeptNorPrinted) {
    ReceiptDoc receipt(&model, &reg, &cashier);
    receipt.setEnvironment(documentEnvironment());
    ASSERT_EQ(receipt.begin({0}), StatusCode::kOk);
    for (const ItemText& text : kItemTexts) {
        for (char bad : kControlBytes) {
            Bytes printed;
            EXPECT_EQ(receipt.addTag(itemWithText(text, withByte(bad)), printed),
                      StatusCode::kItemInvalid)
                << text.field << " byte " << int(bad);
            EXPECT_TRUE(printed.empty()) << text.field << " byte " << int(bad);
            EXPECT_TRUE(receipt.items().empty()) << text.field << " byte " << int(bad);
        }
    }
    std::size_t taken = 0;
    for (const ItemText& text : kItemTexts) {
        for (char layout : kLayoutBytes) {
            Bytes printed;
            EXPECT_EQ(receipt.addTag(itemWithText(text, withByte(layout)), printed),
                      StatusCode::kOk)
                << text.field << " byte " << int(layout);
            EXPECT_EQ(receipt.items().size(), ++taken);
        }
    }
}

// The registration report's texts and the tax rate name answer 35, as an
// empty or too long one does, and keep the value before.
TEST_F(PrintableTextTest, RegistrationTextWithAControlByteAnswers35AndKeepsTheValue) {
    struct RegText {
        const char* field;
        std::function<TagRecord(const std::string&)> record;
        std::function<std::string(const RegData&)> value;
    };
    const RegText texts[] = {
        {"user name", [](const std::string& v) { return TagRecord::ofText(11048, v); },
         [](const RegData& r) { return r.userName(); }},
        {"settlement place", [](const std::string& v) { return TagRecord::ofText(11187, v); },
         [](const RegData& r) { return r.settlementPlace(); }},
        {"settlement address", [](const std::string& v) { return TagRecord::ofText(11009, v); },
         [](const RegData& r) { return r.settlementAddress(); }},
        {"tax rate name",
         [](const std::string& v) {
             return TagRecord::ofList(13105,
                                      {TagRecord::ofByte(13102, 1), TagRecord::ofU16(13103, 2000),
                                       TagRecord::ofText(13104, v)});
         },
         [](const RegData& r) { return r.taxRate(0).name(); }},
    };
    for (const RegText& text : texts) {
        FiscalizationDocument doc(&model, &cashier);
        Bytes printed;
        ASSERT_EQ(doc.addTag(text.record("Before"), printed), StatusCode::kOk) << text.field;
        for (char bad : kControlBytes) {
            EXPECT_EQ(doc.addTag(text.record(withByte(bad)), printed),
                      StatusCode::kBadRegistrationValue)
                << text.field << " byte " << int(bad);
            EXPECT_EQ(text.value(doc.regData()), "Before") << text.field << " byte " << int(bad);
        }
        for (char layout : kLayoutBytes) {
            EXPECT_EQ(doc.addTag(text.record(withByte(layout)), printed), StatusCode::kOk)
                << text.field << " byte " << int(layout);
            EXPECT_EQ(text.value(doc.regData()), withByte(layout)) << text.field;
        }
    }
}

// The operator's name: as a name record it answers 22, in the begin data
// 39, the code of a bad operator name there; the cashier's name stays.
TEST_F(PrintableTextTest, OperatorNameWithAControlByteIsRefusedAndTheNameKept) {
    for (char bad : kControlBytes) {
        FiscalizationDocument doc(&model, &cashier);
        Bytes printed;
        EXPECT_EQ(doc.addTag(TagRecord::ofText(11021, withByte(bad)), printed),
                  StatusCode::kBadRequest)
            << int(bad);
        EXPECT_EQ(doc.cashier().name, cashier.name) << int(bad);

        const std::string name = withByte(bad);
        Bytes begin = toBytes(" " + name);
        begin[0] = static_cast<std::uint8_t>(name.size());
        auto shiftOpen = createDocument(toByte(DocumentType::ShiftOpen), &model, &reg, &cashier);
        ASSERT_NE(shiftOpen, nullptr);
        EXPECT_EQ(shiftOpen->begin(begin), StatusCode::kBadCashierName) << int(bad);
        EXPECT_EQ(shiftOpen->cashier().name, cashier.name) << int(bad);
    }
    FiscalizationDocument doc(&model, &cashier);
    Bytes printed;
    EXPECT_EQ(doc.addTag(TagRecord::ofText(11021, "Anna\tPetrova"), printed), StatusCode::kOk);
    EXPECT_EQ(doc.cashier().name, "Anna\tPetrova");
}

}  // namespace
