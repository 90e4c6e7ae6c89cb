#pragma once

#include "codec/bytes.h"
#include "codec/decimal.h"
#include "codec/tagrecord.h"
#include "records/discount.h"
#include "records/section.h"
#include "records/taxrate.h"

#include <cstdint>
#include <optional>
#include <string>

// The tax that rate takes from amount: contained in it (method 1), on top of
// it (method 2), or, for a rate that takes no tax (method 0 or rate 0), the
// amount itself; 0 for a rate not in use or an amount not above 0.
Decimal taxOf(const TaxRate& rate, const Decimal& amount);
// A rate whose tax is printed and stored with each line.
bool isTaxing(const TaxRate& rate);

// One line of a receipt: an item with its price and quantity, the section
// it is sold in, its tax rate and its discount. The section, rate and
// discount are the receipt's own cached copies, which outlive the item.
class ReceiptOperation {
  public:
    static constexpr std::size_t kMaxTextBytes = 127;

    ReceiptOperation() = default;

    const std::string& code() const { return code_; }
    void setCode(std::string text) { code_ = std::move(text); }
    const std::string& extraText() const { return extraText_; }
    void setExtraText(std::string text) { extraText_ = std::move(text); }
    const std::string& name() const { return name_; }
    void setName(std::string text) { name_ = std::move(text); }
    const std::string& unit() const { return unit_; }
    void setUnit(std::string text) { unit_ = std::move(text); }

    const Decimal& price() const { return price_; }
    void setPrice(const Decimal& value) { price_ = value; }
    const Decimal& quantity() const { return quantity_; }
    void setQuantity(const Decimal& value) { quantity_ = value; }
    std::uint8_t taxNumber() const { return taxNumber_; }
    void setTaxNumber(std::uint8_t number) { taxNumber_ = number; }
    const Decimal& storedDiscount() const { return storedDiscount_; }
    void setStoredDiscount(const Decimal& value) { storedDiscount_ = value; }

    const Section* section() const { return section_; }
    void setSection(const Section* section) { section_ = section; }
    const TaxRate* taxRate() const { return taxRate_; }
    void setTaxRate(const TaxRate* rate) { taxRate_ = rate; }
    const Discount* discount() const { return discount_; }
    void setDiscount(const Discount* discount) { discount_ = discount; }

    // The mode the line amount is rescaled with, the register's setting as
    // the receipt was handed it.
    void setRounding(Decimal::Rounding rounding) { rounding_ = rounding; }

    // Price times quantity at the price's scale; 0 when it does not fit.
    Decimal amount() const;
    // Whether price times quantity fits the number's 32-bit scale and 64-bit
    // mantissa; an item whose amount does not is not valid.
    bool amountFits() const;
    Decimal discountValue() const;
    Decimal lineTotal() const;
    Decimal taxAmount() const;
    bool isValid() const;

    // "1.5", "2", "0.25 кг".
    std::string quantityText(bool withUnit) const;

    // Nested record 11059 as the receipt stores it.
    TagRecord toStored() const;
    // Fills the item from a stored 11059 record and gives the section and
    // tax rate numbers it names (0 when absent) for the receipt to resolve.
    void setStorageTag(const TagRecord& record, std::uint8_t& sectionNumber,
                       std::uint8_t& taxNumber);

    // The printed lines of the item; itemLayout is the printer settings'
    // item layout flag.
    Bytes printText(bool itemLayout) const;

  private:
    bool hasValidDiscount() const { return discount_ != nullptr && discount_->isValid(); }
    std::optional<Decimal> product() const;

    std::string code_;
    std::string extraText_;
    std::string name_;
    std::string unit_;
    Decimal price_;
    Decimal quantity_;
    std::uint8_t taxNumber_ = 0;
    const Section* section_ = nullptr;
    const TaxRate* taxRate_ = nullptr;
    const Discount* discount_ = nullptr;
    Decimal storedDiscount_;
    Decimal::Rounding rounding_ = Decimal::Rounding::HalfUp;
    // What a stored item was printed and summed with, so that a copy shows
    // the receipt's own amounts whatever the rounding setting is now.
    std::optional<Decimal> storedLineTotal_;
    std::optional<Decimal> storedTax_;
};
