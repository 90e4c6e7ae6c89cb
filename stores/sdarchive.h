#pragma once

#include "codec/bytes.h"
#include "codec/statuscode.h"
#include "platform/boardfile.h"
#include "records/archivelayout.h"
#include "records/counterblock.h"
#include "records/docdescriptor.h"
#include "records/sectiontotals.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class BaseWorkDocument;

// Mounting the SD card and the room on it.
namespace SdCard {

inline constexpr const char* kArchiveName = "V0XD24TX";

// Whether /mnt/sd/ is a mounted file system after the call; mounts the card
// when it is inserted and not mounted yet.
[[nodiscard]] bool mountSdCard();
// "/mnt/sd/V0XD24TX" when the card is mounted, else empty.
std::string archivePath();
// The card's room for documents in units of 32 KiB: 80 % of the available
// bytes, at most 250000; 0 when the card is not mounted.
std::uint32_t freeSpaceUnits();

}  // namespace SdCard

// The register's journal: the archive file on the SD card, kept open for
// update for the life of the process. See records/archivelayout.h for the
// file's layout. Reads go to the file every time, so that a card that went
// away is noticed at once.
class SdArchive {
  public:
    explicit SdArchive(std::string boardPath);
    SdArchive(const SdArchive&) = delete;
    SdArchive& operator=(const SdArchive&) = delete;

    // True when the archive file exists and is acceptable for this register,
    // or was created. Sets status flags 2 and 4 and clears 16 as the checks
    // find (an acceptable archive of another registration clears 16).
    [[nodiscard]] bool openOrCreate();
    // True when the file is open for update; opens it if needed, and puts
    // back the state of a store that was cut off before its commit.
    [[nodiscard]] bool open();
    void close();
    bool isOpen() const { return file_.isOpen(); }

    // Document numbers with a slot: base < n <= base + 250000.
    [[nodiscard]] bool readDescriptor(std::uint32_t number, DocDescriptor& out);
    struct LastDocument {
        std::uint32_t number = 0;
        std::uint32_t dateTime = 0;
    };
    LastDocument lastDocument();
    [[nodiscard]] bool readShiftBlock(CounterBlock& out);
    [[nodiscard]] bool readRegistrationBlock(CounterBlock& out);
    [[nodiscard]] bool readArchiveBlock(CounterSummary& out);
    // count 1 to 4: the section totals of kinds 0 to count - 1, one after
    // another.
    [[nodiscard]] bool readSectionTotals(int count, Bytes& out);
    std::uint32_t readArchiveId();
    std::uint8_t registrationCount();
    std::uint32_t base();

    // The room for documents in units of 32 KiB: the card's room, no more
    // than the slots left and what the card's file system lets one file grow
    // to.
    std::uint32_t freeSpaceUnits();

    // Fills the shift status from the last shift open and close, as they
    // stand in the archive (or in the internal storage for an archive that
    // has seen no shift yet), and flag 32 from the last document.
    void restoreShiftState();

    // Numbers, seals and stores a finished document, all or nothing: 0, or
    // 3 (no document, or one that cannot be opened), 4 (it cannot be
    // serialised), 5 (no archive, or a read or write failed: nothing of the
    // document is kept) or 7 (too large).
    [[nodiscard]] Status storeDocument(const std::shared_ptr<BaseWorkDocument>& document);
    // Reads document number back: 0, 5 (unreadable or malformed) or 17
    // (beyond the last document).
    [[nodiscard]] Status loadDocument(std::uint32_t number, std::shared_ptr<BaseWorkDocument>& out);

    // Rebuilds the internal storage from the archive when it is missing,
    // guarded by its marker file; true on success.
    [[nodiscard]] bool rebuildInternalStorage();
    // Appends to the internal storage the archive's registration, shift
    // close and archive close reports that follow its last record: what a
    // failed live append, or a power cut after a store's commit, left out.
    [[nodiscard]] bool catchUpInternalStorage();

    // The state of the archive as the file holds it now.
    [[nodiscard]] bool readState(ArchiveState& out);

    const std::string& boardPath() const { return boardPath_; }

  protected:
    // The state as of the last committed store: a pending store's old bytes
    // stand in for what the file holds. Nothing when the file cannot be read.
    struct CommittedState {
        ArchiveState state;
        bool pending = false;  // a store was cut off before its commit
        bool torn = false;     // intent bytes that are neither zero nor a record
    };
    static std::optional<CommittedState> readCommittedState(platform::BoardFile& file);
    [[nodiscard]] bool create();
    [[nodiscard]] bool writeState(const ArchiveState& state);
    [[nodiscard]] bool writeIntent(std::uint32_t number, const ArchiveState& old);
    [[nodiscard]] bool clearIntent();

    // A store worked out before anything of it is written: the document
    // numbered and sealed, with the state it leaves.
    struct PreparedStore {
        std::uint32_t number = 0;
        std::uint64_t dataOffset = 0;
        std::int64_t slotOffset = 0;
        std::shared_ptr<DocDescriptor> descriptor;
        Bytes data;
        ArchiveState old;
        ArchiveState next;
    };
    // Numbers, attaches the counters the document carries, seals it and
    // computes the new state with the journal rules; writes nothing to the
    // card. 0, 4, 5 or 7 as storeDocument answers.
    [[nodiscard]] Status prepareStore(BaseWorkDocument& document, PreparedStore& out);
    // Writes the prepared store in the order that keeps it all or nothing
    // across a power cut; true once it is committed. A failure before the
    // commit puts the old state back.
    [[nodiscard]] bool commitStore(const PreparedStore& store);
    // Puts the old state back after a store failed before its commit; the
    // intent record is written again first when the commit itself failed.
    void rollBack(std::uint32_t number, const ArchiveState& old, bool commitFailed);
    [[nodiscard]] Status fill(BaseWorkDocument& document, const DocDescriptor& descriptor);
    void appendToInternalStorage(const DocDescriptor& descriptor,
                                 const std::optional<CounterBlock>& block);
    [[nodiscard]] bool appendReports(std::uint32_t first, std::uint32_t last);

    std::string boardPath_;
    platform::BoardFile file_;
    std::optional<std::uint32_t> base_;
    // A record that does not verify stands in the intent bytes: they are
    // zeroed before the next store.
    bool intentDirty_ = false;
    // A live append to the internal storage failed: the next one catches up.
    bool storageBehind_ = false;
};
