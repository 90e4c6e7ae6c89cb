/*
 * Turns stored records and rebuilt documents into output for people and scripts. Raw records go
 * through describe, which names a tag and picks its encoding, and valueText, which decodes it;
 * describeRecords and recordsJson walk nested lists with these two and fall back to hex for what
 * cannot be decoded. Rebuilt documents are handled by their concrete class instead: printText
 * gathers the printer bytes, which plainText can reduce to readable text, and documentFields gives
 * named values as JSON. Register text is CP866 and becomes UTF-8 on its way out.
 */
#include "tools/frarchive/documenttext.h"

#include "bookkeeping/printtext.h"
#include "codec/cp866.h"
#include "codec/tags.h"
#include "documents/archiveclosedoc.h"
#include "documents/cashctrldocument.h"
#include "documents/closecycledoc.h"
#include "documents/cycleopendocument.h"
#include "documents/fiscalizationdocument.h"
#include "documents/receiptdoc.h"
#include "tools/frarchive/blockfields.h"

#include <cstdio>

namespace frarchive {

namespace {

// How the value bytes of a known tag are to be read. Nested means the value is itself a list of
// records, which the callers walk by recursion; valueText handles the others.
enum class Encoding { Byte, U16, U32, Time, Amount, Decimal, Text, Nested };

// One row of the lookup table. Tags in the two numbered tax ranges need no row, since describe
// answers for them before it searches the table.
struct TagInfo {
    tag::Number number;
    const char* name;
    Encoding encoding;
};

// Every tag a stored document holds, by the record that holds it.
constexpr TagInfo kTags[] = {
    {tag::kDocumentNumber, "document number", Encoding::U32},
    {tag::kRegistrationDocumentNumber, "registration in force", Encoding::U32},
    {tag::kCashierName, "cashier name", Encoding::Text},
    {tag::kDocumentDateTime, "date and time", Encoding::Time},
    {tag::kFiscalSign, "fiscal sign", Encoding::U32},
    {tag::kShiftNumber, "shift number", Encoding::U16},
    {tag::kReceiptNumber, "receipt number", Encoding::U16},
    {tag::kReceiptTotal, "receipt total", Encoding::Amount},
    {tag::kCashPaid, "cash", Encoding::Amount},
    {tag::kCardPaid, "card", Encoding::Amount},
    {tag::kOperationType, "operation type", Encoding::Byte},
    {tag::kReceiptItem, "item", Encoding::Nested},
    {tag::kItemCode, "item code", Encoding::Text},
    {tag::kItemExtraText, "extra text", Encoding::Text},
    {tag::kItemName, "name", Encoding::Text},
    {tag::kQuantityUnit, "unit", Encoding::Text},
    {tag::kSectionNumber, "section number", Encoding::Byte},
    {tag::kDiscountNumber, "discount number", Encoding::Byte},
    {tag::kTaxRateIndex, "tax rate number", Encoding::Byte},
    {tag::kTaxAmount, "tax amount", Encoding::Amount},
    {tag::kPrice, "price", Encoding::Amount},
    {tag::kDiscountAmount, "discount", Encoding::Amount},
    {tag::kItemTotal, "line total", Encoding::Amount},
    {tag::kQuantity, "quantity", Encoding::Decimal},
    {tag::kRegNumber, "registration number", Encoding::Text},
    {tag::kInn, "taxpayer number", Encoding::Text},
    {tag::kUserName, "user name", Encoding::Text},
    {tag::kSettlementPlace, "place of settlement", Encoding::Text},
    {tag::kSettlementAddress, "address of settlement", Encoding::Text},
    {tag::kArchiveId, "archive identity", Encoding::U32},
    {tag::kTaxMethod, "tax method", Encoding::Byte},
    {tag::kTaxRateValue, "rate in hundredths of a percent", Encoding::U16},
    {tag::kTaxRateName, "tax rate name", Encoding::Text},
    {tag::kSection, "section", Encoding::Nested},
    {tag::kSectionName, "section name", Encoding::Text},
    {tag::kCashInDrawer, "cash", Encoding::Amount},
    {tag::kShiftCounters, "shift totals", Encoding::Nested},
    {tag::kCounterBlock, "totals since registration", Encoding::Nested},
    {tag::kCounterSummary, "archive totals", Encoding::Nested},
    {tag::kCashInCount, "cash in count", Encoding::U16},
    {tag::kCashOutCount, "cash out count", Encoding::U16},
    {tag::kCashInSum, "cash in sum", Encoding::Amount},
    {tag::kCashOutSum, "cash out sum", Encoding::Amount},
    {tag::kReceiptCount, "receipt count", Encoding::U32},
    {tag::kSales, "sales", Encoding::Nested},
    {tag::kPurchases, "purchases", Encoding::Nested},
    {tag::kSaleReturns, "sale returns", Encoding::Nested},
    {tag::kPurchaseReturns, "purchase returns", Encoding::Nested},
    {tag::kOperationTotal, "total", Encoding::Amount},
    {tag::kCardPayments, "card payments", Encoding::Amount},
};

// What describe found for a tag. The name is an owned string because tax names are put together at
// run time. When known is false the encoding means nothing, and callers show the bytes as hex.
struct Described {
    std::string name;
    Encoding encoding = Encoding::Text;
    bool known = false;
};

Described describe(tag::Number number) {
    // Tax rates take a run of consecutive tags and are numbered from 1, so kFirstTaxRate + 2
    // becomes "tax rate 3". Both ends of the range are included.
    if (number >= tag::kFirstTaxRate && number <= tag::kLastTaxRate) {
        return {"tax rate " + std::to_string(number - tag::kFirstTaxRate + 1), Encoding::Nested,
                true};
    }
    // The amounts of tax are numbered in the same way, but each holds a plain amount and not a
    // list.
    if (number >= tag::kFirstOperationTax && number <= tag::kLastOperationTax) {
        return {"tax " + std::to_string(number - tag::kFirstOperationTax + 1), Encoding::Amount,
                true};
    }
    for (const TagInfo& info : kTags) {
        if (info.number == number) {
            return {info.name, info.encoding, true};
        }
    }
    return {"unknown", Encoding::Text, false};
}

// The value as text, or nothing when its length does not fit the encoding.
std::optional<std::string> valueText(const TagRecord& record, Encoding encoding) {
    // The fixed-width readers report through ok whether the length fitted. A value is returned
    // only when it did, so a damaged record shows up as hex and not as a wrong number.
    bool ok = true;
    switch (encoding) {
        case Encoding::Byte: {
            const std::uint8_t value = record.readByte(&ok);
            return ok ? std::optional<std::string>(std::to_string(value)) : std::nullopt;
        }
        case Encoding::U16: {
            const std::uint16_t value = record.readU16(&ok);
            return ok ? std::optional<std::string>(std::to_string(value)) : std::nullopt;
        }
        case Encoding::U32: {
            const std::uint32_t value = record.readU32(&ok);
            return ok ? std::optional<std::string>(std::to_string(value)) : std::nullopt;
        }
        case Encoding::Time: {
            const std::int64_t value = record.readTime(&ok);
            return ok ? std::optional<std::string>(localTime(static_cast<std::uint32_t>(value)))
                      : std::nullopt;
        }
        case Encoding::Amount:
            // An amount has a variable length, and more than eight bytes cannot fit the 64-bit
            // integer it is read into.
            if (record.length() > 8) {
                return std::nullopt;
            }
            return amountText(static_cast<std::int64_t>(record.readVarUInt()));
        case Encoding::Decimal:
            return record.readVarDecimal().format();
        case Encoding::Text:
            return "\"" + escapedText(utf8(record.readText())) + "\"";
        // Reached when a nested value did not parse as a list; having no text makes the caller
        // print its bytes.
        case Encoding::Nested:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::string utf8(const std::string& cp866Text) {
    return cp866::toUtf8(cp866Text);
}

// Makes control characters visible so that a stored text cannot break the line it is shown on: a
// line feed, byte 10, comes out as the four characters \x0a. Bytes from 0x80 up pass unchanged,
// which keeps UTF-8 sequences whole.
std::string escapedText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for being
        // below 0x20; the cast prevents that.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            // Four characters for the backslash, the x and two hex digits, and one for the closing
            // zero.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

// A serial made up only of 0xFF bytes counts as not set, and so does an empty one. A single other
// byte anywhere is enough to make it set.
bool serialIsSet(const std::string& cp866Serial) {
    return cp866Serial.find_first_not_of('\xFF') != std::string::npos;
}

std::string serialText(const std::string& cp866Serial) {
    return serialIsSet(cp866Serial) ? escapedText(utf8(cp866Serial)) : "not set";
}

std::string localTime(std::uint32_t secondsSinceEpoch) {
    return utf8(printtext::dateTimeText(secondsSinceEpoch));
}

std::string fiscalSignText(std::uint32_t sign) {
    // The largest 32-bit value, 4294967295, has ten digits, so ten and the closing zero always
    // fit. Shorter signs are padded on the left: 42 becomes 0000000042.
    char text[11];
    std::snprintf(text, sizeof text, "%010u", sign);
    return text;
}

// Writes one line per record, as tag number, name and value. A nested record ends its line with a
// colon, and its children follow two spaces further in.
std::string describeRecords(const TagList& records, int indent) {
    std::string out;
    const std::string pad(static_cast<std::size_t>(indent), ' ');
    for (const TagRecord& record : records) {
        const Described d = describe(record.tag());
        out += pad + std::to_string(record.tag()) + " " + d.name;
        if (d.known && d.encoding == Encoding::Nested) {
            bool ok = false;
            const TagList children = record.readList(&ok);
            // If the list does not parse, control falls through to the code below, which prints
            // the whole value as hex with its length.
            if (ok) {
                out += ":\n" + describeRecords(children, indent + 2);
                continue;
            }
        }
        const std::optional<std::string> text =
            d.known ? valueText(record, d.encoding) : std::nullopt;
        out += ": " +
               (text ? *text
                     : record.valueHex() + " (" + std::to_string(record.length()) + " bytes)") +
               "\n";
    }
    return out;
}

// The JSON counterpart of describeRecords, with the same fallback. A nested record that parses
// gets "records" and no "hex"; any other gets "hex", and also "value" when it could be decoded.
nlohmann::ordered_json recordsJson(const TagList& records) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const TagRecord& record : records) {
        const Described d = describe(record.tag());
        nlohmann::ordered_json item;
        item["tag"] = record.tag();
        item["name"] = d.name;
        if (d.known && d.encoding == Encoding::Nested) {
            bool ok = false;
            const TagList children = record.readList(&ok);
            if (ok) {
                item["records"] = recordsJson(children);
                out.push_back(item);
                continue;
            }
        }
        const std::optional<std::string> text =
            d.known ? valueText(record, d.encoding) : std::nullopt;
        // Text is read again from the record, because valueText adds quotes and escapes meant for
        // a terminal, and the JSON writer does its own escaping.
        if (text && d.encoding == Encoding::Text) {
            item["value"] = utf8(record.readText());
        } else if (text) {
            item["value"] = *text;
        }
        item["hex"] = record.valueHex();
        out.push_back(item);
    }
    return out;
}

// Returns bytes as the printer takes them, with commands and CP866 text. A registration is printed
// as one finished report; other documents are put together from header, body and footer. Types
// without a branch for a body, such as a cash movement, get the header and footer alone.
Bytes printText(const BaseWorkDocument& document) {
    Bytes out;
    auto append = [&out](const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); };
    // This must come first and return, since the report text already is the whole printout and a
    // header or footer would be added to it otherwise.
    if (const auto* registration = dynamic_cast<const FiscalizationDocument*>(&document)) {
        append(registration->reportText(FiscalizationDocument::Mark::None));
        // The report ends with the cut; a screen has none.
        if (out.size() >= kFeedAndCut.size() &&
            std::equal(kFeedAndCut.begin(), kFeedAndCut.end(),
                       out.end() - static_cast<std::ptrdiff_t>(kFeedAndCut.size()))) {
            out.resize(out.size() - kFeedAndCut.size());
        }
        return out;
    }
    append(document.printHeader());
    if (const auto* receipt = dynamic_cast<const ReceiptDoc*>(&document)) {
        for (const ReceiptOperation& item : receipt->items()) {
            append(item.printText(receipt->environment().itemLayout));
        }
    } else if (const auto* close = dynamic_cast<const CloseCycleDoc*>(&document)) {
        append(close->totalsText());
    } else if (const auto* archiveClose = dynamic_cast<const ArchiveCloseDoc*>(&document)) {
        append(archiveClose->countersText());
    }
    append(document.printFooter(false));
    return out;
}

// Drops printer commands and leftover control bytes, keeping line feeds and tabs. Filtering is
// done while a character is still one CP866 byte, and the result is converted once at the end.
std::string plainText(const Bytes& bytes) {
    constexpr std::uint8_t kEsc = 0x1B;
    constexpr std::uint8_t kGs = 0x1D;
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t b = bytes[i];
        if (b == kEsc || b == kGs) {
            // ESC i and ESC @ stand alone; every other command the
            // register sends takes one argument byte.
            const std::uint8_t command = i + 1 < bytes.size() ? bytes[i + 1] : 0;
            // The loop's own increment adds one more step, so 1 skips two bytes in all and 2 skips
            // three. ESC @ A leaves "A", and so does GS with a command byte, an argument byte and
            // then A.
            i += (b == kEsc && (command == 'i' || command == '@' || command == 'm')) ? 1 : 2;
            continue;
        }
        if (b == '\n' || b == '\t' || (b >= 0x20 && b != 0x7F)) {
            text.push_back(static_cast<char>(b));
        }
    }
    return utf8(text);
}

