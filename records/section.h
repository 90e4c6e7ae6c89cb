#pragma once

#include "codec/bytes.h"
#include "codec/tagrecord.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A named section (department) of the shop that receipt lines refer to by
// number.
class Section {
  public:
    static constexpr std::size_t kImageSize = 128;
    static constexpr std::size_t kMaxNameBytes = 126;
    static constexpr int kFirstNumber = 1;
    static constexpr int kLastNumber = 20;

    Section() = default;
    explicit Section(std::uint8_t number, std::string_view name = {}) : number_(number) {
        setName(name);
    }

    static bool isNumber(int number) { return number >= kFirstNumber && number <= kLastNumber; }

    std::uint8_t number() const { return number_; }
    void setNumber(std::uint8_t number) { number_ = number; }
    const std::string& name() const { return name_; }
    // Keeps at most 126 bytes, as many as the record holds.
    void setName(std::string_view name) { name_ = std::string(name.substr(0, kMaxNameBytes)); }

    bool isValid() const { return isNumber(number_); }

    friend bool operator==(const Section& a, const Section& b) {
        return a.number_ == b.number_ && a.name_ == b.name_;
    }

  private:
    std::uint8_t number_ = 0;
    std::string name_;
};

// The 128-byte record of the section file, exchanged with the host as it is.
Bytes sectionImage(const Section& section);
// Needs exactly 128 bytes and a number from 1 to 20; out is untouched on
// false.
bool sectionFromImage(const Bytes& image, Section& out);

// A section as it is stored with a receipt: nested record 11300 holding the
// number and, when there is one, the name.
TagRecord sectionToTags(const Section& section);
// Needs record 11300 with a number from 1 to 20 in it; other children are
// ignored. out is untouched on false.
bool sectionFromTags(const TagRecord& record, Section& out);
