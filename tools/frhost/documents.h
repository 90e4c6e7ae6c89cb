#pragma once

#include "codec/bytes.h"
#include "codec/decimal.h"
#include "codec/documenttype.h"
#include "codec/tagrecord.h"
#include "codec/tags.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace frhost {

// The fiscal documents a host makes are the register's own document kinds
// (codec/documenttype.h), each begun and ended by its command pair.

// The kind's name for a type byte the register reports (state summary,
// descriptor): "none" for 0, the number for a byte that names no kind.
std::string documentTypeName(std::uint8_t type);

// "sale", "purchase", "sale-return", "purchase-return", or the number.
std::string operationName(std::uint8_t operation);
std::optional<tag::OperationType> parseOperation(const std::string& text);

// One line of a receipt as the host describes it. Texts are code page 866.
struct ReceiptItem {
    std::string name;
    std::string code;       // not sent when empty
    std::string unit;       // not sent when empty
    std::string extraText;  // not sent when empty
    std::int64_t priceKopecks = 0;
    // Keeps the places it was written with: 0.350 kg is 350 at scale 1000.
    Decimal quantity{1, 1};
    std::uint8_t section = 0;          // 0: not sent, the register takes section 1
    std::uint8_t taxRate = 0;          // 1 to 5
    std::uint8_t discount = 0;         // a discount table number, 0: none
    std::int64_t discountKopecks = 0;  // a discount given as an amount, 0: none
};

struct Receipt {
    tag::OperationType operation = tag::OperationType::Sale;
    std::vector<ReceiptItem> items;
    std::int64_t cashKopecks = 0;
    std::int64_t cardKopecks = 0;
};

struct TaxRateEntry {
    std::uint8_t number = 0;  // 1 to 5
    std::uint8_t method = 0;  // 0 none, 1 contained in the amount, 2 on top
    std::uint16_t hundredthsOfPercent = 0;
    std::string name;
};

// The data a registration report takes: the taxpayer and registration
// numbers go with its end, the rest as tags while it is open.
struct Registration {
    std::string inn;        // up to 12 digits
    std::string regNumber;  // up to 16 digits
    std::string userName;
    std::string settlementPlace;
    std::string settlementAddress;
    std::vector<TaxRateEntry> taxRates;
};

// Request data of the document commands, without the cashier header.

// The optional operator name of a begin: a length byte and the name; empty
// for no name. The name is at most 255 bytes.
Bytes operatorNameData(const std::string& name);
inline constexpr std::size_t kMaxOperatorNameBytes = 255;
// A receipt's begin: the operation type, then the operator name.
Bytes receiptBeginData(tag::OperationType operation, const std::string& operatorName);
// The item record of one line (tag 11059).
TagRecord itemRecord(const ReceiptItem& item);
// A receipt's end: cash, then card, each a signed 64-bit count of kopecks.
Bytes receiptEndData(std::int64_t cashKopecks, std::int64_t cardKopecks);
// A cash in or cash out end: the amount in kopecks.
Bytes cashEndData(std::int64_t kopecks);
// A registration's end (and preview): the taxpayer number in 12 bytes and
// the registration number in 16, each padded with zero bytes; empty when
// both are empty, so that the numbers of an earlier end stand.
Bytes registrationEndData(const std::string& inn, const std::string& regNumber);
inline constexpr std::size_t kInnBytes = 12;
inline constexpr std::size_t kRegNumberBytes = 16;
// The tags a registration report is given while it is open: the user's
// name, place and address of settlement (those that are not empty), then
// one record per tax rate.
std::vector<TagRecord> registrationTags(const Registration& registration);

}  // namespace frhost
