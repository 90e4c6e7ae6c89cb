#pragma once

#include "records/cashier.h"

#include <cstdint>

// The process-wide cashier table: the file /nv/CASHIERS of 20 records and a
// cache of the cashiers looked up or written since the start, behind one
// mutex that every operation holds for its whole run.

inline constexpr const char* kCashiersPath = "/nv/CASHIERS";

// Creates the file when it is missing: records 1 to 19 with only their
// number, and the administrator (20) with every right and the initial
// password of the build. False when the file had to be made and could not be.
[[nodiscard]] bool prepareCashiers();

// The record of number (1 to 20) as the file holds it, with the requested
// number; out is untouched on false.
[[nodiscard]] bool readCashier(int number, Cashier& out);

// Writes the record at its number and, once it is on file, into the cache.
[[nodiscard]] bool writeCashier(const Cashier& cashier);

// True when cashier number is known (cache first, then the file), its
// password is password, and it is valid. out gets the record as far as the
// lookup got, so a wrong password still yields the cashier.
[[nodiscard]] bool loginCashier(int number, std::uint32_t password, Cashier& out);

// Empties the cache, as in a freshly started process. For tests.
void forgetCashiers();
