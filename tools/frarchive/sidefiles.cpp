/*
 * Splits the raw bytes of an EEPROM dump and of an internal storage copy into records, and sums
 * shift counters over the latter. Storage sums run from the newest counted record backwards until
 * a record type ends the period, so they depend on the records being oldest first. The count they
 * take must not exceed the number of records, as they index without a check.
 */
#include "tools/frarchive/sidefiles.h"

#include "documents/journalrules.h"

#include <algorithm>

namespace frarchive {

std::optional<EepromImage> EepromImage::parse(const std::string& content, std::string& error) {
    if (content.size() != kSize) {
        error = "an EEPROM image has " + std::to_string(kSize) + " bytes, this one " +
                std::to_string(content.size());
        return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(content.data());
    EepromImage image;
    ModelData::Image model{};
    std::copy_n(bytes, ModelData::kSize, model.begin());
    // An erased name reads as NULs, as the register reads it.
    std::replace(model.begin() + kModelNameAt, model.begin() + kModelNameAt + ModelData::kNameWidth,
                 std::uint8_t{0xFF}, std::uint8_t{0});
    image.model = ModelData(model);
    RegData::Image reg{};
    std::copy_n(bytes + kRegDataAt, RegData::kSize, reg.begin());
    image.reg = RegData(reg);
    image.key.assign(bytes + kKeyAt, bytes + kKeyAt + kKeySize);
    image.keyErased =
        std::all_of(image.key.begin(), image.key.end(), [](std::uint8_t b) { return b == 0xFF; });
    return image;
}

StorageImage StorageImage::parse(const std::string& content) {
    StorageImage image;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(content.data());
    // Division drops a partial last record, which is only counted: 1000 bytes give two records of
    // 470 and 60 tail bytes.
    const std::size_t whole = content.size() / kRecordSize;
    image.records.resize(whole);
    for (std::size_t i = 0; i < whole; ++i) {
        const std::uint8_t* at = bytes + i * kRecordSize;
        std::copy_n(at, DocDescriptor::kSize, image.records[i].descriptor.mutableBytes().begin());
        std::copy_n(at + DocDescriptor::kSize, CounterBlock::kSize,
                    image.records[i].block.mutableBytes().begin());
    }
    image.tailBytes = content.size() % kRecordSize;
    return image;
}

std::size_t StorageImage::recordsUpTo(std::uint32_t base) const {
    std::size_t count = 0;
    // Counting stops at the first number above the base, so later records are not looked at: for
    // numbers 10, 20, 30 and base 20 the result is 2.
    while (count < records.size() && records[count].descriptor.number() <= base) {
        ++count;
    }
    return count;
}

CounterBlock StorageImage::sumSinceLastReset(std::size_t count) const {
    CounterBlock sum;
    if (count == 0) {
        return sum;
    }
    sum.setCashBalance(records[count - 1].block.cashBalance());
    // The index is tested before it is decremented, so the unsigned loop visits count - 1 down to
    // 0 and ends there. Any type but a shift close ends the period, a registration included.
    for (std::size_t i = count; i-- > 0;) {
        if (records[i].descriptor.type() != DocDescriptor::kShiftClose) {
            break;
        }
        sum.addShift(records[i].block);
    }
    return journalrules::withKinds(sum);
}

CounterSummary StorageImage::sumSinceArchiveClose(std::size_t count) const {
    CounterSummary sum;
    for (std::size_t i = count; i-- > 0;) {
        const std::uint8_t type = records[i].descriptor.type();
        // A registration does not end this period, unlike in the sum above. For archive close,
        // shift close, registration, shift close, this adds both shift closes, while the other sum
        // adds only the last.
        if (type == DocDescriptor::kRegistration) {
            continue;
        }
        if (type != DocDescriptor::kShiftClose) {
            break;
        }
        sum.addShift(records[i].block);
    }
    return journalrules::withKinds(sum);
}

}  // namespace frarchive
