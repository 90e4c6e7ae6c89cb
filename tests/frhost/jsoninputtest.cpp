// The receipt and registration documents a host gives as JSON.

#include "codec/cp866.h"
#include "codec/decimal.h"
#include "tools/frhost/jsoninput.h"

#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

// Converts an expected text to code page 866, so that it can be compared with what the parser
// stores. The result is dereferenced without a check, so pass only text that the code page can
// hold; the euro sign, which a case below shows refused, would not do.
std::string cp(const char* utf8) {
    return *cp866::fromUtf8(utf8);
}

// One document with both forms of quantity and both forms of discount, so that each path through
// the item reader is taken once.
TEST(ReceiptJson, ReadsEveryField) {
    std::string error;
    const std::optional<frhost::Receipt> receipt = frhost::parseReceiptJson(R"({
        "operation": "sale-return",
        "items": [
            {"name": "Сыр", "price": "450.00", "quantity": "0.350", "unit": "кг",
             "section": 2, "taxRate": 1, "discount": 3, "code": "46001", "text": "t"},
            {"name": "Хлеб", "price": "45", "quantity": 2, "taxRate": 2,
             "discountAmount": "5.50"}
        ],
        "payments": {"cash": "200.00", "card": "0.01"}
    })",
                                                                            error);

    // An ASSERT ends the test here when parsing fails; the lines below dereference the optional
    // and would otherwise read an empty one. The parser's message is printed as the reason.
    ASSERT_TRUE(receipt) << error;
    EXPECT_EQ(receipt->operation, tag::OperationType::SaleReturn);
    ASSERT_EQ(receipt->items.size(), 2u);
    const frhost::ReceiptItem& cheese = receipt->items[0];
    EXPECT_EQ(cheese.name, cp("Сыр"));
    EXPECT_EQ(cheese.unit, cp("кг"));
    // Money is held as whole kopecks: "450.00" becomes 450 * 100 + 0 = 45000.
    EXPECT_EQ(cheese.priceKopecks, 45000);
    // Decimal takes the denominator first: 350 over 1000 is the 0.350 of the document. The bread's
    // plain JSON number 2 is 2 over 1.
    EXPECT_EQ(cheese.quantity, Decimal(1000, 350));
    EXPECT_EQ(cheese.section, 2);
    EXPECT_EQ(cheese.taxRate, 1);
    EXPECT_EQ(cheese.discount, 3);
    EXPECT_EQ(cheese.code, "46001");
    EXPECT_EQ(cheese.extraText, "t");
    const frhost::ReceiptItem& bread = receipt->items[1];
    EXPECT_EQ(bread.quantity, Decimal(1, 2));
    // The bread gives no section, and a section left out reads as 0 rather than as an error.
    EXPECT_EQ(bread.section, 0);
    // A discount in money has a field of its own, in kopecks: "5.50" gives 550. The cheese's
    // "discount": 3 goes to the other field, and one item may not carry both.
    EXPECT_EQ(bread.discountKopecks, 550);
    EXPECT_EQ(receipt->cashKopecks, 20000);
    // One kopeck is the smallest sum the text can give, and it must come through exactly.
    EXPECT_EQ(receipt->cardKopecks, 1);
}

// Only the items are required. An absent operation means a sale and absent payments mean zero
// sums, so a caller cannot tell a payment left out from one given as zero.
TEST(ReceiptJson, PaymentsAndOperationMayBeLeftOut) {
    std::string error;
    const std::optional<frhost::Receipt> receipt = frhost::parseReceiptJson(
        R"({"items": [{"name": "x", "price": "1", "quantity": 1, "taxRate": 1}]})", error);

    ASSERT_TRUE(receipt) << error;
    EXPECT_EQ(receipt->operation, tag::OperationType::Sale);
    EXPECT_EQ(receipt->cashKopecks, 0);
    EXPECT_EQ(receipt->cardKopecks, 0);
}

