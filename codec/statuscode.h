#pragma once

#include <cstdint>

// What a call of the firmware that the host's command depends on returns:
// one of the codes below. Calls that return it are [[nodiscard]]; where a
// caller ignores one on purpose, it says why and casts it to void.
using Status = std::int32_t;

// Every status code that fiscal_core sends to the host. The host receives it
// as the first byte of an answer; 0 is success, any other value a refusal
// that says no more than its name.
namespace StatusCode {

inline constexpr Status kOk = 0;
inline constexpr Status kDocumentNotCreated = 3;
inline constexpr Status kNotSerialisable = 4;
inline constexpr Status kArchiveFault = 5;
inline constexpr Status kArchiveFull = 6;
inline constexpr Status kDocumentTooLarge = 7;
inline constexpr Status kNotExecuted = 8;
inline constexpr Status kCrcMismatch = 9;
inline constexpr Status kUnknownCommand = 10;
inline constexpr Status kMalformedFrame = 11;
inline constexpr Status kNoStartByte = 12;
inline constexpr Status kModelDataInvalid = 13;
inline constexpr Status kNoCard = 15;
inline constexpr Status kNoRight = 16;
inline constexpr Status kNotFound = 17;
inline constexpr Status kLoginFailed = 18;
inline constexpr Status kBadCashierHeader = 19;
inline constexpr Status kUnknownSetting = 20;
inline constexpr Status kWriteFailed = 21;
inline constexpr Status kBadRequest = 22;
inline constexpr Status kClockBehind = 23;
inline constexpr Status kSerialAlreadySet = 24;
inline constexpr Status kEepromFault = 25;
inline constexpr Status kShiftOpen = 26;
inline constexpr Status kShiftNotOpen = 27;
inline constexpr Status kDocumentAlreadyOpen = 28;
inline constexpr Status kNoDocumentOpen = 29;
inline constexpr Status kWrongDocumentType = 30;
inline constexpr Status kArchiveClosed = 31;
inline constexpr Status kForeignArchive = 32;
inline constexpr Status kRegistrationsExhausted = 33;
inline constexpr Status kTagNotAccepted = 34;
inline constexpr Status kBadRegistrationValue = 35;
inline constexpr Status kRegistrationInvalid = 36;
inline constexpr Status kMissingTag = 37;
inline constexpr Status kRegDataInvalid = 38;
inline constexpr Status kBadCashierName = 39;
inline constexpr Status kDrawerShort = 40;
inline constexpr Status kCashInTooLarge = 41;
inline constexpr Status kBadOperation = 42;
inline constexpr Status kBadSection = 43;
inline constexpr Status kBadDiscount = 44;
inline constexpr Status kBadTaxRate = 45;
inline constexpr Status kItemInvalid = 46;
inline constexpr Status kPaymentShort = 47;
inline constexpr Status kPaymentTooLarge = 48;
inline constexpr Status kReceiptsExhausted = 50;
inline constexpr Status kShiftTooOld = 51;
inline constexpr Status kPrinterNotResponding = 53;
inline constexpr Status kPaperOut = 54;
inline constexpr Status kWrongDocumentClass = 255;

}  // namespace StatusCode
