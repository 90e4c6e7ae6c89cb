/*
 * Flattens a totals block or a summary into a list of named values, and describes where two such
 * lists differ. Both blockFields overloads build on the templates addFront and addEntry, and the
 * one for CounterBlock adds the cash balance and the taxes. blockDifferences pairs fields by
 * position and not by name, so both of its lists must come from the same overload.
 */
#include "tools/frarchive/blockfields.h"

#include "codec/decimal.h"

#include <array>

namespace frarchive {

namespace {

// The entry number is the index here, so the order has to follow the entries of the blocks: entry
// 2 is "sale return". Should kCount grow without a new name, the added element would be a null
// pointer, which std::string cannot be built from.
constexpr std::array<const char*, OperationKind::kCount> kKindNames = {
    "sale", "purchase", "sale return", "purchase return"};

// CounterBlock and CounterSummary share these accessor names, so one template serves both. The
// last value of each field tells amounts in kopecks from plain counts.
template <typename Layout>
void addFront(std::vector<BlockField>& out, const Layout& layout) {
    out.push_back({"head", layout.head(), false});
    out.push_back({"cash in count", layout.cashInCount(), false});
    out.push_back({"cash out count", layout.cashOutCount(), false});
    out.push_back({"cash in total", layout.cashInTotal(), true});
    out.push_back({"cash out total", layout.cashOutTotal(), true});
    out.push_back({"receipt count", layout.receiptCount(), false});
}

template <typename Layout>
void addEntry(std::vector<BlockField>& out, const Layout& layout, std::size_t entry) {
    const std::string kind = kKindNames[entry];
    out.push_back({kind + " count", layout.count(entry), false});
    out.push_back({kind + " total", layout.total(entry), true});
    out.push_back({kind + " cash", layout.cash(entry), true});
    out.push_back({kind + " cashless", layout.cashless(entry), true});
    // The index starts at 0 and the printed number at 1: index 0 is "other payment 1".
    for (std::size_t i = 0; i < Layout::kOtherPayments; ++i) {
        out.push_back({kind + " other payment " + std::to_string(i + 1),
                       layout.otherPayment(entry, i), true});
    }
}

}  // namespace

std::vector<BlockField> blockFields(const CounterBlock& block) {
    std::vector<BlockField> out;
    addFront(out, block);
    out.push_back({"cash balance", block.cashBalance(), true});
    for (std::size_t entry = 0; entry < OperationKind::kCount; ++entry) {
        addEntry(out, block, entry);
        // block.tax takes the rate counted from 1, unlike the entry, which counts from 0.
        for (std::size_t rate = 1; rate <= CounterBlock::kTaxRates; ++rate) {
            out.push_back({std::string(kKindNames[entry]) + " tax " + std::to_string(rate),
                           block.tax(entry, rate), true});
        }
    }
    return out;
}

std::vector<BlockField> blockFields(const CounterSummary& summary) {
    std::vector<BlockField> out;
    addFront(out, summary);
    for (std::size_t entry = 0; entry < OperationKind::kCount; ++entry) {
        addEntry(out, summary, entry);
    }
    return out;
}

std::string amountText(std::int64_t kopecks) {
    return Decimal(Decimal::kAmountScale, kopecks).format();
}

std::string blockDifferences(const std::vector<BlockField>& found,
                             const std::vector<BlockField>& expected) {
    std::string out;
    // Stops at the end of the shorter list, so neither is read past its end.
    for (std::size_t i = 0; i < found.size() && i < expected.size(); ++i) {
        if (found[i].value == expected[i].value) {
            continue;
        }
        auto text = [&](const BlockField& field) {
            return field.isAmount ? amountText(field.value) : std::to_string(field.value);
        };
        out += (out.empty() ? "" : "; ") + found[i].name + " " + text(found[i]) + ", expected " +
               text(expected[i]);
    }
    return out;
}

}  // namespace frarchive
