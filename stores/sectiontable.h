#pragma once

#include "records/section.h"

// The process-wide section table: the file /nv/SECTIONS of 20 records and a
// copy of all of them, behind one mutex that every operation holds for its
// whole run.

inline constexpr const char* kSectionsPath = "/nv/SECTIONS";

// Makes the 20-entry copy when there is none yet, then creates the file when
// it is missing (20 records with only their number) or takes every record's
// name from it. False when the file could be neither made nor read.
[[nodiscard]] bool loadSections();

// The entry of number (1 to 20); false before the table was loaded.
[[nodiscard]] bool getSection(int number, Section& out);

// Writes the record at its number and, once it is on file, replaces the
// entry of the loaded copy.
[[nodiscard]] bool writeSection(const Section& section);

// Drops the copy, as in a freshly started process. For tests.
void forgetSections();
