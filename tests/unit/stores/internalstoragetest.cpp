#include "stores/internalstorage.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "support/tempboard.h"

namespace {

using testing_support::TempBoard;
namespace is = InternalStorage;

DocDescriptor descriptor(std::uint8_t type, std::uint32_t number, std::uint16_t shift = 0,
                         std::uint32_t dateTime = 0) {
    DocDescriptor d;
    d.setType(type);
    d.setNumber(number);
    d.setShift(shift);
    d.setDateTime(dateTime);
    d.setDescriptorCrc(d.computeDescriptorCrc());
    return d;
}

// A block whose every field is a multiple of unit, so that sums show which
// blocks went in.
CounterBlock block(std::int64_t unit) {
    CounterBlock b;
    b.setHead(static_cast<std::uint16_t>(unit));
    b.setCashInCount(static_cast<std::uint16_t>(unit));
    b.setCashOutCount(static_cast<std::uint16_t>(2 * unit));
    b.setCashInTotal(100 * unit);
    b.setCashOutTotal(200 * unit);
    b.setReceiptCount(static_cast<std::uint32_t>(3 * unit));
    b.setCashBalance(1000 * unit);
    for (std::size_t kind = 0; kind < OperationKind::kCount; ++kind) {
        b.setKind(kind, 9);
        b.setCount(kind, static_cast<std::uint32_t>(unit));
        b.setTotal(kind, 10 * unit);
        b.setCash(kind, 11 * unit);
        b.setCashless(kind, 12 * unit);
        b.setOtherPayment(kind, 2, 13 * unit);
        b.setTax(kind, 5, 14 * unit);
    }
    return b;
}

constexpr std::uint8_t kReg = DocDescriptor::kRegistration;
constexpr std::uint8_t kShift = DocDescriptor::kShiftClose;
constexpr std::uint8_t kArchive = DocDescriptor::kArchiveClose;

class InternalStorageTest : public ::testing::Test {
  protected:
    // Appends records of the given types numbered 1, 2, ...; the shift close
    // record numbered n carries shift n, time 1000 n and block(n).
    void build(const std::vector<std::uint8_t>& types) {
        std::uint32_t number = 0;
        for (std::uint8_t type : types) {
            ++number;
            ASSERT_TRUE(is::appendRecord(
                descriptor(type, number, static_cast<std::uint16_t>(number), 1000 * number),
                block(number)));
        }
    }
    std::size_t fileSize() const { return board.readFile(is::kStoragePath).size(); }

    TempBoard board;
};

TEST_F(InternalStorageTest, RegistrationMayComeWithoutBlock) {
    ASSERT_TRUE(is::appendRecord(descriptor(kReg, 7), std::nullopt));
    const Bytes file = board.readFile(is::kStoragePath);
    ASSERT_EQ(file.size(), 470u);
    const DocDescriptor::Image expected = descriptor(kReg, 7).bytes();
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 64), Bytes(expected.begin(), expected.end()));
    EXPECT_EQ(Bytes(file.begin() + 64, file.end()), Bytes(406, 0));
}

TEST_F(InternalStorageTest, OtherRecordsNeedABlock) {
    EXPECT_FALSE(is::appendRecord(descriptor(kShift, 1), std::nullopt));
    EXPECT_FALSE(is::appendRecord(descriptor(kArchive, 1), std::nullopt));
    EXPECT_FALSE(is::storageExists());

    const CounterBlock b = block(3);
    ASSERT_TRUE(is::appendRecord(descriptor(kShift, 1), b));
    EXPECT_FALSE(is::appendRecord(descriptor(kArchive, 2), std::nullopt));
    const Bytes file = board.readFile(is::kStoragePath);
    ASSERT_EQ(file.size(), 470u);
    EXPECT_EQ(Bytes(file.begin() + 64, file.end()), Bytes(b.bytes().begin(), b.bytes().end()));
}

TEST_F(InternalStorageTest, AppendWithoutDirectoryFails) {
    board.removeNvDirectory();
    EXPECT_FALSE(is::appendRecord(descriptor(kReg, 1), std::nullopt));
}

TEST_F(InternalStorageTest, TornTailIsLeftOutAndCutBeforeTheNextAppend) {
    build({kReg, kShift});
    Bytes file = board.readFile(is::kStoragePath);
    file.insert(file.end(), 100, 0x5A);
    board.writeFile(is::kStoragePath, file);

    EXPECT_EQ(is::lastDocumentNumber(), 2u);
    CounterBlock sum;
    ASSERT_TRUE(is::sumSinceLastReset(sum));
    EXPECT_EQ(sum.head(), 1);

    ASSERT_TRUE(is::appendRecord(descriptor(kShift, 3, 3), block(3)));
    EXPECT_EQ(fileSize(), 3u * 470u);
    EXPECT_EQ(is::lastDocumentNumber(), 3u);
}

