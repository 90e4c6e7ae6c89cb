#include "tools/frhost/jsoninput.h"

#include "model/cp866.h"
#include "tools/frhost/answers.h"

#include <initializer_list>
#include <nlohmann/json.hpp>

namespace frhost {
namespace {

using nlohmann::json;

// Reads the fields of one JSON object; the first fault is kept in error,
// with the path of the field.
class ObjectReader {
  public:
    ObjectReader(const json& object, std::string path, std::string& error)
        : object_(object), path_(std::move(path)), error_(error) {}

    bool isObject(std::initializer_list<const char*> known) {
        if (!object_.is_object()) {
            return fail(path_.empty() ? "the document" : path_, "must be a JSON object");
        }
        for (const auto& [key, value] : object_.items()) {
            bool found = false;
            for (const char* name : known) {
                found = found || key == name;
            }
            if (!found) {
                return fail(fieldPath(key), "unknown field");
            }
        }
        return true;
    }

    const json* field(const char* key) const {
        const auto found = object_.find(key);
        return found == object_.end() ? nullptr : &*found;
    }

    bool missing(const char* key) { return fail(fieldPath(key), "is required"); }

    // A UTF-8 text in code page 866, of minBytes to maxBytes there.
    bool text(const char* key, bool required, std::size_t minBytes, std::size_t maxBytes,
              std::string& out) {
        const json* value = field(key);
        if (!value) {
            return !required || missing(key);
        }
        if (!value->is_string()) {
            return fail(fieldPath(key), "must be text");
        }
        const std::optional<std::string> encoded = cp866::fromUtf8(value->get<std::string>());
        if (!encoded) {
            return fail(fieldPath(key), "has characters that code page 866 cannot hold");
        }
        if (encoded->size() < minBytes || encoded->size() > maxBytes) {
            return fail(fieldPath(key), "must be " + std::to_string(minBytes) + " to " +
                                            std::to_string(maxBytes) + " characters long");
        }
        out = *encoded;
        return true;
    }

    // A whole JSON number from min to max.
    bool small(const char* key, bool required, unsigned min, unsigned max, std::uint8_t& out) {
        const json* value = field(key);
        if (!value) {
            return !required || missing(key);
        }
        const bool whole = value->is_number_unsigned() ||
                           (value->is_number_integer() && value->get<std::int64_t>() >= 0);
        if (!whole || value->get<std::uint64_t>() < min || value->get<std::uint64_t>() > max) {
            return fail(fieldPath(key), "must be a whole number from " + std::to_string(min) +
                                            " to " + std::to_string(max));
        }
        out = static_cast<std::uint8_t>(value->get<std::uint64_t>());
        return true;
    }

    // An amount: text in roubles with at most two decimals.
    bool amount(const char* key, bool required, std::int64_t& kopecks) {
        const json* value = field(key);
        if (!value) {
            return !required || missing(key);
        }
        if (!value->is_string()) {
            return fail(fieldPath(key),
                        "must be text such as \"12.50\" (a JSON number may not be "
                        "exact)");
        }
        const std::optional<std::int64_t> parsed = parseHundredths(value->get<std::string>());
        if (!parsed) {
            return fail(fieldPath(key),
                        "must be a number with at most two decimals, e.g. \"12.50\"");
        }
        kopecks = *parsed;
        return true;
    }

    bool quantity(const char* key, Decimal& out) {
        const json* value = field(key);
        if (!value) {
            return missing(key);
        }
        std::optional<Decimal> parsed;
        if (value->is_string()) {
            parsed = parseQuantity(value->get<std::string>());
        } else if (value->is_number_integer() || value->is_number_unsigned()) {
            parsed = parseQuantity(value->dump());
        } else {
            return fail(fieldPath(key), "must be a whole number, or text such as \"0.350\"");
        }
        if (!parsed) {
            return fail(fieldPath(key), "must be above 0 with at most " +
                                            std::to_string(kMaxQuantityPlaces) + " decimals");
        }
        out = *parsed;
        return true;
    }

    bool fail(const std::string& where, const std::string& what) {
        error_ = where + ": " + what;
        return false;
    }

    std::string fieldPath(const std::string& key) const {
        return path_.empty() ? key : path_ + "." + key;
    }

