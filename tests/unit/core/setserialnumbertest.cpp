#include "codec/statuscode.h"
#include "core/coreworker.h"
#include "platform/buildconfig.h"
#include "state/eepromdataholder.h"
#include "state/frstatus.h"
#include "stores/cashiertable.h"
#include "stores/eepromstore.h"

#include <gtest/gtest.h>

#include "support/processstate.h"
#include "support/tempboard.h"

namespace {

using testing_support::TempBoard;

constexpr const char* kEeprom = "/sys/bus/i2c/devices/0-0050/eeprom";
// Given to the holder in SetUp and used again for verifyCheck(), which must see the same key to
// accept the stored record.
const Bytes kKey = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};

// The serial number command on a register whose EEPROM is a file of the
// test's board, with a cashier table that holds the administrator and a
// cashier without the serial number right.
class SetSerialNumberTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing_support::resetProcessState();
        EepromDataHolder::instance().setDeviceKey(kKey);
        std::filesystem::create_directories(board_.path("/sys/bus/i2c/devices/0-0050"));
        board_.writeFile(kEeprom, Bytes(4096, 0xFF));
        ASSERT_TRUE(prepareCashiers());
        Cashier clerk;
        clerk.number = 3;
        clerk.rights = Rights::kAdministrator & ~Rights::kSerialNumber;
        clerk.name = "Clerk";
        clerk.password = 777;
        ASSERT_TRUE(writeCashier(clerk));
    }

    void TearDown() override { testing_support::resetProcessState(); }

    // Builds the request by hand: cashier number, little-endian password, then the digits as
    // characters. Neither length nor content is checked here, so tests can send malformed numbers.
    int call(std::uint8_t cashier, std::uint32_t password, const std::string& digits) {
        CoreTransaction t;
        t.code = 63;
        t.id = 1;
        t.data.push_back(cashier);
        le::append32(t.data, password);
        t.data.insert(t.data.end(), digits.begin(), digits.end());
        return worker_.dispatchCommand(t).status;
    }

    TempBoard board_;
    CoreWorker worker_;
};

TEST_F(SetSerialNumberTest, RefusalsInTheirOrder) {
    const std::uint32_t admin = FISCAL_ADMIN_PASSWORD_VALUE;
    EXPECT_EQ(call(21, admin, "0123456789"), 19);
    EXPECT_EQ(call(20, admin + 1, "0123456789"), 18);
    // Nine digits instead of ten. The code 22 covers a wrong length as well as a character that is
    // not a digit.
    EXPECT_EQ(call(20, admin, "012345678"), 22);
    EXPECT_EQ(call(3, 777, "0123456789"), 16);  // valid digits, no right
    EXPECT_EQ(call(3, 777, "01234x6789"), 16);  // the right is looked at before the digits
    EXPECT_EQ(call(20, admin, "01234x6789"), 22);
    EXPECT_FALSE(EepromDataHolder::instance().modelData().isValid());
    // None of the refusals may have written a single byte.
    EXPECT_EQ(board_.readFile(kEeprom), Bytes(4096, 0xFF));
}

TEST_F(SetSerialNumberTest, SetsTheRecordOnceAndStoresIt) {
    ASSERT_EQ(call(20, FISCAL_ADMIN_PASSWORD_VALUE, "0123456789"), 0);
    const ModelData held = EepromDataHolder::instance().modelData();
    EXPECT_TRUE(held.isValid());
    EXPECT_EQ(held.serialNumber(), "0123456789");
    EXPECT_TRUE(held.verifyCheck(kKey));
    const Bytes eeprom = board_.readFile(kEeprom);
    // The record sits at the start of the EEPROM, and its 48 bytes are stored exactly as they are
    // held.
    EXPECT_EQ(Bytes(eeprom.begin(), eeprom.begin() + 48),
              Bytes(held.bytes().begin(), held.bytes().end()));

    // Once set, every later attempt is 24 before length or rights count.
    EXPECT_EQ(call(20, FISCAL_ADMIN_PASSWORD_VALUE, "9876543210"), 24);
    EXPECT_EQ(call(20, FISCAL_ADMIN_PASSWORD_VALUE, "98765"), 24);
    EXPECT_EQ(call(3, 777, "9876543210"), 24);
    EXPECT_EQ(EepromDataHolder::instance().modelData().serialNumber(), "0123456789");
}

TEST_F(SetSerialNumberTest, FailedEepromWriteKeepsTheHeldRecordAndSetsFlag64) {
    // Only the file goes and its directory stays, so the command must fail with 25 rather than
    // create a new file.
    std::filesystem::remove(board_.path(kEeprom));
    const ModelData before = EepromDataHolder::instance().modelData();
    EXPECT_EQ(call(20, FISCAL_ADMIN_PASSWORD_VALUE, "0123456789"), 25);
    EXPECT_TRUE(FrStatus::testFlags(FrStatus::kEepromFault));
    // The held record may change only once the write has succeeded; otherwise the register would
    // show a number that is lost at restart.
    EXPECT_EQ(EepromDataHolder::instance().modelData().bytes(), before.bytes());
}

// An EEPROM file that ends before the device key: the start-up holds no key
// and raises flag 64. A serial sealed now could never be checked with the
// key the EEPROM gives later.
TEST_F(SetSerialNumberTest, WithoutADeviceKeyTheSerialIsNotSealed) {
    const Bytes truncated(EepromStore::kDeviceKeyAt - 1, 0xFF);
    board_.writeFile(kEeprom, truncated);
    EepromDataHolder::instance().reset();
    EepromStore::loadAtStartup();
    ASSERT_FALSE(EepromDataHolder::instance().hasDeviceKey());
    ASSERT_TRUE(FrStatus::testFlags(FrStatus::kEepromFault));

    EXPECT_EQ(call(20, FISCAL_ADMIN_PASSWORD_VALUE, "0123456789"), StatusCode::kEepromFault);
    EXPECT_FALSE(EepromDataHolder::instance().modelData().isValid());
    EXPECT_EQ(board_.readFile(kEeprom), truncated);

    // Refusals that come before the key keep their own codes.
    EXPECT_EQ(call(20, FISCAL_ADMIN_PASSWORD_VALUE, "012345678"), StatusCode::kBadRequest);
    EXPECT_EQ(call(3, 777, "0123456789"), StatusCode::kNoRight);
}

}  // namespace
