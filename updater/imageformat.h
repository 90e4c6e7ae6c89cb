#pragma once

#include <cstdint>

namespace updater {

// Layout of a firmware image: a 72-byte header (magic, total size, Ed25519
// signature of everything after the header), then sections back to back up to
// exactly the image's end, each a 12-byte head (magic, data length, MTD device
// number) and its data. All integers are unsigned 32-bit little-endian.
namespace image {

constexpr std::uint32_t kMagic = 0x58474D49;  // "IMGX"
constexpr std::uint32_t kMagicOffset = 0;
constexpr std::uint32_t kSizeOffset = 4;
constexpr std::uint32_t kSignatureOffset = 8;
constexpr std::uint32_t kSignatureBytes = 64;
constexpr std::uint32_t kHeaderBytes = 72;

constexpr std::uint32_t kSectionMagic = 0x54434553;  // "SECT"
constexpr std::uint32_t kSectionMagicOffset = 0;
constexpr std::uint32_t kSectionLengthOffset = 4;
constexpr std::uint32_t kSectionDeviceOffset = 8;
constexpr std::uint32_t kSectionHeadBytes = 12;

}  // namespace image
}  // namespace updater
