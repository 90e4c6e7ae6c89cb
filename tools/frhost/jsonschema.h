#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace frhost {

// JSON Schemas (2020-12, as OpenAPI 3.1 takes them) of what the readers in
// jsoninput.h accept, with the same limits: the service's OpenAPI file and
// the command line's help are both made from them.
nlohmann::json amountSchema(const std::string& description);
nlohmann::json receiptSchema();
nlohmann::json registrationSchema();

// The schema's fields as lines for --help: "  name  type, required: text".
std::string describeSchema(const nlohmann::json& schema, const std::string& indent = "  ");

}  // namespace frhost
