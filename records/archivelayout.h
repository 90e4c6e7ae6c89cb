#pragma once

#include "codec/bytes.h"
#include "records/counterblock.h"
#include "records/docdescriptor.h"
#include "records/modeldata.h"
#include "records/regdata.h"
#include "records/sectiontotals.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

// The layout of the archive file on the SD card, "/mnt/sd/V0XD24TX". All
// integers are little-endian and unaligned.
//
//   offset      length        content
//   0           4             magic 0xF4238903
//   4           4             archive identity
//   8           250000 x 64   descriptor slots: slot k holds the descriptor
//                             of document number base + 1 + k
//   16000008    64            last shift open descriptor
//   16000072    64            last shift close descriptor
//   16000136    64            last registration descriptor
//   16000200    64            last document's descriptor, any type
//   16000264    48            ModelData at the last registration
//   16000312    968           RegData at the last registration
//   16001280    406           shift block (CounterBlock of the current shift)
//   16001686    406           registration block (since the last registration)
//   16002092    238           archive block (CounterSummary since creation)
//   16002330    1             number of registrations in this archive
//   16002331    50 x 4        document numbers of those registrations
//   16002531    4 x 160       SectionTotals of operation kinds 0 to 3
//   16003584    3175          intent record of a store under way (below)
//   16777212    4             base: the number before the archive's first
//   16777216    4             magic again
//   16777220    ...           data area: each document's type byte and tag
//                             records, in number order
//
// Every other byte of the fixed region is zero.
//
// The state, 16000008 to 16003170, is what a store changes in place. Before
// it does, the store writes the intent record: magic 0x544E5449 ("ITNT"),
// the document number (u32), the 3163 old bytes of the state, and a CRC-32
// over the magic, the number and the old bytes. One write that zeroes the
// four bytes of the magic commits the store; the rest of the record is
// zeroed after it. A record whose CRC verifies, with any zeroed bytes of its
// magic put back, means a store was cut off before its commit: the old bytes
// are put back. A record whose magic is all zero is committed. The zeros of
// an archive without a pending store never pass for a record.
namespace ArchiveLayout {

inline constexpr std::uint32_t kMagic = 0xF4238903u;
inline constexpr std::int64_t kMagicAt = 0;
inline constexpr std::int64_t kArchiveIdAt = 4;
inline constexpr std::int64_t kSlotsAt = 8;
inline constexpr std::uint32_t kSlotCount = 250000;
inline constexpr std::int64_t kStateAt = 16000008;
inline constexpr std::size_t kStateSize = 3163;
inline constexpr std::int64_t kIntentAt = 16003584;
inline constexpr std::uint32_t kIntentMagic = 0x544E5449u;
inline constexpr std::size_t kIntentSize = 4 + 4 + kStateSize + 4;
inline constexpr std::int64_t kBaseAt = 16777212;
inline constexpr std::int64_t kClosingMagicAt = 16777216;
inline constexpr std::int64_t kDataAt = 16777220;
inline constexpr std::int64_t kFixedRegionSize = kDataAt;
inline constexpr std::size_t kMaxRegistrations = 50;
inline constexpr std::size_t kMaxReceiptBytes = 32768;
inline constexpr std::size_t kMaxDocumentBytes = 4096;

// Where the slot of document number n lies, for base < n <= base + 250000.
inline constexpr std::int64_t slotOffset(std::uint32_t base, std::uint32_t n) {
    return kSlotsAt + static_cast<std::int64_t>(n - base - 1) * 64;
}
inline constexpr bool hasSlot(std::uint32_t base, std::uint32_t n) {
    return n > base &&
           static_cast<std::uint64_t>(n) <= static_cast<std::uint64_t>(base) + kSlotCount;
}

}  // namespace ArchiveLayout

// The archive's state as one image, as it stands in the file at kStateAt:
// the four last-of-kind descriptors, the registration copies, the three
// totals blocks, the registration table and the section totals. A store
// computes the new state whole before it writes any of it.
class ArchiveState {
  public:
    using Image = std::array<std::uint8_t, ArchiveLayout::kStateSize>;

