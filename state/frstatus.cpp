#include "state/frstatus.h"

#include "codec/statuscode.h"
#include "platform/board.h"

#include <mutex>

namespace FrStatus {
namespace {

// Field offsets of the status record.
constexpr std::size_t kFlagsAt = 0;
constexpr std::size_t kRegistrationCountAt = 2;
constexpr std::size_t kMarkerAt = 3;
constexpr std::size_t kShiftNumberAt = 4;
constexpr std::size_t kLastDocumentNumberAt = 6;
constexpr std::size_t kLastDocumentTimeAt = 10;
constexpr std::size_t kReceiptCounterAt = 14;
constexpr std::size_t kOpenDocumentTypeAt = 16;
constexpr std::size_t kArchiveFreeSpaceAt = 17;

// Field offsets of the shift record.
constexpr std::size_t kShiftOpenNumberAt = 0;
constexpr std::size_t kShiftOpenTimeAt = 4;
constexpr std::size_t kShiftLastNumberAt = 8;
constexpr std::size_t kShiftCloseTimeAt = 12;
constexpr std::size_t kCashInDrawerAt = 16;

constexpr std::uint32_t kMaxShiftAgeSeconds = 86400;
constexpr std::uint16_t kMaxReceiptsPerShift = 3000;
constexpr std::uint8_t kMaxRegistrations = 50;
// Free room, in 32 KiB units, that a new document must leave in the archive:
// enough for the largest document and the reports that must still follow.
constexpr std::uint32_t kDocumentReserveUnits = 9;
// A cash out is small, and taking cash out of a nearly full register must
// stay possible.
constexpr std::uint32_t kCashOutReserveUnits = 4;

struct Records {
    std::mutex mutex;
    StatusStruct status{};
    CycleStatus cycle{};
};

Records& records() {
    static Records instance;
    return instance;
}

template <typename T>
T getField(const std::uint8_t* at) {
    if constexpr (sizeof(T) == 1) {
        return at[0];
    } else if constexpr (sizeof(T) == 2) {
        return le::get16(at);
    } else if constexpr (sizeof(T) == 4) {
        return le::get32(at);
    } else {
        return le::get64(at);
    }
}

template <typename T>
void putField(std::uint8_t* at, T value) {
    if constexpr (sizeof(T) == 1) {
        at[0] = value;
    } else if constexpr (sizeof(T) == 2) {
        le::put16(at, value);
    } else if constexpr (sizeof(T) == 4) {
        le::put32(at, value);
    } else {
        le::put64(at, value);
    }
}

enum class Record { kStatus, kCycle };

std::uint8_t* bytesOf(Records& r, Record which) {
    return which == Record::kStatus ? r.status.data() : r.cycle.data();
}

template <typename T>
T readField(Record which, std::size_t offset) {
    Records& r = records();
    std::lock_guard<std::mutex> lock(r.mutex);
    return getField<T>(bytesOf(r, which) + offset);
}

template <typename T>
void writeField(Record which, std::size_t offset, T value) {
    Records& r = records();
    std::lock_guard<std::mutex> lock(r.mutex);
    putField<T>(bytesOf(r, which) + offset, value);
}

// The checks read the records once, under the mutex, through this snapshot.
struct View {
    std::uint16_t flags;
    std::uint8_t registrationCount;
    std::uint16_t receiptCounter;
    std::uint32_t archiveFreeSpace;
    std::uint32_t shiftOpenTime;
    std::uint64_t cashInDrawer;

    bool has(std::uint16_t mask) const { return (flags & mask) != 0; }

    // Unsigned 32-bit on purpose: an open time in the future reads as a very
    // old shift and is refused.
    bool shiftTooOld() const {
        auto now = static_cast<std::uint32_t>(platform::board().nowSeconds());
        return static_cast<std::uint32_t>(now - shiftOpenTime) > kMaxShiftAgeSeconds;
    }

