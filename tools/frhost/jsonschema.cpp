#include "tools/frhost/jsonschema.h"

#include "codec/tags.h"
#include "tools/frhost/documents.h"
#include "tools/frhost/jsoninput.h"
#include "tools/frhost/writtenvalues.h"

#include <algorithm>

namespace frhost {
namespace {

using nlohmann::json;

// Texts are counted in code page 866, one byte a character.
json textSchema(std::size_t minLength, std::size_t maxLength, const std::string& description) {
    return {{"type", "string"},
            {"minLength", minLength},
            {"maxLength", maxLength},
            {"description", description}};
}

json wholeSchema(unsigned minimum, unsigned maximum, const std::string& description) {
    return {{"type", "integer"},
            {"minimum", minimum},
            {"maximum", maximum},
            {"description", description}};
}

json objectSchema(json properties, json required, const std::string& description) {
    json schema{{"type", "object"},
                {"additionalProperties", false},
                {"properties", std::move(properties)},
                {"description", description}};
    if (!required.empty()) {
        schema["required"] = std::move(required);
    }
    return schema;
}

std::string typeOf(const json& schema) {
    if (schema.contains("oneOf")) {
        std::string types;
        for (const json& one : schema["oneOf"]) {
            types += (types.empty() ? "" : " or ") + typeOf(one);
        }
        return types;
    }
    std::string type = schema.value("type", "");
    if (type == "array") {
        return "list of " + typeOf(schema["items"]);
    }
    if (type == "string" && schema.contains("enum")) {
        std::string words;
        for (const json& word : schema["enum"]) {
            words += (words.empty() ? "" : "|") + word.get<std::string>();
        }
        return words;
    }
    if (type == "integer" && schema.contains("maximum")) {
        return "integer " + schema["minimum"].dump() + ".." + schema["maximum"].dump();
    }
    if (type == "string" && schema.contains("maxLength")) {
        return "text of " + schema["minLength"].dump() + ".." + schema["maxLength"].dump();
    }
    return type;
}

}  // namespace

json amountSchema(const std::string& description) {
    // Text, never a JSON number, which a binary float may round.
    return {{"type", "string"},
            {"pattern", "^[0-9]{1,13}(\\.[0-9]{1,2})?$"},
            {"examples", {"12.50"}},
            {"description", description + " (roubles, at most two decimals)"}};
}

json receiptSchema() {
    const json item = objectSchema(
        {{"name", textSchema(1, kItemTextMaxBytes, "the item's name")},
         {"price", amountSchema("price of one unit")},
         {"quantity",
          {{"oneOf",
            {{{"type", "integer"}, {"minimum", 1}},
             {{"type", "string"},
              {"pattern",
               "^[0-9]{1,9}(\\.[0-9]{1," + std::to_string(kMaxQuantityPlaces) + "})?$"}}}},
           {"description", "above 0: a whole number, or text that keeps its places (\"0.350\")"}}},
         {"section", wholeSchema(1, kMaxSection, "the section it is sold in")},
         {"taxRate", wholeSchema(1, kTaxRates, "the tax rate's number")},
         {"discount", wholeSchema(1, kMaxDiscount, "a discount's number")},
         {"discountAmount", amountSchema("a discount in money")},
         {"code", textSchema(0, kItemTextMaxBytes, "the item's code")},
         {"unit", textSchema(0, tag::kQuantityUnitMaxBytes, "the unit of the quantity")},
         {"text", textSchema(0, kItemTextMaxBytes, "a line printed under the item")}},
        {"name", "price", "quantity", "taxRate"}, "one item");
    return objectSchema(
        {{"operation",
          {{"type", "string"},
           {"enum", {"sale", "purchase", "sale-return", "purchase-return"}},
           {"default", "sale"},
           {"description", "what the receipt records"}}},
         {"items", {{"type", "array"}, {"minItems", 1}, {"items", item}, {"description", "items"}}},
         {"payments", objectSchema({{"cash", amountSchema("paid in cash")},
                                    {"card", amountSchema("paid by card")}},
                                   json::array(), "what was paid")}},
        {"items"}, "a receipt");
}

json registrationSchema() {
    const json rate =
        objectSchema({{"number", wholeSchema(1, tag::kTaxRateSlots, "the rate's slot")},
                      {"method", wholeSchema(0, kMaxTaxMethod, "how the tax is counted")},
                      {"rate",
                       {{"type", "string"},
                        {"pattern", "^[0-9]{1,2}(\\.[0-9]{1,2})?$"},
                        {"description", "a percentage from 0 to 99.99"}}},
                      {"name", textSchema(1, kTaxRateNameMaxBytes, "the rate's printed name")}},
                     {"number", "method", "rate", "name"}, "one tax rate");
    const auto regText = [](const char* what) {
        return textSchema(tag::kRegTextMinBytes, tag::kRegTextMaxBytes, what);
    };
    return objectSchema(
        {{"inn", textSchema(1, kInnBytes, "taxpayer number; together with regNumber")},
         {"regNumber", textSchema(1, kRegNumberBytes, "registration number; together with inn")},
         {"userName", regText("the user's name")},
         {"settlementPlace", regText("where sales are made")},
         {"settlementAddress", regText("the address of the place")},
         {"taxRates", {{"type", "array"}, {"items", rate}, {"description", "the tax rates"}}}},
        json::array(), "a registration or re-registration; fields left out keep their values");
}

std::string describeSchema(const json& schema, const std::string& indent) {
    std::string out;
    const json& required = schema.contains("required") ? schema["required"] : json::array();
    for (const auto& [name, field] : schema["properties"].items()) {
        const bool must = std::find(required.begin(), required.end(), name) != required.end();
        out += indent + name + "  " + typeOf(field) + (must ? ", required" : "") + ": " +
               field.value("description", "") + "\n";
        const json& inner = field.value("type", "") == "array" ? field["items"] : field;
        if (inner.value("type", "") == "object") {
            out += describeSchema(inner, indent + "    ");
        }
    }
    return out;
}

}  // namespace frhost
