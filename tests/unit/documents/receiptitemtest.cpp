#include "codec/taglist.h"
#include "codec/tags.h"
#include "documents/receiptitem.h"
#include "state/printdocument.h"
#include "state/printstyle.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/documentfixtures.h"

namespace {

using testing_support::cp;
using Rounding = Decimal::Rounding;

Decimal amount(std::int64_t kopecks) {
    return Decimal(100, kopecks);
}

// The caches a receipt would own: one section, the fixture's tax rates and
// two discounts.
class ReceiptItemTest : public ::testing::Test {
  protected:
    ReceiptItemTest() {
        const RegData reg = testing_support::regWithTaxRates();
        for (std::size_t i = 0; i < 5; ++i) {
            rates[i] = reg.taxRate(i);
        }
        percent.number = 1;
        percent.kind = Discount::kPercentage;
        percent.value = 1000;  // 10.00 %
        fixed.number = 2;
        fixed.kind = Discount::kFixedAmount;
        fixed.value = 500;
        fixed.name = "Promo";
    }

    // A valid item of price x quantity in the fixture's section, taxed by
    // rate number rateNumber.
    ReceiptOperation item(std::int64_t priceKopecks, Decimal quantity, int rateNumber = 4) {
        ReceiptOperation op;
        op.setName("Milk");
        op.setPrice(amount(priceKopecks));
        op.setQuantity(quantity);
        op.setSection(&section);
        op.setTaxNumber(static_cast<std::uint8_t>(rateNumber));
        op.setTaxRate(&rates[static_cast<std::size_t>(rateNumber - 1)]);
        return op;
    }

    static Bytes printed(const std::vector<std::string>& lines) {
        PrintStyle style = PrintStyle::defaultStyle();
        style.setFont(1).setFlags(PrintStyle::kHostStyle);
        PrintDocument doc = PrintDocument::make(style);
        for (const std::string& line : lines) {
            doc.addLine(line);
        }
        return doc.render(false);
    }

