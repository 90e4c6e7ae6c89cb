#include "state/eepromdataholder.h"
#include "state/frstatus.h"
#include "stores/eepromstore.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/eepromrecords.h"
#include "support/processstate.h"
#include "support/tempboard.h"

namespace {

using testing_support::TempBoard;

const Bytes kKey = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// A board whose random source can be switched off.
class EepromBoard : public TempBoard {
  public:
    bool randomBytes(std::uint8_t* out, std::size_t count) const override {
        return randomWorks && TempBoard::randomBytes(out, count);
    }
    bool randomWorks = true;
};

class EepromStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing_support::resetProcessState();
        std::filesystem::create_directories(
            std::filesystem::path(board.path(EepromStore::kEepromPath)).parent_path());
    }
    void TearDown() override { testing_support::resetProcessState(); }

    void writeEeprom(const Bytes& content) { board.writeFile(EepromStore::kEepromPath, content); }
    void eraseEeprom() { writeEeprom(Bytes(EepromStore::kEepromSize, 0xFF)); }
    Bytes eeprom() const { return board.readFile(EepromStore::kEepromPath); }
    Bytes storedKey() const {
        const Bytes all = eeprom();
        return Bytes(all.begin() + 4080, all.begin() + 4096);
    }
    bool faultFlag() const { return FrStatus::testFlags(FrStatus::kEepromFault); }

    EepromBoard board;
};

ModelData validModel() {
    return testing_support::validModel(kKey);
}

RegData validReg() {
    return testing_support::validReg(kKey);
}

TEST_F(EepromStoreTest, ErasedEepromGetsAKeyAndNoFault) {
    eraseEeprom();
    EepromStore::loadAtStartup();

    EXPECT_FALSE(faultFlag());
    const Bytes key = storedKey();
    EXPECT_NE(key, Bytes(16, 0xFF));
    EXPECT_EQ(EepromDataHolder::instance().deviceKey(), key);

    const ModelData model = EepromDataHolder::instance().modelData();
    EXPECT_FALSE(model.isValid());
    EXPECT_EQ(model.modelName(), "");
    EXPECT_EQ(model.serialNumber(), std::string(10, '\xFF'));
    EXPECT_FALSE(EepromDataHolder::instance().regData().isValid());

    // The next start keeps the key drawn by the first.
    EepromStore::loadAtStartup();
    EXPECT_EQ(storedKey(), key);
}

TEST_F(EepromStoreTest, StoredKeyIsKeptEvenWithOneByteSet) {
    Bytes content(EepromStore::kEepromSize, 0xFF);
    content[4095] = 0xFE;
    writeEeprom(content);
    ASSERT_TRUE(EepromStore::loadDeviceKey());
    Bytes expected(16, 0xFF);
    expected[15] = 0xFE;
    EXPECT_EQ(storedKey(), expected);
    EXPECT_EQ(EepromDataHolder::instance().deviceKey(), expected);
}

TEST_F(EepromStoreTest, NoRandomSourceMeansNoKeyAndAFault) {
    eraseEeprom();
    board.randomWorks = false;
    EXPECT_FALSE(EepromStore::loadDeviceKey());
    EXPECT_FALSE(EepromDataHolder::instance().hasDeviceKey());
    EXPECT_EQ(storedKey(), Bytes(16, 0xFF));

    EepromStore::loadAtStartup();
    EXPECT_TRUE(faultFlag());
}

