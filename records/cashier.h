#pragma once

#include "codec/bytes.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Rights bits of a cashier. Each check asks for one bit; the commands that
// make the checks decide which bit guards what.
namespace Rights {
inline constexpr std::uint16_t kSales = 0x01;          // sale and purchase receipts, reports
inline constexpr std::uint16_t kShiftAndCash = 0x02;   // shift open and close, cash in and out
inline constexpr std::uint16_t kConfiguration = 0x04;  // configuration commands
inline constexpr std::uint16_t kRegistration = 0x08;   // registration and archive close
inline constexpr std::uint16_t kReturns = 0x10;        // return receipts, reports
inline constexpr std::uint16_t kSerialNumber = 0x20;   // setting the factory serial number
inline constexpr std::uint16_t kGoodsTables = 0x80;    // the section and discount tables
inline constexpr std::uint16_t kCashierTable = 0x100;  // the cashier table
inline constexpr std::uint16_t kAdministrator = 0x3FF;
}  // namespace Rights

// Someone who may work the register. Every command made in a cashier's name
// carries the number and the password.
struct Cashier {
    static constexpr std::size_t kImageSize = 263;
    static constexpr std::size_t kMaxNameBytes = 255;
    static constexpr int kFirstNumber = 1;
    static constexpr int kLastNumber = 20;
    // Only the administrator may change the administrator's record.
    static constexpr int kAdministratorNumber = 20;

    std::uint8_t number = 0;
    std::uint16_t rights = 0;
    std::string name;
    std::uint32_t password = 0;

    static bool isNumber(int number) { return number >= kFirstNumber && number <= kLastNumber; }

    // A cashier with no password, no rights or no name cannot log in.
    bool isValid() const {
        return isNumber(number) && password != 0 && rights != 0 && !name.empty();
    }
};

// The 263-byte record of the cashier file, exchanged with the host as it is.
Bytes cashierImage(const Cashier& cashier);
// Needs exactly 263 bytes and a number from 1 to 20; out is untouched on
// false.
bool cashierFromImage(const Bytes& image, Cashier& out);
// The fields of a 263-byte record read at a known position: the number is
// the position's, whatever the number byte holds.
Cashier cashierAtNumber(const Bytes& image, std::uint8_t number);

// Whether the cashier holds every bit of mask.
inline bool hasRights(const Cashier& cashier, std::uint16_t mask) {
    return (cashier.rights & mask) == mask;
}
