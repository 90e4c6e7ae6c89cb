#pragma once

#include "codec/tagrecord.h"
#include "codec/tags.h"
#include "records/counterblock.h"
#include "records/sectiontotals.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>

// The rules by which each stored document changes the running totals, and
// the tag form in which reports carry a copy of them. Every sum is a 64-bit
// kopeck count added with unsigned wrap-around, as the records hold them.
namespace counters {

// What a receipt adds to the totals.
struct ReceiptCounts {
    // The operation type; only 0 to 3 have an entry and section totals.
    std::uint8_t kind = 0;
    std::int64_t total = 0;
    std::int64_t cash = 0;
    std::int64_t cashless = 0;
    // Tax sums by tax rate number 1 to 5; other numbers are passed over.
    std::map<std::uint8_t, std::int64_t> taxes;
    // Line totals by section number 1 to 20; other numbers are passed over.
    std::map<std::uint8_t, std::int64_t> sections;
};

// Kinds 0 (sale) and 3 (purchase return) bring money into the drawer.
bool isIncoming(std::uint8_t kind);
// Whether kind has an entry in the blocks and section totals (0 to 3).
bool hasEntry(std::uint8_t kind);

void addToCounterBlock(CounterBlock& block, const ReceiptCounts& receipt);
void addToCounterSummary(CounterSummary& summary, const ReceiptCounts& receipt);
// record is the section totals of the receipt's kind.
void addToSectionTotals(SectionTotals& record, const ReceiptCounts& receipt);

enum class CashDirection { In, Out };
// A cash out is first lowered to the block's cash balance; gives the amount
// as applied, which the next block and the archive totals go on with.
std::int64_t addCashToBlock(CounterBlock& block, CashDirection direction, std::int64_t amount);
void addCashToSummary(CounterSummary& summary, CashDirection direction, std::int64_t amount);

// Clears the block for a new period, keeping the cash balance whole.
void resetBlock(CounterBlock& block, std::uint16_t head);

// The tag form: tag 11194 (shift totals) or 11158 (since registration) for
// a block, 11157 for a summary.
TagRecord countersToTlv(const CounterBlock& block, tag::Number tag);
TagRecord countersToTlv(const CounterSummary& summary);
// Fills the structure (cleared by the caller) from the tag form; unknown
// children are logged and passed over. False only without a structure.
bool tlvToCounters(const TagRecord& record, CounterBlock* block);
bool tlvToCounters(const TagRecord& record, CounterSummary* summary);

}  // namespace counters
