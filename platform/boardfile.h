#pragma once

#include "platform/uniquefd.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Decides the fate of the writes to board files, for tests that cut the
// power: how many bytes of the next write reach the file (all of them when
// the write goes through), and the errno that the write then fails with.
class WriteFaults {
  public:
    struct Verdict {
        std::size_t bytesWritten;
        int error;  // 0 when the write goes through whole
    };
    virtual ~WriteFaults() = default;
    virtual Verdict beforeWrite(std::string_view boardPath, std::int64_t offset,
                                std::size_t count) = 0;
};

// Puts a fault plan in place for as long as it lives. Not thread-safe:
// install before threads start.
class ScopedWriteFaults {
  public:
    explicit ScopedWriteFaults(WriteFaults& faults);
    ScopedWriteFaults(const ScopedWriteFaults&) = delete;
    ScopedWriteFaults& operator=(const ScopedWriteFaults&) = delete;
    ~ScopedWriteFaults();

  private:
    WriteFaults* previous_;
};

// Decides the fate of the reads of board files, for tests that fail the N-th
// read: the errno that the next read fails with, 0 when it goes through.
class ReadFaults {
  public:
    virtual ~ReadFaults() = default;
    virtual int beforeRead(std::string_view boardPath, std::int64_t offset, std::size_t count) = 0;
};

// Puts a read fault plan in place for as long as it lives. Not thread-safe:
// install before threads start.
class ScopedReadFaults {
  public:
    explicit ScopedReadFaults(ReadFaults& faults);
    ScopedReadFaults(const ScopedReadFaults&) = delete;
    ScopedReadFaults& operator=(const ScopedReadFaults&) = delete;
    ~ScopedReadFaults();

  private:
    ReadFaults* previous_;
};

// One file of the board: under /nv/, the EEPROM, or on the SD card. Every
// file access of the firmware's stores goes through here, so that a pulled
// card, a full card and a cut in the power reach all of them alike. Reads and
// writes are positioned and whole; a write has left user space when it
// returns, and the card is mounted with synchronous writes.
class BoardFile {
  public:
    enum class Mode {
        Read,            // an existing file, read only
        Update,          // an existing file, read and write ("r+")
        Create,          // created or emptied, read and write ("w+")
        UpdateOrCreate,  // kept when it exists, else created
    };

    BoardFile() = default;
    BoardFile(BoardFile&&) noexcept = default;
    BoardFile& operator=(BoardFile&&) noexcept = default;

    // The file at boardPath; an invalid object (isOpen() false, error() set)
    // when it cannot be opened.
    static BoardFile open(std::string_view boardPath, Mode mode);
    // Whether the board file exists now (a dangling link counts as missing).
    [[nodiscard]] static bool exists(std::string_view boardPath);
    // Renames a board file over another of the same directory; the rename
    // is on the disk when this returns true.
    [[nodiscard]] static bool rename(std::string_view fromBoardPath, std::string_view toBoardPath);
    // Removes a board file; true when it is gone afterwards.
    [[nodiscard]] static bool remove(std::string_view boardPath);

    bool isOpen() const { return fd_.isValid(); }
    // The errno of the last failure.
    int error() const { return error_; }
    const std::string& boardPath() const { return boardPath_; }

    // Reads exactly count bytes at offset; false on an error or a short file.
    [[nodiscard]] bool readAt(std::int64_t offset, std::uint8_t* out, std::size_t count);
    // Reads up to count bytes at offset; how many, or nothing on an error.
    [[nodiscard]] std::optional<std::size_t> readSomeAt(std::int64_t offset, std::uint8_t* out,
                                                        std::size_t count);
    // Writes all count bytes at offset; false when any of them failed.
    [[nodiscard]] bool writeAt(std::int64_t offset, const std::uint8_t* data, std::size_t count);
    [[nodiscard]] std::optional<std::int64_t> size();
    [[nodiscard]] bool truncate(std::int64_t length);
    // Waits until what was written is on the disk.
    [[nodiscard]] bool sync();
    // Closes the file; false when the close reported a failed write.
    [[nodiscard]] bool close();

  private:
    BoardFile(UniqueFd fd, std::string boardPath)
        : fd_(std::move(fd)), boardPath_(std::move(boardPath)) {}
    bool accessAllowed();

    UniqueFd fd_;
    std::string boardPath_;
    int error_ = 0;
};

}  // namespace platform