  private:
    const json& object_;
    std::string path_;
    std::string& error_;
};

std::optional<json> parseDocument(const std::string& text, std::string& error) {
    try {
        return json::parse(text);
    } catch (const json::parse_error& e) {
        // The library's message says where: "at line 3, column 7".
        error = std::string("not valid JSON: ") + e.what();
        return std::nullopt;
    }
}

bool readItem(const json& value, const std::string& path, ReceiptItem& item, std::string& error) {
    ObjectReader reader(value, path, error);
    constexpr std::size_t kItemTextMaxBytes = 127;
    constexpr unsigned kMaxSection = 20;
    constexpr unsigned kMaxDiscount = 20;
    constexpr unsigned kTaxRates = 5;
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
    if (item.discount != 0 && item.discountKopecks != 0) {
        return reader.fail(path, "give either discount (a table number) or discountAmount");
    }
    return true;
}

}  // namespace

std::optional<Receipt> parseReceiptJson(const std::string& text, std::string& error) {
    const std::optional<json> document = parseDocument(text, error);
    if (!document) {
        return std::nullopt;
    }
    ObjectReader reader(*document, "", error);
    if (!reader.isObject({"operation", "items", "payments"})) {
        return std::nullopt;
    }
    Receipt receipt;
    if (const json* operation = reader.field("operation")) {
        const std::optional<tag::OperationType> parsed =
            operation->is_string() ? parseOperation(operation->get<std::string>()) : std::nullopt;
        if (!parsed) {
            reader.fail("operation", "must be sale, purchase, sale-return or purchase-return");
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
        reader.fail("items", "must be a list of at least one item");
        return std::nullopt;
    }
    for (std::size_t i = 0; i < items->size(); ++i) {
        ReceiptItem item;
        if (!readItem((*items)[i], "items[" + std::to_string(i + 1) + "]", item, error)) {
            return std::nullopt;
        }
        receipt.items.push_back(std::move(item));
    }
    if (const json* payments = reader.field("payments")) {
        ObjectReader paid(*payments, "payments", error);
        if (!paid.isObject({"cash", "card"}) || !paid.amount("cash", false, receipt.cashKopecks) ||
            !paid.amount("card", false, receipt.cardKopecks)) {
            return std::nullopt;
        }
    }
    return receipt;
}

std::optional<Registration> parseRegistrationJson(const std::string& text, std::string& error) {
    const std::optional<json> document = parseDocument(text, error);
    if (!document) {
        return std::nullopt;
    }
    ObjectReader reader(*document, "", error);
    Registration registration;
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
        reader.fail(registration.inn.empty() ? "inn" : "regNumber",
                    "is required together with " +
                        std::string(registration.inn.empty() ? "regNumber" : "inn"));
        return std::nullopt;
    }
    if (const json* rates = reader.field("taxRates")) {
        if (!rates->is_array()) {
            reader.fail("taxRates", "must be a list");
            return std::nullopt;
        }
        constexpr std::size_t kTaxRateNameMaxBytes = 30;
        constexpr unsigned kMaxMethod = 3;
        for (std::size_t i = 0; i < rates->size(); ++i) {
            const std::string path = "taxRates[" + std::to_string(i + 1) + "]";
            ObjectReader rate((*rates)[i], path, error);
            TaxRateEntry entry;
            std::int64_t hundredths = 0;
            if (!rate.isObject({"number", "method", "rate", "name"}) ||
                !rate.small("number", true, 1, tag::kTaxRateSlots, entry.number) ||
                !rate.small("method", true, 0, kMaxMethod, entry.method) ||
                !rate.amount("rate", true, hundredths) ||
                !rate.text("name", true, 1, kTaxRateNameMaxBytes, entry.name)) {
                return std::nullopt;
            }
            if (hundredths > tag::kTaxRateValueMax) {
                rate.fail(path + ".rate", "must be a percentage from 0 to 99.99");
                return std::nullopt;
            }
            entry.hundredthsOfPercent = static_cast<std::uint16_t>(hundredths);
            registration.taxRates.push_back(std::move(entry));
        }
    }
    return registration;
}

}  // namespace frhost