// A refused document and the start of its message. Both parsers' fault tables use this type. The
// pointers are not owned, so they must point at string literals, which outlive the tests.
struct BadJsonCase {
    const char* name;
    const char* json;
    const char* errorStart;  // the field the message names
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// BadJsonCase. Without it a failure would print the parameter in a generic form instead of the
// case's name.
void PrintTo(const BadJsonCase& c, std::ostream* os) {
    *os << c.name;
}

// Adds nothing to the base. It is a type of its own because a suite's parameters go to every
// TEST_P of its fixture, and these documents are meant for the receipt parser alone.
class BadReceiptJsonTest : public ::testing::TestWithParam<BadJsonCase> {};

TEST_P(BadReceiptJsonTest, MessageNamesTheField) {
    std::string error;
    EXPECT_FALSE(frhost::parseReceiptJson(GetParam().json, error));
    // Searching backwards from position 0 can match only at position 0, so this is a test for a
    // prefix: 0 when the message starts with the text, npos otherwise. The rest of the message is
    // free to change.
    EXPECT_EQ(error.rfind(GetParam().errorStart, 0), 0u) << error;
}

// Builds a document whose single item is complete, so that the added text is the only fault. The
// pieces are joined as adjacent literals, so the argument must be a literal too, and it starts
// with its own comma: ITEM(R"(, "qty": 2)") ends in "taxRate": 1, "qty": 2}]}.
#define ITEM(extra) \
    R"({"items": [{"name": "x", "price": "1", "quantity": 1, "taxRate": 1)" extra "}]}"

INSTANTIATE_TEST_SUITE_P(
    Faults, BadReceiptJsonTest,
    ::testing::Values(
        BadJsonCase{"NotJson", R"({"items": [)", "not valid JSON"},
        BadJsonCase{"NotAnObject", R"([1])", "the document"},
        BadJsonCase{"NoItems", R"({"payments": {}})", "items: is required"},
        BadJsonCase{"EmptyItems", R"({"items": []})", "items: must be"},
        BadJsonCase{"UnknownTopField", R"({"item": []})", "item: unknown field"},
        BadJsonCase{"UnknownItemField", ITEM(R"(, "qty": 2)"), "items[1].qty: unknown field"},
        BadJsonCase{"PriceAsFloat", R"({"items": [{"name": "x", "price": 0.1, "quantity": 1,
                    "taxRate": 1}]})",
                    "items[1].price: must be text"},
        BadJsonCase{"PriceWithThreeDecimals",
                    R"({"items": [{"name": "x", "price": "1.005", "quantity": 1,
                    "taxRate": 1}]})",
                    "items[1].price: must be a number"},
        BadJsonCase{"QuantityAsFloat", R"({"items": [{"name": "x", "price": "1", "quantity": 0.35,
                    "taxRate": 1}]})",
                    "items[1].quantity: must be a whole number, or text"},
        BadJsonCase{"QuantityZero",
                    R"({"items": [{"name": "x", "price": "1", "quantity": "0", "taxRate": 1}]})",
                    "items[1].quantity: must be above 0"},
        BadJsonCase{"NoName", R"({"items": [{"price": "1", "quantity": 1, "taxRate": 1}]})",
                    "items[1].name: is required"},
        BadJsonCase{"NameNotInCodePage", ITEM(R"(, "code": "€")"), "items[1].code: has characters"},
        BadJsonCase{"NameWithPrinterReset",
                    R"({"items": [{"name": "Br\u001b@ead", "price": "1", "quantity": 1,
                    "taxRate": 1}]})",
                    "items[1].name: holds a control byte"},
        BadJsonCase{"UnitWithDelete", ITEM(R"(, "unit": "kg\u007f")"),
                    "items[1].unit: holds a control byte"},
        BadJsonCase{"NumberBeyondDouble", ITEM(R"(, "section": 1e400)"), "section: "},
        BadJsonCase{"MalformedUtf8", "{\"items\": [{\"name\": \"\xff\"}]}", "not valid JSON"},
        BadJsonCase{"NoTaxRate", R"({"items": [{"name": "x", "price": "1", "quantity": 1}]})",
                    "items[1].taxRate: is required"},
        BadJsonCase{"DiscountTwentyOne", ITEM(R"(, "section": 1, "discount": 21)"),
                    "items[1].discount: must be a whole number from 1 to 20"},
        BadJsonCase{"TaxRateSix",
                    R"({"items": [{"name": "x", "price": "1", "quantity": 1, "taxRate": 6}]})",
                    "items[1].taxRate: must be a whole number from 1 to 5"},
        BadJsonCase{"SectionNegative", ITEM(R"(, "section": -1)"),
                    "items[1].section: must be a whole number"},
        BadJsonCase{"BothDiscounts", ITEM(R"(, "discount": 1, "discountAmount": "1")"),
                    "items[1]: give either"},
        BadJsonCase{"UnitTooLong", ITEM(R"(, "unit": "1234567890123456")"),
                    "items[1].unit: must be 0 to 15"},
        BadJsonCase{"UnknownOperation",
                    R"({"operation": "refund", "items": [{"name": "x", "price": "1",
                    "quantity": 1, "taxRate": 1}]})",
                    "operation: must be"},
        BadJsonCase{"PaymentAsNumber",
                    R"({"items": [{"name": "x", "price": "1", "quantity": 1, "taxRate": 1}],
                    "payments": {"cash": 100}})",
                    "payments.cash: must be text"},
        BadJsonCase{"UnknownPayment",
                    R"({"items": [{"name": "x", "price": "1", "quantity": 1, "taxRate": 1}],
                    "payments": {"bonus": "1"}})",
                    "payments.bonus: unknown field"}),
    [](const ::testing::TestParamInfo<BadJsonCase>& param) { return param.param.name; });

#undef ITEM

