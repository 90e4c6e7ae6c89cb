#pragma once

#include <cstdint>

// The command codes of the host link: the byte after the frame's length.
namespace CommandCode {

// Configuration.
inline constexpr std::uint8_t kReadTableRecord = 1;
inline constexpr std::uint8_t kWriteTableRecord = 2;
inline constexpr std::uint8_t kReadClock = 3;
inline constexpr std::uint8_t kSetClock = 4;
inline constexpr std::uint8_t kReadSetting = 64;
inline constexpr std::uint8_t kWriteSetting = 65;
inline constexpr std::uint8_t kReadPrinterSetting = 193;
inline constexpr std::uint8_t kWritePrinterSetting = 194;

// Documents: each kind has a begin and an end code.
inline constexpr std::uint8_t kCancelDocument = 6;
inline constexpr std::uint8_t kAddDocumentTag = 7;
inline constexpr std::uint8_t kBeginRegistration = 8;
inline constexpr std::uint8_t kEndRegistration = 9;
inline constexpr std::uint8_t kBeginShiftOpen = 17;
inline constexpr std::uint8_t kEndShiftOpen = 18;
inline constexpr std::uint8_t kBeginShiftClose = 19;
inline constexpr std::uint8_t kEndShiftClose = 20;
inline constexpr std::uint8_t kBeginReceipt = 21;
inline constexpr std::uint8_t kEndReceipt = 22;
inline constexpr std::uint8_t kBeginArchiveClose = 24;
inline constexpr std::uint8_t kEndArchiveClose = 25;
inline constexpr std::uint8_t kPreviewRegistration = 32;
inline constexpr std::uint8_t kBeginCashIn = 162;
inline constexpr std::uint8_t kEndCashIn = 163;
inline constexpr std::uint8_t kBeginCashOut = 164;
inline constexpr std::uint8_t kEndCashOut = 165;
inline constexpr std::uint8_t kQueryOpenDocument = 176;

// Counters and reports.
inline constexpr std::uint8_t kGetShiftBlock = 54;
inline constexpr std::uint8_t kGetRegistrationBlock = 55;
inline constexpr std::uint8_t kGetArchiveBlock = 56;
inline constexpr std::uint8_t kGetSectionTotals = 57;
inline constexpr std::uint8_t kPrintControlTape = 58;
inline constexpr std::uint8_t kPrintReport = 177;
inline constexpr std::uint8_t kPrintDocumentCopy = 178;

// The register's identity.
inline constexpr std::uint8_t kSetSerialNumber = 63;

// The printer.
inline constexpr std::uint8_t kPrinterStatus = 192;
inline constexpr std::uint8_t kPrintFormattedText = 195;
inline constexpr std::uint8_t kPrintRaw = 196;
inline constexpr std::uint8_t kCutPaper = 197;

// Answered by the host link itself from the status and the EEPROM data.
inline constexpr std::uint8_t kShiftStatus = 0x10;
inline constexpr std::uint8_t kRegisterStatus = 0x30;
inline constexpr std::uint8_t kModelData = 0x31;
inline constexpr std::uint8_t kDeviceKey = 0x32;
inline constexpr std::uint8_t kVersion = 0x33;
inline constexpr std::uint8_t kRegistrationTag = 0x44;

}  // namespace CommandCode
