#pragma once

#include <cstdint>

// Every status code that fiscal_core sends to the host. The host receives it
// as the first byte of an answer; 0 is success, any other value a refusal
// that says no more than its name.
namespace StatusCode {

inline constexpr std::int32_t kOk = 0;
inline constexpr std::int32_t kDocumentNotCreated = 3;
inline constexpr std::int32_t kNotSerialisable = 4;
inline constexpr std::int32_t kArchiveFault = 5;
inline constexpr std::int32_t kArchiveFull = 6;
inline constexpr std::int32_t kDocumentTooLarge = 7;
inline constexpr std::int32_t kNotExecuted = 8;
inline constexpr std::int32_t kCrcMismatch = 9;
inline constexpr std::int32_t kUnknownCommand = 10;
inline constexpr std::int32_t kMalformedFrame = 11;
inline constexpr std::int32_t kNoStartByte = 12;
inline constexpr std::int32_t kModelDataInvalid = 13;
inline constexpr std::int32_t kNoCard = 15;
inline constexpr std::int32_t kNoRight = 16;
inline constexpr std::int32_t kNotFound = 17;
inline constexpr std::int32_t kLoginFailed = 18;
inline constexpr std::int32_t kBadCashierHeader = 19;
inline constexpr std::int32_t kUnknownSetting = 20;
inline constexpr std::int32_t kWriteFailed = 21;
inline constexpr std::int32_t kBadRequest = 22;
inline constexpr std::int32_t kClockBehind = 23;
inline constexpr std::int32_t kSerialAlreadySet = 24;
inline constexpr std::int32_t kEepromFault = 25;
inline constexpr std::int32_t kShiftOpen = 26;
inline constexpr std::int32_t kShiftNotOpen = 27;
inline constexpr std::int32_t kDocumentAlreadyOpen = 28;
inline constexpr std::int32_t kNoDocumentOpen = 29;
inline constexpr std::int32_t kWrongDocumentType = 30;
inline constexpr std::int32_t kArchiveClosed = 31;
inline constexpr std::int32_t kForeignArchive = 32;
inline constexpr std::int32_t kRegistrationsExhausted = 33;
inline constexpr std::int32_t kTagNotAccepted = 34;
inline constexpr std::int32_t kBadRegistrationValue = 35;
inline constexpr std::int32_t kRegistrationInvalid = 36;
inline constexpr std::int32_t kMissingTag = 37;
inline constexpr std::int32_t kRegDataInvalid = 38;
inline constexpr std::int32_t kBadCashierName = 39;
inline constexpr std::int32_t kDrawerShort = 40;
inline constexpr std::int32_t kCashInTooLarge = 41;
inline constexpr std::int32_t kBadOperation = 42;
inline constexpr std::int32_t kBadSection = 43;
inline constexpr std::int32_t kBadDiscount = 44;
inline constexpr std::int32_t kBadTaxRate = 45;
inline constexpr std::int32_t kItemInvalid = 46;
inline constexpr std::int32_t kPaymentShort = 47;
inline constexpr std::int32_t kPaymentTooLarge = 48;
inline constexpr std::int32_t kReceiptsExhausted = 50;
inline constexpr std::int32_t kShiftTooOld = 51;
inline constexpr std::int32_t kPrinterNotResponding = 53;
inline constexpr std::int32_t kPaperOut = 54;
inline constexpr std::int32_t kWrongDocumentClass = 255;

}  // namespace StatusCode
