/*
 * Checks over the simulated line what a register keeps in its 4096-byte EEPROM: the model record
 * with the serial number at the front and the device key in the last 16 bytes. Each test builds
 * its own SimRegister, so the steps inside a test depend on each other but the tests do not. A
 * value is set or read through the client, then compared with the raw EEPROM, with a second answer
 * after a restart, or with the text that the core program dumps while the register is off.
 */
#include "codec/commandcode.h"
#include "codec/statuscode.h"
#include "platform/buildconfig.h"

#include <gtest/gtest.h>

#include "support/simregister.h"

namespace {

using testing_support::SimRegister;

// Packs the cashier in one byte, the password in four little-endian bytes, then the digits as
// plain characters with no length or terminator. Ten digits make 1 + 4 + 10 = 15 bytes.
Bytes serialRequest(std::uint8_t cashier, std::uint32_t password, const std::string& digits) {
    Bytes data{cashier};
    le::append32(data, password);
    data.insert(data.end(), digits.begin(), digits.end());
    return data;
}

TEST(RegisterDataEndToEnd, FreshBoardDrawsAndKeepsItsDeviceKey) {
    SimRegister reg;
    frhost::CallResult first = reg.client().call(CommandCode::kDeviceKey);
    ASSERT_TRUE(first.ok()) << first.message;
    ASSERT_EQ(first.answer.status, StatusCode::kOk);
    // Eleven bytes come before the 16-byte key, hence 27 in all and the offset of 11 used below.
    ASSERT_EQ(first.answer.data.size(), 27u);
    const Bytes key(first.answer.data.begin() + 11, first.answer.data.end());
    EXPECT_NE(key, Bytes(16, 0xFF));

    const Bytes eeprom = reg.eeprom();
    ASSERT_EQ(eeprom.size(), 4096u);
    EXPECT_EQ(Bytes(eeprom.begin() + 4080, eeprom.end()), key);
    // 4096 - 16 = 4080: drawing the key must leave every byte before it erased.
    EXPECT_EQ(Bytes(eeprom.begin(), eeprom.begin() + 4080), Bytes(4080, 0xFF));

    reg.restart();
    frhost::CallResult again = reg.client().call(CommandCode::kDeviceKey);
    ASSERT_TRUE(again.ok()) << again.message;
    EXPECT_EQ(Bytes(again.answer.data.begin() + 11, again.answer.data.end()), key);
}

TEST(RegisterDataEndToEnd, SerialNumberIsSetOnceAndSurvivesARestart) {
    SimRegister reg;
    const std::uint32_t admin = FISCAL_ADMIN_PASSWORD_VALUE;
    // The two refused attempts come first because the number can be set once: had either been
    // stored, the third call could not return kOk.
    EXPECT_EQ(
        reg.client()
            .call(CommandCode::kSetSerialNumber, 0, serialRequest(20, admin + 1, "0123456789"))
            .answer.status,
        18);
    EXPECT_EQ(reg.client()
                  .call(CommandCode::kSetSerialNumber, 0, serialRequest(5, admin, "0123456789"))
                  .answer.status,
              StatusCode::kLoginFailed);
    EXPECT_EQ(reg.client()
                  .call(CommandCode::kSetSerialNumber, 0, serialRequest(20, admin, "0123456789"))
                  .answer.status,
              StatusCode::kOk);

    frhost::CallResult model = reg.client().call(CommandCode::kModelData);
    ASSERT_TRUE(model.ok());
    ASSERT_EQ(model.answer.status, StatusCode::kOk);
    ASSERT_EQ(model.answer.data.size(), 48u);
    EXPECT_EQ(std::string(model.answer.data.begin() + 2, model.answer.data.begin() + 12),
              "0123456789");
    // The first two bytes are 0x13 0x82, low byte first: 0x8213 is 33299. The dump in the last
    // test starts with the same pair.
    EXPECT_EQ(le::get16(model.answer.data.data()), 33299);

    reg.restart();
    frhost::CallResult after = reg.client().call(CommandCode::kModelData);
    ASSERT_TRUE(after.ok()) << after.message;
    EXPECT_EQ(after.answer.status, StatusCode::kOk);
    EXPECT_EQ(after.answer.data, model.answer.data);
    // The login is valid and the digits differ, so the refusal comes from the number already
    // stored, and it holds after a restart.
    EXPECT_EQ(reg.client()
                  .call(CommandCode::kSetSerialNumber, 0, serialRequest(20, admin, "9876543210"))
                  .answer.status,
              StatusCode::kSerialAlreadySet);

    // The link's status commands now answer from the record.
    frhost::CallResult status = reg.client().call(CommandCode::kRegisterStatus);
    ASSERT_EQ(status.answer.status, StatusCode::kOk);
    EXPECT_EQ(std::string(status.answer.data.begin(), status.answer.data.begin() + 10),
              "0123456789");
    EXPECT_EQ(reg.client().call(CommandCode::kShiftStatus).answer.status, StatusCode::kOk);
    EXPECT_EQ(reg.client().call(CommandCode::kRegistrationTag, 0, {0x1D, 0x2B}).answer.status,
              StatusCode::kRegDataInvalid);
}

TEST(RegisterDataEndToEnd, ClearOptionErasesTheEepromAndDumpsIt) {
    SimRegister reg;
    ASSERT_EQ(reg.client()
                  .call(CommandCode::kSetSerialNumber, 0,
                        serialRequest(20, FISCAL_ADMIN_PASSWORD_VALUE, "0123456789"))
                  .answer.status,
              0);
    reg.powerOff();

    std::string dump;
    // rfind with position 0 tests the prefix alone. The first group is the two code bytes and
    // digits 0 to 5 (30 to 35 in hex), the second starts with digits 6 to 9.
    ASSERT_EQ(reg.runCore({"-d"}, dump), 0);
    // Model code, the serial's digits, then the model name, in groups of eight bytes.
    EXPECT_EQ(dump.rfind("1382303132333435  363738399285908D", 0), 0u) << dump.substr(0, 200);

    std::string cleared;
    ASSERT_EQ(reg.runCore({"-c"}, cleared), 0);
    EXPECT_EQ(reg.eeprom(), Bytes(4096, 0xFF));
    // Eight groups of eight bytes make 64 bytes a row, so 64 rows cover all 4096. The whole text
    // is compared, spacing and line ends included.
    const std::string row =
        "FFFFFFFFFFFFFFFF  FFFFFFFFFFFFFFFF  FFFFFFFFFFFFFFFF  FFFFFFFFFFFFFFFF  "
        "FFFFFFFFFFFFFFFF  FFFFFFFFFFFFFFFF  FFFFFFFFFFFFFFFF  FFFFFFFFFFFFFFFF\n";
    std::string expected;
    for (int i = 0; i < 64; ++i)
        expected += row;
    EXPECT_EQ(cleared, expected);

    // An erased EEPROM means a new unit: a new key, no serial number.
    reg.restart();
    EXPECT_EQ(reg.client().call(CommandCode::kModelData).answer.status,
              StatusCode::kModelDataInvalid);
    EXPECT_EQ(reg.client().call(CommandCode::kDeviceKey).answer.status, StatusCode::kOk);
}

}  // namespace