    Section section{3, "Dairy"};
    TaxRate rates[5];
    Discount percent;
    Discount fixed;
};

TEST_F(ReceiptItemTest, AmountRescalesToThePriceScaleWithTheGivenRounding) {
    struct Case {
        std::int64_t price;
        Decimal quantity;
        Rounding rounding;
        std::int64_t expected;
    };
    const Case cases[] = {
        // 10.99 x 1.500 = 16.485: the first dropped digit is a 5.
        {1099, Decimal(1000, 1500), Rounding::HalfUp, 1649},
        {1099, Decimal(1000, 1500), Rounding::HalfToEven, 1648},
        {100, Decimal(1, 3), Rounding::HalfUp, 300},
        {1099, Decimal(10, 25), Rounding::HalfToEven, 2748},
        // Seven places still fit the scale (100 x 10^7).
        {1099, Decimal(10000000, 10000000), Rounding::HalfUp, 1099},
    };
    for (const Case& c : cases) {
        ReceiptOperation op = item(c.price, c.quantity);
        op.setRounding(c.rounding);
        SCOPED_TRACE(op.quantity().format());
        EXPECT_TRUE(op.amountFits());
        EXPECT_EQ(op.amount(), amount(c.expected));
        EXPECT_TRUE(op.isValid());
    }
}

// The scales multiply past 32 bits, or the mantissas past 64: the product
// would wrap into a plausible amount (10.99 x 1.000000000 gave 903.97).
TEST_F(ReceiptItemTest, AmountThatDoesNotFitMakesTheItemInvalid) {
    const ReceiptOperation cases[] = {
        item(1099, Decimal(1000000000, 1000000000)),
        item(1099, Decimal(100000000, 100000000)),
        item(4000000000000000000, Decimal(1, 3)),
        item(1000000000000, Decimal(1000, 10000000000)),
    };
    for (const ReceiptOperation& op : cases) {
        SCOPED_TRACE(op.price().format() + " x " + op.quantity().format());
        EXPECT_FALSE(op.amountFits());
        EXPECT_FALSE(op.isValid());
    }
}

TEST_F(ReceiptItemTest, DiscountsAndLineTotal) {
    ReceiptOperation byPercent = item(100, Decimal(1, 3));
    byPercent.setDiscount(&percent);
    EXPECT_EQ(byPercent.amount(), amount(300));
    EXPECT_EQ(byPercent.discountValue(), amount(30));
    EXPECT_EQ(byPercent.lineTotal(), amount(270));
    EXPECT_TRUE(byPercent.isValid());

    // A valid discount reference wins over a stored amount.
    ReceiptOperation byFixed = item(1000, Decimal(1, 1));
    byFixed.setStoredDiscount(amount(1));
    byFixed.setDiscount(&fixed);
    EXPECT_EQ(byFixed.lineTotal(), amount(500));

    ReceiptOperation stored = item(1000, Decimal(1, 1));
    stored.setStoredDiscount(amount(250));
    EXPECT_EQ(stored.lineTotal(), amount(750));

    ReceiptOperation invalidReference = item(1000, Decimal(1, 1));
    Discount unset;
    invalidReference.setDiscount(&unset);
    invalidReference.setStoredDiscount(amount(100));
    EXPECT_EQ(invalidReference.discountValue(), amount(100));
}

TEST_F(ReceiptItemTest, NegativeLineTotalOrDiscountIsInvalid) {
    ReceiptOperation overDiscounted = item(300, Decimal(1, 1));
    overDiscounted.setDiscount(&fixed);
    EXPECT_EQ(overDiscounted.lineTotal(), amount(-200));
    EXPECT_FALSE(overDiscounted.isValid());

    // A stored discount with its top bit set would raise the line total.
    ReceiptOperation negative = item(300, Decimal(1, 1));
    negative.setStoredDiscount(amount(-700));
    EXPECT_EQ(negative.lineTotal(), amount(1000));
    EXPECT_FALSE(negative.isValid());
}

TEST_F(ReceiptItemTest, TaxOfEachMethod) {
    struct Case {
        TaxRate rate;
        std::int64_t amount;
        std::int64_t expected;
    };
    const Case cases[] = {
        // 120 x 0.1667 = 20.004
        {testing_support::taxRate(2000, 1, "A"), 12000, 2000},
        {testing_support::taxRate(2000, 2, "A"), 10000, 2000},
        {testing_support::taxRate(1000, 2, "A"), 1234, 123},
        // A rate that takes no tax: the sum is the amount itself.
        {testing_support::taxRate(0, 1, "A"), 12345, 12345},
        {testing_support::taxRate(0, 2, "A"), 500, 500},
        {testing_support::taxRate(1800, 0, "A"), 700, 700},
        // Nothing for a rate not in use or an amount not above 0.
        {testing_support::taxRate(2000, 1, ""), 12000, 0},
        {testing_support::taxRate(2000, 3, "A"), 12000, 0},
        {testing_support::taxRate(2000, 1, "A"), 0, 0},
        {testing_support::taxRate(2000, 1, "A"), -100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate.rate()) + " method " + std::to_string(c.rate.method()) +
                     " on " + std::to_string(c.amount));
        EXPECT_EQ(taxOf(c.rate, amount(c.amount)), amount(c.expected));
    }
}

TEST_F(ReceiptItemTest, ValidityRules) {
    struct Case {
        const char* what;
        void (*change)(ReceiptOperation&);
    };
    const Case cases[] = {
        {"no name", [](ReceiptOperation& op) { op.setName(""); }},
        {"name of 128 bytes", [](ReceiptOperation& op) { op.setName(std::string(128, 'n')); }},
        {"unit of 16 bytes", [](ReceiptOperation& op) { op.setUnit(std::string(16, 'u')); }},
        {"code of 128 bytes", [](ReceiptOperation& op) { op.setCode(std::string(128, 'c')); }},
        {"extra text of 128 bytes",
         [](ReceiptOperation& op) { op.setExtraText(std::string(128, 'x')); }},
        {"quantity 0", [](ReceiptOperation& op) { op.setQuantity(Decimal(1000, 0)); }},
        {"negative quantity", [](ReceiptOperation& op) { op.setQuantity(Decimal(1, -1)); }},
        {"unset quantity", [](ReceiptOperation& op) { op.setQuantity(Decimal(0, 5)); }},
        {"negative price", [](ReceiptOperation& op) { op.setPrice(Decimal(100, -1)); }},
        {"no section", [](ReceiptOperation& op) { op.setSection(nullptr); }},
        {"no tax rate", [](ReceiptOperation& op) { op.setTaxRate(nullptr); }},
        {"tax number 0", [](ReceiptOperation& op) { op.setTaxNumber(0); }},
        {"tax number 6", [](ReceiptOperation& op) { op.setTaxNumber(6); }},
    };
    ASSERT_TRUE(item(100, Decimal(1, 1)).isValid());
    for (const Case& c : cases) {
        ReceiptOperation op = item(100, Decimal(1, 1));
        c.change(op);
        EXPECT_FALSE(op.isValid()) << c.what;
    }
    Section invalid(21);
    ReceiptOperation op = item(100, Decimal(1, 1));
    op.setSection(&invalid);
    EXPECT_FALSE(op.isValid()) << "section 21";
    ReceiptOperation unusedRate = item(100, Decimal(1, 1), 5);
    EXPECT_FALSE(unusedRate.isValid()) << "rate 5 is not in use";

    ReceiptOperation limits = item(100, Decimal(1, 1));
    limits.setName(std::string(127, 'n'));
    limits.setUnit(std::string(15, 'u'));
    limits.setCode(std::string(127, 'c'));
    EXPECT_TRUE(limits.isValid());
}

