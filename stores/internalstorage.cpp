#include "stores/internalstorage.h"

#include "documents/journalrules.h"
#include "platform/board.h"
#include "platform/boardfile.h"
#include "platform/logline.h"

#include <string>
#include <string_view>

namespace InternalStorage {
namespace {

constexpr std::string_view kStorageName = "STORAGE.INT";
constexpr std::string_view kLockName = "STORAGE.INT.LOCK";

constexpr std::int64_t kRecordBytes = static_cast<std::int64_t>(kRecordSize);

// Whether a descriptor read back is one that an append wrote: a report that
// the storage keeps, numbered, whose check value holds. Zeros, garbage and a
// record torn inside its descriptor fail it.
bool isWrittenDescriptor(const DocDescriptor& d) {
    return journalrules::keptInInternalStorage(d.type()) && d.number() != 0 &&
           d.descriptorCrc() == d.computeDescriptorCrc();
}

// The number of records up to the last one that an append wrote whole: a
// tail shorter than a record (an append cut short) and trailing records that
// no append wrote (a zeroed or damaged end of the file) are not the storage's.
// Nothing when the file cannot be read.
std::optional<std::int64_t> validRecordCount(platform::BoardFile& file) {
    const std::optional<std::int64_t> size = file.isOpen() ? file.size() : std::nullopt;
    if (!size) {
        return std::nullopt;
    }
    std::int64_t count = *size / kRecordBytes;
    while (count > 0) {
        DocDescriptor last;
        if (!file.readAt((count - 1) * kRecordBytes, last.mutableBytes().data(),
                         DocDescriptor::kSize)) {
            return std::nullopt;
        }
        if (isWrittenDescriptor(last)) {
            break;
        }
        --count;
    }
    return count;
}

// The storage file opened for reading, with its number of valid records
// (validRecordCount), so that every walk stays on record boundaries and
// never adds a damaged tail. Reads are positioned, so each takes exactly the
// descriptor or block that the walk needs.
class StorageReader {
  public:
    static std::optional<StorageReader> open() {
        platform::BoardFile file =
            platform::BoardFile::open(kStoragePath, platform::BoardFile::Mode::Read);
        const std::optional<std::int64_t> count = validRecordCount(file);
        if (!count) {
            return std::nullopt;
        }
        return StorageReader(std::move(file), *count);
    }

    std::int64_t recordCount() const { return recordCount_; }

    bool readDescriptor(std::int64_t index, DocDescriptor& out) {
        return file_.readAt(index * static_cast<std::int64_t>(kRecordSize),
                            out.mutableBytes().data(), DocDescriptor::kSize);
    }

    bool readBlock(std::int64_t index, CounterBlock& out) {
        return file_.readAt(index * static_cast<std::int64_t>(kRecordSize) +
                                static_cast<std::int64_t>(DocDescriptor::kSize),
                            out.mutableBytes().data(), CounterBlock::kSize);
    }

  private:
    StorageReader(platform::BoardFile file, std::int64_t recordCount)
        : file_(std::move(file)), recordCount_(recordCount) {}

