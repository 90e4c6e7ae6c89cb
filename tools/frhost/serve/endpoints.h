#pragma once

#include "tools/frhost/documents.h"
#include "tools/frhost/serve/requestqueue.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace frhost::serve {

// One JSON endpoint of the service: a call of the fr_host library, or a
// few of them that belong together (a whole document, a read-change-write of
// a record).
struct Endpoint {
    std::string method;  // "GET" or "POST"
    std::string path;
    std::string summary;
    // Reads the request's body (an empty object for a GET) into the job that
    // serves it. On a fault the job is empty and error names the field:
    // nothing of such a request reaches the register.
    std::function<Job(const nlohmann::json& body, std::string& error)> prepare;
    // The kind of fiscal document the endpoint makes, if it makes one: such
    // requests may carry an Idempotency-Key.
    std::optional<DocumentType> document = std::nullopt;
    // The JSON Schema of the request's body, null for a GET: what the
    // OpenAPI description tells of it.
    nlohmann::json body = nullptr;
};

// Every endpoint, in the order the test page and the README list them.
const std::vector<Endpoint>& endpoints();

}  // namespace frhost::serve
