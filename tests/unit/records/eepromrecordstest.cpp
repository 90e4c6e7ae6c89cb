#include "codec/crc.h"
#include "records/modeldata.h"
#include "records/regdata.h"
#include "state/eepromdataholder.h"

#include <gtest/gtest.h>

#include "support/eepromrecords.h"

namespace {

const Bytes kKey = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

ModelData modelWithSerial(const std::string& serial) {
    return testing_support::validModel(kKey, serial);
}

RegData validReg() {
    return testing_support::validReg(kKey);
}

TEST(ModelData, FreshRecordHasDefaultsAndIsNotValid) {
    ModelData model;
    EXPECT_EQ(model.modelCode(), 33299);
    EXPECT_EQ(model.bytes()[0], 0x13);
    EXPECT_EQ(model.bytes()[1], 0x82);
    EXPECT_EQ(model.modelName(), "\x92\x85\x90\x8D-57-\x8A");
    EXPECT_EQ(model.serialNumber(), "");
    EXPECT_EQ(model.checkValue(), 0u);
    EXPECT_FALSE(model.isValid());
}

TEST(ModelData, CheckValueIsCrc32OfCodeSerialAndKey) {
    ModelData model = modelWithSerial("0123456789");
    Bytes input = toBytes("332990123456789");
    input.insert(input.end(), kKey.begin(), kKey.end());
    EXPECT_EQ(model.checkValue(), Crc32::of(input));
    EXPECT_TRUE(model.isValid());
    EXPECT_TRUE(model.verifyCheck(kKey));
    EXPECT_FALSE(model.verifyCheck(Bytes(16, 0)));
}

TEST(ModelData, TenDigitSerialFillsTheFieldWithoutNul) {
    ModelData model = modelWithSerial("9876543210");
    EXPECT_EQ(std::string(model.bytes().begin() + 2, model.bytes().begin() + 12), "9876543210");
    EXPECT_EQ(model.serialNumber(), "9876543210");
    EXPECT_FALSE(model.setSerialNumber("01234567890"));
    EXPECT_EQ(model.serialNumber(), "9876543210");
}

TEST(ModelData, SerialSetterCopiesOverTheStartOnly) {
    ModelData model;
    model.setSerialNumber("9999999999");
    model.setSerialNumber("12");
    EXPECT_EQ(model.serialNumber(), "1299999999");
}

struct ModelValidityCase {
    const char* name;
    std::function<void(ModelData&)> spoil;
};

class ModelValidityTest : public ::testing::TestWithParam<ModelValidityCase> {};

TEST_P(ModelValidityTest, SpoiledRecordIsNotValid) {
    ModelData model = modelWithSerial("0123456789");
    ASSERT_TRUE(model.isValid());
    GetParam().spoil(model);
    EXPECT_FALSE(model.isValid());
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ModelValidityTest,
    ::testing::Values(
        ModelValidityCase{"ZeroCode", [](ModelData& m) { m.setModelCode(0); }},
        ModelValidityCase{"EmptyName", [](ModelData& m) { m.setModelName(""); }},
        ModelValidityCase{"EmptySerial", [](ModelData& m) { m.mutableBytes()[2] = 0; }},
        ModelValidityCase{"NonDigitSerial", [](ModelData& m) { m.mutableBytes()[5] = 'x'; }},
        ModelValidityCase{"ErasedSerial", [](ModelData& m) { m.mutableBytes()[11] = 0xFF; }},
        ModelValidityCase{"CheckZero", [](ModelData& m) { m.setCheckValue(0); }},
        ModelValidityCase{"CheckAllOnes", [](ModelData& m) { m.setCheckValue(0xFFFFFFFFu); }}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(ModelData, EqualityLooksAtCodeNameSerialAndCheck) {
    const ModelData a = modelWithSerial("0123456789");
    ModelData b = a;
    EXPECT_TRUE(a.equals(b));
    b.setModelName("X");
    EXPECT_FALSE(a.equals(b));
    EXPECT_FALSE(a.equals(modelWithSerial("0123456780")));
}

TEST(RegData, FreshRecordIsZerosWithUnusedTaxSlots) {
    RegData reg;
    for (std::size_t i = 0; i < RegData::kTaxRateSlots; ++i) {
        EXPECT_EQ(reg.bytes()[796 + 32 * i], 0x00);
        EXPECT_EQ(reg.bytes()[797 + 32 * i], 0xC0);
        EXPECT_FALSE(reg.taxRate(i).inUse());
    }
    EXPECT_EQ(reg.bytes()[0], 0);
    EXPECT_FALSE(reg.isValid());
}

TEST(RegData, CheckValueIsCrc32OfNumbersSerialAndKey) {
    const RegData reg = validReg();
    Bytes input = toBytes(
        "00000000010123457701234567"
        "0123456789");
    input.insert(input.end(), kKey.begin(), kKey.end());
    EXPECT_EQ(reg.checkValue(), Crc32::of(input));
    EXPECT_TRUE(reg.isValid());
    EXPECT_TRUE(reg.verifyCheck("0123456789", kKey));
    EXPECT_FALSE(reg.verifyCheck("0123456780", kKey));
}

TEST(RegData, ValidityRules) {
    auto spoiled = [](std::function<void(RegData&)> spoil) {
        RegData reg = validReg();
        spoil(reg);
        return reg.isValid();
    };
    EXPECT_FALSE(spoiled([](RegData& r) { r.setRegNumber(""); }));
    EXPECT_FALSE(spoiled([](RegData& r) { r.setInn(""); }));
    EXPECT_FALSE(spoiled([](RegData& r) { r.setUserName(""); }));
    EXPECT_FALSE(spoiled([](RegData& r) { r.setSettlementPlace(""); }));
    EXPECT_FALSE(spoiled([](RegData& r) { r.setSettlementAddress(""); }));
    EXPECT_FALSE(spoiled([](RegData& r) { r.setCheckValue(0); }));
    EXPECT_FALSE(spoiled([](RegData& r) { r.setCheckValue(0xFFFFFFFFu); }));
    EXPECT_FALSE(spoiled([](RegData& r) { r.setRegDateTime(0); }));
    // Stored times are unsigned: a registration after January 2038 is one.
    EXPECT_TRUE(spoiled([](RegData& r) { r.setRegDateTime(0x80000000u); }));
    EXPECT_TRUE(spoiled([](RegData& r) { r.setRegDateTime(0xFFFFFFFFu); }));
    // An erased EEPROM's record, time and all, is still no registration.
    RegData::Image erased;
    erased.fill(0xFF);
    EXPECT_FALSE(RegData(erased).isValid());
}

TEST(RegData, TextSettersRefuseOverlongAndClearTheField) {
    RegData reg = validReg();
    EXPECT_FALSE(reg.setInn("1234567890123"));
    EXPECT_EQ(reg.inn(), "7701234567");
    EXPECT_TRUE(reg.setInn("12"));
    EXPECT_EQ(reg.inn(), "12");
    EXPECT_TRUE(reg.setRegNumber(std::string(16, '7')));
    EXPECT_EQ(reg.regNumber(), std::string(16, '7'));
}

TEST(RegData, EqualityIgnoresTaxRatesAndArchiveId) {
    const RegData a = validReg();
    RegData b = a;
    TaxRate rate;
    rate.setRate(2000, 0);
    rate.setName("VAT 20%");
    b.setTaxRate(0, rate);
    b.setArchiveId(42);
    EXPECT_TRUE(a.equals(b));
    b.setRegDateTime(a.regDateTime() + 1);
    EXPECT_FALSE(a.equals(b));
}

TEST(TaxRate, SlotUseAndNameLimit) {
    TaxRate rate;
    rate.setRate(9999, 1);
    EXPECT_FALSE(rate.inUse());  // no name
    rate.setName(std::string(40, 'N'));
    EXPECT_EQ(rate.name(), std::string(29, 'N'));
    EXPECT_TRUE(rate.inUse());
    EXPECT_EQ(rate.method(), 1);
    EXPECT_EQ(rate.rate(), 9999);
    rate.setRate(10000 & 0x3FFF, 1);
    EXPECT_FALSE(rate.inUse());
    rate.setRate(100, 3);
    EXPECT_FALSE(rate.inUse());

    RegData reg;
    rate.setRate(1000, 0);
    reg.setTaxRate(5, rate);  // no sixth slot
    EXPECT_EQ(reg.bytes(), RegData().bytes());
    EXPECT_FALSE(reg.taxRate(7).inUse());
}

TEST(EepromDataHolder, HoldsWholeRecordsAndTheKey) {
    EepromDataHolder& holder = EepromDataHolder::instance();
    holder.reset();
    EXPECT_FALSE(holder.hasDeviceKey());
    EXPECT_FALSE(holder.modelData().isValid());
    holder.setModelData(modelWithSerial("0123456789"));
    holder.setDeviceKey(kKey);
    EXPECT_TRUE(holder.modelData().isValid());
    EXPECT_EQ(holder.deviceKey(), kKey);
    holder.reset();
    EXPECT_EQ(holder.modelData().bytes(), ModelData().bytes());
}

}  // namespace
