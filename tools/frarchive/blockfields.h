#pragma once

#include "records/counterblock.h"

#include <cstdint>
#include <string>
#include <vector>

namespace frarchive {

// One count or sum of a totals block, named for people.
struct BlockField {
    std::string name;
    std::int64_t value = 0;
    bool isAmount = false;  // kopecks
};

// Every field of the block but the kind bytes, in layout order.
std::vector<BlockField> blockFields(const CounterBlock& block);
std::vector<BlockField> blockFields(const CounterSummary& summary);

// "receipt count 3, expected 4; cash balance 10.00, expected 12.00": the
// fields in which found differs from expected.
std::string blockDifferences(const std::vector<BlockField>& found,
                             const std::vector<BlockField>& expected);

// A kopeck count as "-12.34".
std::string amountText(std::int64_t kopecks);

}  // namespace frarchive
