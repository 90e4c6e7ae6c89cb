#pragma once

#include <cstddef>
#include <cstdint>

// Every tag number the register writes or reads, grouped by the record that
// holds it. Some numbers serve in several records with a related meaning;
// each group names them for its own use. The encoding of each value is noted
// after it.
namespace tag {

using Number = std::uint16_t;

// Document header, written by every document after its type byte.
inline constexpr Number kDocumentNumber = 11040;              // u32
inline constexpr Number kRegistrationDocumentNumber = 12117;  // u32, registration in force
inline constexpr Number kCashierName = 11021;                 // text
inline constexpr Number kDocumentDateTime = 11012;            // time
inline constexpr Number kFiscalSign = 11077;                  // u32
inline constexpr Number kShiftNumber = 11038;                 // u16

inline constexpr std::size_t kCashierNameMaxBytes = 256;

// Receipt.
inline constexpr Number kReceiptNumber = 11042;  // u16, within the shift
inline constexpr Number kReceiptTotal = 11020;   // VarUInt amount
inline constexpr Number kCashPaid = 11031;       // VarUInt amount; also a cash-in/out amount
inline constexpr Number kCardPaid = 11081;       // VarUInt amount
inline constexpr Number kOperationType = 11054;  // byte, see OperationType
inline constexpr Number kReceiptItem = 11059;    // Nested

enum class OperationType : std::uint8_t {
    Sale = 0,
    Purchase = 1,
    SaleReturn = 2,
    PurchaseReturn = 3,
};

// Receipt item, children of kReceiptItem.
inline constexpr Number kItemCode = 11163;        // text
inline constexpr Number kItemExtraText = 12000;   // text, stored but not printed
inline constexpr Number kItemName = 11030;        // text
inline constexpr Number kQuantityUnit = 12108;    // text
inline constexpr Number kSectionNumber = 11301;   // byte, 1 to 20
inline constexpr Number kDiscountNumber = 11303;  // byte, host to register only
inline constexpr Number kTaxRateIndex = 11199;    // byte, 1 to 5
inline constexpr Number kTaxAmount = 11102;       // VarUInt amount
inline constexpr Number kPrice = 11079;           // VarUInt amount, per unit
inline constexpr Number kDiscountAmount = 11304;  // VarUInt amount
inline constexpr Number kItemTotal = 11043;       // VarUInt amount, after discount
inline constexpr Number kQuantity = 11023;        // VarDecimal

inline constexpr std::size_t kQuantityUnitMaxBytes = 15;

// Registration data.
inline constexpr Number kRegNumber = 11037;          // text
inline constexpr Number kInn = 11018;                // text
inline constexpr Number kUserName = 11048;           // text
inline constexpr Number kSettlementPlace = 11187;    // text
inline constexpr Number kSettlementAddress = 11009;  // text
inline constexpr Number kArchiveId = 11041;          // u32
inline constexpr Number kRegDateTime = 11012;        // time
inline constexpr Number kFirstTaxRate = 13105;       // Nested, tax rate slot 0
inline constexpr Number kLastTaxRate = 13109;        // Nested, tax rate slot 4
inline constexpr int kTaxRateSlots = 5;

inline constexpr std::size_t kRegNumberMaxBytes = 16;
inline constexpr std::size_t kInnMaxBytes = 12;
inline constexpr std::size_t kRegTextMinBytes = 1;
inline constexpr std::size_t kRegTextMaxBytes = 255;

// The tag of tax rate slot 0 to 4 (tax rate number 1 to 5).
constexpr Number taxRateSlot(int slot) {
    return static_cast<Number>(kFirstTaxRate + slot);
}

// Tax rate, children of the tax rate slots.
inline constexpr Number kTaxMethod = 13102;      // byte, 0 to 2
inline constexpr Number kTaxRateValue = 13103;   // u16, hundredths of a percent
inline constexpr Number kTaxRateName = 13104;    // text
inline constexpr Number kTaxRateAmount = 11102;  // VarUInt amount within a receipt

inline constexpr std::uint16_t kTaxRateValueMax = 9999;

// Section; its number is kSectionNumber, as in a receipt item.
inline constexpr Number kSection = 11300;      // Nested
inline constexpr Number kSectionName = 11302;  // text

// Shift and cash documents.
inline constexpr Number kCashInDrawer = 11136;   // VarUInt amount
inline constexpr Number kShiftCounters = 11194;  // Nested, a counter block

// Counters; the shift number is kShiftNumber, as in the document header.
inline constexpr Number kCounterBlock = 11158;       // Nested
inline constexpr Number kCounterSummary = 11157;     // Nested
inline constexpr Number kCashInCount = 12001;        // u16
inline constexpr Number kCashOutCount = 12003;       // u16
inline constexpr Number kCashInSum = 12002;          // VarUInt amount
inline constexpr Number kCashOutSum = 12004;         // VarUInt amount
inline constexpr Number kReceiptCount = 11118;       // u32
inline constexpr Number kOperationCash = 11136;      // VarUInt amount, cash payments of the type
inline constexpr Number kSales = 11129;              // Nested operation block
inline constexpr Number kPurchases = 11131;          // Nested operation block
inline constexpr Number kSaleReturns = 11130;        // Nested operation block
inline constexpr Number kPurchaseReturns = 11132;    // Nested operation block
inline constexpr Number kOperationTotal = 11201;     // VarUInt amount
inline constexpr Number kCardPayments = 11138;       // VarUInt amount
inline constexpr Number kFirstOperationTax = 13110;  // VarUInt amount, tax rate 1
inline constexpr Number kLastOperationTax = 13114;   // VarUInt amount, tax rate 5

// The tag of the tax amount of tax rate 1 to 5 within an operation block.
constexpr Number operationTax(int rateNumber) {
    return static_cast<Number>(kFirstOperationTax + rateNumber - 1);
}

static_assert(taxRateSlot(kTaxRateSlots - 1) == kLastTaxRate);
static_assert(operationTax(kTaxRateSlots) == kLastOperationTax);

}  // namespace tag
