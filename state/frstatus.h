#pragma once

#include "codec/bytes.h"

#include <array>
#include <cstdint>

// The register's state between commands: two fixed-layout records sent to the
// host as they are, reached only through these accessors, all under one mutex.
namespace FrStatus {

constexpr std::size_t kStatusSize = 21;
constexpr std::size_t kCycleStatusSize = 24;
constexpr std::uint8_t kMarker = 50;

using StatusStruct = std::array<std::uint8_t, kStatusSize>;
using CycleStatus = std::array<std::uint8_t, kCycleStatusSize>;

enum Flag : std::uint16_t {
    kSdCardPresent = 1,
    kRegistered = 2,
    kForeignArchive = 4,
    kShiftOpen = 8,
    kArchiveUsable = 16,
    kArchiveClosed = 32,
    kEepromFault = 64,
    kPrinterNotResponding = 4096,
    kPaperNearEnd = 8192,
    kPaperOut = 16384,
};

void resetStatus();

bool testFlags(std::uint16_t mask);
void setFlags(std::uint16_t mask, bool on);
std::uint16_t getFlags();
void putFlags(std::uint16_t flags);

std::uint8_t getRegistrationCount();
void setRegistrationCount(std::uint8_t value);
std::uint8_t getMarker();
void setMarker(std::uint8_t value);
std::uint16_t getShiftNumber();
void setShiftNumber(std::uint16_t value);
std::uint32_t getLastDocumentNumber();
void setLastDocumentNumber(std::uint32_t value);
std::uint32_t getLastDocumentTime();
void setLastDocumentTime(std::uint32_t value);
std::uint16_t getReceiptCounter();
void setReceiptCounter(std::uint16_t value);
std::uint8_t getOpenDocumentType();
void setOpenDocumentType(std::uint8_t value);
std::uint32_t getArchiveFreeSpace();
void setArchiveFreeSpace(std::uint32_t value);

std::uint32_t getShiftOpenNumber();
void setShiftOpenNumber(std::uint32_t value);
std::uint32_t getShiftOpenTime();
void setShiftOpenTime(std::uint32_t value);
std::uint32_t getShiftLastNumber();
void setShiftLastNumber(std::uint32_t value);
std::uint32_t getShiftCloseTime();
void setShiftCloseTime(std::uint32_t value);
std::uint64_t getCashInDrawer();
void setCashInDrawer(std::uint64_t value);

// The records as the host receives them; copyStatus puts the marker back first.
StatusStruct copyStatus();
CycleStatus copyCycleStatus();

// Each gives the status code that refuses the operation, or 0.
int generalCheck();
// The general check without the archive-closed rule: the journal of a
// closed archive can still be copied.
int generalCheckOfClosedArchive();
int checkRegistration();
int checkShiftOpen();
int checkShiftClose();
int checkArchiveClose();
int checkCashIn();
int checkCashOut();
int checkReceipt();

}  // namespace FrStatus
