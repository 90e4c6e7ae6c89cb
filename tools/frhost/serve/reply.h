#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace frhost::serve {

// HTTP statuses of the service's answers.
namespace http {
inline constexpr int kOk = 200;
inline constexpr int kNoContent = 204;
inline constexpr int kBadRequest = 400;
inline constexpr int kUnauthorized = 401;
inline constexpr int kForbidden = 403;
inline constexpr int kNotFound = 404;
inline constexpr int kMethodNotAllowed = 405;
inline constexpr int kConflict = 409;
inline constexpr int kPayloadTooLarge = 413;
inline constexpr int kUnsupportedMediaType = 415;
inline constexpr int kRefused = 422;  // the register answered a non-zero status
inline constexpr int kInternalError = 500;
inline constexpr int kBadGateway = 502;
inline constexpr int kUnavailable = 503;
inline constexpr int kOutcomeUnknown = 504;
}  // namespace http

// One answer of the service: an HTTP status and a JSON body.
struct Reply {
    int status = http::kOk;
    nlohmann::json body = nlohmann::json::object();
};

// An answer without the register's: {"error": what}.
inline Reply errorReply(int status, const std::string& what) {
    return Reply{status, nlohmann::json{{"error", what}}};
}

}  // namespace frhost::serve