TEST(RegistrationJson, ReadsRequisitesAndRates) {
    std::string error;
    const std::optional<frhost::Registration> registration = frhost::parseRegistrationJson(R"({
        "inn": "7701234567", "regNumber": "0000000001012345",
        "userName": "ООО Ромашка", "settlementPlace": "Магазин", "settlementAddress": "Москва",
        "taxRates": [{"number": 1, "method": 1, "rate": "20.00", "name": "НДС 20%"},
                     {"number": 5, "method": 0, "rate": "0", "name": "БЕЗ НДС"}]
    })",
                                                                                           error);

    ASSERT_TRUE(registration) << error;
    EXPECT_EQ(registration->inn, "7701234567");
    // The number is kept as text, so its leading zeros survive; read as an integer it would shrink
    // to 1012345.
    EXPECT_EQ(registration->regNumber, "0000000001012345");
    // Names are converted to code page 866 while parsing, as in a receipt.
    EXPECT_EQ(registration->userName, cp("ООО Ромашка"));
    ASSERT_EQ(registration->taxRates.size(), 2u);
    EXPECT_EQ(registration->taxRates[0].number, 1);
    EXPECT_EQ(registration->taxRates[0].method, 1);
    // A rate is held in hundredths of a percent: "20.00" becomes 20 * 100 = 2000.
    EXPECT_EQ(registration->taxRates[0].hundredthsOfPercent, 2000);
    EXPECT_EQ(registration->taxRates[0].name, cp("НДС 20%"));
    // The rates keep the order of the document. The number is a field of the rate, not its place
    // in the list: the second entry is rate 5.
    EXPECT_EQ(registration->taxRates[1].number, 5);
}

// Separate from the receipt fixture so that this table reaches only the registration parser.
class BadRegistrationJsonTest : public ::testing::TestWithParam<BadJsonCase> {};

TEST_P(BadRegistrationJsonTest, MessageNamesTheField) {
    std::string error;
    EXPECT_FALSE(frhost::parseRegistrationJson(GetParam().json, error));
    EXPECT_EQ(error.rfind(GetParam().errorStart, 0), 0u) << error;
}

// The length cases are one character over: 13 for an inn of 12, 17 for a regNumber of 16, 31 for a
// rate name of 30. An inn needs a regNumber beside it, yet documents with neither still get as far
// as the fault in their userName or taxRates.
INSTANTIATE_TEST_SUITE_P(
    Faults, BadRegistrationJsonTest,
    ::testing::Values(
        BadJsonCase{"InnWithoutRegNumber", R"({"inn": "7701234567"})", "regNumber: is required"},
        BadJsonCase{"InnTooLong", R"({"inn": "7701234567890", "regNumber": "1"})",
                    "inn: must be 1 to 12"},
        BadJsonCase{"RegNumberTooLong", R"({"inn": "1", "regNumber": "12345678901234567"})",
                    "regNumber: must be 1 to 16"},
        BadJsonCase{"EmptyUserName", R"({"userName": ""})", "userName: must be 1 to 255"},
        BadJsonCase{"RateAboveLimit",
                    R"({"taxRates": [{"number": 1, "method": 1, "rate": "100", "name": "n"}]})",
                    "taxRates[1].rate: must be a percentage"},
        BadJsonCase{"RateNumberSix",
                    R"({"taxRates": [{"number": 6, "method": 1, "rate": "1", "name": "n"}]})",
                    "taxRates[1].number: must be a whole number from 1 to 5"},
        BadJsonCase{"RateNameTooLong",
                    R"({"taxRates": [{"number": 1, "method": 1, "rate": "1",
                    "name": "1234567890123456789012345678901"}]})",
                    "taxRates[1].name: must be 1 to 30"},
        BadJsonCase{"RateWithoutMethod", R"({"taxRates": [{"number": 1, "rate": "1",
                    "name": "n"}]})",
                    "taxRates[1].method: is required"},
        BadJsonCase{"UnknownField", R"({"address": "x"})", "address: unknown field"}),
    [](const ::testing::TestParamInfo<BadJsonCase>& param) { return param.param.name; });

}  // namespace

// The message quotes where the reader stopped; a malformed body must not
// make a message that the service's JSON answer cannot carry.
TEST(DocumentJson, MalformedUtf8IsQuotedEscaped) {
    // Three ways to break UTF-8: a run of bytes that form no valid sequence inside a value, a byte
    // that UTF-8 never uses, and a lead byte in a key whose continuation is missing because the
    // closing quote follows.
    for (const std::string& body :
         {std::string("{\"from\": \"2026\xde\xd3\xdf\xe7to\"}"),
          std::string("{\"name\": \"\xff\"}"), std::string("{\"\xc3\": 1}")}) {
        std::string error;
        EXPECT_FALSE(frhost::parseDocument(body, error));
        EXPECT_EQ(error.rfind("not valid JSON", 0), 0u) << error;
        // With its default settings dump() throws on a string that is not valid UTF-8, so a
        // message quoting the raw bytes would fail here. The cast discards the text, as only the
        // throwing matters.
        EXPECT_NO_THROW(static_cast<void>(nlohmann::json{{"error", error}}.dump())) << error;
        // Looks for a backslash and an x as two plain characters: the bad byte has to be shown in
        // escaped form, not just dropped.
        EXPECT_NE(error.find("\\x"), std::string::npos) << error;
    }
}
