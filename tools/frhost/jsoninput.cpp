/*
 * Turns JSON text, or JSON already parsed, into receipts and registrations, or into a message that
 * names the faulty field. The parse functions run the text through parseDocument() and hand the
 * result to the matching read function, which can also be called directly with a path for a value
 * inside a larger document. ObjectReader does the field checks and shares the caller's error
 * string. Reading stops at the first fault and returns nothing, so a caller does not get a
 * half-filled record.
 */
#include "tools/frhost/jsoninput.h"

#include "codec/cp866.h"
#include "tools/frhost/answers.h"
#include "tools/frhost/jsonreader.h"

#include <nlohmann/json.hpp>

namespace frhost {
namespace {

using nlohmann::json;

// The chain stops at the first check that fails, so later fields are not read and cannot replace
// its message. On false the item may be partly filled; the caller drops it.
bool readItem(const json& value, const std::string& path, ReceiptItem& item, std::string& error) {
    ObjectReader reader(value, path, error);
    if (!reader.isObject({"name", "price", "quantity", "section", "taxRate", "discount",
                          "discountAmount", "code", "unit", "text"}) ||
        !reader.text("name", true, 1, kItemTextMaxBytes, item.name) ||
        !reader.amount("price", true, item.priceKopecks) ||
        !reader.quantity("quantity", item.quantity) ||
        !reader.small("section", false, 1, kMaxSection, item.section) ||
        !reader.small("taxRate", true, 1, kTaxRates, item.taxRate) ||
        !reader.small("discount", false, 1, kMaxDiscount, item.discount) ||
        !reader.amount("discountAmount", false, item.discountKopecks) ||
        !reader.text("code", false, 0, kItemTextMaxBytes, item.code) ||
        !reader.text("unit", false, 0, tag::kQuantityUnitMaxBytes, item.unit) ||
        !reader.text("text", false, 0, kItemTextMaxBytes, item.extraText)) {
        return false;
    }
    // Zero counts as not given: discount 2 with a discountAmount of 0 passes, while discount 2
    // with 500 kopecks is refused.
    if (item.discount != 0 && item.discountKopecks != 0) {
        return reader.fail(path, "give either discount (a table number) or discountAmount");
    }
    return true;
}

}  // namespace

namespace {

// The length of the UTF-8 sequence at text[at], 0 when it is not one.
std::size_t utf8SequenceAt(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only begin an overlong form
    // of an ASCII character, so none of them is accepted as a lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After 0xE0 a second byte below 0xA0 would be an overlong form.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        // After 0xED a second byte above 0x9F would give a surrogate, U+D800 to U+DFFF, which
        // UTF-8 may not hold.
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // The same two limits for four bytes: the lower bars overlong forms, and the upper one
        // keeps the value from passing U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length is tested first, so that a sequence cut off by the end of the text, such as E2 82
    // with nothing after it, is refused without reading past it.
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) {
        return 0;
    }
    // Only the second byte has a narrowed range; from the third on, the full range of continuation
    // bytes holds.
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

// The library's messages quote the bytes they stopped at; a body of
// malformed UTF-8 would put them into an answer that must be JSON itself.
std::string escapedMalformedUtf8(const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8SequenceAt(text, at);
        if (length == 0) {
            static constexpr char kHex[] = "0123456789abcdef";
            // A plain char may be negative, and the shift below would then give an index outside
            // the digits.
            const auto value = static_cast<unsigned char>(text[at]);
            out += "\\x";
            out += kHex[value >> 4];
            out += kHex[value & 0x0F];
            // Just one byte is skipped, so that a good character right after a bad byte is still
            // found.
            ++at;
            continue;
        }
        out.append(text, at, length);
        at += length;
    }
    return out;
}

}  // namespace

std::optional<json> parseDocument(const std::string& text, std::string& error) {
    // The key last read names the field of a fault the library finds in a
    // value (a number too large for a double, such as 1e400).
    std::string lastKey;
    // The callback only listens: returning true keeps the value, where false would make the
    // library discard it.
    const json::parser_callback_t noteKey = [&lastKey](int, json::parse_event_t event,
                                                       json& parsed) {
        if (event == json::parse_event_t::key && parsed.is_string()) {
            lastKey = parsed.get<std::string>();
        }
        return true;
    };
    try {
        return json::parse(text, noteKey);
    } catch (const json::parse_error& e) {
        // The library's message says where: "at line 3, column 7".
        error = "not valid JSON: " + escapedMalformedUtf8(e.what());
    } catch (const json::exception& e) {
        // Reached for faults other than syntax; parse_error derives from json::exception, so its
        // handler has to stay first. For {"price": 1e400} the message starts with "price: ". The
        // key is escaped too, as it comes from the same input, and it is the bare key, not the
        // full path.
        error = escapedMalformedUtf8(lastKey.empty() ? std::string("the document") : lastKey) +
                ": " + escapedMalformedUtf8(e.what());
    }
    return std::nullopt;
}

std::optional<Receipt> parseReceiptJson(const std::string& text, std::string& error) {
    const std::optional<json> document = parseDocument(text, error);
    // The empty path stands for the document itself, which has no enclosing field.
    return document ? readReceiptJson(*document, "", error) : std::nullopt;
}

