#pragma once

#include "records/discount.h"

// The process-wide discount table: the file /nv/DISCOUNTS of 20 records and
// a map of its valid discounts, behind one mutex that every operation holds
// for its whole run.

inline constexpr const char* kDiscountsPath = "/nv/DISCOUNTS";

// Empties the map, then creates the file when it is missing (20 records with
// only their number) or fills the map with the file's valid discounts. False
// when the file could be neither made nor opened.
[[nodiscard]] bool loadDiscounts();

// False for a number outside 1 to 20; otherwise the valid discount of that
// number, or an unset one carrying the number.
[[nodiscard]] bool getDiscount(int number, Discount& out);

// Writes the record at its number; once it is on file the map drops the old
// entry and takes the new one if it is valid.
[[nodiscard]] bool writeDiscount(const Discount& discount);

// Empties the map, as in a freshly started process. For tests.
void forgetDiscounts();
