#include "tools/frhost/serve/openapidocument.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include <httplib.h>

#include <gtest/gtest.h>

#include "support/servedregister.h"

// The service's OpenAPI description: valid by a standard validator, and
// naming exactly the routes the service answers.

namespace {

using nlohmann::json;
using testing_support::ServedRegister;

constexpr const char* kNoRoute = "no such endpoint (GET /api lists them)";

// A path of the description as a request may name it.
std::string concretePath(const std::string& path) {
    const std::size_t brace = path.find('{');
    return brace == std::string::npos ? path : path.substr(0, brace) + "receipt-0001.png";
}

TEST(OpenApi, DescriptionIsValidAndNamesEveryRouteAndNothingElse) {
    ServedRegister served;
    httplib::Client http("127.0.0.1", served.port());
    const httplib::Result got = http.Get("/api/openapi.json");
    ASSERT_TRUE(got);
    ASSERT_EQ(got->status, 200);
    const json description = json::parse(got->body, nullptr, false);
    ASSERT_TRUE(description.is_object()) << got->body.substr(0, 200);

    // Each operation described is routed: nothing of it is refused as an
    // unknown path (a POST without a body is refused for its fields).
    json routes = json::array();
    for (const auto& [path, item] : description["paths"].items()) {
        for (const auto& [method, operation] : item.items()) {
            const std::string target = concretePath(path);
            const httplib::Result answer = method == "get"
                                               ? http.Get(target.c_str())
                                               : http.Post(target.c_str(), "", "application/json");
            ASSERT_TRUE(answer) << method << " " << path;
            const bool unknownPath =
                answer->status == 404 && answer->body.find(kNoRoute) != std::string::npos;
            EXPECT_FALSE(unknownPath) << method << " " << path << ": " << answer->body;
        }
    }
    // The routes: the table's, as GET /api lists them, and the service's own.
    const json listed = json::parse(http.Get("/api")->body);
    for (const json& endpoint : listed["endpoints"]) {
        routes.push_back(endpoint["method"].get<std::string>() + " " +
                         endpoint["path"].get<std::string>());
    }
    for (const frhost::serve::ServiceRoute& route : frhost::serve::serviceRoutes()) {
        routes.push_back("GET " + route.path);
    }

    // The documents carry the key's header; the receipt's body its fields.
    const json& receipt = description["paths"]["/api/receipt"]["post"];
    EXPECT_EQ(receipt["parameters"][0]["$ref"], "#/components/parameters/IdempotencyKey");
    const json& items = receipt["requestBody"]["content"]["application/json"]["schema"]
                               ["properties"]["receipt"]["properties"]["items"];
    EXPECT_EQ(items["items"]["properties"]["name"]["maxLength"], 127) << items.dump();
    EXPECT_FALSE(description["paths"]["/api/status"]["get"].contains("parameters"));

    const char* node = std::getenv("NODE");
    const std::string nodeProgram = node != nullptr ? node : "/usr/bin/node";
    const std::string check = OPENAPI_CHECK_DIR;
    if (!std::filesystem::exists(nodeProgram) ||
        !std::filesystem::exists(check + "/node_modules/@apidevtools/swagger-parser")) {
        GTEST_SKIP() << "node or the validator (npm ci in " << check << ") is missing";
    }
    const std::string dir = served.reg().root();
    std::ofstream(dir + "/openapi.json") << description.dump(2);
    std::ofstream(dir + "/routes.json") << routes.dump();
    const std::string command = "cd '" + check + "' && '" + nodeProgram + "' validate.mjs '" + dir +
                                "/openapi.json' '" + dir + "/routes.json' > '" + dir +
                                "/validate.log' 2>&1";
    const int exit = std::system(command.c_str());
    std::ifstream log(dir + "/validate.log");
    const std::string said((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_EQ(exit, 0) << said;
    EXPECT_NE(said.find("valid: "), std::string::npos) << said;
}

}  // namespace
