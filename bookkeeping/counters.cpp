#include "bookkeeping/counters.h"

#include "codec/taglist.h"
#include "platform/logline.h"

#include <string>

namespace counters {

namespace {

constexpr std::array<tag::Number, OperationKind::kCount> kEntryTags = {
    tag::kSales, tag::kPurchases, tag::kSaleReturns, tag::kPurchaseReturns};

// Where the log line of an unknown child comes from.
constexpr int kBlockHeadSite = 81;
constexpr int kBlockEntrySite = 291;
constexpr int kSummaryHeadSite = 105;
constexpr int kSummaryEntrySite = 351;

std::int64_t wrapAdd(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

std::uint64_t bits(std::int64_t value) {
    return static_cast<std::uint64_t>(value);
}

void logUnknown(int site, tag::Number number) {
    platform::logLine("tlvToCounters " + std::to_string(site) + " UNKNOWN TAG " +
                      std::to_string(number));
}

// The entry position of an entry tag, or kCount.
std::size_t entryOf(tag::Number number) {
    for (std::size_t i = 0; i < kEntryTags.size(); ++i) {
        if (kEntryTags[i] == number) {
            return i;
        }
    }
    return OperationKind::kCount;
}

template <typename Layout>
void addReceiptEntry(Layout& layout, const ReceiptCounts& receipt) {
    layout.setReceiptCount(layout.receiptCount() + 1);
    if (!hasEntry(receipt.kind)) {
        return;
    }
    const std::size_t entry = receipt.kind;
    layout.setKind(entry, receipt.kind);
    layout.setCount(entry, layout.count(entry) + 1);
    layout.setTotal(entry, wrapAdd(layout.total(entry), receipt.total));
    layout.setCash(entry, wrapAdd(layout.cash(entry), receipt.cash));
    layout.setCashless(entry, wrapAdd(layout.cashless(entry), receipt.cashless));
}

template <typename Layout>
void appendHead(TagList& children, const Layout& layout) {
    children.append(TagRecord::ofU16(tag::kShiftNumber, layout.head()));
    children.append(TagRecord::ofU16(tag::kCashInCount, layout.cashInCount()));
    children.append(TagRecord::ofU16(tag::kCashOutCount, layout.cashOutCount()));
    children.append(TagRecord::ofVarUInt(tag::kCashInSum, bits(layout.cashInTotal())));
    children.append(TagRecord::ofVarUInt(tag::kCashOutSum, bits(layout.cashOutTotal())));
    children.append(TagRecord::ofU32(tag::kReceiptCount, layout.receiptCount()));
}

template <typename Layout>
TagRecord entryRecord(const Layout& layout, std::size_t entry, const CounterBlock* block) {
    TagList children;
    const std::uint32_t count = layout.count(entry);
    children.append(TagRecord::ofU32(tag::kReceiptCount, count));
    if (count != 0) {
        children.append(TagRecord::ofVarUInt(tag::kOperationTotal, bits(layout.total(entry))));
        if (layout.cash(entry) != 0) {
            children.append(TagRecord::ofVarUInt(tag::kOperationCash, bits(layout.cash(entry))));
        }
        if (layout.cashless(entry) != 0) {
            children.append(TagRecord::ofVarUInt(tag::kCardPayments, bits(layout.cashless(entry))));
        }
        for (std::size_t rate = 1; block != nullptr && rate <= CounterBlock::kTaxRates; ++rate) {
            const std::int64_t sum = block->tax(entry, rate);
            if (sum != 0) {
                children.append(
                    TagRecord::ofVarUInt(tag::operationTax(static_cast<int>(rate)), bits(sum)));
            }
        }
    }
    return TagRecord::ofList(kEntryTags[entry], children);
}

// Reads one entry's children; block is given for a counter block, whose
// entries carry tax sums.
template <typename Layout>
void readEntry(const TagRecord& record, std::size_t entry, Layout& layout, CounterBlock* block,
               int site) {
    layout.setKind(entry, static_cast<std::uint8_t>(entry));
    for (const TagRecord& child : record.readList()) {
        const tag::Number number = child.tag();
        const auto sum = static_cast<std::int64_t>(child.readVarUInt());
        if (number == tag::kReceiptCount) {
            layout.setCount(entry, child.readU32());
        } else if (number == tag::kOperationTotal) {
            layout.setTotal(entry, sum);
        } else if (number == tag::kOperationCash) {
            layout.setCash(entry, sum);
        } else if (number == tag::kCardPayments) {
            layout.setCashless(entry, sum);
        } else if (block != nullptr && number >= tag::kFirstOperationTax &&
                   number <= tag::kLastOperationTax) {
            block->setTax(entry, std::size_t{number} - tag::kFirstOperationTax + 1, sum);
        } else {
            logUnknown(site, number);
        }
    }
}

// The children both layouts share; false for one they do not.
template <typename Layout>
bool readHeadChild(const TagRecord& child, Layout& layout) {
    switch (child.tag()) {
        case tag::kShiftNumber:
            layout.setHead(child.readU16());
            return true;
        case tag::kReceiptCount:
            layout.setReceiptCount(child.readU32());
            return true;
        case tag::kCashInCount:
            layout.setCashInCount(child.readU16());
            return true;
        case tag::kCashInSum:
            layout.setCashInTotal(static_cast<std::int64_t>(child.readVarUInt()));
            return true;
        case tag::kCashOutCount:
            layout.setCashOutCount(child.readU16());
            return true;
        case tag::kCashOutSum:
            layout.setCashOutTotal(static_cast<std::int64_t>(child.readVarUInt()));
            return true;
        default:
            return false;
    }
}

}  // namespace

bool isIncoming(std::uint8_t kind) {
    return kind == OperationKind::kSale || kind == OperationKind::kPurchaseReturn;
}

bool hasEntry(std::uint8_t kind) {
    return kind < OperationKind::kCount;
}

void addToCounterBlock(CounterBlock& block, const ReceiptCounts& receipt) {
    addReceiptEntry(block, receipt);
    const std::uint64_t balance = bits(block.cashBalance());
    const std::uint64_t cash = bits(receipt.cash);
    if (isIncoming(receipt.kind)) {
        block.setCashBalance(static_cast<std::int64_t>(balance + cash));
    } else {
        // The drawer never goes below empty.
        block.setCashBalance(static_cast<std::int64_t>(cash < balance ? balance - cash : 0));
    }
    if (!hasEntry(receipt.kind)) {
        return;
    }
    for (const auto& [rate, sum] : receipt.taxes) {
        if (rate >= 1 && rate <= CounterBlock::kTaxRates) {
            block.setTax(receipt.kind, rate, wrapAdd(block.tax(receipt.kind, rate), sum));
        }
    }
}

void addToCounterSummary(CounterSummary& summary, const ReceiptCounts& receipt) {
    addReceiptEntry(summary, receipt);
}

void addToSectionTotals(SectionTotals& record, const ReceiptCounts& receipt) {
    if (!hasEntry(receipt.kind)) {
        return;
    }
    for (const auto& [section, sum] : receipt.sections) {
        if (SectionTotals::isSection(section)) {
            record.setSum(section, wrapAdd(record.sum(section), sum));
        }
    }
}

std::int64_t addCashToBlock(CounterBlock& block, CashDirection direction, std::int64_t amount) {
    const std::uint64_t balance = bits(block.cashBalance());
    if (direction == CashDirection::In) {
        block.setCashInCount(static_cast<std::uint16_t>(block.cashInCount() + 1));
        block.setCashInTotal(wrapAdd(block.cashInTotal(), amount));
        block.setCashBalance(static_cast<std::int64_t>(balance + bits(amount)));
        return amount;
    }
    const std::uint64_t applied = bits(amount) > balance ? balance : bits(amount);
    block.setCashOutCount(static_cast<std::uint16_t>(block.cashOutCount() + 1));
    block.setCashOutTotal(static_cast<std::int64_t>(bits(block.cashOutTotal()) + applied));
    block.setCashBalance(static_cast<std::int64_t>(balance - applied));
    return static_cast<std::int64_t>(applied);
}

void addCashToSummary(CounterSummary& summary, CashDirection direction, std::int64_t amount) {
    if (direction == CashDirection::In) {
        summary.setCashInCount(static_cast<std::uint16_t>(summary.cashInCount() + 1));
        summary.setCashInTotal(wrapAdd(summary.cashInTotal(), amount));
    } else {
        summary.setCashOutCount(static_cast<std::uint16_t>(summary.cashOutCount() + 1));
        summary.setCashOutTotal(wrapAdd(summary.cashOutTotal(), amount));
    }
}

void resetBlock(CounterBlock& block, std::uint16_t head) {
    const std::int64_t balance = block.cashBalance();
    block = CounterBlock();
    block.setCashBalance(balance);
    block.setHead(head);
    for (std::size_t entry = 0; entry < OperationKind::kCount; ++entry) {
        block.setKind(entry, static_cast<std::uint8_t>(entry));
    }
}

TagRecord countersToTlv(const CounterBlock& block, tag::Number number) {
    TagList children;
    children.reserve(11);
    appendHead(children, block);
    children.append(TagRecord::ofVarUInt(tag::kCashInDrawer, bits(block.cashBalance())));
    for (std::size_t entry = 0; entry < OperationKind::kCount; ++entry) {
        children.append(entryRecord(block, entry, &block));
    }
    return TagRecord::ofList(number, children);
}

TagRecord countersToTlv(const CounterSummary& summary) {
    TagList children;
    children.reserve(10);
    appendHead(children, summary);
    for (std::size_t entry = 0; entry < OperationKind::kCount; ++entry) {
        children.append(entryRecord(summary, entry, nullptr));
    }
    return TagRecord::ofList(tag::kCounterSummary, children);
}

bool tlvToCounters(const TagRecord& record, CounterBlock* block) {
    if (block == nullptr) {
        return false;
    }
    for (const TagRecord& child : record.readList()) {
        if (readHeadChild(child, *block)) {
            continue;
        }
        if (child.tag() == tag::kCashInDrawer) {
            block->setCashBalance(static_cast<std::int64_t>(child.readVarUInt()));
            continue;
        }
        const std::size_t entry = entryOf(child.tag());
        if (entry < OperationKind::kCount) {
            readEntry(child, entry, *block, block, kBlockEntrySite);
        } else {
            logUnknown(kBlockHeadSite, child.tag());
        }
    }
    return true;
}

bool tlvToCounters(const TagRecord& record, CounterSummary* summary) {
    if (summary == nullptr) {
        return false;
    }
    for (const TagRecord& child : record.readList()) {
        if (readHeadChild(child, *summary)) {
            continue;
        }
        const std::size_t entry = entryOf(child.tag());
        if (entry < OperationKind::kCount) {
            readEntry(child, entry, *summary, nullptr, kSummaryEntrySite);
        } else {
            logUnknown(kSummaryHeadSite, child.tag());
        }
    }
    return true;
}

}  // namespace counters
