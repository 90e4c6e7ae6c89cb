/*
 * Appends records to the storage file, reads them back and sums them; shell commands create or
 * remove the lock marker and remove the storage file. Reads go through a StorageReader, which
 * counts the whole records once at opening and then fetches descriptor and counter block
 * separately, so that a walk can judge a record by its type before reading its totals. The range
 * sums walk forward from the oldest record, the other walks back from the newest. Each sum is
 * built in a local and handed over at the end, so a read failure part way leaves a cleared total.
 */
#include "storage/internalstorage.h"

#include "platform/board.h"
#include "platform/uniquefile.h"

#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>

#include <sys/types.h>
#include <unistd.h>

namespace InternalStorage {
namespace {

// These commands spell out the paths that kStoragePath and kLockPath also hold. The functions that
// run them then check those constants to decide their result, so both must change together.
constexpr const char* kRemoveStorageCommand = "rm -rf /nv/STORAGE.INT && sync";
constexpr const char* kCreateLockCommand = "touch /nv/STORAGE.INT.LOCK && sync";
constexpr const char* kRemoveLockCommand = "rm -rf /nv/STORAGE.INT.LOCK && sync";

bool boardPathExists(const char* boardPath) {
    std::error_code error;
    return std::filesystem::exists(platform::board().path(boardPath), error);
}

// The storage file opened for reading, with its number of whole records. A
// tail shorter than a record (left by an append cut short) is not counted, so
// that every walk stays on record boundaries.
class StorageReader {
  public:
    static std::optional<StorageReader> open() {
        platform::UniqueFile file =
            platform::UniqueFile::open(platform::board().path(kStoragePath), "rb");
        // Unbuffered: every read takes exactly the descriptor or block that
        // the walk needs, rather than the stream's idea of what comes next.
        if (!file.isValid() || std::setvbuf(file.get(), nullptr, _IONBF, 0) != 0 ||
            ::fseeko(file.get(), 0, SEEK_END) != 0) {
            return std::nullopt;
        }
        const off_t size = ::ftello(file.get());
        if (size < 0) {
            return std::nullopt;
        }
        // Integer division drops the short tail: a file of 1000 bytes counts as 2 records of 470,
        // and the last 60 bytes are not read.
        return StorageReader(std::move(file), static_cast<std::int64_t>(size) /
                                                  static_cast<std::int64_t>(kRecordSize));
    }

    std::int64_t recordCount() const { return recordCount_; }

    bool readDescriptor(std::int64_t index, DocDescriptor& out) {
        return readAt(index * static_cast<std::int64_t>(kRecordSize), out.mutableBytes().data(),
                      DocDescriptor::kSize);
    }

    // The block directly follows its descriptor, so a call right after readDescriptor() for the
    // same index needs no seek. For index 2 the descriptor is at 940 and the block at 1004.
    bool readBlock(std::int64_t index, CounterBlock& out) {
        return readAt(index * static_cast<std::int64_t>(kRecordSize) +
                          static_cast<std::int64_t>(DocDescriptor::kSize),
                      out.mutableBytes().data(), CounterBlock::kSize);
    }

  private:
    StorageReader(platform::UniqueFile file, std::int64_t recordCount)
        : file_(std::move(file)), recordCount_(recordCount) {}

    bool readAt(std::int64_t offset, std::uint8_t* out, std::size_t size) {
        // The upper limit matters where off_t is 32 bits wide: the cast below could not hold a
        // larger offset.
        if (offset < 0 || offset > std::numeric_limits<off_t>::max()) {
            return false;
        }
        // A read that follows straight on from the last one needs no seek,
        // which keeps the stream's buffer.
        if (offset != position_ &&
            ::fseeko(file_.get(), static_cast<off_t>(offset), SEEK_SET) != 0) {
            // After a failed seek or read the stream's place is not relied on; -1 equals no
            // accepted offset, so the next read seeks first.
            position_ = -1;
            return false;
        }
        if (std::fread(out, size, 1, file_.get()) != 1) {
            position_ = -1;
            return false;
        }
        position_ = offset + static_cast<std::int64_t>(size);
        return true;
    }