TEST_F(ReceiptItemTest, QuantityText) {
    struct Case {
        Decimal quantity;
        const char* unit;
        bool withUnit;
        std::string expected;
    };
    const Case cases[] = {
        {Decimal(1000, 2000), "", true, "2"},
        {Decimal(1000, 250), "", true, "0.25"},
        {Decimal(1000, 250), "\xAA\xA3", true, "0.25 \xAA\xA3"},
        {Decimal(1000, 250), "\xAA\xA3", false, "0.25"},
        {Decimal(1000, 1500), "", false, "1.5"},
        {Decimal(1, 10), "", false, "10"},
        {Decimal(100, 1000), "", false, "10"},
    };
    for (const Case& c : cases) {
        ReceiptOperation op = item(100, c.quantity);
        op.setUnit(c.unit);
        EXPECT_EQ(op.quantityText(c.withUnit), c.expected);
    }
}

TEST_F(ReceiptItemTest, StoredFormHoldsTheChildrenInOrder) {
    ReceiptOperation op = item(12000, Decimal(1000, 1000), 1);
    op.setCode("4601");
    op.setExtraText("lot 7");
    op.setUnit("kg");
    op.setDiscount(&fixed);
    const TagRecord stored = op.toStored();
    ASSERT_EQ(stored.tag(), tag::kReceiptItem);
    bool ok = false;
    const TagList children = stored.readList(&ok);
    ASSERT_TRUE(ok);
    const TagList expected = {
        TagRecord::ofText(11163, "4601"),
        TagRecord::ofText(12000, "lot 7"),
        TagRecord::ofText(11030, "Milk"),
        TagRecord::ofText(12108, "kg"),
        TagRecord::ofByte(11301, 3),
        TagRecord::ofByte(11199, 1),
        // 115.00 x 0.1667 = 19.17
        TagRecord::ofVarUInt(11102, 1917),
        TagRecord::ofVarUInt(11079, 12000),
        TagRecord::ofVarUInt(11304, 500),
        TagRecord::ofVarUInt(11043, 11500),
        TagRecord::ofVarDecimal(11023, Decimal(1000, 1000)),
    };
    EXPECT_EQ(children, expected);

    // A rate that takes no tax stores no tax amount, and a zero discount is
    // left out.
    const TagList plain = item(500, Decimal(1, 2), 3).toStored().readList();
    const TagList plainExpected = {
        TagRecord::ofText(11030, "Milk"),  TagRecord::ofByte(11301, 3),
        TagRecord::ofByte(11199, 3),       TagRecord::ofVarUInt(11079, 500),
        TagRecord::ofVarUInt(11043, 1000), TagRecord::ofVarDecimal(11023, Decimal(1, 2)),
    };
    EXPECT_EQ(plain, plainExpected);
}

TEST_F(ReceiptItemTest, ReadBackKeepsEveryFieldAndTheStoredAmounts) {
    ReceiptOperation original = item(1099, Decimal(1000, 1500), 1);
    original.setCode("77");
    original.setExtraText("x");
    original.setUnit("kg");
    original.setStoredDiscount(amount(49));
    original.setRounding(Rounding::HalfUp);
    const TagRecord stored = original.toStored();

    // The register's rounding setting changed since: the copy must still
    // show the amounts the receipt was made with.
    ReceiptOperation copy;
    copy.setRounding(Rounding::HalfToEven);
    std::uint8_t sectionNumber = 99;
    std::uint8_t taxNumber = 99;
    ::testing::internal::CaptureStdout();
    copy.setStorageTag(stored, sectionNumber, taxNumber);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(sectionNumber, 3);
    EXPECT_EQ(taxNumber, 1);
    copy.setSection(&section);
    copy.setTaxRate(&rates[0]);

    EXPECT_EQ(copy.name(), "Milk");
    EXPECT_EQ(copy.code(), "77");
    EXPECT_EQ(copy.extraText(), "x");
    EXPECT_EQ(copy.unit(), "kg");
    EXPECT_EQ(copy.price(), amount(1099));
    EXPECT_EQ(copy.quantity(), Decimal(1000, 1500));
    EXPECT_EQ(copy.storedDiscount(), amount(49));
    EXPECT_EQ(copy.amount(), amount(1649));
    EXPECT_EQ(copy.lineTotal(), amount(1600));
    EXPECT_EQ(copy.taxAmount(), original.taxAmount());
    EXPECT_EQ(copy.toStored(), stored);
    EXPECT_EQ(copy.printText(false), original.printText(false));
}

