#include "state/frstatus.h"

#include <functional>

#include <gtest/gtest.h>

#include "support/processstate.h"
#include "support/testboard.h"

namespace {

using namespace FrStatus;

constexpr std::int64_t kNow = 1700000000;
constexpr std::uint16_t kHealthy = kSdCardPresent | kArchiveUsable;

class FrStatusTest : public ::testing::Test {
  protected:
    void SetUp() override { testing_support::resetProcessState(); }
    void TearDown() override { testing_support::resetProcessState(); }

    testing_support::TestBoard board_;
    platform::ScopedBoard scoped_{board_};
};

TEST_F(FrStatusTest, ResetGivesMarkerAndZeros) {
    setShiftNumber(7);
    setCashInDrawer(5);
    resetStatus();
    StatusStruct status = copyStatus();
    StatusStruct expected{};
    expected[3] = 0x32;
    EXPECT_EQ(status, expected);
    EXPECT_EQ(copyCycleStatus(), CycleStatus{});
}

TEST_F(FrStatusTest, FieldsSitAtTheirOffsetsLittleEndian) {
    putFlags(0x4008);
    setRegistrationCount(3);
    setShiftNumber(0x0102);
    setLastDocumentNumber(0x03040506);
    setLastDocumentTime(0x0708090A);
    setReceiptCounter(0x0B0C);
    setOpenDocumentType(5);
    setArchiveFreeSpace(0x0D0E0F10);
    setMarker(0);  // the copy for the host puts it back
    const StatusStruct s = copyStatus();
    EXPECT_EQ(toHex(Bytes(s.begin(), s.end())),
              "08400332020106050403"
              "0A090807"
              "0C0B05"
              "100F0E0D");

    setShiftOpenNumber(1);
    setShiftOpenTime(2);
    setShiftLastNumber(3);
    setShiftCloseTime(4);
    setCashInDrawer(0x0102030405060708ull);
    const CycleStatus c = copyCycleStatus();
    EXPECT_EQ(toHex(Bytes(c.begin(), c.end())),
              "01000000"
              "02000000"
              "03000000"
              "04000000"
              "0807060504030201");
}

TEST_F(FrStatusTest, SetFlagsChangesOnlyTheMaskedBits) {
    putFlags(kSdCardPresent | kShiftOpen);
    setFlags(kPaperOut | kShiftOpen, false);
    EXPECT_EQ(getFlags(), kSdCardPresent);
    setFlags(kPaperOut | kPaperNearEnd, true);
    EXPECT_EQ(getFlags(), kSdCardPresent | kPaperOut | kPaperNearEnd);
    EXPECT_TRUE(testFlags(kPaperOut | kRegistered));
    EXPECT_FALSE(testFlags(kRegistered));
}

struct CheckCase {
    const char* name;
    std::function<int()> check;
    std::uint16_t flags;
    std::uint8_t registrations;
    std::uint32_t freeSpace;
    std::int64_t shiftAge;  // now minus the shift's open time
    std::uint16_t receipts;
    std::uint64_t cash;
    int expected;
};

class StateCheckTest : public FrStatusTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(StateCheckTest, GivesTheFirstCodeThatApplies) {
    const CheckCase& c = GetParam();
    board_.setNow(kNow);
    putFlags(c.flags);
    setRegistrationCount(c.registrations);
    setArchiveFreeSpace(c.freeSpace);
    setShiftOpenTime(static_cast<std::uint32_t>(kNow - c.shiftAge));
    setReceiptCounter(c.receipts);
    setCashInDrawer(c.cash);
    EXPECT_EQ(c.check(), c.expected);
}

const std::uint16_t kOpen = kHealthy | kShiftOpen;

INSTANTIATE_TEST_SUITE_P(
    Rules, StateCheckTest,
    ::testing::Values(
        CheckCase{"GeneralHealthy", generalCheck, kHealthy, 0, 100, 0, 0, 0, 0},
        CheckCase{"GeneralForeignFirst", generalCheck, kForeignArchive | kPrinterNotResponding, 0,
                  100, 0, 0, 0, 32},
        CheckCase{"GeneralNoCard", generalCheck, kArchiveUsable, 0, 100, 0, 0, 0, 15},
        CheckCase{"GeneralArchiveUnusable", generalCheck, kSdCardPresent | kArchiveClosed, 0, 100,
                  0, 0, 0, 5},
        CheckCase{"GeneralArchiveClosed", generalCheck, kHealthy | kArchiveClosed | kEepromFault, 0,
                  100, 0, 0, 0, 31},
        CheckCase{"GeneralEeprom", generalCheck, kHealthy | kEepromFault | kPaperOut, 0, 100, 0, 0,
                  0, 25},
        CheckCase{"GeneralPaperOut", generalCheck, kHealthy | kPaperOut, 0, 100, 0, 0, 0, 54},
        CheckCase{"GeneralPrinterBeforePaper", generalCheck,
                  kHealthy | kPaperOut | kPrinterNotResponding, 0, 100, 0, 0, 0, 53},
        CheckCase{"GeneralNearEndIsFine", generalCheck, kHealthy | kPaperNearEnd, 0, 100, 0, 0, 0,
                  0},
        CheckCase{"RegistrationShiftOpenBeforeCount", checkRegistration, kOpen, 50, 100, 0, 0, 0,
                  26},
        CheckCase{"Registration50", checkRegistration, kHealthy, 50, 100, 0, 0, 0, 33},
        CheckCase{"RegistrationSpace9", checkRegistration, kHealthy, 49, 9, 0, 0, 0, 6},
        CheckCase{"RegistrationGeneral", checkRegistration, kSdCardPresent, 0, 10, 0, 0, 0, 5},
        CheckCase{"RegistrationOk", checkRegistration, kHealthy, 49, 10, 0, 0, 0, 0},
        CheckCase{"ShiftOpenAlreadyOpen", checkShiftOpen, kOpen, 0, 100, 0, 0, 0, 26},
        CheckCase{"ShiftOpenSpace", checkShiftOpen, kHealthy, 0, 9, 0, 0, 0, 6},
        CheckCase{"ShiftOpenOk", checkShiftOpen, kHealthy, 0, 10, 0, 0, 0, 0},
        CheckCase{"ShiftCloseNotOpen", checkShiftClose, kHealthy, 0, 0, 0, 0, 0, 27},
        CheckCase{"ShiftCloseIgnoresSpace", checkShiftClose, kOpen, 0, 0, 0, 0, 0, 0},
        CheckCase{"ArchiveCloseShiftOpen", checkArchiveClose, kOpen, 0, 100, 0, 0, 0, 26},
        CheckCase{"ArchiveCloseGeneral", checkArchiveClose, kHealthy | kArchiveClosed, 0, 100, 0, 0,
                  0, 31},
        CheckCase{"CashInNotOpen", checkCashIn, kHealthy, 0, 100, 0, 0, 0, 27},
        CheckCase{"CashInSpace", checkCashIn, kOpen, 0, 9, 90000, 0, 0, 6},
        CheckCase{"CashInOldShift", checkCashIn, kOpen, 0, 100, 86401, 0, 0, 51},
        CheckCase{"CashInExactlyADay", checkCashIn, kOpen, 0, 100, 86400, 0, 0, 0},
        CheckCase{"CashInFutureShiftIsOld", checkCashIn, kOpen, 0, 100, -1, 0, 0, 51},
        CheckCase{"CashOutNotOpen", checkCashOut, kHealthy, 0, 100, 0, 0, 5, 27},
        CheckCase{"CashOutSpace4", checkCashOut, kOpen, 0, 4, 0, 0, 0, 6},
        CheckCase{"CashOutEmptyDrawer", checkCashOut, kOpen, 0, 5, 0, 0, 0, 40},
        CheckCase{"CashOutOk", checkCashOut, kOpen, 0, 5, 0, 0, 1, 0},
        CheckCase{"ReceiptNotOpen", checkReceipt, kHealthy, 0, 100, 0, 0, 0, 27},
        CheckCase{"ReceiptSpace", checkReceipt, kOpen, 0, 9, 0, 3000, 0, 6},
        CheckCase{"ReceiptOldBeforeCount", checkReceipt, kOpen, 0, 100, 86401, 3000, 0, 51},
        CheckCase{"ReceiptExactlyADay", checkReceipt, kOpen, 0, 100, 86400, 0, 0, 0},
        CheckCase{"Receipt3000", checkReceipt, kOpen, 0, 100, 0, 3000, 0, 50},
        CheckCase{"Receipt2999", checkReceipt, kOpen, 0, 100, 0, 2999, 0, 0},
        CheckCase{"ReceiptGeneral", checkReceipt, kOpen | kPrinterNotResponding, 0, 100, 0, 0, 0,
                  53}),
    [](const ::testing::TestParamInfo<CheckCase>& caseInfo) {
        return std::string(caseInfo.param.name);
    });

}  // namespace
