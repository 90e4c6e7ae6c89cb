/*
 * Lays out a firmware image from sections and takes one apart again. An image is a header with
 * magic, total size and signature, followed by sections that each carry a head of magic, data
 * length and device; the numbers are little-endian. buildUnsignedImage leaves the signature zero,
 * signedBytes copies what follows the header, and setSignature fills in the signature without
 * touching those bytes. inspectImage checks the structure and describes the first problem it
 * meets, but does not verify the signature.
 */
#include "tools/fwpack/fwimage.h"

#include <algorithm>
#include <cstring>

namespace fwpack {
namespace {

// Lowest byte first: 184 becomes B8 00 00 00.
void putLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// Starts at the highest byte and shifts the others in below it, so 78 56 34 12 gives 0x12345678.
// There is no bounds check here: at + 4 must not exceed the size.
std::uint32_t getLe32(const std::vector<std::uint8_t>& bytes, std::uint64_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | bytes[static_cast<std::size_t>(at) + static_cast<std::size_t>(i)];
    }
    return value;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> buildUnsignedImage(
    const std::vector<SectionInput>& sections) {
    // Summed in 64 bits and compared with the limit before the casts to 32 bits below. One section
    // of 100 bytes gives 72 + 12 + 100 = 184.
    std::uint64_t total = layout::kHeaderBytes;
    for (const SectionInput& section : sections) {
        total += layout::kSectionHeadBytes + section.data.size();
    }
    if (total > layout::kMaxImageBytes) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> image;
    image.reserve(static_cast<std::size_t>(total));
    putLe32(image, layout::kImageMagic);
    putLe32(image, static_cast<std::uint32_t>(total));
    // Zero-fills the rest of the header, including the signature, which is how inspectImage
    // recognises an unsigned image.
    image.resize(layout::kHeaderBytes, 0);
    for (const SectionInput& section : sections) {
        putLe32(image, layout::kSectionMagic);
        putLe32(image, static_cast<std::uint32_t>(section.data.size()));
        putLe32(image, section.device);
        image.insert(image.end(), section.data.begin(), section.data.end());
    }
    return image;
}

std::vector<std::uint8_t> signedBytes(const std::vector<std::uint8_t>& image) {
    // An image that is too short gives the same empty result as a header with nothing behind it.
    if (image.size() < layout::kHeaderBytes) {
        return {};
    }
    return std::vector<std::uint8_t>(image.begin() + layout::kHeaderBytes, image.end());
}

Signature signatureOf(const std::vector<std::uint8_t>& image) {
    Signature signature{};
    if (image.size() >= layout::kHeaderBytes) {
        std::memcpy(signature.data(), image.data() + layout::kSignatureOffset, signature.size());
    }
    return signature;
}

void setSignature(std::vector<std::uint8_t>& image, const Signature& signature) {
    // An image without room for a header is left unchanged.
    if (image.size() >= layout::kHeaderBytes) {
        std::memcpy(image.data() + layout::kSignatureOffset, signature.data(), signature.size());
    }
}

ImageInfo inspectImage(const std::vector<std::uint8_t>& image) {
    ImageInfo info;
    info.fileBytes = image.size();
    if (image.size() <= layout::kHeaderBytes) {
        info.formatProblem = "the image has " + std::to_string(image.size()) +
                             " bytes; it must be longer than its 72-byte header";
        // Eight bytes hold both magic and size, so these can still be shown for a truncated image.
        if (image.size() >= 8) {
            info.magic = getLe32(image, 0);
            info.sizeField = getLe32(image, layout::kSizeOffset);
        }
        return info;
    }
    // Filled in ahead of the checks, so the fields are there even when formatProblem is set.
    info.magic = getLe32(image, 0);
    info.sizeField = getLe32(image, layout::kSizeOffset);
    const Signature signature = signatureOf(image);
    info.unsignedImage =
        std::all_of(signature.begin(), signature.end(), [](std::uint8_t b) { return b == 0; });
    if (info.magic != layout::kImageMagic) {
        info.formatProblem = "wrong magic: not a firmware image";
        return info;
    }
    if (info.sizeField != image.size()) {
        info.formatProblem = "the header gives a size of " + std::to_string(info.sizeField) +
                             " bytes, the file has " + std::to_string(image.size());
        return info;
    }
    std::uint64_t offset = layout::kHeaderBytes;
    // Walks from head to head. In a 184-byte image with one section of 100 bytes, 72 + 12 + 100
    // lands exactly on the end; a length field of 101 would give 185 and be refused. Even an empty
    // section moves offset on by its head, so the loop ends.
    while (offset < image.size()) {
        if (offset + layout::kSectionHeadBytes > image.size()) {
            info.formatProblem = "a section head at offset " + std::to_string(offset) +
                                 " would reach past the image's end";
            return info;
        }
        if (getLe32(image, offset) != layout::kSectionMagic) {
            info.formatProblem = "no section magic at offset " + std::to_string(offset);
            return info;
        }
        SectionInfo section;
        section.offset = offset;
        section.length = getLe32(image, offset + 4);
        section.device = getLe32(image, offset + 8);
        // offset is 64 bits wide, so a length near 0xFFFFFFFF cannot wrap the sum back into range.
        if (offset + layout::kSectionHeadBytes + section.length > image.size()) {
            info.formatProblem = "the section at offset " + std::to_string(offset) +
                                 " would reach past the image's end";
            return info;
        }
        // Sections accepted before a problem is met stay in the list.
        info.sections.push_back(section);
        offset += layout::kSectionHeadBytes + section.length;
    }
    if (info.sections.empty()) {
        info.formatProblem = "the image holds no section";
    }
    return info;
}

}  // namespace fwpack
