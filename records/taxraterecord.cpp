#include "records/taxraterecord.h"

#include "codec/printabletext.h"
#include "codec/taglist.h"
#include "codec/tags.h"

TaxRateRecord TaxRateRecord::read(const TagRecord& record) {
    TaxRateRecord result;
    bool ok = false;
    const TagList children = record.readList(&ok);
    result.readable = ok;
    std::uint16_t rateValue = result.rate.rate();
    std::uint8_t method = result.rate.method();
    for (const TagRecord& child : children) {
        switch (child.tag()) {
            case tag::kTaxRateValue:
                rateValue = child.readU16();
                break;
            case tag::kTaxMethod:
                method = child.readByte();
                break;
            case tag::kTaxRateName: {
                const std::string name = child.readText();
                // A name the slot cannot keep whole is not cut short.
                result.named = !name.empty() && name.size() <= TaxRate::kMaxNameLength &&
                               isPrintableText(name);
                result.rate.setName(result.named ? name : std::string());
                break;
            }
            case tag::kTaxRateAmount:
                result.sum = static_cast<std::int64_t>(child.readVarUInt());
                break;
            default:
                result.strangeChild = true;
                break;
        }
    }
    result.rate.setRate(rateValue, method);
    return result;
}

TagRecord taxRateToRecord(std::size_t slot, const TaxRate& rate, std::optional<std::int64_t> sum) {
    TagList children;
    children.append(TagRecord::ofByte(tag::kTaxMethod, rate.method()));
    children.append(TagRecord::ofU16(tag::kTaxRateValue, rate.rate()));
    children.append(TagRecord::ofText(tag::kTaxRateName, rate.name()));
    if (sum) {
        children.append(
            TagRecord::ofVarUInt(tag::kTaxRateAmount, static_cast<std::uint64_t>(*sum)));
    }
    return TagRecord::ofList(tag::taxRateSlot(static_cast<int>(slot)), children);
}