TEST_F(ReceiptItemTest, ReadBackLogsUnknownChildren) {
    const TagRecord stored = TagRecord::ofList(
        11059, {TagRecord::ofText(11030, "Tea"), TagRecord(11020, Bytes{0x0A, 0x1B, 0xFF})});
    ReceiptOperation op;
    std::uint8_t sectionNumber = 0;
    std::uint8_t taxNumber = 0;
    ::testing::internal::CaptureStdout();
    op.setStorageTag(stored, sectionNumber, taxNumber);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "ReceiptOperation::setStorageTag UNKNOWN TAG 11020 3 0A1BFF\n");
    EXPECT_EQ(op.name(), "Tea");
    EXPECT_EQ(sectionNumber, 0);
    EXPECT_EQ(taxNumber, 0);
}

TEST_F(ReceiptItemTest, PrintTextOfBothLayouts) {
    ReceiptOperation op = item(1099, Decimal(1000, 1500), 1);
    op.setCode("4601");
    op.setUnit(cp("кг"));
    op.setDiscount(&percent);
    // 16.49 less 10 % (1.65) is 14.84, of which 20 % contained is 2.47.
    ASSERT_EQ(op.lineTotal(), amount(1484));
    const std::vector<std::string> clear = {
        "Milk",
        cp("КОД 4601\t 10.99 x 1.5 кг = 16.49"),
        cp("СКИДКА 10.00% 1.65\tC УЧЕТОМ СКИДКИ 14.84"),
        cp("НДС 20%\t2.47"),
    };
    EXPECT_EQ(op.printText(false), printed(clear));
    const std::vector<std::string> set = {
        cp("Dairy\tКОД 4601"),
        cp("Milk\t10.99 x 1.5 кг = 16.49"),
        cp("СКИДКА 10.00% 1.65\tC УЧЕТОМ СКИДКИ 14.84"),
        cp("НДС 20%\t2.47"),
    };
    EXPECT_EQ(op.printText(true), printed(set));
}

TEST_F(ReceiptItemTest, PrintTextOfPlainItems) {
    // No code, a section without a name, a stored discount, a rate that
    // takes no tax.
    Section unnamed(7);
    ReceiptOperation op = item(500, Decimal(1, 2), 4);
    op.setSection(&unnamed);
    op.setStoredDiscount(amount(100));
    EXPECT_EQ(op.printText(false),
              printed({"Milk", "\t 5.00 x 2 = 10.00", cp("СКИДКА 1.00\tC УЧЕТОМ СКИДКИ 9.00"),
                       cp("НСП 5%")}));
    EXPECT_EQ(op.printText(true), printed({cp("ОТДЕЛ 7\t"), "Milk\t5.00 x 2 = 10.00",
                                           cp("СКИДКА 1.00\tC УЧЕТОМ СКИДКИ 9.00"), cp("НСП 5%")}));
}

// Parts that do not fit one line of 44 characters go on two, unchanged.
TEST_F(ReceiptItemTest, PrintTextOfLongParts) {
    const std::string longCode(30, '7');
    const std::string longName(30, 'N');
    ReceiptOperation op = item(500, Decimal(1, 2), 4);
    op.setCode(longCode);
    op.setName(longName);
    EXPECT_EQ(op.printText(false),
              printed({longName, cp("КОД\t") + longCode, "\t5.00 x 2 = 10.00", cp("НСП 5%")}));
    EXPECT_EQ(op.printText(true), printed({cp("Dairy\tКОД\t") + longCode, longName,
                                           "\t5.00 x 2 = 10.00", cp("НСП 5%")}));
}

}  // namespace
