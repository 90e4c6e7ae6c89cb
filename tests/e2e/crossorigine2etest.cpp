/*
 * Starts the HTTP service with a list of allowed origins and sends it the requests a browser would
 * send for a page, telling the cases apart by the Origin header. The checks look at the answer's
 * headers as much as at its status, since the browser decides from those headers whether the page
 * gets the answer. Preflights, the requests after them and the token are tried on a served
 * register, while the last test expects the service not to start at all.
 */
#include "tools/frhost/cli.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <httplib.h>

#include <gtest/gtest.h>

#include "support/servedregister.h"

// Pages of the origins the operator allows may call the service through the
// browser; every other origin is told nothing that would let its page in.

namespace {

using nlohmann::json;
using testing_support::adminBody;
using testing_support::receiptJson;
using testing_support::ServedRegister;

constexpr const char* kTill = "http://127.0.0.1:3000";

// Returned by value, so a test can add further options before it starts the service.
frhost::serve::ServeOptions allowingTheTill() {
    frhost::serve::ServeOptions options;
    options.allowedOrigins = {kTill, "https://till.shop.example"};
    return options;
}

// Sends only the OPTIONS request, never the receipt itself. The headers in more go out beside the
// three added here, which is how a test asks for private network access or names another Host.
httplib::Result preflight(httplib::Client& http, const std::string& origin,
                          httplib::Headers more = {}) {
    more.emplace("Origin", origin);
    more.emplace("Access-Control-Request-Method", "POST");
    more.emplace("Access-Control-Request-Headers", "authorization,content-type,idempotency-key");
    return http.Options("/api/receipt", more);
}

TEST(CrossOrigin, AllowedOriginsPreflightIsAnsweredAndNoOtherIs) {
    ServedRegister served(allowingTheTill());
    httplib::Client http("127.0.0.1", served.port());

    const httplib::Result allowed = preflight(http, kTill);
    // The result is empty when no answer came, so it is checked before anything is read through
    // it.
    ASSERT_TRUE(allowed);
    EXPECT_EQ(allowed->status, 204);
    // Two origins are allowed, but the answer must name just the one that asked: the header holds
    // a single origin, not a list.
    EXPECT_EQ(allowed->get_header_value("Access-Control-Allow-Origin"), kTill);
    EXPECT_EQ(allowed->get_header_value("Access-Control-Allow-Methods"), "GET, POST");
    // Each name is searched for separately, so the order of the list does not matter.
    const std::string headers = allowed->get_header_value("Access-Control-Allow-Headers");
    for (const char* header : {"Authorization", "Content-Type", "Idempotency-Key"}) {
        EXPECT_NE(headers.find(header), std::string::npos) << headers;
    }
    EXPECT_FALSE(allowed->has_header("Access-Control-Allow-Private-Network"));

    const httplib::Result privateNetwork =
        preflight(http, kTill, {{"Access-Control-Request-Private-Network", "true"}});
    ASSERT_TRUE(privateNetwork);
    EXPECT_EQ(privateNetwork->get_header_value("Access-Control-Allow-Private-Network"), "true");

    // Near misses of an allowed origin are other origins.
    for (const std::string& other :
         {std::string("http://127.0.0.1:3001"), std::string("https://127.0.0.1:3000"),
          std::string("http://127.0.0.1:3000.evil.example"), std::string("null"),
          std::string("http://evil.example")}) {
        const httplib::Result refused = preflight(http, other);
        ASSERT_TRUE(refused) << other;
        // The exact status is left open; without the allow headers the browser stops the request
        // whatever the status is.
        EXPECT_NE(refused->status, 204) << other;
        EXPECT_FALSE(refused->has_header("Access-Control-Allow-Origin")) << other;
        EXPECT_FALSE(refused->has_header("Access-Control-Allow-Headers")) << other;
    }

    // The Host rule still holds for an allowed origin's preflight.
    const httplib::Result rebound = preflight(http, kTill, {{"Host", "evil.example:8742"}});
    ASSERT_TRUE(rebound);
    // The Origin is the allowed one, so the refusal depends on the Host alone.
    EXPECT_EQ(rebound->status, 403);
    EXPECT_FALSE(rebound->has_header("Access-Control-Allow-Headers"));
}

TEST(CrossOrigin, AnswersNameOnlyAnAllowedOrigin) {
    ServedRegister served(allowingTheTill());
    httplib::Client http("127.0.0.1", served.port());
    const std::int64_t before = served.lastDocumentNumber();

    const httplib::Result made =
        http.Post("/api/receipt", {{"Origin", kTill}, {"Idempotency-Key", "page-1"}},
                  adminBody({{"receipt", receiptJson()}}).dump(), "application/json");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->status, 200) << made->body;
    EXPECT_EQ(made->get_header_value("Access-Control-Allow-Origin"), kTill);
    // A browser hides such a header from the page's script unless it is listed here.
    EXPECT_NE(made->get_header_value("Access-Control-Expose-Headers").find("Idempotent-Replayed"),
              std::string::npos);
    // Keeps a cache from handing an answer made for one origin to a page of another.
    EXPECT_EQ(made->get_header_value("Vary"), "Origin");