    platform::UniqueFile file_;
    std::int64_t recordCount_ = 0;
    // Starts at -1 because open() leaves the stream at the end of the file, so the first read has
    // to seek.
    std::int64_t position_ = -1;
};

// The forward walk of the range sums over shift close records, keyed by
// key(descriptor).
template <typename Key>
bool sumRange(std::int64_t first, std::int64_t last, Key key, DocDescriptor& firstOut,
              DocDescriptor& lastOut, CounterSummary& summary) {
    // The summary is cleared even when the call fails, while the two descriptors are written only
    // on success.
    summary = CounterSummary();
    std::optional<StorageReader> reader = StorageReader::open();
    if (!reader) {
        return false;
    }
    CounterSummary sum;
    DocDescriptor firstFound;
    DocDescriptor lastFound;
    bool matched = false;
    for (std::int64_t index = 0; index < reader->recordCount(); ++index) {
        DocDescriptor descriptor;
        if (!reader->readDescriptor(index, descriptor)) {
            return false;
        }
        if (descriptor.type() != DocDescriptor::kShiftClose) {
            continue;
        }
        const std::int64_t value = key(descriptor);
        if (value < first) {
            continue;
        }
        // Ends the walk at the first shift close past the range, which relies on keys that do not
        // fall from one record to the next. For shifts 3 to 5 over closes 2, 3, 4, 5, 6 it skips
        // 2, adds three blocks and stops at 6.
        if (value > last) {
            break;
        }
        CounterBlock block;
        if (!reader->readBlock(index, block)) {
            return false;
        }
        if (!matched) {
            firstFound = descriptor;
            matched = true;
        }
        lastFound = descriptor;
        sum.addShift(block);
    }
    if (!matched) {
        return false;
    }
    firstOut = firstFound;
    lastOut = lastFound;
    summary = sum;
    return true;
}

}  // namespace

bool storageExists() {
    return boardPathExists(kStoragePath);
}

bool removeStorage() {
    platform::board().runShell(kRemoveStorageCommand);
    return !storageExists();
}

bool lockExists() {
    return boardPathExists(kLockPath);
}

bool createLock() {
    platform::board().runShell(kCreateLockCommand);
    return lockExists();
}

bool removeLock() {
    platform::board().runShell(kRemoveLockCommand);
    return !lockExists();
}

bool appendRecord(const DocDescriptor& descriptor, const std::optional<CounterBlock>& block) {
    if (!block && descriptor.type() != DocDescriptor::kRegistration) {
        return false;
    }
    const std::string path = platform::board().path(kStoragePath);
    platform::UniqueFile file = platform::UniqueFile::open(path, storageExists() ? "r+b" : "w+b");
    if (!file.isValid() || ::fseeko(file.get(), 0, SEEK_END) != 0) {
        return false;
    }
    const off_t size = ::ftello(file.get());
    if (size < 0) {
        return false;
    }
    // A tail shorter than a record, left by an append that the power cut
    // short, goes first, so that the new record starts on a boundary.
    const off_t end = size - size % static_cast<off_t>(kRecordSize);
    // With 1000 bytes, end is 1000 - 60 = 940. Truncating does not move the stream, so without the
    // seek the record would be written at 1000 and leave a gap.
    if (end != size &&
        (::ftruncate(::fileno(file.get()), end) != 0 || ::fseeko(file.get(), end, SEEK_SET) != 0)) {
        return false;
    }
    const CounterBlock stored = block ? *block : CounterBlock();
    const bool written =
        std::fwrite(descriptor.bytes().data(), DocDescriptor::kSize, 1, file.get()) == 1 &&
        std::fwrite(stored.bytes().data(), CounterBlock::kSize, 1, file.get()) == 1;
    // Buffered bytes can still fail to reach the file here or at the close, so the append succeeds
    // only after both.
    const bool flushed = std::fflush(file.get()) == 0;
    if (written && flushed && file.reset() == 0) {
        return true;
    }
    // Whatever part of the record reached the file is cut off again: a
    // partial record would shift every later record off its boundary.
    if (file.isValid()) {
        // A file that is still open is cut through its descriptor; once reset() has given it up,
        // only the path is left to reach it by.
        static_cast<void>(::ftruncate(::fileno(file.get()), end));
    } else {
        static_cast<void>(::truncate(path.c_str(), end));
    }
    return false;
}

std::uint32_t lastDocumentNumber() {
    std::optional<StorageReader> reader = StorageReader::open();
    DocDescriptor descriptor;
    if (!reader || reader->recordCount() == 0 ||
        !reader->readDescriptor(reader->recordCount() - 1, descriptor)) {
        return 0;
    }
    return descriptor.number();
}

bool lastShiftCloseDescriptor(DocDescriptor& out) {
    out = DocDescriptor();
    std::optional<StorageReader> reader = StorageReader::open();
    if (!reader) {
        return false;
    }
    DocDescriptor found;
    // Each step overwrites found, so a walk that meets no shift close ends holding record 0, and
    // an empty file leaves it cleared. Both cases return true, so a caller that needs a real shift
    // close has to check the type.
    for (std::int64_t index = reader->recordCount() - 1; index >= 0; --index) {
        if (!reader->readDescriptor(index, found)) {
            return false;
        }
        if (found.type() == DocDescriptor::kShiftClose) {
            break;
        }
    }
    out = found;
    return true;
}

bool sumSinceLastReset(CounterBlock& out) {
    out = CounterBlock();
    std::optional<StorageReader> reader = StorageReader::open();
    if (!reader) {
        return false;
    }
    CounterBlock sum;
    // For archive close, shift A, shift B the result is A + B with B's cash balance. When the
    // newest record is not a shift close, its balance is still taken, but the walk ends there with
    // no shift added.
    for (std::int64_t index = reader->recordCount() - 1; index >= 0; --index) {
        const bool newest = index == reader->recordCount() - 1;
        DocDescriptor descriptor;
        if (!reader->readDescriptor(index, descriptor)) {
            return false;
        }
        const bool shiftClose = descriptor.type() == DocDescriptor::kShiftClose;
        if (!shiftClose && !newest) {
            break;
        }
        CounterBlock block;
        if (!reader->readBlock(index, block)) {
            return false;
        }
        if (newest) {
            sum.setCashBalance(block.cashBalance());
        }
        if (!shiftClose) {
            break;
        }
        sum.addShift(block);
    }
    out = sum;
    return true;
}

bool sumSinceArchiveClose(CounterSummary& out) {
    out = CounterSummary();
    std::optional<StorageReader> reader = StorageReader::open();
    if (!reader) {
        return false;
    }
    CounterSummary sum;
    for (std::int64_t index = reader->recordCount() - 1; index >= 0; --index) {
        DocDescriptor descriptor;
        if (!reader->readDescriptor(index, descriptor)) {
            return false;
        }
        // For archive close, shift A, registration, shift B the result is A + B, where
        // sumSinceLastReset() would stop at the registration and add only B.
        if (descriptor.type() == DocDescriptor::kRegistration) {
            continue;
        }
        if (descriptor.type() != DocDescriptor::kShiftClose) {
            break;
        }
        CounterBlock block;
        if (!reader->readBlock(index, block)) {
            return false;
        }
        sum.addShift(block);
    }
    out = sum;
    return true;
}

// Shift numbers are widened to 64 bits so that this and sumPeriod() can share one walk. With first
// greater than last nothing matches and the result is false.
bool sumShiftRange(std::uint16_t first, std::uint16_t last, DocDescriptor& firstOut,
                   DocDescriptor& lastOut, CounterSummary& summary) {
    return sumRange(
        first, last, [](const DocDescriptor& d) { return static_cast<std::int64_t>(d.shift()); },
        firstOut, lastOut, summary);
}

bool sumPeriod(std::int64_t first, std::int64_t last, DocDescriptor& firstOut,
               DocDescriptor& lastOut, CounterSummary& summary) {
    return sumRange(
        first, last, [](const DocDescriptor& d) { return static_cast<std::int64_t>(d.dateTime()); },
        firstOut, lastOut, summary);
}

}  // namespace InternalStorage
