/*
 * Works out the amounts of one receipt line, checks the line, and turns it into a stored record,
 * back again, and into printed text. A new item runs from price times quantity through discount to
 * line total, and its tax is taken from that total. An item read back from a record skips this
 * arithmetic wherever the record carried a total or a tax, and those stored figures win. Printing
 * and storing call the same amount methods, so both show the same numbers. Section, rate and
 * discount are plain pointers that the caller must set and keep alive.
 */
#include "documents/receiptitem.h"

#include "codec/printabletext.h"
#include "codec/taglist.h"
#include "codec/tags.h"
#include "platform/logline.h"
#include "state/printdocument.h"
#include "state/printstyle.h"

#include <limits>

namespace {

// "КОД\t"
constexpr const char* kCodeLabel = "\x8A\x8E\x84\t";
// "ОТДЕЛ\t"
constexpr const char* kSectionCaption = "\x8E\x92\x84\x85\x8B\t";
// "C УЧЕТОМ СКИДКИ\t", its first letter a Latin C as the register has always
// printed it.
constexpr const char* kWithDiscount = "C \x93\x97\x85\x92\x8E\x8C \x91\x8A\x88\x84\x8A\x88\t";
// "СКИДКА\t"
constexpr const char* kDiscountLabel = "\x91\x8A\x88\x84\x8A\x80\t";

constexpr std::uint8_t kItemFont = 1;
constexpr std::uint8_t kPlain = PrintStyle::kHostStyle;
constexpr std::uint32_t kFactorScale = 10000;
constexpr double kPercent = 100.0;
constexpr std::uint8_t kMethodContained = 1;
constexpr std::uint8_t kMethodOnTop = 2;

bool isPositive(const Decimal& value) {
    // The scale is a divisor, 100 for two decimal places, so a number with scale 0 has no value
    // and counts as not positive.
    return value.scale() != 0 && value.mantissa() > 0;
}

// Two parts on one line when they fit side by side, else on two lines.
void addTwoPartLine(PrintDocument& doc, std::string a, std::string b, int charsPerLine) {
    // The test is strict to leave a column for the tab between the parts: at 32 characters per
    // line, 20 and 11 bytes share a line, 20 and 12 do not.
    if (static_cast<int>(a.size() + b.size()) < charsPerLine) {
        // The first tab inside each part becomes a space, so that the tab added between the parts
        // is what divides the joined line. Parts on lines of their own keep their tabs.
        for (std::string* part : {&a, &b}) {
            const std::size_t tab = part->find('\t');
            if (tab != std::string::npos) {
                (*part)[tab] = ' ';
            }
        }
        doc.addLine(a + "\t" + b);
        return;
    }
    doc.addLine(a);
    doc.addLine(b);
}

}  // namespace

bool isTaxing(const TaxRate& rate) {
    // inUse is not looked at here; taxOf gives 0 for such a rate.
    return rate.method() != 0 && rate.rate() != 0;
}

Decimal taxOf(const TaxRate& rate, const Decimal& amount) {
    const Decimal none(amount.scale(), 0);
    if (!rate.inUse() || amount.mantissa() <= 0) {
        return none;
    }
    // Must follow the inUse test, or an unused rate with rate 0 would return the whole amount
    // instead of 0.
    if (rate.rate() == 0 || rate.method() == 0) {
        return amount;
    }
    // Rates count hundredths of a percent: 2000 is 20 %.
    const double r = static_cast<double>(rate.rate()) / kPercent;
    Decimal result(amount.scale());
    if (rate.method() == kMethodContained) {
        // The factor is rounded to four places first: 20 % gives 0.1667.
        Decimal factor(kFactorScale);
        factor.setFromDouble(r / (r + kPercent));
        // The rounded factor shows in larger sums: 1,000.00 at 20 % gives 166.70, where the exact
        // fraction would give 166.67. Changing the precision changes the tax on receipts.
        result.setFromDouble(amount.toDouble() * factor.toDouble());
        return result;
    }
    if (rate.method() == kMethodOnTop) {
        // 20 % on top of 120.00 gives 24.00, where the contained method gives 20.00.
        result.setFromDouble(r * amount.toDouble() / kPercent);
        return result;
    }
    return none;
}

