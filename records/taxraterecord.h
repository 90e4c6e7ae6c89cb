#pragma once

#include "codec/tagrecord.h"
#include "records/taxrate.h"

#include <cstdint>
#include <optional>

// A tax rate slot as a nested record 13105 + i: 13102 method, 13103 rate,
// 13104 name, and, within a stored receipt, 11102 the receipt's sum for it.
struct TaxRateRecord {
    // Starts as an unused slot with no name; the last of repeated children
    // counts.
    TaxRate rate;
    std::optional<std::int64_t> sum;
    // The value was a run of records with at least one in it.
    bool readable = false;
    // A child other than the four above.
    bool strangeChild = false;
    // A name of 1 to 29 bytes, as many as the slot keeps, was given.
    bool named = false;

    static TaxRateRecord read(const TagRecord& record);
    // What the host may set a slot from: readable, named, and nothing but
    // method, rate and name in it.
    bool acceptable() const { return readable && named && !strangeChild && !sum.has_value(); }
};

// The record of slot (0 to 4) holding rate, with the sum when given.
TagRecord taxRateToRecord(std::size_t slot, const TaxRate& rate,
                          std::optional<std::int64_t> sum = std::nullopt);