    // The rules that every document command passes last, in their order:
    // the first that applies refuses the command.
    int general() const {
        if (has(kForeignArchive))
            return StatusCode::kForeignArchive;
        if (!has(kSdCardPresent))
            return StatusCode::kNoCard;
        if (!has(kArchiveUsable))
            return StatusCode::kArchiveFault;
        if (has(kArchiveClosed))
            return StatusCode::kArchiveClosed;
        if (has(kEepromFault))
            return StatusCode::kEepromFault;
        if (has(kPrinterNotResponding))
            return StatusCode::kPrinterNotResponding;
        if (has(kPaperOut))
            return StatusCode::kPaperOut;
        return StatusCode::kOk;
    }

    bool archiveShort(std::uint32_t reserveUnits) const { return archiveFreeSpace <= reserveUnits; }
};

View view() {
    Records& r = records();
    std::lock_guard<std::mutex> lock(r.mutex);
    return View{getField<std::uint16_t>(r.status.data() + kFlagsAt),
                r.status[kRegistrationCountAt],
                getField<std::uint16_t>(r.status.data() + kReceiptCounterAt),
                getField<std::uint32_t>(r.status.data() + kArchiveFreeSpaceAt),
                getField<std::uint32_t>(r.cycle.data() + kShiftOpenTimeAt),
                getField<std::uint64_t>(r.cycle.data() + kCashInDrawerAt)};
}

}  // namespace

void resetStatus() {
    Records& r = records();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.status.fill(0);
    r.cycle.fill(0);
    r.status[kMarkerAt] = kMarker;
}

bool testFlags(std::uint16_t mask) {
    return (getFlags() & mask) != 0;
}

void setFlags(std::uint16_t mask, bool on) {
    Records& r = records();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::uint16_t flags = getField<std::uint16_t>(r.status.data() + kFlagsAt);
    flags =
        on ? static_cast<std::uint16_t>(flags | mask) : static_cast<std::uint16_t>(flags & ~mask);
    putField<std::uint16_t>(r.status.data() + kFlagsAt, flags);
}

std::uint16_t getFlags() {
    return readField<std::uint16_t>(Record::kStatus, kFlagsAt);
}
void putFlags(std::uint16_t flags) {
    writeField<std::uint16_t>(Record::kStatus, kFlagsAt, flags);
}

std::uint8_t getRegistrationCount() {
    return readField<std::uint8_t>(Record::kStatus, kRegistrationCountAt);
}
void setRegistrationCount(std::uint8_t value) {
    writeField(Record::kStatus, kRegistrationCountAt, value);
}
std::uint8_t getMarker() {
    return readField<std::uint8_t>(Record::kStatus, kMarkerAt);
}
void setMarker(std::uint8_t value) {
    writeField(Record::kStatus, kMarkerAt, value);
}
std::uint16_t getShiftNumber() {
    return readField<std::uint16_t>(Record::kStatus, kShiftNumberAt);
}
void setShiftNumber(std::uint16_t value) {
    writeField(Record::kStatus, kShiftNumberAt, value);
}
std::uint32_t getLastDocumentNumber() {
    return readField<std::uint32_t>(Record::kStatus, kLastDocumentNumberAt);
}
void setLastDocumentNumber(std::uint32_t value) {
    writeField(Record::kStatus, kLastDocumentNumberAt, value);
}
std::uint32_t getLastDocumentTime() {
    return readField<std::uint32_t>(Record::kStatus, kLastDocumentTimeAt);
}
void setLastDocumentTime(std::uint32_t value) {
    writeField(Record::kStatus, kLastDocumentTimeAt, value);
}
std::uint16_t getReceiptCounter() {
    return readField<std::uint16_t>(Record::kStatus, kReceiptCounterAt);
}
void setReceiptCounter(std::uint16_t value) {
    writeField(Record::kStatus, kReceiptCounterAt, value);
}
std::uint8_t getOpenDocumentType() {
    return readField<std::uint8_t>(Record::kStatus, kOpenDocumentTypeAt);
}
void setOpenDocumentType(std::uint8_t value) {
    writeField(Record::kStatus, kOpenDocumentTypeAt, value);
}
std::uint32_t getArchiveFreeSpace() {
    return readField<std::uint32_t>(Record::kStatus, kArchiveFreeSpaceAt);
}
void setArchiveFreeSpace(std::uint32_t value) {
    writeField(Record::kStatus, kArchiveFreeSpaceAt, value);
}

std::uint32_t getShiftOpenNumber() {
    return readField<std::uint32_t>(Record::kCycle, kShiftOpenNumberAt);
}
void setShiftOpenNumber(std::uint32_t value) {
    writeField(Record::kCycle, kShiftOpenNumberAt, value);
}
std::uint32_t getShiftOpenTime() {
    return readField<std::uint32_t>(Record::kCycle, kShiftOpenTimeAt);
}
void setShiftOpenTime(std::uint32_t value) {
    writeField(Record::kCycle, kShiftOpenTimeAt, value);
}
std::uint32_t getShiftLastNumber() {
    return readField<std::uint32_t>(Record::kCycle, kShiftLastNumberAt);
}
void setShiftLastNumber(std::uint32_t value) {
    writeField(Record::kCycle, kShiftLastNumberAt, value);
}
std::uint32_t getShiftCloseTime() {
    return readField<std::uint32_t>(Record::kCycle, kShiftCloseTimeAt);
}
void setShiftCloseTime(std::uint32_t value) {
    writeField(Record::kCycle, kShiftCloseTimeAt, value);
}
std::uint64_t getCashInDrawer() {
    return readField<std::uint64_t>(Record::kCycle, kCashInDrawerAt);
}
void setCashInDrawer(std::uint64_t value) {
    writeField(Record::kCycle, kCashInDrawerAt, value);
}

StatusStruct copyStatus() {
    Records& r = records();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.status[kMarkerAt] = kMarker;
    return r.status;
}

CycleStatus copyCycleStatus() {
    Records& r = records();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.cycle;
}

int generalCheck() {
    return view().general();
}

int generalCheckOfClosedArchive() {
    View v = view();
    v.flags = static_cast<std::uint16_t>(v.flags & ~kArchiveClosed);
    return v.general();
}

int checkRegistration() {
    const View v = view();
    if (v.has(kShiftOpen))
        return StatusCode::kShiftOpen;
    if (v.registrationCount >= kMaxRegistrations)
        return StatusCode::kRegistrationsExhausted;
    if (v.archiveShort(kDocumentReserveUnits))
        return StatusCode::kArchiveFull;
    return v.general();
}

int checkShiftOpen() {
    const View v = view();
    if (v.has(kShiftOpen))
        return StatusCode::kShiftOpen;
    if (v.archiveShort(kDocumentReserveUnits))
        return StatusCode::kArchiveFull;
    return v.general();
}

int checkShiftClose() {
    const View v = view();
    if (!v.has(kShiftOpen))
        return StatusCode::kShiftNotOpen;
    return v.general();
}

int checkArchiveClose() {
    const View v = view();
    if (v.has(kShiftOpen))
        return StatusCode::kShiftOpen;
    return v.general();
}

int checkCashIn() {
    const View v = view();
    if (!v.has(kShiftOpen))
        return StatusCode::kShiftNotOpen;
    if (v.archiveShort(kDocumentReserveUnits))
        return StatusCode::kArchiveFull;
    if (v.shiftTooOld())
        return StatusCode::kShiftTooOld;
    return v.general();
}

int checkCashOut() {
    const View v = view();
    if (!v.has(kShiftOpen))
        return StatusCode::kShiftNotOpen;
    if (v.archiveShort(kCashOutReserveUnits))
        return StatusCode::kArchiveFull;
    if (v.cashInDrawer == 0)
        return StatusCode::kDrawerShort;
    return v.general();
}

int checkReceipt() {
    const View v = view();
    if (!v.has(kShiftOpen))
        return StatusCode::kShiftNotOpen;
    if (v.archiveShort(kDocumentReserveUnits))
        return StatusCode::kArchiveFull;
    if (v.shiftTooOld())
        return StatusCode::kShiftTooOld;
    if (v.receiptCounter >= kMaxReceiptsPerShift)
        return StatusCode::kReceiptsExhausted;
    return v.general();
}

}  // namespace FrStatus
