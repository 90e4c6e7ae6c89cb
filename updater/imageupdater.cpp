#include "updater/imageupdater.h"

#include "updater/imageformat.h"
#include "updater/le32.h"
#include "updater/log.h"

#include <cstring>
#include <new>

namespace updater {

// The nothrow form gives null when memory is short, which beginImage() turns into a reply instead
// of an exception.
std::unique_ptr<std::uint8_t[]> ImageUpdater::allocateBuffer(std::uint32_t sizeBytes) {
    // Left uninitialised: every byte is written by the image data before it is
    // read, and a large image then costs memory only as it arrives.
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[sizeBytes]);
}

ImageUpdater::ImageUpdater(const Board& board, const PublicKey& key, Allocator allocate)
    : flash_(board), key_(key), allocate_(allocate) {}

Reply ImageUpdater::execute(std::uint8_t code, const std::uint8_t* data, std::uint32_t length) {
    switch (code) {
        case kBeginImage:
            return beginImage(data, length);
        case kImageData:
            return receiveData(data, length);
        case kCheckImage:
            return checkImage(data, length);
        case kWriteImage:
            return writeImage(data, length);
        case kVerifyFlash:
            return verifyFlash(data, length);
        default:
            return replies::unknownCommand();
    }
}

Reply ImageUpdater::beginImage(const std::uint8_t* data, std::uint32_t length) {
    constexpr std::uint32_t kSizeFieldBytes = 4;
    if (data == nullptr || length != kSizeFieldBytes) {
        return replies::invalid();
    }
    // The old image goes first: there may not be room for two.
    buffer_.reset();
    expected_ = loadLe32(data);
    received_ = 0;
    verified_ = false;
    if (expected_ > kMaxImageBytes) {
        return replies::noMemory();
    }
    buffer_ = allocate_(expected_);
    if (buffer_ == nullptr) {
        return replies::noMemory();
    }
    return replies::done();
}

Reply ImageUpdater::receiveData(const std::uint8_t* data, std::uint32_t length) {
    if (buffer_ == nullptr) {
        return replies::noMemory();
    }
    // received_ never exceeds expected_, so the subtraction cannot wrap, while received_ + length
    // could. With 100 expected and 90 received, a piece of 10 is taken and one of 11 is refused
    // whole.
    if (data == nullptr || length > expected_ - received_) {
        return replies::invalid();
    }
    if (length > 0) {
        std::memcpy(buffer_.get() + received_, data, length);
    }
    received_ += length;
    // Even an empty piece clears the flag and calls for another check.
    verified_ = false;
    logPrintf("IMAGE DATA RECEIVED %u of %u\n", static_cast<unsigned>(received_),
              static_cast<unsigned>(expected_));
    return replies::done();
}

Reply ImageUpdater::completeImageCommand(const std::uint8_t* data, std::uint32_t length) const {
    if (buffer_ == nullptr) {
        return replies::noMemory();
    }
    if (data == nullptr || length != 0) {
        return replies::invalid();
    }
    // At least one byte must follow the 72-byte header, so 73 is the smallest size that passes.
    // This also lets the callers read the header fields without further bounds checks.
    if (expected_ <= image::kHeaderBytes || received_ != expected_) {
        return replies::invalid();
    }
    return replies::done();
}

Reply ImageUpdater::checkImage(const std::uint8_t* data, std::uint32_t length) {
    // Code 0 means the preconditions hold; any other reply goes straight back to the sender.
    if (Reply refused = completeImageCommand(data, length); refused.code != 0) {
        return refused;
    }
    const std::uint8_t* imageBytes = buffer_.get();
    if (loadLe32(imageBytes + image::kMagicOffset) != image::kMagic) {
        logText("Wrond magic\n");
        return replies::badMedium("magic");
    }
    // The signature is computed over the bytes after the header, so the magic and the size are
    // compared separately. The size must equal the one announced in beginImage().
    if (loadLe32(imageBytes + image::kSizeOffset) != expected_) {
        logText("Invalid size\n");
        return replies::badMedium("size");
    }
    // Stored whatever the outcome, so a failed signature also clears an earlier success.
    verified_ =
        signatureValid(imageBytes + image::kSignatureOffset, image::kSignatureBytes,
                       imageBytes + image::kHeaderBytes, expected_ - image::kHeaderBytes, key_);
    return verified_ ? replies::done() : replies::badMedium("sign");
}

Reply ImageUpdater::writeImage(const std::uint8_t* data, std::uint32_t length) {
    if (Reply refused = completeImageCommand(data, length); refused.code != 0) {
        return refused;
    }
    if (!verified_) {
        return replies::badMedium("check");
    }
    // A partition that is missing or too small is found before any other is
    // erased, so that such an image leaves the flash as it was.
    if (!partitionsTakeSections()) {
        return replies::ioError();
    }
    return walkSections(SectionAction::kWrite);
}

Reply ImageUpdater::verifyFlash(const std::uint8_t* data, std::uint32_t length) {
    if (Reply refused = completeImageCommand(data, length); refused.code != 0) {
        return refused;
    }
    if (!verified_) {
        return replies::badMedium("check");
    }
    return walkSections(SectionAction::kCompare);
}

ImageUpdater::SectionAt ImageUpdater::sectionAt(std::uint64_t offset) const {
    SectionAt found;
    if (offset == expected_) {
        found.kind = SectionAt::kEnd;
        return found;
    }
    const std::uint8_t* head = buffer_.get() + offset;
    const bool headFits = offset + image::kSectionHeadBytes <= expected_;
    const std::uint64_t length = headFits ? loadLe32(head + image::kSectionLengthOffset) : 0;
    if (!headFits || loadLe32(head + image::kSectionMagicOffset) != image::kSectionMagic ||
        offset + image::kSectionHeadBytes + length > expected_) {
        found.kind = SectionAt::kMismatch;
        return found;
    }
    found.kind = SectionAt::kSection;
    found.device = loadLe32(head + image::kSectionDeviceOffset);
    found.data = head + image::kSectionHeadBytes;
    found.length = static_cast<std::uint32_t>(length);
    found.next = offset + image::kSectionHeadBytes + length;
    return found;
}

bool ImageUpdater::partitionsTakeSections() const {
    // Only the partitions are looked at here; a malformed section list is the
    // walk's to report, after the sections before the fault, as always.
    for (SectionAt at = sectionAt(image::kHeaderBytes); at.kind == SectionAt::kSection;
         at = sectionAt(at.next)) {
        if (!flash_.partitionTakes(at.device, at.length)) {
            logText("PARTITION CHECK FAILED, NOTHING WRITTEN\n");
            return false;
        }
    }
    return true;
}

Reply ImageUpdater::walkSections(SectionAction action) const {
    // Offsets are 64-bit so that no length near 4 GiB can wrap them back into
    // the image, on a 32-bit board as on a PC.
    std::uint64_t offset = image::kHeaderBytes;
    for (;;) {
        const SectionAt at = sectionAt(offset);
        if (at.kind == SectionAt::kEnd) {
            logText("ALL SECTIONS OK\n");
            return replies::done();
        }
        if (at.kind == SectionAt::kMismatch) {
            logPrintf("SECTIONS MISMATCH %u %u\n", static_cast<unsigned>(offset),
                      static_cast<unsigned>(expected_));
            return replies::badMedium("section");
        }
        const bool handled = action == SectionAction::kWrite
                                 ? flash_.writeSection(at.device, at.data, at.length)
                                 : flash_.compareSection(at.device, at.data, at.length);
        if (!handled) {
            return replies::ioError();
        }
        offset = at.next;
    }
}

}  // namespace updater
