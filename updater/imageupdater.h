#pragma once

#include "updater/mtdflash.h"
#include "updater/reply.h"
#include "updater/signature.h"

#include <cstdint>
#include <memory>

namespace updater {

class Board;

// The image commands: the in-memory image is begun, filled piece by piece,
// checked for its format and signature, written into the flash partitions
// section by section, and compared with them.
//
// Every command answers with a Reply. Commands take their frame's data as
// (data, length); data is null when the frame carried none (its data were too
// long and were dropped), which is not the same as an empty piece.
class ImageUpdater {
  public:
    enum Command : std::uint8_t {
        kBeginImage = 0,
        kImageData = 1,
        kCheckImage = 2,
        kWriteImage = 3,
        kVerifyFlash = 4,
    };

    // Gives a buffer of the given size, or null when it cannot be had.
    using Allocator = std::unique_ptr<std::uint8_t[]> (*)(std::uint32_t sizeBytes);
    static std::unique_ptr<std::uint8_t[]> allocateBuffer(std::uint32_t sizeBytes);

    ImageUpdater(const Board& board, const PublicKey& key, Allocator allocate = &allocateBuffer);

    // The largest image a begin is granted. The buffer is not touched when it
    // is allocated, so a larger one would succeed through overcommit and the
    // data that follow could then take the memory fiscal_core lives in. It
    // is well above the board's partitions together, which an image cannot
    // usefully exceed.
    static constexpr std::uint32_t kMaxImageBytes = 64u * 1024u * 1024u;

    static bool handles(std::uint8_t code) { return code <= kVerifyFlash; }
    Reply execute(std::uint8_t code, const std::uint8_t* data, std::uint32_t length);

    Reply beginImage(const std::uint8_t* data, std::uint32_t length);
    Reply receiveData(const std::uint8_t* data, std::uint32_t length);
    Reply checkImage(const std::uint8_t* data, std::uint32_t length);
    Reply writeImage(const std::uint8_t* data, std::uint32_t length);
    Reply verifyFlash(const std::uint8_t* data, std::uint32_t length);

    bool hasBuffer() const { return buffer_ != nullptr; }
    std::uint32_t expectedBytes() const { return expected_; }
    std::uint32_t receivedBytes() const { return received_; }
    bool verified() const { return verified_; }

  private:
    // The preconditions that checking, writing and comparing share: a whole
    // image in the buffer and a command without data. Done when they hold.
    Reply completeImageCommand(const std::uint8_t* data, std::uint32_t length) const;

    // What the image holds at an offset of the section walk.
    struct SectionAt {
        enum Kind { kEnd, kMismatch, kSection } kind = kMismatch;
        std::uint32_t device = 0;
        const std::uint8_t* data = nullptr;
        std::uint32_t length = 0;
        std::uint64_t next = 0;
    };
    SectionAt sectionAt(std::uint64_t offset) const;

    // true when every section up to the end or the first malformed one has
    // a partition that takes it.
    bool partitionsTakeSections() const;

    enum class SectionAction { kWrite, kCompare };
    Reply walkSections(SectionAction action) const;

    MtdFlash flash_;
    PublicKey key_;
    Allocator allocate_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::uint32_t expected_ = 0;
    std::uint32_t received_ = 0;
    bool verified_ = false;
};

}  // namespace updater
