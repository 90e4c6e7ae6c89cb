#include "tools/frhost/serve/service.h"

#include "tools/frhost/cli.h"
#include "tools/frhost/jsoninput.h"
#include "tools/frhost/serve/crossorigin.h"
#include "tools/frhost/serve/endpoints.h"
#include "tools/frhost/serve/gatedserver.h"
#include "tools/frhost/serve/idempotencyjournal.h"
#include "tools/frhost/serve/keyedrequests.h"
#include "tools/frhost/serve/openapidocument.h"
#include "tools/frhost/serve/registerline.h"
#include "tools/frhost/serve/requestqueue.h"
#include "tools/frhost/serve/testpage.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <thread>

#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>

namespace frhost::serve {
namespace {

using nlohmann::json;

constexpr const char* kDefaultHost = "127.0.0.1";
constexpr const char* kPaperNamePattern = "receipt-[0-9]{4,6}\\.png";
// The emulator writes each receipt's text beside its picture.
constexpr const char* kPaperFilePattern = "receipt-[0-9]{4,6}\\.(png|txt)";

// Only the loopback addresses, written as numbers, count as local: a name
// such as localhost could resolve to anything.
bool isLoopback(const std::string& host) {
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

bool parseListen(const std::string& text, std::string& host, int& port, std::string& error) {
    if (text.empty()) {
        host = kDefaultHost;
        port = kDefaultHttpPort;
        return true;
    }
    const std::size_t colon = text.rfind(':');
    const std::string portText = colon == std::string::npos ? "" : text.substr(colon + 1);
    host = colon == std::string::npos ? "" : text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    char* end = nullptr;
    const long value = portText.empty() ? -1 : std::strtol(portText.c_str(), &end, 10);
    if (host.empty() || value < 0 || value > 65535 || *end != '\0') {
        error = "--listen takes ADDRESS:PORT, e.g. 127.0.0.1:" + std::to_string(kDefaultHttpPort) +
                " (port 0: any free port)";
        return false;
    }
    port = static_cast<int>(value);
    return true;
}

// The token file's content without its trailing line end; it is never
// logged or shown.
bool readToken(const std::string& path, std::string& token, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the token file " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    token = text.str();
    if (!token.empty() && token.back() == '\n') {
        token.pop_back();
        if (!token.empty() && token.back() == '\r') {
            token.pop_back();
        }
    }
    if (token.empty()) {
        error = "the token file " + path + " is empty";
        return false;
    }
    return true;
}

// Takes as long whatever the first differing byte is, so that the token
// cannot be guessed byte by byte from the answer times.
bool sameSecret(const std::string& given, const std::string& secret) {
    unsigned char difference = given.size() == secret.size() ? 0 : 1;
    for (std::size_t i = 0; i < given.size(); ++i) {
        difference |= static_cast<unsigned char>(given[i] ^ secret[i % secret.size()]);
    }
    return difference == 0;
}

std::string defaultPaperDirectory(const std::string& port) {
    const std::string suffix = "/host/ttyGS0";
    if (port.size() <= suffix.size() ||
        port.compare(port.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return "";
    }
    const std::string paper = port.substr(0, port.size() - suffix.size()) + "/paper";
    std::error_code ec;
    return std::filesystem::is_directory(paper, ec) ? paper : "";
}

// The path arrives decoded: a %0A in it would start a forged log line, and
// other control bytes would act on the terminal that shows the log.
std::string escapedForLog(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || byte == '\\') {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

// The test page and the pictures may not be framed by another site's page,
// nor load anything from elsewhere. The test page's own script and style
// are written in the page, which its policy allows them, and it shows the
// pictures it fetched (with the token) as blob: addresses of its own.
void forbidFraming(httplib::Response& res, bool inlinePage = false) {
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Content-Security-Policy",
                   inlinePage ? "default-src 'self'; script-src 'self' 'unsafe-inline'; "
                                "style-src 'self' 'unsafe-inline'; img-src 'self' blob:; "
                                "frame-ancestors 'none'"
                              : "default-src 'self'; frame-ancestors 'none'");
}

void sendJson(httplib::Response& res, int status, const json& body) {
    res.status = status;
    // A text of the request echoed in an error may hold malformed UTF-8.
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

// The media type alone, before any parameter, in any case:
// "Application/JSON; charset=utf-8" is JSON, "application/jsonx" is not.
bool isJsonBody(const httplib::Request& req) {
    std::string type = req.get_header_value("Content-Type");
    type = type.substr(0, type.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) {
        type.pop_back();
    }
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return type == "application/json";
}

// The methods a path takes, for a 405's Allow; empty for a path that is not
// the service's. HEAD is taken only where the answer is the service's own:
// on an endpoint it would run the register's command for an answer that is
// never sent.
std::string allowedMethods(const std::string& path) {
    std::string allow;
    for (const Endpoint& endpoint : endpoints()) {
        if (endpoint.path == path) {
            allow += (allow.empty() ? "" : ", ") + endpoint.method;
        }
    }
    static const std::regex ownPages(std::string("/|/api|/paper|/paper/") + kPaperNamePattern);
    if (allow.empty() && std::regex_match(path, ownPages)) {
        allow = "GET, HEAD";
    }
    return allow;
}

GateOptions gateOptions() {
    GateOptions options;
    options.maxBodyBytes = kMaxBodyBytes;
    return options;
}

}  // namespace

class HttpService::Impl {
  public:
    Impl(const ServeOptions& options, std::ostream& log, std::string token, std::string host,
         std::unique_ptr<IdempotencyJournal> journal)
        : log_(log),
          token_(std::move(token)),
          host_(std::move(host)),
          paper_(options.paperDirectory.empty() ? defaultPaperDirectory(options.port)
                                                : options.paperDirectory),
          line_(LineOptions{options.port, options.timeoutMs, 1000, options.recoveryWaitMs,
                            options.requestSent}),
          queue_(line_, options.queueCapacity),
          journal_(std::move(journal)),
          keyed_(*journal_, queue_, options.keepKeys),
          crossOrigin_(options.allowedOrigins) {
        const std::size_t threads = std::max(options.queueCapacity + 8, server_.workersNeeded());
        server_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
        server_.set_payload_max_length(kMaxBodyBytes);
        server_.set_pre_routing_handler(
            [this](const httplib::Request& req, httplib::Response& res) {
                if (answerPreflight(req, res)) {
                    return httplib::Server::HandlerResponse::Handled;
                }
                addCrossOriginHeaders(req, res);
                return admit(req, res) && !refusedMethod(req, res)
                           ? httplib::Server::HandlerResponse::Unhandled
                           : httplib::Server::HandlerResponse::Handled;
            });
        // Every fault httplib answers itself (no such path, too large a
        // body) gets a JSON body too; the service's own answers keep theirs.
        server_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
            if (res.body.empty()) {
                const std::string what =
                    res.status == http::kPayloadTooLarge
                        ? "the body is larger than " + std::to_string(kMaxBodyBytes) + " bytes"
                    : res.status == http::kNotFound ? "no such endpoint (GET /api lists them)"
                                                    : "HTTP status " + std::to_string(res.status);
                sendJson(res, res.status, json{{"error", what}});
            }
        });
        // The method, path and status only: bodies carry passwords.
        server_.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
            std::lock_guard<std::mutex> lock(logMutex_);
            log_ << "fr_host serve: " << escapedForLog(req.method) << " " << escapedForLog(req.path)
                 << " " << res.status << "\n"
                 << std::flush;
        });
        addRoutes();
    }

