#pragma once

#include "codec/bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>

// Operation kinds, the order of the entries of a counter block.
namespace OperationKind {
inline constexpr std::size_t kSale = 0;
inline constexpr std::size_t kPurchase = 1;
inline constexpr std::size_t kSaleReturn = 2;
inline constexpr std::size_t kPurchaseReturn = 3;
inline constexpr std::size_t kCount = 4;
}  // namespace OperationKind

// The common front of the two totals layouts: head, the cash in and out
// counts and sums, the receipt count, and one entry per operation kind at
// EntriesAt, EntrySize bytes each. An entry starts with the kind, the
// receipt count, the total and five payment sums (cash, cashless, three
// others). Amounts are the mantissas of kopeck amounts.
template <std::size_t ImageSize, std::size_t EntriesAt, std::size_t EntrySize>
class CounterLayout {
  public:
    static constexpr std::size_t kSize = ImageSize;
    static constexpr std::size_t kOtherPayments = 3;
    using Image = std::array<std::uint8_t, kSize>;

    CounterLayout() = default;
    explicit CounterLayout(const Image& image) : bytes_(image) {}

    std::uint16_t head() const { return le::get16(at(kHeadAt)); }
    void setHead(std::uint16_t value) { le::put16(at(kHeadAt), value); }
    std::uint16_t cashInCount() const { return le::get16(at(kCashInCountAt)); }
    void setCashInCount(std::uint16_t value) { le::put16(at(kCashInCountAt), value); }
    std::uint16_t cashOutCount() const { return le::get16(at(kCashOutCountAt)); }
    void setCashOutCount(std::uint16_t value) { le::put16(at(kCashOutCountAt), value); }
    std::int64_t cashInTotal() const { return amountAt(kCashInTotalAt); }
    void setCashInTotal(std::int64_t value) { setAmountAt(kCashInTotalAt, value); }
    std::int64_t cashOutTotal() const { return amountAt(kCashOutTotalAt); }
    void setCashOutTotal(std::int64_t value) { setAmountAt(kCashOutTotalAt, value); }
    std::uint32_t receiptCount() const { return le::get32(at(kReceiptCountAt)); }
    void setReceiptCount(std::uint32_t value) { le::put32(at(kReceiptCountAt), value); }

    std::uint8_t kind(std::size_t entry) const { return bytes_[entryAt(entry) + kKindAt]; }
    void setKind(std::size_t entry, std::uint8_t value) {
        bytes_[entryAt(entry) + kKindAt] = value;
    }
    std::uint32_t count(std::size_t entry) const {
        return le::get32(at(entryAt(entry) + kCountAt));
    }
    void setCount(std::size_t entry, std::uint32_t value) {
        le::put32(at(entryAt(entry) + kCountAt), value);
    }
    std::int64_t total(std::size_t entry) const { return amountAt(entryAt(entry) + kTotalAt); }
    void setTotal(std::size_t entry, std::int64_t value) {
        setAmountAt(entryAt(entry) + kTotalAt, value);
    }
    std::int64_t cash(std::size_t entry) const { return amountAt(entryAt(entry) + kCashAt); }
    void setCash(std::size_t entry, std::int64_t value) {
        setAmountAt(entryAt(entry) + kCashAt, value);
    }
    std::int64_t cashless(std::size_t entry) const {
        return amountAt(entryAt(entry) + kCashlessAt);
    }
    void setCashless(std::size_t entry, std::int64_t value) {
        setAmountAt(entryAt(entry) + kCashlessAt, value);
    }
    // index 0 to 2.
    std::int64_t otherPayment(std::size_t entry, std::size_t index) const {
        return amountAt(entryAt(entry) + kOtherAt + 8 * index);
    }
    void setOtherPayment(std::size_t entry, std::size_t index, std::int64_t value) {
        setAmountAt(entryAt(entry) + kOtherAt + 8 * index, value);
    }

    const Image& bytes() const { return bytes_; }
    Image& mutableBytes() { return bytes_; }

    // Where entry (an operation kind) starts in the image.
    static constexpr std::size_t entryOffset(std::size_t entry) { return entryAt(entry); }

    friend bool operator==(const CounterLayout& a, const CounterLayout& b) {
        return a.bytes_ == b.bytes_;
    }
    friend bool operator!=(const CounterLayout& a, const CounterLayout& b) { return !(a == b); }

