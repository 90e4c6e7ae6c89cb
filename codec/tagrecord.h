#pragma once

#include "codec/bytes.h"
#include "codec/decimal.h"
#include "codec/tags.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TagList;

// One fiscal datum: a tag number and its value bytes. Its binary form is the
// tag (u16 LE), the value length (u16 LE) and the value, with no padding;
// runs of records follow one another with no header or terminator. The tag
// decides how the value bytes are to be read (see codec/tags.h).
class TagRecord {
  public:
    static constexpr std::size_t kHeaderBytes = 4;
    // A length field of 0xFFFF is never written.
    static constexpr std::size_t kMaxValueBytes = 0xFFFE;
    static constexpr std::size_t kVarDecimalBytes = 9;

    // Tag 0, no value: an empty record, which serialises to nothing.
    TagRecord() = default;
    TagRecord(tag::Number tag, Bytes value) : tag_(tag), value_(std::move(value)) {}

    static TagRecord ofByte(tag::Number tag, std::uint8_t value);
    static TagRecord ofU16(tag::Number tag, std::uint16_t value);
    static TagRecord ofU32(tag::Number tag, std::uint32_t value);
    static TagRecord ofTime(tag::Number tag, std::int64_t secondsSinceEpoch);
    static TagRecord ofVarUInt(tag::Number tag, std::uint64_t value);
    static TagRecord ofVarDecimal(tag::Number tag, const Decimal& value);
    static TagRecord ofText(tag::Number tag, std::string_view text);
    static TagRecord ofList(tag::Number tag, const TagList& list);

    tag::Number tag() const { return tag_; }
    std::size_t length() const { return value_.size(); }
    const Bytes& value() const { return value_; }
    // A record with tag 0 or a value too long for the length field is
    // dropped wherever records are written or gathered.
    bool isValid() const { return tag_ != 0 && value_.size() <= kMaxValueBytes; }

    void setTag(tag::Number tag) { tag_ = tag; }
    // The setters replace the value in one encoding and keep the tag.
    void setValue(Bytes value) { value_ = std::move(value); }
    void setByte(std::uint8_t value);
    void setU16(std::uint16_t value);
    void setU32(std::uint32_t value);
    // Stored as u32 seconds; the low 32 bits are kept.
    void setTime(std::int64_t secondsSinceEpoch);
    // The 64-bit value LE without its high zero bytes; 0 is one 0x00 byte.
    void setVarUInt(std::uint64_t value);
    // The decimal places as one byte, then the mantissa as a VarUInt.
    void setVarDecimal(const Decimal& value);
    void setText(std::string_view text);
    // The serialised forms of the list's valid records, in order.
    void setList(const TagList& list);

    // The fixed-width readers give 0, with *ok false, when the value has
    // another length than their encoding.
    std::uint8_t readByte(bool* ok = nullptr) const;
    std::uint16_t readU16(bool* ok = nullptr) const;
    std::uint32_t readU32(bool* ok = nullptr) const;
    // Accepts 4 bytes, or 8 of which the low 32 bits count.
    std::int64_t readTime(bool* ok = nullptr) const;
    // Any length: missing high bytes are zero, bytes beyond the eighth are
    // ignored.
    std::uint64_t readVarUInt() const;
    // Any length, padded with zeros to places byte and 8-byte mantissa. The
    // places byte cannot name a u32 scale from 10 up; such a value reads as an
    // unset number (scale 0, mantissa 0) rather than as a wrong quantity.
    Decimal readVarDecimal() const;
    std::string readText() const;
    // The records of a nested value. *ok is true only when the whole value
    // was read and held at least one valid record; on a record that runs past
    // the end the records before it are returned.
    TagList readList(bool* ok = nullptr) const;

    // The binary form; nothing for an invalid record.
    Bytes serialise() const;
    void appendTo(Bytes& out) const;
    std::size_t serialisedSize() const { return isValid() ? kHeaderBytes + value_.size() : 0; }

    // Takes input as exactly one record. On false the record is empty, or
    // holds only the tag when the length field disagreed with the input.
    bool parseExact(const Bytes& input);
    // Takes the first record off the front of input. On false (fewer than 4
    // bytes, or a length running past the end) the record is empty and input
    // is untouched.
    bool parseNext(Bytes& input);
    // As parseNext, reading data[offset..size) and moving offset past the
    // record, so that a run is read without moving the bytes left.
    bool parseAt(const std::uint8_t* data, std::size_t size, std::size_t& offset);

    // The value as two upper-case hexadecimal digits per byte.
    std::string valueHex() const { return toHex(value_); }

    friend bool operator==(const TagRecord& a, const TagRecord& b) {
        return a.tag_ == b.tag_ && a.value_ == b.value_;
    }
    friend bool operator!=(const TagRecord& a, const TagRecord& b) { return !(a == b); }

  private:
    tag::Number tag_ = 0;
    Bytes value_;
};

// Whoever reads a nested value needs the list too.
#include "codec/taglist.h"
