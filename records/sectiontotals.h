#pragma once

#include "codec/bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>

// The line totals of one operation kind in the current shift, by section
// (160 bytes): twenty signed 64-bit sums, section s at (s - 1) * 8.
class SectionTotals {
  public:
    static constexpr std::size_t kSections = 20;
    static constexpr std::size_t kSize = kSections * 8;
    using Image = std::array<std::uint8_t, kSize>;

    SectionTotals() = default;
    explicit SectionTotals(const Image& image) : bytes_(image) {}

    static bool isSection(std::size_t section) { return section >= 1 && section <= kSections; }

    // section 1 to 20; any other number reads as 0 and sets nothing.
    std::int64_t sum(std::size_t section) const {
        return isSection(section) ? static_cast<std::int64_t>(le::get64(at(section))) : 0;
    }
    void setSum(std::size_t section, std::int64_t value) {
        if (isSection(section)) {
            le::put64(at(section), static_cast<std::uint64_t>(value));
        }
    }

    const Image& bytes() const { return bytes_; }
    Image& mutableBytes() { return bytes_; }

    friend bool operator==(const SectionTotals& a, const SectionTotals& b) {
        return a.bytes_ == b.bytes_;
    }

  private:
    std::uint8_t* at(std::size_t section) { return bytes_.data() + (section - 1) * 8; }
    const std::uint8_t* at(std::size_t section) const { return bytes_.data() + (section - 1) * 8; }

    Image bytes_{};
};