TEST_F(EepromStoreTest, ErasedModelNameReadsAsNulButSerialIsUntouched) {
    Bytes content(EepromStore::kEepromSize, 0xFF);
    const ModelData model = validModel();
    std::copy(model.bytes().begin(), model.bytes().end(), content.begin());
    std::fill(content.begin() + 12 + 3, content.begin() + 44, 0xFF);
    content[4] = 0xFF;  // inside the serial
    writeEeprom(content);

    ModelData read;
    ASSERT_TRUE(EepromStore::readModelData(read));
    EXPECT_EQ(read.modelName(), std::string(model.modelName(), 0, 3));
    EXPECT_TRUE(std::all_of(read.bytes().begin() + 15, read.bytes().begin() + 44,
                            [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(read.bytes()[4], 0xFF);
}

TEST_F(EepromStoreTest, RecordsRoundTripAtTheirOffsets) {
    eraseEeprom();
    const ModelData model = validModel();
    const RegData reg = validReg();
    ASSERT_TRUE(EepromStore::writeModelData(model));
    ASSERT_TRUE(EepromStore::writeRegData(reg));

    const Bytes content = eeprom();
    ASSERT_EQ(content.size(), 4096u);
    EXPECT_TRUE(std::equal(model.bytes().begin(), model.bytes().end(), content.begin()));
    EXPECT_TRUE(std::equal(reg.bytes().begin(), reg.bytes().end(), content.begin() + 48));
    EXPECT_TRUE(std::all_of(content.begin() + 1016, content.end(),
                            [](std::uint8_t b) { return b == 0xFF; }));

    ModelData readModel;
    RegData readReg;
    ASSERT_TRUE(EepromStore::readModelData(readModel));
    ASSERT_TRUE(EepromStore::readRegData(readReg));
    EXPECT_TRUE(readModel.equals(model));
    EXPECT_EQ(readReg.bytes(), reg.bytes());

    EepromStore::loadAtStartup();
    EXPECT_FALSE(faultFlag());
    EXPECT_TRUE(EepromDataHolder::instance().modelData().equals(model));
    EXPECT_TRUE(EepromDataHolder::instance().regData().equals(reg));
}

TEST_F(EepromStoreTest, MissingFileSetsTheFaultAndKeepsTheDefaults) {
    EepromStore::loadAtStartup();
    EXPECT_TRUE(faultFlag());
    EXPECT_TRUE(EepromDataHolder::instance().modelData().equals(ModelData()));
    EXPECT_EQ(EepromDataHolder::instance().regData().bytes(), RegData().bytes());
    EXPECT_FALSE(EepromDataHolder::instance().hasDeviceKey());

    ModelData model;
    RegData reg;
    EXPECT_FALSE(EepromStore::readModelData(model));
    EXPECT_FALSE(EepromStore::readRegData(reg));
    EXPECT_FALSE(EepromStore::writeModelData(validModel()));
    EXPECT_FALSE(EepromStore::writeRegData(validReg()));
    EXPECT_FALSE(EepromStore::loadDeviceKey());
    EXPECT_FALSE(board.exists(EepromStore::kEepromPath));
}

TEST_F(EepromStoreTest, ShortEepromFailsReadsWithoutTouchingTheRecords) {
    Bytes content(100, 0);
    const ModelData model = validModel();
    std::copy(model.bytes().begin(), model.bytes().end(), content.begin());
    writeEeprom(content);

    RegData reg = validReg();
    EXPECT_FALSE(EepromStore::readRegData(reg));
    EXPECT_TRUE(reg.equals(validReg()));

    // The model record reads, but neither the key nor the registration
    // record does.
    EepromStore::loadAtStartup();
    EXPECT_TRUE(faultFlag());
    EXPECT_TRUE(EepromDataHolder::instance().modelData().equals(model));
    EXPECT_EQ(EepromDataHolder::instance().regData().bytes(), RegData().bytes());
}

TEST_F(EepromStoreTest, ClearErasesEverything) {
    writeEeprom(Bytes(EepromStore::kEepromSize, 0x12));
    EepromStore::clearEeprom();
    EXPECT_EQ(eeprom(), Bytes(EepromStore::kEepromSize, 0xFF));
}

std::vector<std::string> dumpLines() {
    ::testing::internal::CaptureStdout();
    EepromStore::dumpEeprom();
    std::istringstream out(::testing::internal::GetCapturedStdout());
    std::vector<std::string> lines;
    for (std::string line; std::getline(out, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST_F(EepromStoreTest, DumpOfErasedEepromShowsGroupsOfF) {
    eraseEeprom();
    const std::vector<std::string> lines = dumpLines();
    ASSERT_EQ(lines.size(), 64u);
    std::string expected = std::string(16, 'F');
    for (int group = 1; group < 8; ++group) {
        expected += "  " + std::string(16, 'F');
    }
    ASSERT_EQ(expected.size(), 142u);
    for (const std::string& line : lines) {
        EXPECT_EQ(line, expected);
    }
}

TEST_F(EepromStoreTest, DumpRowsFollowTheBytes) {
    Bytes content(EepromStore::kEepromSize, 0);
    for (std::size_t i = 0; i < 64; ++i) {
        content[i] = static_cast<std::uint8_t>(i);
    }
    content[4095] = 0xAB;
    writeEeprom(content);
    const std::vector<std::string> lines = dumpLines();
    ASSERT_EQ(lines.size(), 64u);
    EXPECT_EQ(lines[0].substr(0, 36), "0001020304050607  08090A0B0C0D0E0F  ");
    EXPECT_EQ(lines[0].substr(126), "38393A3B3C3D3E3F");
    EXPECT_EQ(lines[63].substr(126), "00000000000000AB");
}

TEST_F(EepromStoreTest, DumpAndClearDoNothingWithoutTheFile) {
    EXPECT_TRUE(dumpLines().empty());
    EepromStore::clearEeprom();
    EXPECT_FALSE(board.exists(EepromStore::kEepromPath));
}

}  // namespace