std::optional<Decimal> ReceiptOperation::product() const {
    // The board has no 128-bit integers: the scales are multiplied in 64
    // bits and the mantissas with an overflow check, so that a product that
    // does not fit is refused instead of wrapping into a plausible amount.
    const std::uint64_t scale = std::uint64_t{price_.scale()} * quantity_.scale();
    if (scale > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    std::int64_t mantissa = 0;
    if (__builtin_mul_overflow(price_.mantissa(), quantity_.mantissa(), &mantissa)) {
        return std::nullopt;
    }
    // 12.50 x 1.500 is 1250/100 times 1500/1000, or 1875000/100000, which comes back to the
    // price's scale as 1875/100, 18.75.
    return Decimal::rescale(Decimal(static_cast<std::uint32_t>(scale), mantissa), price_.scale(),
                            rounding_);
}

bool ReceiptOperation::amountFits() const {
    // A stored total needs no multiplication, so a restored item fits whatever its price and
    // quantity are.
    return storedLineTotal_.has_value() || product().has_value();
}

Decimal ReceiptOperation::amount() const {
    if (storedLineTotal_) {
        // The stored total is already net of the discount, so adding it back gives the gross
        // amount: 90.00 and 10.00 give 100.00.
        return Decimal::add(*storedLineTotal_, storedDiscount_);
    }
    // The 0 given for a product that does not fit looks like a real zero; amountFits tells them
    // apart.
    return product().value_or(Decimal(price_.scale(), 0));
}

Decimal ReceiptOperation::discountValue() const {
    if (hasValidDiscount()) {
        // Must work from amount, not lineTotal, which itself calls this method and would recurse
        // without end.
        return discountAmount(*discount_, amount());
    }
    return storedDiscount_;
}

Decimal ReceiptOperation::lineTotal() const {
    if (storedLineTotal_) {
        return *storedLineTotal_;
    }
    return Decimal::subtract(amount(), discountValue());
}

Decimal ReceiptOperation::taxAmount() const {
    if (storedTax_) {
        return *storedTax_;
    }
    if (taxRate_ == nullptr) {
        return Decimal(Decimal::kAmountScale, 0);
    }
    // Tax is taken after the discount: 100.00 less 10.00 is taxed on 90.00, which at a contained
    // 20 % gives 15.00.
    return taxOf(*taxRate_, lineTotal());
}

bool ReceiptOperation::isValid() const {
    // amountFits comes first because an overflowing product would otherwise pass as a total of 0.
    // A total of 0 is accepted; a discount larger than the amount makes it negative and the item
    // invalid.
    return amountFits() && lineTotal().mantissa() >= 0 &&
           // A stored discount read with its top bit set would raise the line.
           storedDiscount_.mantissa() >= 0 && taxRate_ != nullptr && taxRate_->inUse() &&
           taxNumber_ >= 1 && taxNumber_ <= tag::kTaxRateSlots && section_ != nullptr &&
           section_->isValid() && !name_.empty() && isPositive(quantity_) &&
           code_.size() <= kMaxTextBytes && extraText_.size() <= kMaxTextBytes &&
           name_.size() <= kMaxTextBytes && unit_.size() <= tag::kQuantityUnitMaxBytes &&
           isPrintableText(code_) && isPrintableText(extraText_) && isPrintableText(name_) &&
           isPrintableText(unit_);
}

std::string ReceiptOperation::quantityText(bool withUnit) const {
    std::string text = quantity_.format();
    // Zeros are cut only after a decimal point, so 1.500 becomes 1.5 but 100 does not shrink to 1.
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') {
            text.pop_back();
        }
        if (!text.empty() && text.back() == '.') {
            text.pop_back();
        }
    }
    if (withUnit && !unit_.empty()) {
        text += ' ';
        text += unit_;
    }
    return text;
}

TagRecord ReceiptOperation::toStored() const {
    TagList children;
    children.reserve(11);
    if (!code_.empty()) {
        children.append(TagRecord::ofText(tag::kItemCode, code_));
    }
    if (!extraText_.empty()) {
        children.append(TagRecord::ofText(tag::kItemExtraText, extraText_));
    }
    if (!name_.empty()) {
        children.append(TagRecord::ofText(tag::kItemName, name_));
    }
    if (!unit_.empty()) {
        children.append(TagRecord::ofText(tag::kQuantityUnit, unit_));
    }
    if (section_ != nullptr) {
        children.append(TagRecord::ofByte(tag::kSectionNumber, section_->number()));
    }
    children.append(TagRecord::ofByte(tag::kTaxRateIndex, taxNumber_));
    // For a rate that takes no tax the amount is left out, and a restored item works it out again
    // through taxOf.
    if (taxRate_ != nullptr && isTaxing(*taxRate_)) {
        children.append(TagRecord::ofVarUInt(tag::kTaxAmount,
                                             static_cast<std::uint64_t>(taxAmount().mantissa())));
    }
    children.append(
        TagRecord::ofVarUInt(tag::kPrice, static_cast<std::uint64_t>(price_.mantissa())));
    // A valid discount is written even when it comes to 0, a stored one only above 0.
    if (hasValidDiscount() || storedDiscount_.mantissa() > 0) {
        children.append(TagRecord::ofVarUInt(
            tag::kDiscountAmount, static_cast<std::uint64_t>(discountValue().mantissa())));
    }
    children.append(
        TagRecord::ofVarUInt(tag::kItemTotal, static_cast<std::uint64_t>(lineTotal().mantissa())));
    children.append(TagRecord::ofVarDecimal(tag::kQuantity, quantity_));
    return TagRecord::ofList(tag::kReceiptItem, children);
}

