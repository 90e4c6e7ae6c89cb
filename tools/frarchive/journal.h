#pragma once

#include "codec/bytes.h"
#include "records/archivelayout.h"
#include "records/docdescriptor.h"
#include "tools/frarchive/archivefile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace frarchive {

// The archive file of a register's card as the next start would see it:
// its fixed header, and its state with the old bytes of a store that was cut
// off before its commit put back in memory. The file itself is never
// written.
class Journal {
  public:
    // What stands in the intent record's bytes.
    enum class Intent {
        None,     // all zero: no store was under way
        Pending,  // a record that verifies: a store cut off before its commit
        Torn,     // neither: a record torn while it was written or cleared
    };

    // Nothing, with the reason, when the file cannot be read or is shorter
    // than an archive's fixed region.
    static std::optional<Journal> open(const std::string& path, std::string& error);

    const ReadOnlyFile& file() const { return file_; }
    std::uint32_t magic() const { return magic_; }
    std::uint32_t closingMagic() const { return closingMagic_; }
    std::uint32_t archiveId() const { return archiveId_; }
    std::uint32_t base() const { return base_; }

    // The state as of the last committed store.
    const ArchiveState& state() const { return state_; }
    // The state bytes as the file holds them.
    const ArchiveState& stateInFile() const { return stateInFile_; }
    Intent intent() const { return intent_; }
    // The document that the pending store was storing.
    std::uint32_t pendingNumber() const { return pendingNumber_; }

    // Whether the last document slot names a document at all.
    bool holdsDocuments() const;
    // The last document's number; the base for an archive without any.
    std::uint32_t lastNumber() const;
    // The documents base + 1 to lastNumber, when lastNumber lies where a
    // slot can be; false otherwise.
    bool numbersInRange() const;
    // The document numbers with a slot.
    bool hasSlot(std::uint32_t number) const { return ArchiveLayout::hasSlot(base_, number); }

    bool readDescriptor(std::uint32_t number, DocDescriptor& out) const;
    // The descriptors of count numbers from first on, in one read.
    bool readDescriptors(std::uint32_t first, std::uint32_t count,
                         std::vector<DocDescriptor>& out) const;

  private:
    explicit Journal(ReadOnlyFile file) : file_(std::move(file)) {}

    ReadOnlyFile file_;
    std::uint32_t magic_ = 0;
    std::uint32_t closingMagic_ = 0;
    std::uint32_t archiveId_ = 0;
    std::uint32_t base_ = 0;
    ArchiveState state_;
    ArchiveState stateInFile_;
    Intent intent_ = Intent::None;
    std::uint32_t pendingNumber_ = 0;
};

// Reads the data of documents that mostly follow one another, through one
// window of the file, so that a walk over the journal reads it in large
// pieces.
class DataReader {
  public:
    explicit DataReader(const ReadOnlyFile& file) : file_(file) {}
    // The count bytes at offset; false when they do not lie in the file.
    bool read(std::uint64_t offset, std::size_t count, Bytes& out);

  private:
    static constexpr std::size_t kWindowBytes = 4 << 20;

    const ReadOnlyFile& file_;
    Bytes window_;
    std::uint64_t windowAt_ = 0;
};

}  // namespace frarchive
