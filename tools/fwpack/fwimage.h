#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fwpack {

// The firmware image that fw_updater takes: a 72-byte header (magic "IMGX",
// total size, Ed25519 signature of everything after the header), then
// sections back to back to exactly the image's end, each a 12-byte head
// (magic "SECT", data length, MTD device number) and the partition contents.
// All integers are unsigned 32-bit little-endian.
namespace layout {
constexpr std::uint32_t kImageMagic = 0x58474D49;
constexpr std::uint32_t kSizeOffset = 4;
constexpr std::uint32_t kSignatureOffset = 8;
constexpr std::uint32_t kSignatureBytes = 64;
constexpr std::uint32_t kHeaderBytes = 72;
constexpr std::uint32_t kSectionMagic = 0x54434553;
constexpr std::uint32_t kSectionHeadBytes = 12;
constexpr std::uint64_t kMaxImageBytes = 0xFFFFFFFFu;
}  // namespace layout

using Signature = std::array<std::uint8_t, layout::kSignatureBytes>;

struct SectionInput {
    std::uint32_t device = 0;
    std::vector<std::uint8_t> data;
};

// An image with an all-zero signature, or nothing when it would not fit the
// 32-bit size field.
std::optional<std::vector<std::uint8_t>> buildUnsignedImage(
    const std::vector<SectionInput>& sections);

// The bytes the signature covers: everything after the header. Empty for an
// image shorter than its header.
std::vector<std::uint8_t> signedBytes(const std::vector<std::uint8_t>& image);

Signature signatureOf(const std::vector<std::uint8_t>& image);
void setSignature(std::vector<std::uint8_t>& image, const Signature& signature);

struct SectionInfo {
    std::uint64_t offset = 0;
    std::uint32_t device = 0;
    std::uint32_t length = 0;
};

// What an image says of itself, read without trusting any of it.
struct ImageInfo {
    std::uint64_t fileBytes = 0;
    std::uint32_t magic = 0;
    std::uint32_t sizeField = 0;
    bool unsignedImage = false;  // signature all zero
    std::vector<SectionInfo> sections;
    // Empty when the image's format is sound, else why it is not.
    std::string formatProblem;
};

ImageInfo inspectImage(const std::vector<std::uint8_t>& image);

}  // namespace fwpack
