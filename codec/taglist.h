#pragma once

#include "codec/bytes.h"
#include "codec/tagrecord.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

// An ordered run of tag records; the same tag may occur many times (one
// item record per sold line).
class TagList {
  public:
    using const_iterator = std::vector<TagRecord>::const_iterator;

    TagList() = default;
    TagList(std::initializer_list<TagRecord> records) : records_(records) {}

    void append(TagRecord record) { records_.push_back(std::move(record)); }
    void reserve(std::size_t count) { records_.reserve(count); }

    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    const TagRecord& operator[](std::size_t index) const { return records_[index]; }
    const_iterator begin() const { return records_.begin(); }
    const_iterator end() const { return records_.end(); }

    // The first record with this tag, or nullptr.
    const TagRecord* find(tag::Number tag) const;

    // The serialised forms of the valid records, one after another.
    Bytes serialise() const;
    void appendTo(Bytes& out) const;
    std::size_t serialisedSize() const;

    // Reads a run of records. Records with tag 0 or an over-long value are
    // skipped; a record running past the end stops the run, keeping what
    // came before. *ok is true only when every byte was used and at least
    // one valid record was found.
    static TagList parse(const std::uint8_t* data, std::size_t size, bool* ok = nullptr);
    static TagList parse(const Bytes& bytes, bool* ok = nullptr) {
        return parse(bytes.data(), bytes.size(), ok);
    }

    friend bool operator==(const TagList& a, const TagList& b) { return a.records_ == b.records_; }
    friend bool operator!=(const TagList& a, const TagList& b) { return !(a == b); }

  private:
    std::vector<TagRecord> records_;
};