TEST_F(InternalStorageTest, LastDocumentNumber) {
    EXPECT_EQ(is::lastDocumentNumber(), 0u);
    board.writeFile(is::kStoragePath, {});
    EXPECT_EQ(is::lastDocumentNumber(), 0u);
    build({kReg, kShift, kArchive});
    EXPECT_EQ(is::lastDocumentNumber(), 3u);
}

struct LastShiftCase {
    const char* name;
    std::vector<std::uint8_t> types;
    std::uint32_t expectedNumber;  // 0: a cleared descriptor
};

class LastShiftCloseTest : public InternalStorageTest,
                           public ::testing::WithParamInterface<LastShiftCase> {};

TEST_P(LastShiftCloseTest, FindsTheNewestShiftClose) {
    if (!GetParam().types.empty()) {
        build(GetParam().types);
    } else {
        board.writeFile(is::kStoragePath, {});
    }
    DocDescriptor out = descriptor(kArchive, 99);
    ASSERT_TRUE(is::lastShiftCloseDescriptor(out));
    EXPECT_EQ(out.number(), GetParam().expectedNumber);
    if (GetParam().expectedNumber == 0) {
        EXPECT_EQ(out, DocDescriptor());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, LastShiftCloseTest,
    ::testing::Values(LastShiftCase{"newestIsShiftClose", {kReg, kShift, kShift}, 3},
                      LastShiftCase{"afterArchiveClose", {kReg, kShift, kShift, kArchive, kReg}, 3},
                      // Without any shift close the oldest record is what is left.
                      LastShiftCase{"onlyRegistrations", {kReg, kReg, kReg}, 1},
                      LastShiftCase{"emptyFile", {}, 0}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(InternalStorageTest, WalksOfAMissingFileFail) {
    DocDescriptor d;
    CounterBlock b;
    CounterSummary s;
    EXPECT_FALSE(is::lastShiftCloseDescriptor(d));
    EXPECT_FALSE(is::sumSinceLastReset(b));
    EXPECT_FALSE(is::sumSinceArchiveClose(s));
    EXPECT_FALSE(is::sumShiftRange(0, 0xFFFF, d, d, s));
    EXPECT_FALSE(is::sumPeriod(0, 1 << 30, d, d, s));
}

TEST_F(InternalStorageTest, SumSinceLastResetAddsTheTrailingShiftCloses) {
    build({kReg, kShift, kArchive, kShift, kShift});
    CounterBlock sum;
    ASSERT_TRUE(is::sumSinceLastReset(sum));
    // Records 4 and 5: units 4 + 5.
    EXPECT_EQ(sum.head(), 2);
    EXPECT_EQ(sum.cashInCount(), 9);
    EXPECT_EQ(sum.cashOutCount(), 18);
    EXPECT_EQ(sum.cashInTotal(), 900);
    EXPECT_EQ(sum.cashOutTotal(), 1800);
    EXPECT_EQ(sum.receiptCount(), 27u);
    EXPECT_EQ(sum.cashBalance(), 5000);  // the newest record's, not a sum
    for (std::size_t kind = 0; kind < OperationKind::kCount; ++kind) {
        EXPECT_EQ(sum.kind(kind), kind);
        EXPECT_EQ(sum.count(kind), 9u);
        EXPECT_EQ(sum.total(kind), 90);
        EXPECT_EQ(sum.cash(kind), 99);
        EXPECT_EQ(sum.cashless(kind), 108);
        EXPECT_EQ(sum.otherPayment(kind, 2), 117);
        EXPECT_EQ(sum.tax(kind, 5), 126);
    }
}

TEST_F(InternalStorageTest, SumSinceLastResetRightAfterARegistration) {
    build({kShift, kShift, kReg});
    CounterBlock sum;
    ASSERT_TRUE(is::sumSinceLastReset(sum));
    CounterBlock expected;
    expected.setCashBalance(3000);
    EXPECT_EQ(sum, expected);
}

TEST_F(InternalStorageTest, SumSinceLastResetOfAnEmptyFileIsZero) {
    board.writeFile(is::kStoragePath, {});
    CounterBlock sum = block(1);
    ASSERT_TRUE(is::sumSinceLastReset(sum));
    EXPECT_EQ(sum, CounterBlock());
}

TEST_F(InternalStorageTest, SumSinceArchiveClosePassesOverRegistrations) {
    build({kShift, kArchive, kReg, kShift, kReg, kShift});
    CounterSummary sum;
    ASSERT_TRUE(is::sumSinceArchiveClose(sum));
    // Records 4 and 6.
    EXPECT_EQ(sum.head(), 2);
    EXPECT_EQ(sum.cashInTotal(), 1000);
    EXPECT_EQ(sum.receiptCount(), 30u);
    for (std::size_t kind = 0; kind < OperationKind::kCount; ++kind) {
        EXPECT_EQ(sum.kind(kind), kind);
        EXPECT_EQ(sum.count(kind), 10u);
        EXPECT_EQ(sum.total(kind), 100);
        EXPECT_EQ(sum.cashless(kind), 120);
        EXPECT_EQ(sum.otherPayment(kind, 2), 130);
    }
}

struct RangeCase {
    const char* name;
    std::int64_t first;
    std::int64_t last;
    bool found;
    std::uint16_t head;
    std::uint32_t firstNumber;
    std::uint32_t lastNumber;
};

// Shift close records 2 to 5 carry shifts 2 to 5, then an archive close and a
// registration, then shift close 8 and a later shift close whose
// shift number (3) is behind. Times are 1000 × the record number.
class RangeSumTest : public InternalStorageTest, public ::testing::WithParamInterface<RangeCase> {
  protected:
    void SetUp() override {
        build({kReg, kShift, kShift, kShift, kShift, kArchive, kReg, kShift});
        ASSERT_TRUE(is::appendRecord(descriptor(kShift, 9, 3, 9000), block(9)));
    }
};

TEST_P(RangeSumTest, ShiftRange) {
    DocDescriptor first;
    DocDescriptor last;
    CounterSummary sum;
    ASSERT_EQ(is::sumShiftRange(static_cast<std::uint16_t>(GetParam().first),
                                static_cast<std::uint16_t>(GetParam().last), first, last, sum),
              GetParam().found);
    if (GetParam().found) {
        EXPECT_EQ(sum.head(), GetParam().head);
        EXPECT_EQ(first.number(), GetParam().firstNumber);
        EXPECT_EQ(last.number(), GetParam().lastNumber);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, RangeSumTest,
    ::testing::Values(RangeCase{"oneShift", 4, 4, true, 1, 4, 4},
                      RangeCase{"middle", 3, 5, true, 3, 3, 5},
                      RangeCase{"firstAboveAll", 100, 200, false, 0, 0, 0},
                      RangeCase{"lastBelowAll", 0, 1, false, 0, 0, 0},
                      RangeCase{"firstAboveLast", 5, 3, false, 0, 0, 0},
                      RangeCase{"skipsRegistrationAndArchiveClose", 5, 8, true, 2, 5, 8},
                      // The walk ends at shift 5: the later shift 3 is not reached.
                      RangeCase{"stopsAtTheFirstKeyAbove", 2, 4, true, 3, 2, 4}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(InternalStorageTest, PeriodIsKeyedByDateTime) {
    // Shift numbers run against time here, so only the times can pick.
    ASSERT_TRUE(is::appendRecord(descriptor(kShift, 1, 30, 1000), block(1)));
    ASSERT_TRUE(is::appendRecord(descriptor(kShift, 2, 20, 2000), block(2)));
    ASSERT_TRUE(is::appendRecord(descriptor(kShift, 3, 10, 3000), block(3)));
    DocDescriptor first;
    DocDescriptor last;
    CounterSummary sum;
    ASSERT_TRUE(is::sumPeriod(1500, 3000, first, last, sum));
    EXPECT_EQ(sum.head(), 2);
    EXPECT_EQ(first.number(), 2u);
    EXPECT_EQ(last.number(), 3u);
    ASSERT_TRUE(is::sumPeriod(2000, 2000, first, last, sum));
    EXPECT_EQ(sum.head(), 1);
    EXPECT_EQ(first, last);
    EXPECT_FALSE(is::sumPeriod(3001, 1LL << 32, first, last, sum));
    EXPECT_FALSE(is::sumPeriod(0, 999, first, last, sum));
}

TEST_F(InternalStorageTest, RangeSumAddsSubtotalsOnly) {
    build({kReg, kShift, kShift});
    DocDescriptor first;
    DocDescriptor last;
    CounterSummary sum;
    ASSERT_TRUE(is::sumShiftRange(0, 0xFFFF, first, last, sum));
    EXPECT_EQ(sum.head(), 2);
    EXPECT_EQ(sum.cashOutTotal(), 1000);
    EXPECT_EQ(first.number(), 2u);
    EXPECT_EQ(last.number(), 3u);
    for (std::size_t kind = 0; kind < OperationKind::kCount; ++kind) {
        EXPECT_EQ(sum.kind(kind), kind);
        EXPECT_EQ(sum.count(kind), 5u);
        EXPECT_EQ(sum.cash(kind), 55);
        EXPECT_EQ(sum.otherPayment(kind, 2), 65);
    }
}

TEST_F(InternalStorageTest, MarkerAndRemovalGoThroughTheShell) {
    build({kReg});
    EXPECT_FALSE(is::lockExists());
    ASSERT_TRUE(is::createLock());
    EXPECT_TRUE(is::lockExists());
    EXPECT_TRUE(board.readFile(is::kLockPath).empty());
    ASSERT_TRUE(is::removeLock());
    EXPECT_FALSE(is::lockExists());

    ASSERT_TRUE(is::storageExists());
    ASSERT_TRUE(is::removeStorage());
    EXPECT_FALSE(is::storageExists());
    EXPECT_EQ(is::lastDocumentNumber(), 0u);
}

// A storage of registration, shift close and archive close records whose
// times rise by 0 to 3 seconds from one record to the next (several records
// share a second), against a walk of the same records from the start.
class PeriodBisectionTest : public InternalStorageTest {
  protected:
    struct Record {
        DocDescriptor descriptor;
        CounterBlock block;
    };

    void SetUp() override {
        std::uint32_t time = 5000;
        for (std::uint32_t number = 1; number <= 301; ++number) {
            const std::uint8_t type = number % 17 == 0   ? kReg
                                      : number % 50 == 0 ? kArchive
                                                         : kShift;
            time += number * 7 % 4;
            Record record{descriptor(type, number, static_cast<std::uint16_t>(number), time),
                          block(number)};
            ASSERT_TRUE(is::appendRecord(record.descriptor, record.block));
            records.push_back(record);
        }
    }

    // What the walk from the first record gives.
    bool linearSum(std::int64_t first, std::int64_t last, DocDescriptor& firstOut,
                   DocDescriptor& lastOut, CounterSummary& sum) const {
        sum = CounterSummary();
        bool matched = false;
        for (const Record& record : records) {
            const std::int64_t key = record.descriptor.dateTime();
            if (record.descriptor.type() != kShift || key < first) {
                continue;
            }
            if (key > last) {
                break;
            }
            if (!matched) {
                firstOut = record.descriptor;
            }
            matched = true;
            lastOut = record.descriptor;
            sum.addShift(record.block);
        }
        return matched;
    }

    std::vector<Record> records;
};

TEST_F(PeriodBisectionTest, FirstRecordOfAPeriodIsTheOneTheLinearSearchFinds) {
    const std::int64_t end = records.back().descriptor.dateTime();
    for (std::int64_t from = 4990; from <= end + 2; ++from) {
        std::int64_t expected = 0;
        while (expected < static_cast<std::int64_t>(records.size()) &&
               records[static_cast<std::size_t>(expected)].descriptor.dateTime() < from) {
            ++expected;
        }
        ASSERT_EQ(is::firstRecordFrom(from), expected) << "from " << from;
    }
}

TEST_F(PeriodBisectionTest, PeriodSumsAreThoseOfTheWalkFromTheStart) {
    const std::int64_t end = records.back().descriptor.dateTime();
    for (std::int64_t from = 4990; from <= end + 2; from += 3) {
        for (std::int64_t to : {from - 1, from, from + 1, from + 40, end, end + 100}) {
            SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
            DocDescriptor first;
            DocDescriptor last;
            CounterSummary sum;
            DocDescriptor expectedFirst;
            DocDescriptor expectedLast;
            CounterSummary expectedSum;
            const bool found = linearSum(from, to, expectedFirst, expectedLast, expectedSum);
            ASSERT_EQ(is::sumPeriod(from, to, first, last, sum), found);
            if (found) {
                EXPECT_EQ(first, expectedFirst);
                EXPECT_EQ(last, expectedLast);
                EXPECT_TRUE(sum == expectedSum);
            }
        }
    }
}

TEST_F(InternalStorageTest, FirstRecordOfAMissingOrEmptyFile) {
    EXPECT_FALSE(is::firstRecordFrom(0).has_value());
    build({});
    board.writeFile(is::kStoragePath, {});
    EXPECT_EQ(is::firstRecordFrom(0), 0);
}

}  // namespace