  protected:
    static constexpr std::size_t kHeadAt = 0;
    static constexpr std::size_t kCashInCountAt = 2;
    static constexpr std::size_t kCashOutCountAt = 4;
    static constexpr std::size_t kCashInTotalAt = 6;
    static constexpr std::size_t kCashOutTotalAt = 14;
    static constexpr std::size_t kReceiptCountAt = 22;
    // Within an entry.
    static constexpr std::size_t kKindAt = 0;
    static constexpr std::size_t kCountAt = 1;
    static constexpr std::size_t kTotalAt = 5;
    static constexpr std::size_t kCashAt = 13;
    static constexpr std::size_t kCashlessAt = 21;
    static constexpr std::size_t kOtherAt = 29;
    // The total and the five payment sums stand one after another.
    static constexpr std::size_t kSubtotalSums = 6;

    static constexpr std::size_t entryAt(std::size_t entry) {
        return EntriesAt + entry * EntrySize;
    }
    std::uint8_t* at(std::size_t offset) { return bytes_.data() + offset; }
    const std::uint8_t* at(std::size_t offset) const { return bytes_.data() + offset; }
    std::int64_t amountAt(std::size_t offset) const {
        return static_cast<std::int64_t>(le::get64(at(offset)));
    }
    void setAmountAt(std::size_t offset, std::int64_t value) {
        le::put64(at(offset), static_cast<std::uint64_t>(value));
    }
    // Sums wrap in 64 bits, as the register's amounts do.
    void addAmountAt(std::size_t offset, std::int64_t value) {
        le::put64(at(offset), le::get64(at(offset)) + static_cast<std::uint64_t>(value));
    }

    // Adds the front fields and, per entry, the count and the first sums of
    // another layout's entries; head grows by one; kind i is written into
    // entry i.
    template <typename Other>
    void addFront(const Other& other, std::size_t sumsPerEntry) {
        setHead(static_cast<std::uint16_t>(head() + 1));
        setCashInCount(static_cast<std::uint16_t>(cashInCount() + other.cashInCount()));
        setCashOutCount(static_cast<std::uint16_t>(cashOutCount() + other.cashOutCount()));
        addAmountAt(kCashInTotalAt, other.cashInTotal());
        addAmountAt(kCashOutTotalAt, other.cashOutTotal());
        setReceiptCount(receiptCount() + other.receiptCount());
        for (std::size_t entry = 0; entry < OperationKind::kCount; ++entry) {
            setKind(entry, static_cast<std::uint8_t>(entry));
            setCount(entry, count(entry) + other.count(entry));
            for (std::size_t sum = 0; sum < sumsPerEntry; ++sum) {
                const std::size_t offset = kTotalAt + 8 * sum;
                addAmountAt(entryAt(entry) + offset,
                            static_cast<std::int64_t>(le::get64(
                                other.bytes().data() + Other::entryOffset(entry) + offset)));
            }
        }
    }

  private:
    Image bytes_{};
};

// The totals of one period (406 bytes): the common front, the cash in the
// drawer, and per operation kind the five tax sums (tax rate 1 to 5) after
// the payment sums.
class CounterBlock : public CounterLayout<406, 34, 93> {
  public:
    static constexpr std::size_t kTaxRates = 5;

    using CounterLayout::CounterLayout;

    std::int64_t cashBalance() const { return amountAt(kCashBalanceAt); }
    void setCashBalance(std::int64_t value) { setAmountAt(kCashBalanceAt, value); }
    // rateNumber 1 to 5.
    std::int64_t tax(std::size_t entry, std::size_t rateNumber) const {
        return amountAt(entryAt(entry) + kTaxesAt + 8 * (rateNumber - 1));
    }
    void setTax(std::size_t entry, std::size_t rateNumber, std::int64_t value) {
        setAmountAt(entryAt(entry) + kTaxesAt + 8 * (rateNumber - 1), value);
    }

    // Adds one shift's block into this sum: head counts the blocks added;
    // every count and sum is added, the tax sums too; the cash balance is
    // left as it is, since a balance does not add up.
    void addShift(const CounterBlock& shift) { addFront(shift, kSubtotalSums + kTaxRates); }

  private:
    static constexpr std::size_t kCashBalanceAt = 26;
    static constexpr std::size_t kTaxesAt = 53;
};

// The short form of a counter block (238 bytes), for archive totals and range
// sums: no cash balance and no tax sums.
class CounterSummary : public CounterLayout<238, 26, 53> {
  public:
    using CounterLayout::CounterLayout;

    // Adds one shift's block into this sum: head counts the blocks added;
    // per entry the count, the total and the five payment sums.
    void addShift(const CounterBlock& shift) { addFront(shift, kSubtotalSums); }
};