// Gives the values a rebuilt document holds, under names that depend on its class. The first cast
// that succeeds decides, so a class derived from one tested earlier would take that earlier
// branch. A document of none of these classes gives JSON null, as nothing is ever put into out.
nlohmann::ordered_json documentFields(const BaseWorkDocument& document) {
    nlohmann::ordered_json out;
    // Only the mantissa is passed on, so the value must already be in the unit amountText counts
    // in.
    auto amount = [](const Decimal& value) { return amountText(value.mantissa()); };
    auto blockJson = [](const std::vector<BlockField>& fields) {
        nlohmann::ordered_json block;
        for (const BlockField& field : fields) {
            // Amounts become formatted strings while counts stay JSON numbers, so scripts must
            // expect both kinds in one block.
            if (field.isAmount) {
                block[field.name] = amountText(field.value);
            } else {
                block[field.name] = field.value;
            }
        }
        return block;
    };
    if (const auto* receipt = dynamic_cast<const ReceiptDoc*>(&document)) {
        out["operation"] = receipt->operationType();
        out["receipt number"] = receipt->receiptNumber();
        out["total"] = amount(receipt->total());
        out["cash"] = amount(receipt->cash());
        out["cashless"] = amount(receipt->cashless());
        // Created as an object explicitly, so that a receipt without taxes gives {} and not null.
        // The arrays for items and tax rates are set up for the same reason.
        nlohmann::ordered_json taxes = nlohmann::ordered_json::object();
        for (const auto& [number, sum] : receipt->taxSums()) {
            taxes[std::to_string(number)] = amount(sum);
        }
        out["taxes"] = taxes;
        nlohmann::ordered_json items = nlohmann::ordered_json::array();
        for (const ReceiptOperation& item : receipt->items()) {
            nlohmann::ordered_json line;
            line["name"] = utf8(item.name());
            line["price"] = amount(item.price());
            line["quantity"] = item.quantity().format();
            line["total"] = amount(item.lineTotal());
            // An item may have no section; 0 then stands for none.
            line["section"] = item.section() != nullptr ? item.section()->number() : 0;
            line["tax rate number"] = item.taxNumber();
            line["tax"] = amount(item.taxAmount());
            items.push_back(line);
        }
        out["items"] = items;
    } else if (const auto* cash = dynamic_cast<const CashCtrlDocument*>(&document)) {
        out["amount"] = amount(cash->cashAmount());
    } else if (const auto* open = dynamic_cast<const CycleOpenDocument*>(&document)) {
        out["cash in drawer"] = amount(open->cashInDrawer());
    } else if (const auto* close = dynamic_cast<const CloseCycleDoc*>(&document)) {
        // The totals may be absent, and the key is then left out. The blocks for archive closing
        // and registration follow the same rule.
        if (close->shiftTotals() != nullptr) {
            out["shift totals"] = blockJson(blockFields(*close->shiftTotals()));
        }
    } else if (const auto* archiveClose = dynamic_cast<const ArchiveCloseDoc*>(&document)) {
        if (archiveClose->sinceRegistration() != nullptr) {
            out["totals since registration"] =
                blockJson(blockFields(*archiveClose->sinceRegistration()));
        }
        if (archiveClose->archiveTotals() != nullptr) {
            out["archive totals"] = blockJson(blockFields(*archiveClose->archiveTotals()));
        }
    } else if (const auto* registration = dynamic_cast<const FiscalizationDocument*>(&document)) {
        const RegData& reg = registration->regData();
        out["registration number"] = utf8(reg.regNumber());
        out["taxpayer number"] = utf8(reg.inn());
        out["user name"] = utf8(reg.userName());
        out["place of settlement"] = utf8(reg.settlementPlace());
        out["address of settlement"] = utf8(reg.settlementAddress());
        nlohmann::ordered_json rates = nlohmann::ordered_json::array();
        for (std::size_t slot = 0; slot < RegData::kTaxRateSlots; ++slot) {
            const TaxRate rate = reg.taxRate(slot);
            if (rate.inUse()) {
                // The number comes from the slot and not from the position in the output: with
                // slots 0 and 2 in use, the rates listed are numbers 1 and 3.
                rates.push_back({{"number", slot + 1},
                                 {"name", utf8(rate.name())},
                                 {"rate", rate.rate()},
                                 {"method", rate.method()}});
            }
        }
        out["tax rates"] = rates;
        if (registration->previousTotals() != nullptr) {
            out["totals of the period before"] =
                blockJson(blockFields(*registration->previousTotals()));
        }
    }
    return out;
}

}  // namespace frarchive
