#include "tools/frhost/documents.h"

#include "codec/commandcode.h"
#include "codec/documenttype.h"
#include "codec/taglist.h"

#include <algorithm>

namespace frhost {

std::string documentTypeName(std::uint8_t type) {
    if (type == 0) {
        return "none";
    }
    if (!isDocumentType(type)) {
        return std::to_string(type);
    }
    return std::string(documentKind(static_cast<DocumentType>(type)).name);
}

namespace {

struct OperationName {
    tag::OperationType operation;
    const char* name;
};

constexpr OperationName kOperationNames[] = {
    {tag::OperationType::Sale, "sale"},
    {tag::OperationType::Purchase, "purchase"},
    {tag::OperationType::SaleReturn, "sale-return"},
    {tag::OperationType::PurchaseReturn, "purchase-return"},
};

void appendI64(Bytes& out, std::int64_t value) {
    const std::uint64_t bits = static_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
}

// A text field of a fixed width, padded with zero bytes; a longer text is
// cut, which the callers rule out beforehand.
void appendPadded(Bytes& out, const std::string& text, std::size_t width) {
    const std::size_t used = std::min(text.size(), width);
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(used));
    out.insert(out.end(), width - used, 0);
}

}  // namespace

std::string operationName(std::uint8_t operation) {
    for (const OperationName& entry : kOperationNames) {
        if (static_cast<std::uint8_t>(entry.operation) == operation) {
            return entry.name;
        }
    }
    return std::to_string(operation);
}

std::optional<tag::OperationType> parseOperation(const std::string& text) {
    for (const OperationName& entry : kOperationNames) {
        if (text == entry.name) {
            return entry.operation;
        }
    }
    return std::nullopt;
}

Bytes operatorNameData(const std::string& name) {
    if (name.empty()) {
        return {};
    }
    const std::size_t used = std::min(name.size(), kMaxOperatorNameBytes);
    Bytes data{static_cast<std::uint8_t>(used)};
    data.insert(data.end(), name.begin(), name.begin() + static_cast<std::ptrdiff_t>(used));
    return data;
}

Bytes receiptBeginData(tag::OperationType operation, const std::string& operatorName) {
    Bytes data{static_cast<std::uint8_t>(operation)};
    const Bytes name = operatorNameData(operatorName);
    data.insert(data.end(), name.begin(), name.end());
    return data;
}

TagRecord itemRecord(const ReceiptItem& item) {
    TagList children;
    if (!item.code.empty()) {
        children.append(TagRecord::ofText(tag::kItemCode, item.code));
    }
    if (!item.extraText.empty()) {
        children.append(TagRecord::ofText(tag::kItemExtraText, item.extraText));
    }
    children.append(TagRecord::ofText(tag::kItemName, item.name));
    if (!item.unit.empty()) {
        children.append(TagRecord::ofText(tag::kQuantityUnit, item.unit));
    }
    if (item.section != 0) {
        children.append(TagRecord::ofByte(tag::kSectionNumber, item.section));
    }
    if (item.discount != 0) {
        children.append(TagRecord::ofByte(tag::kDiscountNumber, item.discount));
    }
    children.append(TagRecord::ofByte(tag::kTaxRateIndex, item.taxRate));
    children.append(
        TagRecord::ofVarUInt(tag::kPrice, static_cast<std::uint64_t>(item.priceKopecks)));
    if (item.discountKopecks != 0) {
        children.append(TagRecord::ofVarUInt(tag::kDiscountAmount,
                                             static_cast<std::uint64_t>(item.discountKopecks)));
    }
    children.append(TagRecord::ofVarDecimal(tag::kQuantity, item.quantity));
    return TagRecord::ofList(tag::kReceiptItem, children);
}

Bytes receiptEndData(std::int64_t cashKopecks, std::int64_t cardKopecks) {
    Bytes data;
    appendI64(data, cashKopecks);
    appendI64(data, cardKopecks);
    return data;
}

Bytes cashEndData(std::int64_t kopecks) {
    Bytes data;
    appendI64(data, kopecks);
    return data;
}

Bytes registrationEndData(const std::string& inn, const std::string& regNumber) {
    if (inn.empty() && regNumber.empty()) {
        return {};
    }
    Bytes data;
    appendPadded(data, inn, kInnBytes);
    appendPadded(data, regNumber, kRegNumberBytes);
    return data;
}

std::vector<TagRecord> registrationTags(const Registration& registration) {
    std::vector<TagRecord> tags;
    const std::pair<tag::Number, const std::string*> texts[] = {
        {tag::kUserName, &registration.userName},
        {tag::kSettlementPlace, &registration.settlementPlace},
        {tag::kSettlementAddress, &registration.settlementAddress},
    };
    for (const auto& [number, value] : texts) {
        if (!value->empty()) {
            tags.push_back(TagRecord::ofText(number, *value));
        }
    }
    for (const TaxRateEntry& rate : registration.taxRates) {
        const TagList children{
            TagRecord::ofByte(tag::kTaxMethod, rate.method),
            TagRecord::ofU16(tag::kTaxRateValue, rate.hundredthsOfPercent),
            TagRecord::ofText(tag::kTaxRateName, rate.name),
        };
        tags.push_back(TagRecord::ofList(tag::taxRateSlot(rate.number - 1), children));
    }
    return tags;
}

}  // namespace frhost
