#include "records/counterblock.h"
#include "records/sectiontotals.h"
#include "tools/frhost/answers.h"

#include <algorithm>
#include <type_traits>

namespace frhost {
namespace {

constexpr auto number = &Field::number;
constexpr auto text = &Field::text;

std::int64_t signed64(const std::uint8_t* at) {
    return static_cast<std::int64_t>(le::get64(at));
}

constexpr const char* kEntryNames[OperationKind::kCount] = {"sale", "purchase", "saleReturn",
                                                            "purchaseReturn"};

// The fields of the common front of a counter block or summary.
template <typename Layout>
Fields frontFields(const Layout& layout, const std::string& prefix, const std::string& headName,
                   bool withTaxes) {
    Fields fields{
        number(prefix + headName, layout.head()),
        number(prefix + "cashInCount", layout.cashInCount()),
        text(prefix + "cashInTotal", amountText(layout.cashInTotal())),
        number(prefix + "cashOutCount", layout.cashOutCount()),
        text(prefix + "cashOutTotal", amountText(layout.cashOutTotal())),
        number(prefix + "receiptCount", layout.receiptCount()),
    };
    for (std::size_t entry = 0; entry < OperationKind::kCount; ++entry) {
        const std::string at = prefix + kEntryNames[entry] + ".";
        fields.push_back(number(at + "count", layout.count(entry)));
        fields.push_back(text(at + "total", amountText(layout.total(entry))));
        fields.push_back(text(at + "cash", amountText(layout.cash(entry))));
        fields.push_back(text(at + "cashless", amountText(layout.cashless(entry))));
        for (std::size_t other = 0; other < Layout::kOtherPayments; ++other) {
            if (const std::int64_t sum = layout.otherPayment(entry, other)) {
                fields.push_back(
                    text(at + "otherPayment" + std::to_string(other + 1), amountText(sum)));
            }
        }
        if constexpr (std::is_same_v<Layout, CounterBlock>) {
            if (withTaxes) {
                for (std::size_t rate = 1; rate <= CounterBlock::kTaxRates; ++rate) {
                    if (const std::int64_t sum = layout.tax(entry, rate)) {
                        fields.push_back(text(at + "tax" + std::to_string(rate), amountText(sum)));
                    }
                }
            }
        }
    }
    return fields;
}

template <typename Layout>
std::optional<Layout> layoutOf(const Bytes& data) {
    if (data.size() != Layout::kSize) {
        return std::nullopt;
    }
    typename Layout::Image image{};
    std::copy(data.begin(), data.end(), image.begin());
    return Layout(image);
}

}  // namespace

std::optional<Fields> decodeCloseAnswer(DocumentType kind, const Bytes& data) {
    constexpr std::size_t kCommon = 12;
    std::size_t size = kCommon;
    switch (kind) {
        case DocumentType::ShiftOpen:
        case DocumentType::ShiftClose:
            size = kCommon + 2;
            break;
        case DocumentType::CashIn:
        case DocumentType::CashOut:
            size = kCommon + 2 + 8;
            break;
        case DocumentType::Receipt:
            size = kCommon + 2 + 2 + 8 + 8;
            break;
        case DocumentType::Registration:
        case DocumentType::ArchiveClose:
            break;
    }
    if (data.size() != size) {
        return std::nullopt;
    }
    const std::uint8_t* at = data.data();
    const std::uint32_t seconds = le::get32(at + 8);
    Fields fields{
        text("document", std::string(documentKind(kind).name)),
        number("documentNumber", le::get32(at)),
        number("fiscalSign", le::get32(at + 4)),
        number("dateTime", seconds),
        text("dateTimeLocal", dateTimeText(seconds)),
    };
    if (size > kCommon) {
        fields.push_back(number("shiftNumber", le::get16(at + 12)));
    }
    if (kind == DocumentType::CashIn || kind == DocumentType::CashOut) {
        fields.push_back(text("cashInDrawer", amountText(signed64(at + 14))));
    }
    if (kind == DocumentType::Receipt) {
        fields.push_back(number("receiptNumber", le::get16(at + 14)));
        fields.push_back(text("total", amountText(signed64(at + 16))));
        fields.push_back(text("change", amountText(signed64(at + 24))));
    }
    return fields;
}

std::optional<Fields> decodeStateSummary(const Bytes& data) {
    constexpr std::size_t kReceiptSummary = 14;
    if (data.empty()) {
        return std::nullopt;
    }
    const std::uint8_t type = data[0];
    const bool receipt = type == toByte(DocumentType::Receipt);
    if (data.size() != (receipt ? kReceiptSummary : 1)) {
        return std::nullopt;
    }
    Fields fields{number("documentType", type), text("document", documentTypeName(type))};
    if (receipt) {
        fields.push_back(number("operationType", data[1]));
        fields.push_back(text("operation", operationName(data[1])));
        fields.push_back(number("receiptNumber", le::get16(data.data() + 2)));
        fields.push_back(number("items", le::get16(data.data() + 4)));
        fields.push_back(text("total", amountText(signed64(data.data() + 6))));
    }
    return fields;
}

std::optional<Fields> decodeCounterBlock(const Bytes& data, const std::string& prefix,
                                         const std::string& headName) {
    const std::optional<CounterBlock> block = layoutOf<CounterBlock>(data);
    if (!block) {
        return std::nullopt;
    }
    Fields fields = frontFields(*block, prefix, headName, true);
    fields.insert(fields.begin() + 6,
                  text(prefix + "cashBalance", amountText(block->cashBalance())));
    return fields;
}

std::optional<Fields> decodeCounterSummary(const Bytes& data, const std::string& prefix,
                                           const std::string& headName) {
    const std::optional<CounterSummary> summary = layoutOf<CounterSummary>(data);
    if (!summary) {
        return std::nullopt;
    }
    return frontFields(*summary, prefix, headName, false);
}

std::optional<Fields> decodeSectionTotals(const Bytes& data, const std::string& prefix) {
    if (data.size() != OperationKind::kCount * SectionTotals::kSize) {
        return std::nullopt;
    }
    Fields fields;
    for (std::size_t entry = 0; entry < OperationKind::kCount; ++entry) {
        SectionTotals::Image image{};
        const auto from = data.begin() + static_cast<std::ptrdiff_t>(entry * SectionTotals::kSize);
        std::copy(from, from + static_cast<std::ptrdiff_t>(SectionTotals::kSize), image.begin());
        const SectionTotals totals(image);
        for (std::size_t section = 1; section <= SectionTotals::kSections; ++section) {
            if (const std::int64_t sum = totals.sum(section)) {
                fields.push_back(
                    text(prefix + kEntryNames[entry] + ".section" + std::to_string(section),
                         amountText(sum)));
            }
        }
    }
    return fields;
}

}  // namespace frhost
