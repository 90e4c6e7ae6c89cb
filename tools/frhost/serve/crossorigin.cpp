#include "tools/frhost/serve/crossorigin.h"

#include <algorithm>
#include <cctype>

namespace frhost::serve {
namespace {

// What a browser may cache of one preflight, so that a till does not send
// one before every receipt.
constexpr const char* kPreflightMaxAgeSeconds = "600";

bool hostByte(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '[' || c == ']' || c == ':';
}

}  // namespace

CrossOriginPolicy::CrossOriginPolicy(std::vector<std::string> origins)
    : origins_(std::move(origins)) {}

bool CrossOriginPolicy::validOrigin(const std::string& text, std::string& error) {
    error =
        "--allow-origin takes SCHEME://HOST[:PORT] as a browser sends it, e.g. "
        "http://127.0.0.1:3000 (no path, no \"*\", no \"null\"): " +
        text;
    std::string rest;
    for (const char* scheme : {"http://", "https://"}) {
        if (text.rfind(scheme, 0) == 0) {
            rest = text.substr(std::string(scheme).size());
        }
    }
    if (rest.empty()) {
        return false;
    }
    // Browsers send the scheme and host in lower case: an origin written
    // otherwise would never match.
    return std::all_of(rest.begin(), rest.end(),
                       [](unsigned char c) { return hostByte(c) && !std::isupper(c); });
}

bool CrossOriginPolicy::allows(const std::string& origin) const {
    return std::find(origins_.begin(), origins_.end(), origin) != origins_.end();
}

HeaderList CrossOriginPolicy::answerHeaders(const std::string& origin) const {
    if (!allows(origin)) {
        return {};
    }
    return {
        {"Access-Control-Allow-Origin", origin},
        // The page reads whether an answer was a stored one given again,
        // and when to retry a busy service.
        {"Access-Control-Expose-Headers", "Idempotent-Replayed, Retry-After, WWW-Authenticate"}};
}

HeaderList CrossOriginPolicy::preflightHeaders(const std::string& origin,
                                               bool privateNetwork) const {
    HeaderList headers = answerHeaders(origin);
    if (headers.empty()) {
        return headers;
    }
    headers.emplace_back("Access-Control-Allow-Methods", "GET, POST");
    headers.emplace_back("Access-Control-Allow-Headers",
                         "Authorization, Content-Type, Idempotency-Key");
    headers.emplace_back("Access-Control-Max-Age", kPreflightMaxAgeSeconds);
    if (privateNetwork) {
        headers.emplace_back("Access-Control-Allow-Private-Network", "true");
    }
    return headers;
}

}  // namespace frhost::serve
