/*
 * Checks the cashier, discount and section tables on two levels: single records turned into byte
 * images and back in memory, and whole table files on a temporary board. The image, validity,
 * amount and tag tests touch no files, while the TEST_F cases share a fixture whose board holds
 * the files. The tables also keep data in process-wide caches, so the fixture resets that state
 * around each test. A table is prepared or loaded first, then read and written by number. A
 * restart is imitated by forgetting the cache and going back to the file.
 */
#include "codec/taglist.h"
#include "codec/tags.h"
#include "platform/buildconfig.h"
#include "stores/cashiertable.h"
#include "stores/discounttable.h"
#include "stores/sectiontable.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/processstate.h"
#include "support/tempboard.h"

namespace {

using testing_support::TempBoard;

// Every test starts as a freshly started process on an empty board.
class ReferenceTables : public ::testing::Test {
  protected:
    // Tables loaded by an earlier test in the same binary would otherwise still be in memory, and
    // a test that expects nothing to be loaded yet would fail.
    void SetUp() override { testing_support::resetProcessState(); }
    void TearDown() override { testing_support::resetProcessState(); }

    // As a member it is built before SetUp and destroyed after TearDown, so both resets run while
    // the board still exists.
    TempBoard board;
};

// Checks and cuts nothing, so tests can build records that the tables must refuse, such as number
// 21 or a name of 300 bytes.
Cashier cashier(std::uint8_t number, std::uint16_t rights, std::string name,
                std::uint32_t password) {
    Cashier c;
    c.number = number;
    c.rights = rights;
    c.name = std::move(name);
    c.password = password;
    return c;
}

// ---------------------------------------------------------------- cashiers

TEST(CashierImage, FieldsSitAtTheirOffsets) {
    // The record is 1 byte of number, 2 of rights, 4 of password and 256 of name, which makes 263.
    // Rights go low byte first, so 0x0113 gives 0x13 at offset 1 and 0x01 at offset 2.
    const Bytes image = cashierImage(cashier(7, 0x0113, "Ivan", 0x01020304));
    ASSERT_EQ(image.size(), 263u);
    EXPECT_EQ(image[0], 7);
    EXPECT_EQ(image[1], 0x13);
    EXPECT_EQ(image[2], 0x01);
    // The password is little-endian as well: 0x01020304 is stored as 04 03 02 01.
    EXPECT_EQ(Bytes(image.begin() + 3, image.begin() + 7), (Bytes{0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(std::string(image.begin() + 7, image.begin() + 11), "Ivan");
    // The rest of the name field is zero-filled, so no stray memory gets into the file.
    EXPECT_TRUE(
        std::all_of(image.begin() + 11, image.end(), [](std::uint8_t b) { return b == 0; }));
}

// Of 300 bytes, 255 are kept at offsets 7 to 261, and offset 262 stays free for the terminating
// zero.
TEST(CashierImage, LongNameKeeps255BytesAndTheTerminator) {
    const Bytes image = cashierImage(cashier(1, 1, std::string(300, 'N'), 1));
    EXPECT_EQ(image[261], 'N');
    EXPECT_EQ(image[262], 0);
    Cashier parsed;
    ASSERT_TRUE(cashierFromImage(image, parsed));
    EXPECT_EQ(parsed.name, std::string(255, 'N'));
}

TEST(CashierImage, TerminatorIsForcedWhenParsing) {
    Bytes image = cashierImage(cashier(2, 1, std::string(255, 'N'), 1));
    // Now the 256-byte name field holds no zero at all. The parser has to stop after 255 bytes by
    // itself instead of searching for an end that is not there.
    image[262] = 'X';
    Cashier parsed;
    ASSERT_TRUE(cashierFromImage(image, parsed));
    EXPECT_EQ(parsed.name, std::string(255, 'N'));
}

// One image to parse: the size it is cut or padded to, the number byte put into it, and whether
// parsing should accept it.
struct ImageCase {
    std::size_t size;
    std::uint8_t number;
    bool accepted;
};

class CashierFromImageTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(CashierFromImageTest, NeedsExactSizeAndNumberOneToTwenty) {
    Bytes image = cashierImage(cashier(1, 3, "Olga", 99));
    // The size is changed before the number byte is set. The smallest case keeps 1 byte, so
    // image[0] exists in all of them.
    image.resize(GetParam().size, 0);
    image[0] = GetParam().number;
    // The output starts with recognisable contents, so that a refused image can be shown to leave
    // the name as it was.
    Cashier parsed = cashier(9, 9, "before", 9);
    EXPECT_EQ(cashierFromImage(image, parsed), GetParam().accepted);
    if (GetParam().accepted) {
        EXPECT_EQ(parsed.number, GetParam().number);
        EXPECT_EQ(parsed.name, "Olga");
        EXPECT_EQ(parsed.password, 99u);
        EXPECT_EQ(parsed.rights, 3);
    } else {
        EXPECT_EQ(parsed.name, "before");
    }
}

// Numbers 1 and 20 are the accepted limits, 0 and 21 their neighbours outside. The cases with a
// wrong size use number 5, which is valid, so only the size can be the cause of the refusal.
INSTANTIATE_TEST_SUITE_P(Images, CashierFromImageTest,
                         ::testing::Values(ImageCase{263, 1, true}, ImageCase{263, 20, true},
                                           ImageCase{263, 0, false}, ImageCase{263, 21, false},
                                           ImageCase{262, 5, false}, ImageCase{264, 5, false},
                                           ImageCase{1, 5, false}));

// A cashier and whether isValid should accept it. The name becomes part of the test name, so it
// must be unique and made of characters that GoogleTest allows there.
struct CashierValidityCase {
    const char* name;
    Cashier cashier;
    bool valid;
};

class CashierValidityTest : public ::testing::TestWithParam<CashierValidityCase> {};

TEST_P(CashierValidityTest, NeedsNumberPasswordRightsAndName) {
    EXPECT_EQ(GetParam().cashier.isValid(), GetParam().valid);
}

// Each invalid case differs from the complete one in a single field, so a failure points straight
// at the check that broke.
INSTANTIATE_TEST_SUITE_P(
    Cashiers, CashierValidityTest,
    ::testing::Values(CashierValidityCase{"complete", cashier(3, 1, "A", 1), true},
                      CashierValidityCase{"number0", cashier(0, 1, "A", 1), false},
                      CashierValidityCase{"number21", cashier(21, 1, "A", 1), false},
                      CashierValidityCase{"noPassword", cashier(3, 1, "A", 0), false},
                      CashierValidityCase{"noRights", cashier(3, 0, "A", 1), false},
                      CashierValidityCase{"noName", cashier(3, 1, "", 1), false}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Rights held, the mask asked for, and whether the mask is granted.
struct RightsCase {
    std::uint16_t rights;
    std::uint16_t mask;
    bool granted;
};

class HasRightsTest : public ::testing::TestWithParam<RightsCase> {};

// A mask may hold several rights, and having one of them is not enough: kSales alone does not
// satisfy kSales | kReturns. Extra rights beyond the mask do no harm.
TEST_P(HasRightsTest, EveryBitOfTheMaskIsNeeded) {
    EXPECT_EQ(hasRights(cashier(1, GetParam().rights, "A", 1), GetParam().mask),
              GetParam().granted);
}

INSTANTIATE_TEST_SUITE_P(
    Rights, HasRightsTest,
    ::testing::Values(RightsCase{Rights::kAdministrator, Rights::kCashierTable, true},
                      RightsCase{Rights::kAdministrator, Rights::kSerialNumber, true},
                      RightsCase{Rights::kSales, Rights::kSales, true},
                      RightsCase{Rights::kSales, Rights::kReturns, false},
                      RightsCase{Rights::kSales | Rights::kReturns, Rights::kReturns, true},
                      RightsCase{Rights::kSales, Rights::kSales | Rights::kReturns, false},
                      RightsCase{0x0040, Rights::kGoodsTables, false},
                      RightsCase{0, Rights::kSales, false}));

// Preparing an empty board writes a full table of 20 records, 5260 bytes, in which only number 20
// can log in.
TEST_F(ReferenceTables, FreshRegisterLetsOnlyTheAdministratorIn) {
    ASSERT_TRUE(prepareCashiers());
    EXPECT_EQ(board.readFile(kCashiersPath).size(), 20u * 263u);

    Cashier admin;
    ASSERT_TRUE(loginCashier(20, FISCAL_ADMIN_PASSWORD_VALUE, admin));
    EXPECT_EQ(admin.number, 20);
    EXPECT_EQ(admin.rights, 0x3FF);
    EXPECT_EQ(admin.name, "\x96\x92\x8E");  // "ЦТО"

    // Password 0 is tried because a record that nobody has set up must not open with an empty
    // password. The administrator's password must not work under another number either.
    for (int number = 1; number <= 19; ++number) {
        Cashier out;
        EXPECT_FALSE(loginCashier(number, 0, out)) << number;
        EXPECT_FALSE(loginCashier(number, FISCAL_ADMIN_PASSWORD_VALUE, out)) << number;
    }
    Cashier out;
    // Numbers next to the table's limits are refused even with a password that is right for number
    // 20.
    EXPECT_FALSE(loginCashier(0, FISCAL_ADMIN_PASSWORD_VALUE, out));
    EXPECT_FALSE(loginCashier(21, FISCAL_ADMIN_PASSWORD_VALUE, out));
}

// The record is filled in although the login fails, so a caller has to go by the return value and
// not by what it finds in the output.
TEST_F(ReferenceTables, WrongPasswordFailsButYieldsTheRecord) {
    ASSERT_TRUE(prepareCashiers());
    Cashier out;
    EXPECT_FALSE(loginCashier(20, FISCAL_ADMIN_PASSWORD_VALUE + 1, out));
    EXPECT_EQ(out.number, 20);
    EXPECT_EQ(out.rights, 0x3FF);
}

TEST_F(ReferenceTables, WrittenCashierLogsInFromCacheAndFromFile) {
    ASSERT_TRUE(prepareCashiers());
    ASSERT_TRUE(writeCashier(cashier(5, Rights::kSales, "Ivan", 1234)));

    Cashier out;
    EXPECT_TRUE(loginCashier(5, 1234, out));
    EXPECT_EQ(out.name, "Ivan");

    // With the cache dropped, the second login can only succeed if writeCashier also put the
    // record into the file.
    forgetCashiers();
    EXPECT_TRUE(loginCashier(5, 1234, out));
    Cashier read;
    ASSERT_TRUE(readCashier(5, read));
    EXPECT_EQ(read.rights, Rights::kSales);
    // The record was replaced in place: the file still holds exactly 20 records.
    EXPECT_EQ(board.readFile(kCashiersPath).size(), 20u * 263u);
}

TEST_F(ReferenceTables, CacheServesLoginsWithoutTheFile) {
    ASSERT_TRUE(prepareCashiers());
    Cashier out;
    ASSERT_TRUE(loginCashier(20, FISCAL_ADMIN_PASSWORD_VALUE, out));
    // With the file gone, a login that still succeeds must have come from memory. Cashier 3 stays
    // refused, so the missing file does not loosen the check.
    std::filesystem::remove(board.path(kCashiersPath));
    EXPECT_TRUE(loginCashier(20, FISCAL_ADMIN_PASSWORD_VALUE, out));
    EXPECT_FALSE(loginCashier(3, 0, out));
}

TEST_F(ReferenceTables, ExistingCashierFileIsKept) {
    ASSERT_TRUE(prepareCashiers());
    // Number 20 is the record that a fresh table fills with the default administrator, so a second
    // prepareCashiers that rebuilt the file would bring the old password back and be noticed.
    ASSERT_TRUE(writeCashier(cashier(20, Rights::kAdministrator, "Boss", 777)));
    ASSERT_TRUE(prepareCashiers());
    // Makes the logins below look at the file, since the cache alone could hide that it had been
    // overwritten.
    forgetCashiers();
    Cashier out;
    EXPECT_TRUE(loginCashier(20, 777, out));
    EXPECT_FALSE(loginCashier(20, FISCAL_ADMIN_PASSWORD_VALUE, out));
}

// A record's position decides its number. The stored number byte is 0 here, which cashierFromImage
// refuses, yet reading number 5 still succeeds and reports 5.
TEST_F(ReferenceTables, ReadGivesTheRequestedNumberWhateverTheFileSays) {
    ASSERT_TRUE(prepareCashiers());
    Bytes file = board.readFile(kCashiersPath);
    file[4 * 263] = 0;  // record 5's number byte
    board.writeFile(kCashiersPath, file);
    Cashier out;
    ASSERT_TRUE(readCashier(5, out));
    EXPECT_EQ(out.number, 5);
}

TEST_F(ReferenceTables, DanglingLinkCountsAsMissing) {
    // The name is present in the directory but leads to no file. Preparing must still succeed and
    // leave a table that lets the default administrator in.
    std::filesystem::create_symlink(board.path("/nv/nowhere"), board.path(kCashiersPath));
    ASSERT_TRUE(prepareCashiers());
    Cashier out;
    EXPECT_TRUE(loginCashier(20, FISCAL_ADMIN_PASSWORD_VALUE, out));
}

TEST_F(ReferenceTables, NumbersOutsideTheTableAreRefused) {
    ASSERT_TRUE(prepareCashiers());
    ASSERT_TRUE(loadDiscounts());
    ASSERT_TRUE(loadSections());
    Cashier c;
    Discount d;
    Section s;
    // 0 and 21 lie just outside the range 1 to 20, and 255 is the largest value that the number
    // byte can hold.
    for (int number : {0, 21, 255}) {
        EXPECT_FALSE(readCashier(number, c));
        EXPECT_FALSE(writeCashier(cashier(static_cast<std::uint8_t>(number), 1, "A", 1)));
        EXPECT_FALSE(getDiscount(number, d));
        d.number = static_cast<std::uint8_t>(number);
        EXPECT_FALSE(writeDiscount(d));
        EXPECT_FALSE(getSection(number, s));
        EXPECT_FALSE(writeSection(Section(static_cast<std::uint8_t>(number), "X")));
    }
    // The refused writes must not have lengthened a file either. A record written at position 21
    // would have made the cashier file 5523 bytes instead of 5260.
    EXPECT_EQ(board.readFile(kCashiersPath).size(), 20u * 263u);
    EXPECT_EQ(board.readFile(kDiscountsPath).size(), 20u * 141u);
    EXPECT_EQ(board.readFile(kSectionsPath).size(), 20u * 128u);
}

// Without the directory no table file can be opened or created, and each of these calls has to
// report that by returning false.
TEST_F(ReferenceTables, UnreachableFilesGiveFalse) {
    board.removeNvDirectory();
    Cashier c;
    // The discount is valid in number, kind and value, so writeDiscount can fail only because of
    // the file.
    Discount d = {};
    d.number = 1;
    d.kind = Discount::kFixedAmount;
    d.value = 100;
    EXPECT_FALSE(prepareCashiers());
    EXPECT_FALSE(readCashier(1, c));
    EXPECT_FALSE(writeCashier(cashier(1, 1, "A", 1)));
    EXPECT_FALSE(loginCashier(20, FISCAL_ADMIN_PASSWORD_VALUE, c));
    EXPECT_FALSE(loadDiscounts());
    EXPECT_FALSE(writeDiscount(d));
    EXPECT_FALSE(loadSections());
    EXPECT_FALSE(writeSection(Section(1, "X")));
}

// ---------------------------------------------------------------- discounts

Discount discount(std::uint8_t number, std::uint32_t kind, std::int64_t value,
                  std::string name = {}) {
    // Like the cashier helper, this takes any values, including kinds and numbers that the table
    // does not accept.
    Discount d;
    d.number = number;
    d.kind = kind;
    d.value = value;
    d.name = std::move(name);
    return d;
}

// The record is 1 byte of number, 4 of kind, 8 of value and 128 of name, which makes 141. The name
// starts at offset 13, so 127 bytes reach offset 139 and offset 140 is the terminator.
TEST(DiscountImage, FieldsSitAtTheirOffsetsAndLongNamesKeep127Bytes) {
    const Bytes image = discountImage(discount(4, 1, -2, std::string(200, 'D')));
    ASSERT_EQ(image.size(), 141u);
    EXPECT_EQ(image[0], 4);
    EXPECT_EQ(Bytes(image.begin() + 1, image.begin() + 5), (Bytes{1, 0, 0, 0}));
    // The value is a signed 64-bit number stored low byte first: -2 becomes FE followed by seven
    // FF. The parse below must give the sign back.
    EXPECT_EQ(Bytes(image.begin() + 5, image.begin() + 13),
              (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(image[139], 'D');
    EXPECT_EQ(image[140], 0);

    Discount parsed;
    ASSERT_TRUE(discountFromImage(image, parsed));
    EXPECT_EQ(parsed.kind, 1u);
    EXPECT_EQ(parsed.value, -2);
    EXPECT_EQ(parsed.name, std::string(127, 'D'));
}

TEST(DiscountImage, RefusesOtherSizesAndNumbers) {
    Discount parsed;
    Bytes image = discountImage(discount(4, 0, 5));
    // One byte short and, after the push_back, one byte too long: 140 and 142 are refused,
    // although the record's own fields are in order.
    EXPECT_FALSE(discountFromImage(Bytes(image.begin(), image.end() - 1), parsed));
    image.push_back(0);
    EXPECT_FALSE(discountFromImage(image, parsed));
    // discountImage writes a number outside 1 to 20 as it is; the refusal happens when the image
    // is parsed.
    EXPECT_FALSE(discountFromImage(discountImage(discount(0, 0, 5)), parsed));
    EXPECT_FALSE(discountFromImage(discountImage(discount(21, 0, 5)), parsed));
}

// Kind 0 takes off a fixed amount and kind 1 a percentage, as the amount cases below show. Other
// kinds are invalid, and the value has to be at least 1.
TEST(DiscountValidity, NeedsAKnownKindAndAPositiveValue) {
    EXPECT_TRUE(discount(1, 0, 1).isValid());
    EXPECT_TRUE(discount(1, 1, 1).isValid());
    EXPECT_FALSE(discount(1, 2, 1).isValid());
    EXPECT_FALSE(discount(1, 7, 1).isValid());
    EXPECT_FALSE(discount(1, 0, 0).isValid());
    EXPECT_FALSE(discount(1, 1, -100).isValid());
}

// A discount, the line total it is applied to and the amount to take off. Decimal is given its
// scale first, so Decimal(100, 12345) is 123.45.
struct AmountCase {
    const char* name;
    Discount discount;
    Decimal line;
    Decimal expected;
};

class DiscountAmountTest : public ::testing::TestWithParam<AmountCase> {};

TEST_P(DiscountAmountTest, TakesTheRightAmountOffTheLine) {
    EXPECT_EQ(discountAmount(GetParam().discount, GetParam().line), GetParam().expected);
}

// A percentage is held in hundredths of a percent: 1000 is 10.00 %. The result keeps the line's
// scale, so 123.456 gives 12.3456, rounded to 12.346. A fixed value is in hundredths whatever the
// line's scale: 500 is 5.00. A line that is zero or negative gets no percentage discount.
INSTANTIATE_TEST_SUITE_P(
    Discounts, DiscountAmountTest,
    ::testing::Values(
        // 12.345 has its tie go to the even neighbour.
        AmountCase{"tenPercent", discount(1, 1, 1000), Decimal(100, 12345), Decimal(100, 1234)},
        AmountCase{"percentAtLineScale", discount(1, 1, 1000), Decimal(1000, 123456),
                   Decimal(1000, 12346)},
        AmountCase{"percentOfZero", discount(1, 1, 1000), Decimal(100, 0), Decimal(100, 0)},
        AmountCase{"percentOfNegative", discount(1, 1, 1000), Decimal(100, -500), Decimal(100, 0)},
        AmountCase{"fixed", discount(1, 0, 500), Decimal(100, 1000), Decimal(100, 500)},
        AmountCase{"fixedInKopecksWhateverTheLineScale", discount(1, 0, 500), Decimal(1000, 10000),
                   Decimal(100, 500)},
        AmountCase{"zeroValue", discount(1, 1, 0), Decimal(100, 1000), Decimal(100, 0)}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(DiscountTitle, NamesTheDiscount) {
    // An unset kind gives no title even when a name is stored. Otherwise the name wins, and
    // without one a standard text is used, to which only a percentage adds its value: 1050 becomes
    // 10.50%.
    EXPECT_EQ(discountTitle(discount(1, 2, 100, "Unset")), "");
    EXPECT_EQ(discountTitle(discount(1, 1, 100, "Club card")), "Club card");
    EXPECT_EQ(discountTitle(discount(1, 1, 1050)), "\x91\x8A\x88\x84\x8A\x80 10.50%");
    EXPECT_EQ(discountTitle(discount(1, 0, 1050)), "\x91\x8A\x88\x84\x8A\x80");
}

TEST_F(ReferenceTables, UnsetDiscountReadsAsNotSet) {
    ASSERT_TRUE(loadDiscounts());
    EXPECT_EQ(board.readFile(kDiscountsPath).size(), 20u * 141u);
    Discount out;
    // A number inside the table without a discount is no error: the call succeeds and the kind
    // says kNotSet. False is kept for numbers outside the table.
    ASSERT_TRUE(getDiscount(7, out));
    EXPECT_EQ(out.number, 7);
    EXPECT_EQ(out.kind, Discount::kNotSet);
    EXPECT_FALSE(getDiscount(21, out));
}

TEST_F(ReferenceTables, MapHoldsOnlyValidDiscounts) {
    ASSERT_TRUE(loadDiscounts());
    ASSERT_TRUE(writeDiscount(discount(3, 1, 1000, "Ten")));
    Discount out;
    ASSERT_TRUE(getDiscount(3, out));
    EXPECT_EQ(out.name, "Ten");

    // An invalid discount is stored but leaves the map.
    ASSERT_TRUE(writeDiscount(discount(3, 2, 1000, "Off")));
    ASSERT_TRUE(getDiscount(3, out));
    EXPECT_EQ(out.kind, Discount::kNotSet);
    EXPECT_EQ(out.name, "");
    Bytes file = board.readFile(kDiscountsPath);
    // Record 3 starts at 2 * 141 = 282 and its name 13 bytes later, so the three letters are at
    // offsets 295 to 297.
    EXPECT_EQ(std::string(file.begin() + 2 * 141 + 13, file.begin() + 2 * 141 + 16), "Off");

    ASSERT_TRUE(writeDiscount(discount(9, 0, 250, "Fixed")));
    forgetDiscounts();
    // Once forgotten, the discount reads as not set until the next load, although the file still
    // holds it. The call itself goes on succeeding, unlike getSection, which returns false before
    // loading.
    ASSERT_TRUE(getDiscount(9, out));
    EXPECT_EQ(out.kind, Discount::kNotSet);
    ASSERT_TRUE(loadDiscounts());
    ASSERT_TRUE(getDiscount(9, out));
    EXPECT_EQ(out.value, 250);
    // Loading filters as writing does: record 3 is in the file with its kind 2, but does not come
    // back into the map.
    ASSERT_TRUE(getDiscount(3, out));
    EXPECT_EQ(out.kind, Discount::kNotSet);
}

// ---------------------------------------------------------------- sections

TEST(SectionImage, NameKeeps126BytesAndStopsAtNul) {
    // The constructor already cuts the name, so name() and the stored image agree. The record is 1
    // byte of number and 127 of name, the last one a terminator.
    Section longName(2, std::string(200, 'S'));
    EXPECT_EQ(longName.name(), std::string(126, 'S'));
    const Bytes image = sectionImage(longName);
    ASSERT_EQ(image.size(), 128u);
    EXPECT_EQ(image[0], 2);
    EXPECT_EQ(image[126], 'S');
    EXPECT_EQ(image[127], 0);

    // The length 9 is given explicitly, because a plain literal would end the string at the inner
    // zero. What follows that zero must not reach the image.
    const Bytes cut = sectionImage(Section(3, std::string("Milk\0Eggs", 9)));
    EXPECT_EQ(std::string(cut.begin() + 1, cut.begin() + 5), "Milk");
    EXPECT_TRUE(std::all_of(cut.begin() + 5, cut.end(), [](std::uint8_t b) { return b == 0; }));

    const Bytes unnamed = sectionImage(Section(20));
    EXPECT_EQ(unnamed[0], 20);
}

TEST(SectionImage, ParsingTakesBytesOneTo126) {
    // No byte is zero, so the name is limited only by its field: bytes 1 to 126 are taken and the
    // Z at 127 is left out.
    Bytes image(128, 'Z');
    image[0] = 5;
    Section parsed;
    ASSERT_TRUE(sectionFromImage(image, parsed));
    EXPECT_EQ(parsed.number(), 5);
    EXPECT_EQ(parsed.name(), std::string(126, 'Z'));
    image[0] = 0;
    EXPECT_FALSE(sectionFromImage(image, parsed));
    // A valid number is put back first, so that the last refusal is due to the size of 127 alone.
    image[0] = 5;
    image.pop_back();
    EXPECT_FALSE(sectionFromImage(image, parsed));
}

TEST(SectionTags, NumberAndNameAsNestedRecord) {
    const TagRecord named = sectionToTags(Section(4, "Bakery"));
    EXPECT_EQ(named.tag(), tag::kSection);
    const TagList children = named.readList();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0], TagRecord::ofByte(tag::kSectionNumber, 4));
    EXPECT_EQ(children[1], TagRecord::ofText(tag::kSectionName, "Bakery"));

    // A section without a name gets no name child at all, not an empty one.
    const TagList unnamed = sectionToTags(Section(4)).readList();
    ASSERT_EQ(unnamed.size(), 1u);
    EXPECT_EQ(unnamed[0].tag(), tag::kSectionNumber);

    Section parsed;
    ASSERT_TRUE(sectionFromTags(named, parsed));
    EXPECT_EQ(parsed, Section(4, "Bakery"));
}

TEST(SectionTags, ParsingNeedsTheSectionTagAndAValidNumber) {
    // Given contents of its own, so that the check after the refusals can show that none of them
    // changed it.
    Section parsed(9, "kept");
    const TagList numberZero{TagRecord::ofByte(tag::kSectionNumber, 0)};
    // The number has to be a one-byte record. The value 4 would be valid, but a two-byte record
    // under the same tag is refused.
    const TagList numberAsU16{TagRecord::ofU16(tag::kSectionNumber, 4)};
    const TagList noNumber{TagRecord::ofText(tag::kSectionName, "X")};
    EXPECT_FALSE(sectionFromTags(TagRecord::ofList(tag::kSection, numberZero), parsed));
    EXPECT_FALSE(sectionFromTags(TagRecord::ofList(tag::kSection, numberAsU16), parsed));
    EXPECT_FALSE(sectionFromTags(TagRecord::ofList(tag::kSection, noNumber), parsed));
    EXPECT_FALSE(sectionFromTags(
        TagRecord::ofList(tag::kReceiptItem, {TagRecord::ofByte(tag::kSectionNumber, 4)}), parsed));
    EXPECT_EQ(parsed, Section(9, "kept"));

    // Children may come in any order here, and the unknown one is skipped. The name of 150 bytes
    // is cut to 126, as in the constructor.
    const TagList extra{TagRecord::ofText(tag::kItemName, "ignored"),
                        TagRecord::ofByte(tag::kSectionNumber, 20),
                        TagRecord::ofText(tag::kSectionName, std::string(150, 'n'))};
    ASSERT_TRUE(sectionFromTags(TagRecord::ofList(tag::kSection, extra), parsed));
    EXPECT_EQ(parsed, Section(20, std::string(126, 'n')));
}

TEST_F(ReferenceTables, SectionsAreServedOnlyOnceLoaded) {
    Section out;
    // Before loading there is nothing to serve, not even an empty section. After loading, a
    // section without a name is returned with its number filled in.
    EXPECT_FALSE(getSection(1, out));
    ASSERT_TRUE(loadSections());
    EXPECT_EQ(board.readFile(kSectionsPath).size(), 20u * 128u);
    ASSERT_TRUE(getSection(3, out));
    EXPECT_EQ(out, Section(3));
}

TEST_F(ReferenceTables, WrittenSectionSurvivesARestart) {
    ASSERT_TRUE(loadSections());
    ASSERT_TRUE(writeSection(Section(6, std::string(200, 'w'))));
    Section out;
    ASSERT_TRUE(getSection(6, out));
    // The cut name is visible at once, before any reload, so memory and file hold the same text.
    EXPECT_EQ(out.name(), std::string(126, 'w'));

    // A record whose number byte was spoilt still lands at its position.
    Bytes file = board.readFile(kSectionsPath);
    // Record 6 starts at 5 * 128 = 640 with its number byte. sectionFromImage alone would refuse
    // the 0, but loading goes by position.
    file[5 * 128] = 0;
    board.writeFile(kSectionsPath, file);
    forgetSections();
    ASSERT_TRUE(loadSections());
    ASSERT_TRUE(getSection(6, out));
    EXPECT_EQ(out, Section(6, std::string(126, 'w')));
}

}  // namespace
