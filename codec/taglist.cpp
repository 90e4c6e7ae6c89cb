#include "codec/taglist.h"

namespace {

// Hops from header to header so that the list is allocated once.
std::size_t countRecords(const std::uint8_t* data, std::size_t size) {
    std::size_t count = 0;
    std::size_t offset = 0;
    while (size - offset >= TagRecord::kHeaderBytes) {
        const std::size_t length = le::get16(data + offset + 2);
        if (TagRecord::kHeaderBytes + length > size - offset) {
            break;
        }
        offset += TagRecord::kHeaderBytes + length;
        ++count;
    }
    return count;
}

}  // namespace

const TagRecord* TagList::find(tag::Number tag) const {
    for (const TagRecord& record : records_) {
        if (record.tag() == tag) {
            return &record;
        }
    }
    return nullptr;
}

Bytes TagList::serialise() const {
    Bytes out;
    out.reserve(serialisedSize());
    appendTo(out);
    return out;
}

void TagList::appendTo(Bytes& out) const {
    for (const TagRecord& record : records_) {
        record.appendTo(out);
    }
}

std::size_t TagList::serialisedSize() const {
    std::size_t total = 0;
    for (const TagRecord& record : records_) {
        total += record.serialisedSize();
    }
    return total;
}

TagList TagList::parse(const std::uint8_t* data, std::size_t size, bool* ok) {
    if (ok != nullptr) {
        *ok = false;
    }
    TagList list;
    list.reserve(countRecords(data, size));
    std::size_t offset = 0;
    TagRecord record;
    while (offset < size) {
        if (!record.parseAt(data, size, offset)) {
            return list;
        }
        if (record.isValid()) {
            list.append(std::move(record));
        }
    }
    if (ok != nullptr) {
        *ok = !list.empty();
    }
    return list;
}
