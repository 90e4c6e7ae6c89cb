// The service's request bodies without the network: arbitrary text read as
// the service reads a POST body (the JSON reader, then the endpoint's own
// reading of the body into a job), and as fr_host reads a receipt or a
// registration file. Nothing may crash or throw; every refusal names its
// cause, in text that the service can put into its JSON answer.
//
// Input: a first line naming what reads the body (an endpoint's path, or
// "receipt-file" or "registration-file"), then the body. A first line that
// names none picks one by its length, so that every input reads somewhere.

#include "tools/frhost/jsoninput.h"
#include "tools/frhost/serve/endpoints.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "requestfuzz: %s\n", what);
        std::abort();
    }
}

// A refusal as the service answers it: the error must be there and must
// make a JSON text (nlohmann throws on malformed UTF-8 in a string).
void requireAnswerable(const std::string& error) {
    require(!error.empty(), "a refusal without a cause");
    try {
        static_cast<void>(nlohmann::json{{"error", error}}.dump());
    } catch (const nlohmann::json::exception&) {
        require(false, "a refusal's cause is not valid UTF-8");
    }
}

void readEndpointBody(const frhost::serve::Endpoint& endpoint, const std::string& text) {
    // As the service: a GET, or a POST without a body, is an empty object.
    nlohmann::json body = nlohmann::json::object();
    std::string error;
    if (endpoint.method == "POST" && !text.empty()) {
        std::optional<nlohmann::json> parsed = frhost::parseDocument(text, error);
        if (!parsed) {
            requireAnswerable(error);
            return;
        }
        body = std::move(*parsed);
    }
    error.clear();
    const frhost::serve::Job job = endpoint.prepare(body, error);
    if (!job) {
        requireAnswerable(error);
    }
}

template <typename Reader>
void readFile(Reader reader, const std::string& text) {
    std::string error;
    if (!reader(text, error)) {
        requireAnswerable(error);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto& endpoints = frhost::serve::endpoints();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t lineEnd = std::min(input.find('\n'), input.size());
    const std::string name = input.substr(0, lineEnd);
    const std::string text = lineEnd < input.size() ? input.substr(lineEnd + 1) : std::string();
    std::size_t choice = name.size() % (endpoints.size() + 2);
    for (std::size_t i = 0; i < endpoints.size(); ++i) {
        if (endpoints[i].path == name) {
            choice = i;
        }
    }
    if (name == "receipt-file") {
        choice = endpoints.size();
    } else if (name == "registration-file") {
        choice = endpoints.size() + 1;
    }
    if (choice < endpoints.size()) {
        readEndpointBody(endpoints[choice], text);
    } else if (choice == endpoints.size()) {
        readFile(frhost::parseReceiptJson, text);
    } else {
        readFile(frhost::parseRegistrationJson, text);
    }
    return 0;
}
