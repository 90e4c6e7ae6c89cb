#pragma once

#include "codec/decimal.h"
#include "records/discount.h"
#include "records/section.h"

#include <functional>

// What a document is handed by its caller instead of reading files itself:
// look-ups into the section and discount tables, the item layout flag of the
// printer settings and the register's rounding mode.
struct DocumentEnvironment {
    // Each gives false when the number has no entry; an entry may still be
    // one that is not valid.
    using SectionLookup = std::function<bool(int number, Section& out)>;
    using DiscountLookup = std::function<bool(int number, Discount& out)>;

    SectionLookup section;
    DiscountLookup discount;
    // Receipt lines put the section first and the name beside its amounts.
    bool itemLayout = false;
    Decimal::Rounding rounding = Decimal::Rounding::HalfUp;
};
