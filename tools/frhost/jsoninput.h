#pragma once

#include "tools/frhost/documents.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace frhost {

// The limits of the JSON's fields, which the readers check and the schemas
// (jsonschema.h) tell.
inline constexpr std::size_t kItemTextMaxBytes = 127;
inline constexpr unsigned kMaxSection = 20;
inline constexpr unsigned kMaxDiscount = 20;
inline constexpr unsigned kTaxRates = 5;
inline constexpr std::size_t kTaxRateNameMaxBytes = 30;
inline constexpr unsigned kMaxTaxMethod = 3;

// Readers of the JSON in which a host describes a receipt or a
// registration (see the README's fr_host section for the fields). Amounts
// are text in roubles with at most two decimals ("12.50", "7"), never JSON
// numbers, which a binary float may round; a quantity is text that keeps
// its places ("0.350") or a whole JSON number. Texts are UTF-8 and are
// given to the register in code page 866. Unknown fields are refused, so
// that a misspelt one is not silently left out. On any fault the result is
// empty and error names the field ("items[2].price: ...").
// A JSON document; on any fault empty, with error saying where: malformed
// JSON or UTF-8 at its place, a value that cannot be held (1e400) by the
// key it came after.
std::optional<nlohmann::json> parseDocument(const std::string& text, std::string& error);
std::optional<Receipt> parseReceiptJson(const std::string& text, std::string& error);
std::optional<Registration> parseRegistrationJson(const std::string& text, std::string& error);
// The same, of a value already parsed that sits at path in a larger
// document (a request body): the fault names the field from there
// ("receipt.items[2].price: ...").
std::optional<Receipt> readReceiptJson(const nlohmann::json& document, const std::string& path,
                                       std::string& error);
std::optional<Registration> readRegistrationJson(const nlohmann::json& document,
                                                 const std::string& path, std::string& error);

}  // namespace frhost