std::optional<Registration> parseRegistrationJson(const std::string& text, std::string& error) {
    const std::optional<json> document = parseDocument(text, error);
    return document ? readRegistrationJson(*document, "", error) : std::nullopt;
}

std::optional<Receipt> readReceiptJson(const nlohmann::json& document, const std::string& path,
                                       std::string& error) {
    ObjectReader reader(document, path, error);
    if (!reader.isObject({"operation", "items", "payments"})) {
        return std::nullopt;
    }
    Receipt receipt;
    // Without this field the receipt keeps the operation it was built with.
    if (const json* operation = reader.field("operation")) {
        // The type is tested first because get() throws on a value that is not a string, and
        // nothing here catches that.
        const std::optional<tag::OperationType> parsed =
            operation->is_string() ? parseOperation(operation->get<std::string>()) : std::nullopt;
        if (!parsed) {
            reader.fail(reader.fieldPath("operation"),
                        "must be sale, purchase, sale-return or purchase-return");
            return std::nullopt;
        }
        receipt.operation = *parsed;
    }
    const json* items = reader.field("items");
    if (!items) {
        reader.missing("items");
        return std::nullopt;
    }
    if (!items->is_array() || items->empty()) {
        reader.fail(reader.fieldPath("items"), "must be a list of at least one item");
        return std::nullopt;
    }
    // Paths count from 1, so the first item is reported as items[1]. The item is made anew on each
    // pass, so that fields left out do not keep the values of the one before.
    for (std::size_t i = 0; i < items->size(); ++i) {
        ReceiptItem item;
        if (!readItem((*items)[i], reader.fieldPath("items[" + std::to_string(i + 1) + "]"), item,
                      error)) {
            return std::nullopt;
        }
        receipt.items.push_back(std::move(item));
    }
    // Without payments both amounts keep their initial values. The sum is not compared with the
    // items' total here.
    if (const json* payments = reader.field("payments")) {
        ObjectReader paid(*payments, reader.fieldPath("payments"), error);
        if (!paid.isObject({"cash", "card"}) || !paid.amount("cash", false, receipt.cashKopecks) ||
            !paid.amount("card", false, receipt.cardKopecks)) {
            return std::nullopt;
        }
    }
    return receipt;
}

std::optional<Registration> readRegistrationJson(const nlohmann::json& document,
                                                 const std::string& path, std::string& error) {
    ObjectReader reader(document, path, error);
    Registration registration;
    // Numbers left out stay empty strings, which the check after this one relies on.
    if (!reader.isObject(
            {"inn", "regNumber", "userName", "settlementPlace", "settlementAddress", "taxRates"}) ||
        !reader.text("inn", false, 1, kInnBytes, registration.inn) ||
        !reader.text("regNumber", false, 1, kRegNumberBytes, registration.regNumber) ||
        !reader.text("userName", false, tag::kRegTextMinBytes, tag::kRegTextMaxBytes,
                     registration.userName) ||
        !reader.text("settlementPlace", false, tag::kRegTextMinBytes, tag::kRegTextMaxBytes,
                     registration.settlementPlace) ||
        !reader.text("settlementAddress", false, tag::kRegTextMinBytes, tag::kRegTextMaxBytes,
                     registration.settlementAddress)) {
        return std::nullopt;
    }
    // The two numbers travel together in the end's data; one alone would
    // send the other as zero bytes.
    if (registration.inn.empty() != registration.regNumber.empty()) {
        reader.fail(reader.fieldPath(registration.inn.empty() ? "inn" : "regNumber"),
                    "is required together with " +
                        std::string(registration.inn.empty() ? "regNumber" : "inn"));
        return std::nullopt;
    }
    if (const json* rates = reader.field("taxRates")) {
        if (!rates->is_array()) {
            reader.fail(reader.fieldPath("taxRates"), "must be a list");
            return std::nullopt;
        }
        for (std::size_t i = 0; i < rates->size(); ++i) {
            const std::string ratePath =
                reader.fieldPath("taxRates[" + std::to_string(i + 1) + "]");
            ObjectReader rate((*rates)[i], ratePath, error);
            TaxRateEntry entry;
            // A percentage is read like a money amount, in hundredths: 20 per cent is held as
            // 2000.
            std::int64_t hundredths = 0;
            if (!rate.isObject({"number", "method", "rate", "name"}) ||
                !rate.small("number", true, 1, tag::kTaxRateSlots, entry.number) ||
                !rate.small("method", true, 0, kMaxTaxMethod, entry.method) ||
                !rate.amount("rate", true, hundredths) ||
                !rate.text("name", true, 1, kTaxRateNameMaxBytes, entry.name)) {
                return std::nullopt;
            }
            // Compared while still 64 bits wide. Narrowing first would wrap a large value into the
            // allowed range: 66000 would turn into 464.
            if (hundredths > tag::kTaxRateValueMax) {
                rate.fail(rate.fieldPath("rate"), "must be a percentage from 0 to 99.99");
                return std::nullopt;
            }
            entry.hundredthsOfPercent = static_cast<std::uint16_t>(hundredths);
            registration.taxRates.push_back(std::move(entry));
        }
    }
    return registration;
}

}  // namespace frhost