    enum class Slot {
        LastShiftOpen = 0,
        LastShiftClose = 1,
        LastRegistration = 2,
        LastDocument = 3
    };

    ArchiveState() = default;
    explicit ArchiveState(const Image& image) : bytes_(image) {}

    DocDescriptor descriptor(Slot slot) const { return get<DocDescriptor>(slotAt(slot)); }
    void setDescriptor(Slot slot, const DocDescriptor& d) { put(slotAt(slot), d); }
    ModelData modelData() const { return get<ModelData>(kModelDataAt); }
    void setModelData(const ModelData& m) { put(kModelDataAt, m); }
    RegData regData() const { return get<RegData>(kRegDataAt); }
    void setRegData(const RegData& r) { put(kRegDataAt, r); }
    CounterBlock shiftBlock() const { return get<CounterBlock>(kShiftBlockAt); }
    void setShiftBlock(const CounterBlock& b) { put(kShiftBlockAt, b); }
    CounterBlock registrationBlock() const { return get<CounterBlock>(kRegistrationBlockAt); }
    void setRegistrationBlock(const CounterBlock& b) { put(kRegistrationBlockAt, b); }
    CounterSummary archiveBlock() const { return get<CounterSummary>(kArchiveBlockAt); }
    void setArchiveBlock(const CounterSummary& b) { put(kArchiveBlockAt, b); }
    std::uint8_t registrationCount() const { return bytes_[kRegistrationCountAt]; }
    void setRegistrationCount(std::uint8_t count) { bytes_[kRegistrationCountAt] = count; }
    // index 0 to 49.
    std::uint32_t registrationNumber(std::size_t index) const {
        return le::get32(bytes_.data() + kRegistrationTableAt + 4 * index);
    }
    void setRegistrationNumber(std::size_t index, std::uint32_t number) {
        le::put32(bytes_.data() + kRegistrationTableAt + 4 * index, number);
    }
    // kind 0 to 3.
    SectionTotals sectionTotals(std::size_t kind) const {
        return get<SectionTotals>(kSectionTotalsAt + kind * SectionTotals::kSize);
    }
    void setSectionTotals(std::size_t kind, const SectionTotals& t) {
        put(kSectionTotalsAt + kind * SectionTotals::kSize, t);
    }

    // Offsets within the image, as the file has them from kStateAt on.
    static constexpr std::size_t kModelDataAt = 256;
    static constexpr std::size_t kRegDataAt = 304;
    static constexpr std::size_t kShiftBlockAt = 1272;
    static constexpr std::size_t kRegistrationBlockAt = 1678;
    static constexpr std::size_t kArchiveBlockAt = 2084;
    static constexpr std::size_t kRegistrationCountAt = 2322;
    static constexpr std::size_t kRegistrationTableAt = 2323;
    static constexpr std::size_t kSectionTotalsAt = 2523;
    static constexpr std::size_t slotAt(Slot slot) { return static_cast<std::size_t>(slot) * 64; }

    const Image& bytes() const { return bytes_; }
    Image& mutableBytes() { return bytes_; }

    friend bool operator==(const ArchiveState& a, const ArchiveState& b) {
        return a.bytes_ == b.bytes_;
    }
    friend bool operator!=(const ArchiveState& a, const ArchiveState& b) { return !(a == b); }

  private:
    template <typename Record>
    Record get(std::size_t at) const {
        typename Record::Image image{};
        std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(at),
                  bytes_.begin() + static_cast<std::ptrdiff_t>(at + image.size()), image.begin());
        return Record(image);
    }
    template <typename Record>
    void put(std::size_t at, const Record& record) {
        std::copy(record.bytes().begin(), record.bytes().end(),
                  bytes_.begin() + static_cast<std::ptrdiff_t>(at));
    }

    Image bytes_{};
};

static_assert(ArchiveState::kSectionTotalsAt + 4 * SectionTotals::kSize ==
              ArchiveLayout::kStateSize);
static_assert(ArchiveLayout::kStateAt + static_cast<std::int64_t>(ArchiveLayout::kStateSize) <=
              ArchiveLayout::kIntentAt);
