/*
 * Pins the binary form of TagRecord and TagList: a two-byte tag, a two-byte length and the value,
 * numbers low byte first. The first tests cover the typed writers and readers of a value, the next
 * ones the parsing of whole records, and the later ones records whose value is itself a list of
 * records. Failure paths matter as much as success: the tests check what is left in the record,
 * the flag and the input when parsing stops.
 */
#include "codec/taglist.h"
#include "codec/tagrecord.h"
#include "codec/tags.h"

#include <limits>

#include <gtest/gtest.h>

namespace {

// Uses EXPECT, as gtest's ASSERT macros cannot be used in a function that returns a value; a bad
// literal fails the test but the run goes on.
Bytes hex(const char* text) {
    Bytes bytes;
    EXPECT_TRUE(fromHex(text, bytes)) << text;
    return bytes;
}

// The variable forms use the fewest bytes but at least one: 300 is 0x012C and becomes 2C01, 0
// becomes 00, and 2^40 needs six bytes. A decimal puts its count of places before the mantissa:
// 1500 over 1000 is 03, then DC05. The nested list leaves out the invalid middle record.
TEST(TagRecordEncoding, WritersProduceTheirValueBytes) {
    struct Case {
        const char* name;
        TagRecord record;
        const char* valueHex;
    };
    const Case cases[] = {
        {"byte", TagRecord::ofByte(tag::kOperationType, 3), "03"},
        {"u16", TagRecord::ofU16(tag::kShiftNumber, 0x1234), "3412"},
        {"u32", TagRecord::ofU32(tag::kDocumentNumber, 0xA1B2C3D4), "D4C3B2A1"},
        {"time", TagRecord::ofTime(tag::kDocumentDateTime, 1700000000), "00F15365"},
        {"time keeps the low 32 bits", TagRecord::ofTime(tag::kDocumentDateTime, 0x100000002LL),
         "02000000"},
        {"VarUInt 0", TagRecord::ofVarUInt(tag::kReceiptTotal, 0), "00"},
        {"VarUInt 300", TagRecord::ofVarUInt(tag::kReceiptTotal, 300), "2C01"},
        {"VarUInt 2^40", TagRecord::ofVarUInt(tag::kReceiptTotal, 1ULL << 40), "000000000001"},
        {"VarUInt of a negative mantissa",
         TagRecord::ofVarUInt(tag::kReceiptTotal, static_cast<std::uint64_t>(-2LL)),
         "FEFFFFFFFFFFFFFF"},
        {"VarDecimal 1.500", TagRecord::ofVarDecimal(tag::kQuantity, Decimal(1000, 1500)),
         "03DC05"},
        {"VarDecimal 0 at scale 1", TagRecord::ofVarDecimal(tag::kQuantity, Decimal(1, 0)), "0000"},
        {"text", TagRecord::ofText(tag::kItemName, "AB\x8E"), "41428E"},
        {"empty text", TagRecord::ofText(tag::kItemName, ""), ""},
        {"nested",
         TagRecord::ofList(tag::kReceiptItem,
                           TagList{TagRecord::ofByte(tag::kTaxRateIndex, 1), TagRecord(),
                                   TagRecord::ofText(tag::kItemName, "A")}),
         "BF2B010001"
         "162B010041"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.record.valueHex(), c.valueHex) << c.name;
    }
}

// The new value must replace the old one whole: nine bytes of text shrink to two, then to one,
// with no remainder.
TEST(TagRecordEncoding, TypedSettersKeepTheTag) {
    TagRecord record = TagRecord::ofText(tag::kItemName, "long text");
    record.setU16(7);
    EXPECT_EQ(record.tag(), tag::kItemName);
    EXPECT_EQ(record.value(), hex("0700"));
    record.setVarUInt(0);
    EXPECT_EQ(record.value(), hex("00"));
}

// The fixed readers want exactly 1, 2 and 4 bytes; time takes 4 or 8. Of the eight-byte form only
// the low half counts: 00F15365 gives 1700000000 and the 01 above it is dropped.
TEST(TagRecordEncoding, FixedWidthReadersAcceptOnlyTheirLength) {
    struct Case {
        const char* valueHex;
        std::uint32_t byteValue;
        std::uint32_t u16Value;
        std::uint32_t u32Value;
        std::int64_t timeValue;
    };
    // A 0 in a column means the length does not fit that reader.
    const Case cases[] = {
        {"", 0, 0, 0, 0},
        {"7F", 0x7F, 0, 0, 0},
        {"3412", 0, 0x1234, 0, 0},
        {"563412", 0, 0, 0, 0},
        {"D4C3B2A1", 0, 0, 0xA1B2C3D4, 0xA1B2C3D4},
        {"0102030405", 0, 0, 0, 0},
        {"00F1536501000000", 0, 0, 0, 1700000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.valueHex);
        const TagRecord record(tag::kDocumentNumber, hex(c.valueHex));
        // Set to true before each read, so a false can only have come from the reader.
        bool ok = true;
        EXPECT_EQ(record.readByte(&ok), c.byteValue);
        // Works because no case holds a real zero; a stored 00 would need its own column for the
        // expected flag.
        EXPECT_EQ(ok, c.byteValue != 0);
        ok = true;
        EXPECT_EQ(record.readU16(&ok), c.u16Value);
        EXPECT_EQ(ok, c.u16Value != 0);
        ok = true;
        EXPECT_EQ(record.readU32(&ok), c.u32Value);
        EXPECT_EQ(ok, c.u32Value != 0);
        ok = true;
        EXPECT_EQ(record.readTime(&ok), c.timeValue);
        EXPECT_EQ(ok, c.timeValue != 0);
        // Readers without a flag just give the value.
        EXPECT_EQ(record.readU32(), c.u32Value);
    }
}

// The bytes are taken low first, at most eight of them: in the nine-byte case the closing FF is
// ignored and the value stays 300.
TEST(TagRecordEncoding, VarUIntReadsAnyLength) {
    struct Case {
        const char* valueHex;
        std::uint64_t value;
    };
    const Case cases[] = {
        {"", 0},
        {"2C", 44},
        {"2C01", 300},
        {"2C01000000000000FF", 300},
        {"000000000001", 1ULL << 40},
        {"FFFFFFFFFFFFFFFF", std::numeric_limits<std::uint64_t>::max()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TagRecord(tag::kReceiptTotal, hex(c.valueHex)).readVarUInt(), c.value)
            << c.valueHex;
    }
}

// The first byte is the number of places, the rest a mantissa of up to eight bytes. A shorter
// mantissa is not sign-extended, so 09FF gives 255, while the full eight bytes can give -2. An
// empty value reads as 0 at scale 1.
TEST(TagRecordEncoding, VarDecimalReadsAnyLength) {
    struct Case {
        const char* valueHex;
        std::uint32_t scale;
        std::int64_t mantissa;
    };
    const Case cases[] = {
        {"03DC05", 1000, 1500},
        {"", 1, 0},
        {"02", 100, 0},
        {"09FF", 1000000000, 255},
        {"02FEFFFFFFFFFFFFFF", 100, -2},
        {"022C0100000000000077", 100, 300},
        // No u32 scale has ten places or more: such a value is left unset.
        {"0A01", 0, 0},
        {"FF01", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.valueHex);
        const Decimal d = TagRecord(tag::kQuantity, hex(c.valueHex)).readVarDecimal();
        EXPECT_EQ(d.scale(), c.scale);
        EXPECT_EQ(d.mantissa(), c.mantissa);
    }
}

TEST(TagRecordEncoding, TypedValuesRoundTrip) {
    const Decimal quantity(1000, -123456789012LL);
    EXPECT_EQ(TagRecord::ofVarDecimal(tag::kQuantity, quantity).readVarDecimal(), quantity);
    const std::uint64_t amount = 9876543210123ULL;
    EXPECT_EQ(TagRecord::ofVarUInt(tag::kPrice, amount).readVarUInt(), amount);
    EXPECT_EQ(TagRecord::ofText(tag::kItemName, "\x8F\xE0\xA8").readText(), "\x8F\xE0\xA8");
}

TEST(TagRecordBinary, InvalidRecordsSerialiseToNothing) {
    EXPECT_TRUE(TagRecord().serialise().empty());
    EXPECT_TRUE(TagRecord(0, hex("0102")).serialise().empty());
    // 0xFFFF bytes is one more than a record may hold, although the length field itself could
    // express it.
    const TagRecord tooLong(tag::kItemName, Bytes(0xFFFF, 0x41));
    EXPECT_FALSE(tooLong.isValid());
    EXPECT_TRUE(tooLong.serialise().empty());
}

TEST(TagRecordBinary, LongestValueSerialisesAndParsesBack) {
    const TagRecord longest(tag::kItemName, Bytes(TagRecord::kMaxValueBytes, 0x41));
    const Bytes image = longest.serialise();
    ASSERT_EQ(image.size(), TagRecord::kMaxValueBytes + 4);
    // Tag 0x2B16 and length 0xFFFE, both low byte first.
    EXPECT_EQ(toHex(image.data(), 4), "162BFEFF");
    TagRecord parsed;
    ASSERT_TRUE(parsed.parseExact(image));
    EXPECT_EQ(parsed, longest);
}

// On failure the value is emptied, yet the tag survives once all four header bytes were there:
// 012B050041 promises five bytes, has one, and leaves tag 11009, while the three bytes 012B00
// leave tag 0.
TEST(TagRecordBinary, ParseExactNeedsTheWholeInputToBeOneRecord) {
    struct Case {
        const char* inputHex;
        bool parsed;
        tag::Number tag;
        const char* valueHex;
    };
    const Case cases[] = {
        {"012B0000", true, 11009, ""},     {"012B050041", false, 11009, ""},
        {"012B010041", true, 11009, "41"}, {"012B01004142", false, 11009, ""},
        {"012B00", false, 0, ""},          {"", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inputHex);
        TagRecord record = TagRecord::ofText(tag::kItemName, "previous");
        EXPECT_EQ(record.parseExact(hex(c.inputHex)), c.parsed);
        EXPECT_EQ(record.tag(), c.tag);
        EXPECT_EQ(record.valueHex(), c.valueHex);
    }
}

TEST(TagRecordBinary, ParseNextTakesOneRecordOffTheFront) {
    Bytes input =
        hex("1E2B02000500"
            "162B0100417F");
    TagRecord record;
    ASSERT_TRUE(record.parseNext(input));
    EXPECT_EQ(record, TagRecord::ofU16(tag::kShiftNumber, 5));
    EXPECT_EQ(input, hex("162B0100417F"));

    ASSERT_TRUE(record.parseNext(input));
    EXPECT_EQ(record, TagRecord::ofText(tag::kItemName, "A"));
    EXPECT_EQ(input, hex("7F"));

    // The single byte 7F cannot hold a header: the record is reset and the input left for the
    // caller.
    EXPECT_FALSE(record.parseNext(input));
    EXPECT_EQ(record, TagRecord());
    EXPECT_EQ(input, hex("7F"));
}

TEST(TagRecordBinary, ParseNextLeavesATruncatedRecordInPlace) {
    for (const char* truncated : {"262B05004142", "262B", "262BFFFF"}) {
        SCOPED_TRACE(truncated);
        Bytes input = hex(truncated);
        const Bytes before = input;
        TagRecord record = TagRecord::ofByte(tag::kOperationType, 1);
        EXPECT_FALSE(record.parseNext(input));
        // Unlike parseExact, a failed parseNext does not keep the tag it saw.
        EXPECT_EQ(record.tag(), 0);
        EXPECT_EQ(record.length(), 0u);
        EXPECT_EQ(input, before);
    }
}

TEST(TagRecordNested, ReadListSkipsEmptyChildren) {
    // The first child has tag 0 and one byte of value; its length is still needed to step over it
    // to the next.
    const TagRecord parent(tag::kCounterBlock, hex("0000010041"
                                                   "1E2B02000500"));
    bool ok = false;
    const TagList children = parent.readList(&ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0], TagRecord(tag::kShiftNumber, hex("0500")));
}

