#pragma once

#include "tools/frhost/serve/endpoints.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace frhost::serve {

// A route the service answers itself, beside the table of endpoints.
struct ServiceRoute {
    std::string path;  // in OpenAPI's form: /paper/{name}
    std::string summary;
    std::string mediaType;  // what a 200 carries
};

// The routes service.cpp adds beside the endpoints, in the order the
// description lists them.
const std::vector<ServiceRoute>& serviceRoutes();

// The OpenAPI 3.1 description of the service, made from the table that
// routes its requests: each endpoint with its body's schema, its answers,
// the bearer token and, for a document, the Idempotency-Key header.
nlohmann::json openApiDocument(const std::vector<Endpoint>& table);

}  // namespace frhost::serve