    ~Impl() { stop(); }

    bool openLine(std::string& error) { return line_.open(error); }

    bool bind(int port, std::string& error) {
        // The library's own options add SO_REUSEPORT, with which a second
        // service on the port would start too and the kernel would share
        // the requests between two registers.
        server_.set_socket_options([](int sock) {
            int yes = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        errno = 0;
        port_ = port == 0 ? server_.bind_to_any_port(host_) : port;
        if (port_ <= 0 || (port != 0 && !server_.bind_to_port(host_, port))) {
            const int cause = errno;
            error = "cannot listen on " + host_ + ":" + std::to_string(port) +
                    (cause == EADDRINUSE ? std::string(": address in use")
                     : cause != 0        ? ": " + std::string(std::strerror(cause))
                                         : std::string());
            return false;
        }
        server_.deepenBacklog();
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // A stop before the listening thread runs would be missed, and the
        // thread would accept for ever.
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    void stop() {
        server_.stop();
        server_.cutWaiting();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    const std::string& host() const { return host_; }
    int port() const { return port_; }

    // Before the first request is taken: what an earlier run left.
    void settleKeysAtStart() { keyed_.settleAtStart(); }

  private:
    // The token, when there is one, on every path but the test page (which
    // holds nothing and asks for the token itself). Without a token the
    // service is on the loopback address, where a web page of any other
    // site could still reach it through the browser: the Host must name
    // this service (no DNS rebinding), and a POST must say it is JSON, which
    // a cross-site form cannot send without the browser asking first.
    // A refusal here comes before the body is read: the connection is closed
    // after it, or the unread body would be parsed as the next request (and
    // logged, password and all, as its request line).
    bool admit(const httplib::Request& req, httplib::Response& res) {
        if (!token_.empty()) {
            if (req.path == "/") {
                return true;
            }
            const std::string header = req.get_header_value("Authorization");
            const std::string prefix = "Bearer ";
            if (header.rfind(prefix, 0) != 0 || !sameSecret(header.substr(prefix.size()), token_)) {
                res.set_header("WWW-Authenticate", "Bearer");
                GatedServer::closeAfterThisRequest(res);
                sendJson(
                    res, http::kUnauthorized,
                    json{{"error", "a valid \"Authorization: Bearer TOKEN\" header is required"}});
                return false;
            }
        } else if (!hostIsOurs(req.get_header_value("Host"))) {
            GatedServer::closeAfterThisRequest(res);
            sendJson(res, http::kForbidden,
                     json{{"error", "the Host header does not name this service"}});
            return false;
        }
        if (req.method == "POST" && !isJsonBody(req)) {
            GatedServer::closeAfterThisRequest(res);
            sendJson(res, http::kUnsupportedMediaType,
                     json{{"error", "a POST must have Content-Type: application/json"}});
            return false;
        }
        return true;
    }

    // A known path asked with a method it does not take: 405 before anything
    // of the body is read. OPTIONS is left to the routes.
    bool refusedMethod(const httplib::Request& req, httplib::Response& res) {
        const std::string allow = allowedMethods(req.path);
        if (allow.empty() || req.method == "OPTIONS") {
            return false;
        }
        std::size_t at = 0;
        while ((at = allow.find(req.method, at)) != std::string::npos) {
            const std::size_t end = at + req.method.size();
            if ((at == 0 || allow[at - 1] == ' ') && (end == allow.size() || allow[end] == ',')) {
                return false;
            }
            at = end;
        }
        res.set_header("Allow", allow);
        GatedServer::closeAfterThisRequest(res);
        sendJson(res, http::kMethodNotAllowed,
                 json{{"error", req.method + " is not taken here; Allow: " + allow}});
        return true;
    }

    // A browser's preflight carries no token: an allowed origin's is
    // answered before the token is asked for, and only where the Host rule
    // holds. Any other preflight goes on, and is refused as any request.
    bool answerPreflight(const httplib::Request& req, httplib::Response& res) const {
        const std::string origin = req.get_header_value("Origin");
        if (req.method != "OPTIONS" || !req.has_header("Access-Control-Request-Method") ||
            !crossOrigin_.allows(origin) ||
            (token_.empty() && !hostIsOurs(req.get_header_value("Host")))) {
            return false;
        }
        const bool privateNetwork =
            req.get_header_value("Access-Control-Request-Private-Network") == "true";
        for (const auto& [name, value] : crossOrigin_.preflightHeaders(origin, privateNetwork)) {
            res.set_header(name, value);
        }
        res.set_header("Vary", "Origin");
        res.status = http::kNoContent;
        return true;
    }

    // On every answer, refusals included, so that an allowed page can read
    // why it was refused.
    void addCrossOriginHeaders(const httplib::Request& req, httplib::Response& res) const {
        if (crossOrigin_.empty()) {
            return;
        }
        res.set_header("Vary", "Origin");
        for (const auto& [name, value] :
             crossOrigin_.answerHeaders(req.get_header_value("Origin"))) {
            res.set_header(name, value);
        }
    }

    bool hostIsOurs(const std::string& host) const {
        const std::string port = ":" + std::to_string(port_);
        for (const std::string& name :
             {host_, std::string("localhost"), std::string("127.0.0.1"), std::string("[::1]")}) {
            if (host == name + port || (port_ == 80 && host == name)) {
                return true;
            }
        }
        return false;
    }

    void addRoutes() {
        for (const Endpoint& endpoint : endpoints()) {
            if (endpoint.method == "GET") {
                server_.Get(endpoint.path,
                            [this, &endpoint](const httplib::Request& req, httplib::Response& res) {
                                serveEndpoint(endpoint, req, "", res);
                            });
            } else {
                server_.Post(endpoint.path,
                             [this, &endpoint](const httplib::Request& req, httplib::Response& res,
                                               const httplib::ContentReader& reader) {
                                 servePost(endpoint, req, reader, res);
                             });
            }
        }
        server_.Get("/api", [](const httplib::Request&, httplib::Response& res) {
            json list = json::array();
            for (const Endpoint& endpoint : endpoints()) {
                list.push_back({{"method", endpoint.method},
                                {"path", endpoint.path},
                                {"summary", endpoint.summary}});
            }
            sendJson(res, http::kOk, json{{"endpoints", list}});
        });
        addDescriptionRoute();
        server_.Get("/", [](const httplib::Request&, httplib::Response& res) {
            forbidFraming(res, true);
            res.set_content(kTestPage, "text/html; charset=utf-8");
        });
        server_.Get("/paper", [this](const httplib::Request&, httplib::Response& res) {
            sendJson(res, http::kOk, json{{"pictures", paperPictures()}});
        });
        server_.Get(std::string("/paper/(") + kPaperFilePattern + ")",
                    [this](const httplib::Request& req, httplib::Response& res) {
                        servePicture(req.matches[1], res);
                    });
    }

    // The body is read through a reader that stops at the limit, chunked or
    // not; an empty body is an empty object.
    void servePost(const Endpoint& endpoint, const httplib::Request& req,
                   const httplib::ContentReader& reader, httplib::Response& res) {
        std::string text;
        const BodyRead read = server_.readBody(req, res, reader, text);
        if (read == BodyRead::Whole) {
            serveEndpoint(endpoint, req, text, res);
        } else {
            sendJson(res, read == BodyRead::TooLarge ? http::kPayloadTooLarge : http::kBadRequest,
                     json{{"error", read == BodyRead::TooLarge
                                        ? "the body is larger than " +
                                              std::to_string(kMaxBodyBytes) + " bytes"
                                        : std::string("the body could not be read")}});
        }
    }

    void addDescriptionRoute() {
        server_.Get("/api/openapi.json", [](const httplib::Request&, httplib::Response& res) {
            static const json description = openApiDocument(endpoints());
            sendJson(res, http::kOk, description);
        });
    }

    void serveEndpoint(const Endpoint& endpoint, const httplib::Request& req,
                       const std::string& text, httplib::Response& res) {
        GatedServer::requestRead();
        json body = json::object();
        if (!text.empty()) {
            std::string problem;
            std::optional<json> parsed = parseDocument(text, problem);
            if (!parsed) {
                sendJson(res, http::kBadRequest, json{{"error", problem}});
                return;
            }
            body = std::move(*parsed);
        }
        std::string error;
        Job job = endpoint.prepare(body, error);
        if (!job) {
            sendJson(res, http::kBadRequest, json{{"error", error}});
            return;
        }
        if (endpoint.document) {
            serveDocument(endpoint, req, body, std::move(job), res);
            return;
        }
        const std::optional<Reply> reply =
            queue_.run(std::move(job), endpoint.method == "GET" ? Lane::Reads : Lane::Documents);
        if (!reply) {
            sendBusy(res);
            return;
        }
        sendJson(res, reply->status, reply->body);
    }

    void sendBusy(httplib::Response& res) {
        res.set_header("Retry-After", "1");
        sendJson(res, http::kUnavailable,
                 json{{"error", "busy: " + std::to_string(queue_.capacity()) +
                                    " requests are waiting for the register already"}});
    }

    // A fiscal document, with its Idempotency-Key when it has one.
    void serveDocument(const Endpoint& endpoint, const httplib::Request& req, const json& body,
                       Job job, httplib::Response& res) {
        const std::string key = req.get_header_value("Idempotency-Key");
        if (req.has_header("Idempotency-Key") && !validIdempotencyKey(key)) {
            sendJson(res, http::kBadRequest,
                     json{{"error", "Idempotency-Key must be 1 to " +
                                        std::to_string(kMaxIdempotencyKeyBytes) +
                                        " printable ASCII characters"}});
            return;
        }
        const std::optional<DocumentReply> reply =
            keyed_.serve(key, endpoint.path, body, *endpoint.document, std::move(job));
        if (!reply) {
            sendBusy(res);
            return;
        }
        if (reply->replayed) {
            res.set_header("Idempotent-Replayed", "true");
        }
        sendJson(res, reply->reply.status, reply->reply.body);
    }

    json paperPictures() const {
        json names = json::array();
        if (paper_.empty()) {
            return names;
        }
        const std::regex pattern(kPaperNamePattern);
        std::vector<std::string> found;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(paper_, ec)) {
            const std::string name = entry.path().filename().string();
            if (std::regex_match(name, pattern)) {
                found.push_back(name);
            }
        }
        std::sort(found.begin(), found.end());
        for (const std::string& name : found) {
            names.push_back(name);
        }
        return names;
    }

    // The name matched the picture pattern, so it holds no directory part:
    // nothing from the request chooses another file.
    void servePicture(const std::string& name, httplib::Response& res) const {
        std::ifstream in(paper_.empty() ? "" : paper_ + "/" + name, std::ios::binary);
        if (paper_.empty() || !in) {
            sendJson(res, http::kNotFound, json{{"error", "no such paper"}});
            return;
        }
        std::stringstream bytes;
        bytes << in.rdbuf();
        forbidFraming(res);
        const bool text = name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0;
        res.set_content(bytes.str(), text ? "text/plain; charset=utf-8" : "image/png");
    }

    std::ostream& log_;
    std::mutex logMutex_;
    const std::string token_;
    const std::string host_;
    const std::string paper_;
    RegisterLine line_;
    RequestQueue queue_;
    std::unique_ptr<IdempotencyJournal> journal_;
    KeyedRequests keyed_;
    const CrossOriginPolicy crossOrigin_;
    GatedServer server_{gateOptions()};
    int port_ = 0;
    std::thread thread_;
};

std::unique_ptr<HttpService> HttpService::start(const ServeOptions& options, std::ostream& log,
                                                std::string& error, int* exitCode) {
    if (exitCode != nullptr) {
        *exitCode = kExitUsage;
    }
    std::string host;
    int port = 0;
    if (!parseListen(options.listen, host, port, error)) {
        return nullptr;
    }
    std::string token;
    if (!options.tokenFile.empty()) {
        if (!readToken(options.tokenFile, token, error)) {
            return nullptr;
        }
    } else if (!isLoopback(host)) {
        error = "listening on " + host +
                " needs --token-file FILE: requests from other computers must carry its token";
        return nullptr;
    }
    for (const std::string& origin : options.allowedOrigins) {
        if (!CrossOriginPolicy::validOrigin(origin, error)) {
            return nullptr;
        }
    }
    if (options.queueCapacity == 0) {
        error = "the queue needs room for at least one request";
        return nullptr;
    }
    std::unique_ptr<IdempotencyJournal> journal =
        IdempotencyJournal::open(options.statePath.empty() ? ":memory:" : options.statePath, error);
    if (!journal) {
        return nullptr;
    }
    auto impl = std::make_unique<Impl>(options, log, std::move(token), host, std::move(journal));
    if (!impl->openLine(error)) {
        if (exitCode != nullptr) {
            *exitCode = kExitPort;
        }
        return nullptr;
    }
    impl->settleKeysAtStart();
    if (!impl->bind(port, error)) {
        if (exitCode != nullptr) {
            *exitCode = kExitPort;
        }
        return nullptr;
    }
    return std::unique_ptr<HttpService>(new HttpService(std::move(impl)));
}

HttpService::HttpService(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpService::~HttpService() = default;
const std::string& HttpService::host() const {
    return impl_->host();
}
int HttpService::port() const {
    return impl_->port();
}
void HttpService::stop() {
    impl_->stop();
}

int runServe(const ServeOptions& options, std::ostream& out, std::ostream& err) {
    // The signals that end the service are taken by sigwait below; blocked
    // before the service's threads start, so that none of them takes one.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::string error;
    ServeOptions given = options;
    if (given.statePath.empty() && (given.statePath = defaultKeysPath()).empty()) {
        err << "fr_host: serve: no state directory is known: give --state FILE\n";
        return kExitUsage;
    }
    int exitCode = kExitUsage;
    const std::unique_ptr<HttpService> service = HttpService::start(given, err, error, &exitCode);
    if (!service) {
        err << "fr_host: serve: " << error << "\n";
        return exitCode;
    }
    out << "fr_host: serving http://" << service->host() << ":" << service->port()
        << "/ for the register on " << options.port << "\n"
        << std::flush;
    int signal = 0;
    sigwait(&stopSignals, &signal);
    service->stop();
    return kExitOk;
}

}  // namespace frhost::serve