// Children read before the trouble are kept, and the flag alone tells that the list is incomplete.
// A value that yields no child counts as a failure too, whereas a child with a tag and no value,
// 262B0000, is a full child.
TEST(TagRecordNested, ReadListReportsWhatItCouldNotRead) {
    struct Case {
        const char* name;
        TagRecord parent;
        std::size_t children;
        bool ok;
    };
    const Case cases[] = {
        {"last child truncated",
         TagRecord(tag::kReceiptItem, hex("BF2B010001"
                                          "262B050041")),
         1, false},
        {"stray bytes at the end",
         TagRecord(tag::kReceiptItem, hex("BF2B010001"
                                          "2600")),
         1, false},
        {"empty value", TagRecord(tag::kReceiptItem, {}), 0, false},
        {"only empty children",
         TagRecord(tag::kReceiptItem, hex("00000000"
                                          "0000010041")),
         0, false},
        {"invalid parent", TagRecord(0, hex("BF2B010001")), 0, false},
        {"two children",
         TagRecord(tag::kReceiptItem, hex("BF2B010001"
                                          "262B0000")),
         2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at the opposite of the expected value, so the reader must write the flag on
        // success as well as on failure.
        bool ok = !c.ok;
        EXPECT_EQ(c.parent.readList(&ok).size(), c.children);
        EXPECT_EQ(ok, c.ok);
    }
}

TEST(TagRecordNested, NestedListsRoundTrip) {
    TagList rate{TagRecord::ofByte(tag::kTaxMethod, 1), TagRecord::ofU16(tag::kTaxRateValue, 2000),
                 TagRecord::ofText(tag::kTaxRateName, "\x8D\x84\x91 20%")};
    TagList registration{TagRecord::ofText(tag::kInn, "7701234567"),
                         TagRecord::ofList(tag::taxRateSlot(0), rate),
                         TagRecord::ofTime(tag::kRegDateTime, 1700000000)};
    const TagRecord outer = TagRecord::ofList(tag::kCounterBlock, registration);

    TagRecord parsed;
    ASSERT_TRUE(parsed.parseExact(outer.serialise()));
    bool ok = false;
    const TagList children = parsed.readList(&ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(children, registration);
    // The slot was written as taxRateSlot(0) and is looked up as kFirstTaxRate, so the two must
    // name the same tag.
    const TagRecord* slot = children.find(tag::kFirstTaxRate);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->readList(), rate);
}

TEST(TagListBinary, SerialiseDropsInvalidRecordsAndParseReadsTheRestBack) {
    TagList list{TagRecord::ofU32(tag::kDocumentNumber, 42), TagRecord(),
                 TagRecord::ofVarUInt(tag::kReceiptTotal, 70500),
                 TagRecord::ofVarUInt(tag::kReceiptTotal, 100)};
    const Bytes image = list.serialise();
    // serialisedSize must skip the invalid record as well: 8 + 7 + 5 bytes make 20.
    EXPECT_EQ(image.size(), list.serialisedSize());
    EXPECT_EQ(toHex(image),
              "202B04002A000000"
              "0C2B0300641301"
              "0C2B010064");

    bool ok = false;
    const TagList parsed = TagList::parse(image, &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(parsed.size(), 3u);
    EXPECT_EQ(parsed[1].readVarUInt(), 70500u);
    EXPECT_EQ(parsed.find(tag::kReceiptTotal)->readVarUInt(), 70500u) << "first of a repeated tag";
    EXPECT_EQ(parsed.find(tag::kCashPaid), nullptr);
}

TEST(TagRecordHex, ValueDumpsAsUpperCaseHex) {
    EXPECT_EQ(TagRecord(tag::kItemName, {0x0A, 0x1B, 0xFF}).valueHex(), "0A1BFF");
}

}  // namespace
