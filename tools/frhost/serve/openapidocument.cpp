/*
 * Turns the endpoint table and a short fixed list of GET routes into one JSON value that describes
 * the service. openApiDocument walks both lists, has endpointOperation or routeOperation build
 * each operation, and files the result under its path and lower-case method. Operations point to
 * shared schemas, answers, the key parameter and a header by name, and components() defines those
 * names, so the two sides have to change together. The one thing kept between calls is the
 * constant route list.
 */
#include "tools/frhost/serve/openapidocument.h"

#include "tools/frhost/serve/keyedrequests.h"
#include "tools/frhost/serve/reply.h"
#include "tools/frhost/serve/service.h"

#include <cctype>

namespace frhost::serve {
namespace {

using nlohmann::json;

// name carries its section: schemas/Error gives {"$ref": "#/components/schemas/Error"}. The target
// is not looked up here, so a name that components() does not define leaves a dangling reference
// without any error.
json componentRef(const std::string& name) {
    return {{"$ref", "#/components/" + name}};
}

// The brace depth matters here and below: nlohmann makes an object of a list whose items are all
// pairs beginning with a string, and an array of other lists.
json jsonAnswer(const std::string& description, const std::string& schema) {
    return {{"description", description},
            {"content", {{"application/json", {{"schema", componentRef("schemas/" + schema)}}}}}};
}

// postApiCashIn from POST /api/cash-in: unique, as method and path are.
std::string operationId(const std::string& method, const std::string& path) {
    std::string id;
    for (const char c : method) {
        id += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    bool upper = true;
    // A character that is neither letter nor digit is dropped and only marks the next one for
    // upper case, so GET /paper/{name} gives getPaperName. The casts are needed because the ctype
    // functions are undefined for negative char values.
    for (const char c : path) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            id += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            upper = false;
        } else {
            upper = true;
        }
    }
    return id;
}

// Begins with the answers common to all endpoints, then widens them for POST and for documents.
// answers is copied into the operation at the end, so changes to it must come before that copy.
json endpointOperation(const Endpoint& endpoint) {
    json answers{
        {"200",
         jsonAnswer("the register's answer, its fields named as fr_host names them", "Answer")},
        {"401", componentRef("responses/Unauthorized")},
        {"403", jsonAnswer("the Host header does not name this service", "Error")},
        {"422", jsonAnswer("the register refused the command: its code and message", "Answer")},
        {"502", jsonAnswer("the register's answer could not be read", "Error")},
        {"503", componentRef("responses/Unavailable")},
    };
    json operation{{"operationId", operationId(endpoint.method, endpoint.path)},
                   {"summary", endpoint.summary}};
    if (endpoint.method == "POST") {
        answers["400"] =
            jsonAnswer("the body is not the endpoint's JSON: error names the field", "Error");
        // The number in the text comes from kMaxBodyBytes, so the description follows a change of
        // that constant.
        answers["413"] = jsonAnswer(
            "the body is larger than " + std::to_string(kMaxBodyBytes) + " bytes", "Error");
        answers["415"] = jsonAnswer("the body is not Content-Type: application/json", "Error");
        operation["requestBody"] = {
            {"required", false}, {"content", {{"application/json", {{"schema", endpoint.body}}}}}};
    }
    if (endpoint.document) {
        operation["parameters"] = json::array({componentRef("parameters/IdempotencyKey")});
        // Adds to the 200 entry made above: its content stays, and only the headers and the
        // description are set. The 422 entry likewise keeps its schema and gets a wider
        // description.
        answers["200"]["headers"] = {
            {"Idempotent-Replayed", componentRef("headers/IdempotentReplayed")}};
        answers["200"]["description"] =
            "the document's answer; recovered: true when it was read back after a lost answer";
        answers["409"] =
            jsonAnswer("a request under this Idempotency-Key is still running", "Error");
        answers["422"]["description"] =
            "the register refused the document, or the Idempotency-Key was used with another "
            "request";
        answers["504"] = jsonAnswer(
            "outcome unknown: the end was sent and no answer came; retry with the same key",
            "OutcomeUnknown");
    }
    operation["responses"] = answers;
    return operation;
}

json routeOperation(const ServiceRoute& route) {
    json operation{{"operationId", operationId("GET", route.path)}, {"summary", route.summary}};
    json ok{{"description", route.summary}};
    if (route.mediaType == "application/json") {
        ok["content"] = {{route.mediaType, {{"schema", {{"type", "object"}}}}}};
    } else {
        ok["content"] = {{route.mediaType, {{"schema", {{"type", "string"}}}}}};
    }
    operation["responses"] = {{"200", ok}, {"401", componentRef("responses/Unauthorized")}};
    // A brace in the path marks a template. The parameter is always called name, so a route added
    // with another placeholder, or with two, needs this block changed, since OpenAPI matches
    // parameters to placeholders by name.
    if (route.path.find('{') != std::string::npos) {
        operation["parameters"] = json::array({{{"name", "name"},
                                                {"in", "path"},
                                                {"required", true},
                                                {"schema", {{"type", "string"}}}}});
        operation["responses"]["404"] = jsonAnswer("no such file", "Error");
    }
    return operation;
}

// The targets of every componentRef in this code; renaming an entry means renaming its uses. The
// key's maxLength comes from kMaxIdempotencyKeyBytes, and as the pattern admits ASCII alone, its
// count of characters equals the count of bytes. Lists such as {"error"} and {"integer", "null"}
// hold plain strings, not pairs, and so become arrays.
json components() {
    return {
        {"securitySchemes",
         {{"bearerToken",
           {{"type", "http"},
            {"scheme", "bearer"},
            {"description",
             "the content of fr_host serve's --token-file; required whenever the service has "
             "one (always off the loopback address)"}}}}},
        {"parameters",
         {{"IdempotencyKey",
           {{"name", "Idempotency-Key"},
            {"in", "header"},
            {"required", false},
            {"description",
             "a key of the till's own per document: a retry under it gives the first answer "
             "again, never a second document"},
            {"schema",
             {{"type", "string"},
              {"minLength", 1},
              {"maxLength", kMaxIdempotencyKeyBytes},
              {"pattern", "^[\\x20-\\x7E]+$"}}}}}}},
        {"headers",
         {{"IdempotentReplayed",
           {{"description", "true when the answer is a stored one given again"},
            {"schema", {{"type", "string"}, {"enum", {"true"}}}}}}}},
        {"responses",
         {{"Unauthorized", jsonAnswer("a valid bearer token is required", "Error")},
          {"Unavailable",
           {{"description", "busy (Retry-After), or the register is not answering"},
            {"headers", {{"Retry-After", {{"schema", {{"type", "integer"}}}}}}},
            {"content", {{"application/json", {{"schema", componentRef("schemas/Error")}}}}}}}}},
        {"schemas",
         {{"Error",
           {{"type", "object"},
            {"required", {"error"}},
            {"properties", {{"error", {{"type", "string"}}}}}}},
          {"Answer",
           {{"type", "object"},
            {"properties",
             {{"code", {{"type", "integer"}, {"description", "the register's status code"}}},
              {"message", {{"type", "string"}}}}}}},
          {"OutcomeUnknown",
           {{"type", "object"},
            {"required", {"error"}},
            {"properties",
             {{"error", {{"type", "string"}}},
              {"lastDocumentNumberBefore", {{"type", {"integer", "null"}}}},
              {"lastDocumentNumber", {{"type", {"integer", "null"}}}}}}}}}}};
}

}  // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<ServiceRoute>& serviceRoutes() {
    static const std::vector<ServiceRoute> routes = {
        {"/api", "the endpoints, as a list", "application/json"},
        {"/api/openapi.json", "this description", "application/json"},
        {"/paper", "the names of the printer emulator's pictures and texts", "application/json"},
        {"/paper/{name}", "one picture (receipt-NNNN.png) or its text (receipt-NNNN.txt)",
         "application/octet-stream"},
    };
    return routes;
}

json openApiDocument(const std::vector<Endpoint>& table) {
    json paths = json::object();
    for (const Endpoint& endpoint : table) {
        // OpenAPI names methods in lower case, so POST is filed as post. The work is done on a
        // copy because the table is const.
        std::string method = endpoint.method;
        for (char& c : method) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // Indexing creates a missing path, so a GET and a POST on one path share its entry; a
        // repeated method and path would overwrite the earlier operation.
        paths[endpoint.path][method] = endpointOperation(endpoint);
    }
    for (const ServiceRoute& route : serviceRoutes()) {
        paths[route.path]["get"] = routeOperation(route);
    }
    // No operation sets a security of its own, so the list given here applies to all of them; its
    // two entries are alternatives, no token or the bearer token.
    return {{"openapi", "3.1.0"},
            {"info",
             {{"title", "fr_host serve"},
              {"version", "1"},
              {"description",
               "The register's commands over HTTP and JSON; amounts are text in roubles."}}},
            {"paths", paths},
            {"components", components()},
            // Without a token file on the loopback address no token is asked.
            {"security", json::array({json::object(), {{"bearerToken", json::array()}}})}};
}

}  // namespace frhost::serve