    platform::BoardFile file_;
    std::int64_t recordCount_ = 0;
};

std::int64_t shiftKey(const DocDescriptor& d) {
    return static_cast<std::int64_t>(d.shift());
}

std::int64_t dateTimeKey(const DocDescriptor& d) {
    return static_cast<std::int64_t>(d.dateTime());
}

// The index of the first record whose key is at least first, found by
// bisection over keys that never go down from one record to the next. The
// record count when every key is below first; nothing when a read fails.
template <typename Key>
std::optional<std::int64_t> lowerBound(StorageReader& reader, std::int64_t first, Key key) {
    std::int64_t low = 0;
    std::int64_t high = reader.recordCount();
    while (low < high) {
        const std::int64_t middle = low + (high - low) / 2;
        DocDescriptor descriptor;
        if (!reader.readDescriptor(middle, descriptor)) {
            return std::nullopt;
        }
        if (key(descriptor) < first) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

// Where a range walk begins.
enum class Start { FirstRecord, Bisection };

// The forward walk of the range sums over shift close records, keyed by
// key(descriptor). A walk by bisection starts at the first record in range
// rather than at the start of the file, which holds years of shifts: every
// record before that one would be passed over anyway.
template <typename Key>
bool sumRange(std::int64_t first, std::int64_t last, Key key, Start from, DocDescriptor& firstOut,
              DocDescriptor& lastOut, CounterSummary& summary) {
    summary = CounterSummary();
    std::optional<StorageReader> reader = StorageReader::open();
    if (!reader) {
        return false;
    }
    const std::optional<std::int64_t> start =
        from == Start::Bisection ? lowerBound(*reader, first, key) : std::optional<std::int64_t>(0);
    if (!start) {
        return false;
    }
    CounterSummary sum;
    DocDescriptor firstFound;
    DocDescriptor lastFound;
    bool matched = false;
    for (std::int64_t index = *start; index < reader->recordCount(); ++index) {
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
    return platform::BoardFile::exists(kStoragePath);
}

bool removeStorage() {
    static_cast<void>(platform::board().removeNvFile(kStorageName));
    return !storageExists();
}

bool lockExists() {
    return platform::BoardFile::exists(kLockPath);
}

bool createLock() {
    static_cast<void>(platform::board().touchNvFile(kLockName));
    return lockExists();
}

bool removeLock() {
    static_cast<void>(platform::board().removeNvFile(kLockName));
    return !lockExists();
}

bool appendRecord(const DocDescriptor& descriptor, const std::optional<CounterBlock>& block) {
    if (!block && descriptor.type() != DocDescriptor::kRegistration) {
        return false;
    }
    platform::BoardFile file =
        platform::BoardFile::open(kStoragePath, platform::BoardFile::Mode::UpdateOrCreate);
    const std::int64_t size = file.isOpen() ? file.size().value_or(-1) : -1;
    const std::optional<std::int64_t> count = validRecordCount(file);
    if (size < 0 || !count) {
        return false;
    }
    // A damaged tail goes first, so that the new record starts on a boundary
    // right after the last valid one and nothing damaged stands before it.
    const std::int64_t end = *count * kRecordBytes;
    if (end != size && !file.truncate(end)) {
        return false;
    }
    const CounterBlock stored = block ? *block : CounterBlock();
    Bytes record(descriptor.bytes().begin(), descriptor.bytes().end());
    record.insert(record.end(), stored.bytes().begin(), stored.bytes().end());
    // Synced, so that a report the archive holds is not lost from here by a
    // power cut that the archive's own barriers survive.
    if (file.writeAt(end, record.data(), record.size()) && file.syncData()) {
        return file.close();
    }
    // Whatever part of the record reached the file is cut off again: a
    // partial record would shift every later record off its boundary.
    static_cast<void>(file.truncate(end));
    return false;
}

bool cutDamagedTail() {
    if (!storageExists()) {
        return true;
    }
    platform::BoardFile file =
        platform::BoardFile::open(kStoragePath, platform::BoardFile::Mode::Update);
    const std::int64_t size = file.isOpen() ? file.size().value_or(-1) : -1;
    const std::optional<std::int64_t> count = validRecordCount(file);
    if (size < 0 || !count) {
        return false;
    }
    const std::int64_t end = *count * kRecordBytes;
    if (end == size) {
        return true;
    }
    DocDescriptor last;
    if (*count > 0 &&
        !file.readAt(end - kRecordBytes, last.mutableBytes().data(), DocDescriptor::kSize)) {
        return false;
    }
    // The cut is on the disk before anything is appended after it or a new
    // archive takes its numbering from it.
    const bool cut = file.truncate(end) && file.syncData() && file.close();
    platform::logLine("INTERNAL STORAGE: " + std::to_string(size - end) +
                      " BYTES OF DAMAGED TAIL " + (cut ? "CUT" : "NOT CUT") + " AFTER DOCUMENT " +
                      std::to_string(last.number()));
    return cut;
}

bool lastDescriptor(DocDescriptor& out) {
    std::optional<StorageReader> reader = StorageReader::open();
    DocDescriptor descriptor;
    if (!reader || reader->recordCount() == 0 ||
        !reader->readDescriptor(reader->recordCount() - 1, descriptor)) {
        return false;
    }
    out = descriptor;
    return true;
}

std::uint32_t lastDocumentNumber() {
    DocDescriptor descriptor;
    return lastDescriptor(descriptor) ? descriptor.number() : 0;
}

bool lastShiftCloseDescriptor(DocDescriptor& out) {
    out = DocDescriptor();
    std::optional<StorageReader> reader = StorageReader::open();
    if (!reader) {
        return false;
    }
    DocDescriptor found;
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

bool sumShiftRange(std::uint16_t first, std::uint16_t last, DocDescriptor& firstOut,
                   DocDescriptor& lastOut, CounterSummary& summary) {
    // A shift number behind an earlier one ends the walk where it stands, so
    // this walk keeps to the file's order from its start.
    return sumRange(first, last, &shiftKey, Start::FirstRecord, firstOut, lastOut, summary);
}

bool sumPeriod(std::int64_t first, std::int64_t last, DocDescriptor& firstOut,
               DocDescriptor& lastOut, CounterSummary& summary) {
    // The clock check keeps every document's time at or after the last one's.
    return sumRange(first, last, &dateTimeKey, Start::Bisection, firstOut, lastOut, summary);
}

std::optional<std::int64_t> firstRecordFrom(std::int64_t dateTime) {
    std::optional<StorageReader> reader = StorageReader::open();
    if (!reader) {
        return std::nullopt;
    }
    return lowerBound(*reader, dateTime, &dateTimeKey);
}

}  // namespace InternalStorage