// Children may come in any order; a repeated one overwrites the earlier, and a missing one leaves
// its field as it was. The section and rate pointers are not touched, so the caller must set them
// from the two numbers before the item is stored again or printed.
void ReceiptOperation::setStorageTag(const TagRecord& record, std::uint8_t& sectionNumber,
                                     std::uint8_t& taxNumber) {
    sectionNumber = 0;
    taxNumber = 0;
    const auto amountOf = [](const TagRecord& child) {
        return Decimal(Decimal::kAmountScale, static_cast<std::int64_t>(child.readVarUInt()));
    };
    for (const TagRecord& child : record.readList()) {
        switch (child.tag()) {
            case tag::kQuantity:
                quantity_ = child.readVarDecimal();
                break;
            case tag::kItemName:
                name_ = child.readText();
                break;
            case tag::kPrice:
                price_ = amountOf(child);
                break;
            case tag::kItemCode:
                code_ = child.readText();
                break;
            case tag::kTaxRateIndex:
                taxNumber_ = child.readByte();
                taxNumber = taxNumber_;
                break;
            case tag::kSectionNumber:
                sectionNumber = child.readByte();
                break;
            case tag::kDiscountAmount:
                storedDiscount_ = amountOf(child);
                break;
            case tag::kItemExtraText:
                extraText_ = child.readText();
                break;
            case tag::kQuantityUnit:
                unit_ = child.readText();
                break;
            case tag::kItemTotal:
                // From here on amount, lineTotal and amountFits use this figure instead of price
                // times quantity.
                storedLineTotal_ = amountOf(child);
                break;
            case tag::kTaxAmount:
                storedTax_ = amountOf(child);
                break;
            default:
                platform::logLine("ReceiptOperation::setStorageTag UNKNOWN TAG " +
                                  std::to_string(child.tag()) + " " +
                                  std::to_string(child.length()) + " " + child.valueHex());
                break;
        }
    }
}

Bytes ReceiptOperation::printText(bool itemLayout) const {
    PrintStyle style = PrintStyle::defaultStyle();
    style.setFont(kItemFont).setFlags(kPlain);
    const int width = charsPerLine(style);
    PrintDocument doc = PrintDocument::make(style);

    // The amount shown is the one before discount. The leading tab parts it from the name or,
    // beside the code, is turned into a space.
    const std::string calculation =
        "\t" + price_.format() + " x " + quantityText(true) + " = " + amount().format();
    const std::string codePart = code_.empty() ? std::string() : kCodeLabel + code_;
    if (itemLayout) {
        std::string caption;
        if (section_ != nullptr) {
            caption = !section_->name().empty()
                          ? section_->name()
                          : kSectionCaption + std::to_string(int{section_->number()});
        }
        addTwoPartLine(doc, caption, codePart, width);
        if (static_cast<int>(name_.size() + calculation.size()) < width) {
            doc.addLine(name_ + calculation);
        } else {
            doc.addLine(name_);
            doc.addLine(calculation);
        }
    } else {
        doc.addLine(name_);
        addTwoPartLine(doc, codePart, calculation, width);
    }

    // A restored record holds only the discount's amount, so without a valid Discount the line
    // gets the general label instead of a title.
    if (hasValidDiscount()) {
        addTwoPartLine(doc, discountTitle(*discount_) + "\t" + discountValue().format(),
                       kWithDiscount + lineTotal().format(), width);
    } else if (storedDiscount_.mantissa() > 0) {
        addTwoPartLine(doc, kDiscountLabel + discountValue().format(),
                       kWithDiscount + lineTotal().format(), width);
    }
    if (taxRate_ != nullptr) {
        std::string taxLine = taxRate_->name();
        // Without this test a rate that takes no tax would print the whole line total as its tax;
        // only its name is printed.
        if (isTaxing(*taxRate_)) {
            taxLine += "\t" + taxAmount().format();
        }
        doc.addLine(taxLine);
    }
    return doc.render(false);
}
