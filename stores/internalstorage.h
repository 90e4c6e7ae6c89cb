#pragma once

#include "records/counterblock.h"
#include "records/docdescriptor.h"

#include <cstddef>
#include <cstdint>
#include <optional>

// The register's own append-only history of totals, /nv/STORAGE.INT: one
// 470-byte record (descriptor, then counter block) per registration, shift
// close and archive close report, in the order they were issued. Every
// operation opens the file, does its work and closes it; nothing is cached.
// All calls come from the core thread.
namespace InternalStorage {

inline constexpr const char* kStoragePath = "/nv/STORAGE.INT";
// Exists exactly while a rebuild is under way, so that a rebuild cut short
// by a power loss is started again from the beginning.
inline constexpr const char* kLockPath = "/nv/STORAGE.INT.LOCK";
inline constexpr std::size_t kRecordSize = DocDescriptor::kSize + CounterBlock::kSize;

[[nodiscard]] bool storageExists();
// True when the file is gone afterwards.
[[nodiscard]] bool removeStorage();
[[nodiscard]] bool lockExists();
// True when the marker exists afterwards.
[[nodiscard]] bool createLock();
// True when the marker is gone afterwards.
[[nodiscard]] bool removeLock();

// Appends one record. A registration record may come without a block (406
// zero bytes are stored); any other record needs one. An append that fails
// part way is undone, so the file always holds whole records.
[[nodiscard]] bool appendRecord(const DocDescriptor& descriptor,
                                const std::optional<CounterBlock>& block);

// The number of the newest record's document; 0 when there is none or the
// file cannot be read.
[[nodiscard]] std::uint32_t lastDocumentNumber();

// The newest record's descriptor; false when there is none or the file
// cannot be read.
[[nodiscard]] bool lastDescriptor(DocDescriptor& out);

// The newest shift close record's descriptor; when there is none, the
// oldest record's (a cleared one for an empty file). False when the file
// cannot be read.
[[nodiscard]] bool lastShiftCloseDescriptor(DocDescriptor& out);

// The sum of the trailing shift close records (the totals since the last
// registration or archive close), with the newest record's cash balance.
[[nodiscard]] bool sumSinceLastReset(CounterBlock& out);

// The sum of the shift close records since the last archive close;
// registration records in between are passed over.
[[nodiscard]] bool sumSinceArchiveClose(CounterSummary& out);

// The sum of the shift close records whose shift number lies in [first,
// last], with the descriptors of the first and the last of them. False when
// none matched or a read failed.
[[nodiscard]] bool sumShiftRange(std::uint16_t first, std::uint16_t last, DocDescriptor& firstOut,
                                 DocDescriptor& lastOut, CounterSummary& summary);

// The same over the records whose date and time (seconds since the epoch)
// lies in [first, last].
[[nodiscard]] bool sumPeriod(std::int64_t first, std::int64_t last, DocDescriptor& firstOut,
                             DocDescriptor& lastOut, CounterSummary& summary);

// The index (0 for the oldest) of the first record whose date and time is
// at least dateTime, the record count when there is none; the period sum
// starts its walk there. Nothing when the file cannot be read.
[[nodiscard]] std::optional<std::int64_t> firstRecordFrom(std::int64_t dateTime);

}  // namespace InternalStorage