    const httplib::Result other = http.Get("/api/status", {{"Origin", "http://evil.example"}});
    ASSERT_TRUE(other);
    // The request is still served; the missing header is what makes the browser keep the answer
    // from the page.
    EXPECT_EQ(other->status, 200);
    EXPECT_FALSE(other->has_header("Access-Control-Allow-Origin"));
    // A form of another site still cannot post.
    const httplib::Result form = http.Post("/api/receipt", {{"Origin", "http://evil.example"}},
                                           "receipt=1", "application/x-www-form-urlencoded");
    ASSERT_TRUE(form);
    // A browser sends a form of this type without a preflight, so the service has to refuse the
    // content type itself.
    EXPECT_EQ(form->status, 415);
    EXPECT_FALSE(form->has_header("Access-Control-Allow-Origin"));
    // One more document in all: the JSON receipt was stored and the form added nothing.
    EXPECT_EQ(served.lastDocumentNumber(), before + 1);
}

// Browsers send no token with a preflight: it is answered without one, and
// the request that follows still needs it.
TEST(CrossOrigin, PreflightNeedsNoTokenButTheRequestDoes) {
    const std::string tokenFile = testing::TempDir() + "/cors-token";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // service starts. Its line ends in a newline that the header sent below does not carry.
    std::ofstream(tokenFile) << "till-token\n";
    frhost::serve::ServeOptions options = allowingTheTill();
    options.tokenFile = tokenFile;
    ServedRegister served(options);
    httplib::Client http("127.0.0.1", served.port());

    const httplib::Result allowed = preflight(http, kTill);
    ASSERT_TRUE(allowed);
    EXPECT_EQ(allowed->status, 204);
    const httplib::Result other = preflight(http, "http://evil.example");
    ASSERT_TRUE(other);
    // A preflight of another origin gets no exemption and is answered like a request without a
    // token.
    EXPECT_EQ(other->status, 401);
    EXPECT_FALSE(other->has_header("Access-Control-Allow-Origin"));

    const httplib::Result noToken = http.Get("/api/status", {{"Origin", kTill}});
    ASSERT_TRUE(noToken);
    EXPECT_EQ(noToken->status, 401);
    // The page can read why it was refused.
    EXPECT_EQ(noToken->get_header_value("Access-Control-Allow-Origin"), kTill);
    const httplib::Result withToken =
        http.Get("/api/status", {{"Origin", kTill}, {"Authorization", "Bearer till-token"}});
    ASSERT_TRUE(withToken);
    EXPECT_EQ(withToken->status, 200);
}

TEST(CrossOrigin, OriginsThatCouldLetAnyPageInAreRefusedAtStart) {
    // Each value stands beside a valid origin, so one bad entry is enough to refuse the start.
    // Some are no plain scheme, host and port: they end in a slash, carry a path, lack the scheme
    // or lack the host.
    for (const char* origin : {"*", "null", "http://127.0.0.1:3000/", "http://till/page",
                               "127.0.0.1:3000", "HTTP://Till.Example", "ftp://till", "http://"}) {
        frhost::serve::ServeOptions options;
        options.port = "/dev/null";
        options.listen = "127.0.0.1:0";
        options.allowedOrigins = {kTill, origin};
        std::ostringstream log;
        std::string error;
        EXPECT_EQ(frhost::serve::HttpService::start(options, log, error), nullptr) << origin;
        // The message must name the option, which shows that the origin was refused and not the
        // /dev/null port.
        EXPECT_NE(error.find("--allow-origin"), std::string::npos) << origin << ": " << error;
    }
    // The command line takes the option more than once.
    const char* argv[] = {"fr_host",        "--port", "/dev/null",      "serve",
                          "--allow-origin", kTill,    "--allow-origin", "null"};
    std::ostringstream out;
    std::ostringstream err;
    // Has to come before runCli, which reaches the serve command through this hook.
    frhost::setServeCommand(frhost::serve::runServe);
    // The bad value is in the second --allow-origin, so the usage error appears only if the
    // repeated option is read too.
    EXPECT_EQ(frhost::runCli(8, argv, out, err), frhost::kExitUsage);
    EXPECT_NE(err.str().find("--allow-origin takes"), std::string::npos) << err.str();
}

}  // namespace
