#pragma once

#include "codec/decimal.h"
#include "records/discount.h"
#include "records/section.h"

#include <cstdint>
#include <functional>

// What a document is handed by its caller instead of reading files or the
// register's status itself: look-ups into the section and discount tables,
// the item layout flag of the printer settings, the register's rounding
// mode, and the shift and drawer values it numbers, checks and answers with.
struct DocumentEnvironment {
    // Each gives false when the number has no entry; an entry may still be
    // one that is not valid.
    using SectionLookup = std::function<bool(int number, Section& out)>;
    using DiscountLookup = std::function<bool(int number, Discount& out)>;

    // The register's shift and drawer as they stood when the caller handed
    // them over; the caller hands them again whenever a step must see the
    // status as it stands then (begin, end, the close answer).
    struct ShiftValues {
        // The shift in force; a shift opening report takes the next one.
        std::uint16_t shiftNumber = 0;
        // Receipts made in the shift so far; a receipt takes the next one.
        std::uint16_t receiptCounter = 0;
        // Kopecks.
        std::uint64_t cashInDrawer = 0;
    };

    SectionLookup section;
    DiscountLookup discount;
    // Receipt lines put the section first and the name beside its amounts.
    bool itemLayout = false;
    Decimal::Rounding rounding = Decimal::Rounding::HalfUp;
    ShiftValues shiftValues;
};
