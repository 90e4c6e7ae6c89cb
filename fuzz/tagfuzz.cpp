// Arbitrary bytes as a run of tag records and as a nested value: parsing
// never reads past the input, and whatever was parsed serialises back to the
// very bytes it came from.

#include "codec/bytes.h"
#include "codec/taglist.h"
#include "codec/tagrecord.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kMaxNestingChecked = 4;
constexpr tag::Number kAnyNestedTag = tag::kReceiptItem;

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "tagfuzz: %s\n", what);
        std::abort();
    }
}

Bytes slice(const Bytes& bytes, std::size_t from, std::size_t count) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// Takes records off the front one by one as a stream reader does, checks
// each against the bytes it came from, and returns the valid ones with how
// many bytes they used.
TagList readRecordByRecord(const Bytes& input, std::size_t& consumed) {
    TagList valid;
    Bytes rest = input;
    consumed = 0;
    TagRecord record;
    while (record.parseNext(rest)) {
        const std::size_t used = TagRecord::kHeaderBytes + record.length();
        require(used <= input.size() - consumed, "record longer than its input");
        require(rest.size() == input.size() - consumed - used, "input not shortened by the record");
        const Bytes image = record.serialise();
        if (record.isValid()) {
            require(image == slice(input, consumed, used), "serialised record differs from input");
            TagRecord again;
            require(again.parseExact(image) && again == record, "parseExact disagrees");
            valid.append(record);
        } else {
            require(image.empty(), "invalid record serialised to bytes");
            require(record.tag() == 0 || record.length() > TagRecord::kMaxValueBytes,
                    "valid-looking record called invalid");
        }
        consumed += used;
    }
    require(record.tag() == 0 && record.length() == 0, "failed parse left a record behind");
    require(rest == slice(input, consumed, input.size() - consumed), "failed parse moved input");
    return valid;
}

void checkNested(const Bytes& value, int depth) {
    std::size_t consumed = 0;
    const TagList stream = readRecordByRecord(value, consumed);

    const TagRecord parent(kAnyNestedTag, value);
    bool ok = !parent.isValid();
    const TagList list = parent.readList(&ok);
    if (!parent.isValid()) {
        require(list.empty() && !ok, "invalid parent gave children");
        return;
    }
    require(list == stream, "readList and parseNext disagree");
    require(ok == (consumed == value.size() && !list.empty()), "readList ok flag wrong");
    require(TagRecord::ofList(kAnyNestedTag, list).readList() == list,
            "setList does not round trip");
    require(list.serialise().size() == list.serialisedSize(), "serialisedSize wrong");

    for (const TagRecord& child : list) {
        // The typed readers take any length without reading past the value.
        bool typedOk = false;
        (void)child.readByte(&typedOk);
        (void)child.readU16(&typedOk);
        (void)child.readU32(&typedOk);
        (void)child.readTime(&typedOk);
        const Decimal quantity = child.readVarDecimal();
        (void)quantity.format();
        (void)Decimal::rescale(quantity, Decimal::kAmountScale, Decimal::Rounding::HalfToEven);
        (void)child.readVarUInt();
        if (depth < kMaxNestingChecked) {
            checkNested(child.value(), depth + 1);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkNested(Bytes(data, data + size), 0);
    return 0;
}
