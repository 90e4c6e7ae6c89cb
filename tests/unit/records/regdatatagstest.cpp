#include "codec/taglist.h"
#include "codec/tags.h"
#include "records/regdata.h"
#include "state/printstyle.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/eepromrecords.h"

namespace {

const Bytes kKey(16, 7);

TaxRate rate(std::uint16_t value, std::uint8_t method, const std::string& name) {
    TaxRate r;
    r.setRate(value, method);
    r.setName(name);
    return r;
}

RegData registered() {
    RegData reg = testing_support::validReg(kKey);
    reg.setArchiveId(0xA1B2C3D4);
    reg.setTaxRate(0, rate(2000, 0, "VAT 20"));
    reg.setTaxRate(2, rate(1000, 1, "VAT 10"));
    reg.computeCheck("0123456789", kKey);
    return reg;
}

TEST(RegDataTags, ListHoldsTextsArchiveIdAndRatesInUse) {
    const TagList list = registered().toTagList();
    std::vector<tag::Number> tags;
    for (const TagRecord& record : list) {
        tags.push_back(record.tag());
    }
    EXPECT_EQ(tags,
              (std::vector<tag::Number>{11037, 11018, 11048, 11187, 11009, 11041, 13105, 13107}));
    EXPECT_EQ(list[0].readText(), "0000000001012345");
    EXPECT_EQ(list[4].readText(), "Moscow");
    EXPECT_EQ(list[5].readU32(), 0xA1B2C3D4u);

    const TagList slot2 = list[7].readList();
    ASSERT_EQ(slot2.size(), 3u);
    EXPECT_EQ(slot2[0], TagRecord::ofByte(tag::kTaxMethod, 1));
    EXPECT_EQ(slot2[1], TagRecord::ofU16(tag::kTaxRateValue, 1000));
    EXPECT_EQ(slot2[2], TagRecord::ofText(tag::kTaxRateName, "VAT 10"));
}

TEST(RegDataTags, FreshRecordHasNoRates) {
    EXPECT_EQ(RegData().toTagList().size(), 6u);
}

struct TagValueCase {
    tag::Number tag;
    int status;
    TagRecord expected;
};

class RegDataTagValueTest : public ::testing::TestWithParam<TagValueCase> {};

TEST_P(RegDataTagValueTest, GivesOneRegistrationTag) {
    const RegData::TagValue value = registered().tagValue(GetParam().tag);
    EXPECT_EQ(value.status, GetParam().status);
    EXPECT_EQ(value.record, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tags, RegDataTagValueTest,
    ::testing::Values(TagValueCase{11037, 0, TagRecord::ofText(11037, "0000000001012345")},
                      TagValueCase{11018, 0, TagRecord::ofText(11018, "7701234567")},
                      TagValueCase{11048, 0, TagRecord::ofText(11048, "OOO Romashka")},
                      TagValueCase{11187, 0, TagRecord::ofText(11187, "Shop 1")},
                      TagValueCase{11009, 0, TagRecord::ofText(11009, "Moscow")},
                      TagValueCase{11012, 0, TagRecord::ofTime(11012, 1700000000)},
                      TagValueCase{11041, 0, TagRecord::ofU32(11041, 0xA1B2C3D4)},
                      TagValueCase{13105, 0,
                                   TagRecord::ofList(13105, {TagRecord::ofByte(13102, 0),
                                                             TagRecord::ofU16(13103, 2000),
                                                             TagRecord::ofText(13104, "VAT 20")})},
                      // An unused slot reads as it is stored.
                      TagValueCase{13109, 0,
                                   TagRecord::ofList(13109, {TagRecord::ofByte(13102, 3),
                                                             TagRecord::ofU16(13103, 0),
                                                             TagRecord::ofText(13104, "")})},
                      TagValueCase{11040, 14, TagRecord()}, TagValueCase{13104, 14, TagRecord()},
                      TagValueCase{13110, 14, TagRecord()}, TagValueCase{0, 14, TagRecord()}));

}  // namespace
