/*
 * Runs pages in a real browser against the register's HTTP service and checks what they show. The
 * Browser class turns each step into a WebDriver request to chromedriver, which steers Chromium;
 * the page then talks to the service on its own. One test starts fr_host as a child process and
 * uses the page it serves. The other serves two small till pages from origins of their own and has
 * the service allow just one. In both, the browser session has to end before chromedriver is
 * stopped.
 */
#include "tools/simboard/childprocess.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/servedregister.h"

// The test page of fr_host serve in headless Chromium, driven through
// chromedriver's WebDriver protocol (HTTP and JSON) as a cashier would use
// it: a receipt run from the page, and what the page then shows.

namespace {

using nlohmann::json;
using testing_support::ServedRegister;

constexpr const char* kChromium = "/usr/bin/chromium";
constexpr const char* kChromeDriver = "/usr/bin/chromedriver";
// The key under which WebDriver names an element.
constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";

// A loopback port nobody listens on at the moment it is asked for.
int freePort() {
    // Binding to port 0 lets the kernel choose a free port, and getsockname tells which one it
    // was. The result is 0 when either call fails.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// Waits until an HTTP GET of path answers at all.
bool waitForHttp(int port, const std::string& path, int timeoutMs) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(1, 0);
    // Only the pauses are counted, not the time the requests take, so the real wait can be longer
    // than timeoutMs.
    for (int waited = 0; waited < timeoutMs; waited += 100) {
        // The result is true for any HTTP response, an error status included: the question is
        // whether the server is up, not whether the path exists.
        if (client.Get(path.c_str())) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// One WebDriver session of headless Chromium.
class Browser {
  public:
    Browser(int driverPort, const std::string& profile) : driver_("127.0.0.1", driverPort) {
        // Chromedriver answers when a command has been carried out, and starting the browser may
        // take a while.
        driver_.set_read_timeout(60, 0);
        // As root the browser runs only without its sandbox; a profile of
        // its own keeps runs apart.
        json chromeOptions;
        chromeOptions["binary"] = kChromium;
        chromeOptions["args"] = {"--headless=new", "--no-sandbox", "--disable-gpu",
                                 "--disable-dev-shm-usage", "--user-data-dir=" + profile};
        json capabilities;
        capabilities["capabilities"]["alwaysMatch"]["goog:chromeOptions"] = chromeOptions;
        // Uses call and not command, since there is no session id yet to put into the path.
        const json session = call("POST", "/session", capabilities);
        // An error reply has no sessionId, so session_ stays empty. That marks the failed start
        // for started() and for the destructor; the constructor itself does not throw for it, so a
        // test has to ask started() before going on.
        session_ = session["value"].value("sessionId", "");
        EXPECT_FALSE(session_.empty()) << session.dump();
    }

    ~Browser() {
        if (!session_.empty()) {
            // Ends the session and with it the browser. Chromedriver must still be running here,
            // which is why the tests keep the Browser in an inner block.
            driver_.Delete(("/session/" + session_).c_str());
        }
    }

    bool started() const { return !session_.empty(); }

    void open(const std::string& url) { command("POST", "/url", {{"url", url}}); }

    std::string element(const std::string& css) {
        // The reply names the first match by an id. When nothing matches, the value holds an error
        // instead and the id comes back empty. The other helpers look their element up on each
        // call, so an id does not outlive a redraw of the page.
        const json found = command("POST", "/element", {{"using", "css selector"}, {"value", css}});
        return found["value"].value(kElementKey, "");
    }
    void type(const std::string& css, const std::string& text) {
        const std::string id = element(css);
        // Sending keys adds to what the field holds, so it is emptied first; otherwise a second
        // password would be appended to the first.
        command("POST", "/element/" + id + "/clear", json::object());
        command("POST", "/element/" + id + "/value", {{"text", text}});
    }
    void click(const std::string& css) {
        command("POST", "/element/" + element(css) + "/click", json::object());
    }
    std::string text(const std::string& css) {
        const json value = command("GET", "/element/" + element(css) + "/text", nullptr)["value"];
        // An error comes as an object, not a string. Dumped as text, it shows up in the failed
        // comparison of the caller.
        return value.is_string() ? value.get<std::string>() : value.dump();
    }
    json script(const std::string& body) {
        // WebDriver runs the body as a function, so the script needs a return statement to give a
        // value back.
        return command("POST", "/execute/sync",
                       {{"script", body}, {"args", json::array()}})["value"];
    }

    // Waits until the text of css is want, for at most timeoutMs; the text
    // it last had.
    std::string waitForText(const std::string& css, const std::string& want,
                            int timeoutMs = 20000) {
        // The last text is returned on a timeout too, so that comparing it with want shows what
        // the page had instead. The default limit of 20000 ms gives 100 looks, 200 ms apart.
        std::string now;
        for (int waited = 0; waited < timeoutMs; waited += 200) {
            now = text(css);
            if (now == want) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return now;
    }

  private:
    json command(const std::string& method, const std::string& path, const json& body) {
        return call(method, "/session/" + session_ + path, body);
    }
    json call(const std::string& method, const std::string& path, const json& body) {
        // The HTTP status is not looked at: WebDriver reports its errors as JSON as well, and the
        // callers find them in the value. The body is unused for GET.
        const httplib::Result result =
            method == "GET" ? driver_.Get(path.c_str())
                            : driver_.Post(path.c_str(), body.dump(), "application/json");
        if (!result) {
            ADD_FAILURE() << "chromedriver did not answer " << method << " " << path;
            return json::object();
        }
        // Parses without exceptions; a body that is not JSON gives a discarded value.
        return json::parse(result->body, nullptr, false);
    }

    httplib::Client driver_;
    std::string session_;
};

TEST(TestPageInBrowser, ReceiptRunFromThePageShowsItsAnswerStatusAndPaper) {
    ASSERT_TRUE(std::filesystem::exists(kChromium) && std::filesystem::exists(kChromeDriver))
        << "the browser test needs Debian's chromium and chromium-driver "
           "(scripts/install-deps.sh installs them)";
    // The fixture starts no service here, because the test runs fr_host itself.
    ServedRegister served({}, true, ServedRegister::Service::None);
    const std::string root = served.reg().root();
    const std::string bin = testing_support::programDirectory(FISCAL_BIN_DIR);

    // fr_host serve, as the README starts it, on a free loopback port.
    const int servicePort = freePort();
    simboard::ChildProcess service;
    std::string error;
    ASSERT_TRUE(service.start(bin + "/fr_host",
                              {"--port", served.reg().board().hostPort(), "serve", "--listen",
                               "127.0.0.1:" + std::to_string(servicePort)},
                              root, root + "/sim/fr_host-serve.log", error))
        << error;
    // A started process need not be listening yet, so the test waits for an answer; on failure the
    // log of the service is shown.
    ASSERT_TRUE(waitForHttp(servicePort, "/api", 10000))
        << testing_support::SimRegister::readFile(root + "/sim/fr_host-serve.log");

    const int driverPort = freePort();
    simboard::ChildProcess driver;
    ASSERT_TRUE(driver.start(kChromeDriver, {"--port=" + std::to_string(driverPort)}, root,
                             root + "/sim/chromedriver.log", error))
        << error;
    ASSERT_TRUE(waitForHttp(driverPort, "/status", 20000)) << "chromedriver did not start";

    // Taken before the receipt, because the picture's name is built from the next cut: after 2
    // cuts it is receipt-0003.png.
    const int cutsBefore = served.reg().cutsSoFar();
    {
        Browser browser(driverPort, root + "/sim/chromium-profile");
        ASSERT_TRUE(browser.started());
        browser.open("http://127.0.0.1:" + std::to_string(servicePort) + "/");

        // The status is refreshed live: registered, the shift open, and the
        // last document the shift open (registration 1, shift open 2).
        EXPECT_EQ(browser.waitForText("#lastDocument", "2"), "2");
        EXPECT_NE(browser.text("#flags").find("shift-open"), std::string::npos)
            << browser.text("#flags");
        EXPECT_EQ(browser.text("#shift"), "1 (open)");

        browser.type("#password", std::to_string(testing_support::kAdministrator.password));
        browser.click("#runReceipt");
        // Waiting for the code first means that the answer has arrived when the status and number
        // below are read, once each. The number is 3 because the shift open was document 2.
        EXPECT_EQ(browser.waitForText("#answerCode", "0"), "0") << browser.text("#answer");
        EXPECT_EQ(browser.text("#answerStatus"), "200");
        EXPECT_EQ(browser.text("#answerNumber"), "3");
        // The status follows the new receipt without a reload.
        EXPECT_EQ(browser.waitForText("#lastDocument", "3"), "3");
        EXPECT_EQ(browser.waitForText("#drawer", "45.90"), "45.90");

        // The receipt's paper is shown as a picture that the browser drew.
        char name[32];
        std::snprintf(name, sizeof name, "receipt-%04d.png", cutsBefore + 1);
        json shown;
        for (int waited = 0; waited < 20000; waited += 200) {
            // Lists only pictures that have finished loading with a real width; a broken image is
            // complete too, but has a natural width of 0.
            shown = browser.script(
                "return Array.from(document.querySelectorAll('#paper img'))"
                ".filter(i => i.complete && i.naturalWidth > 0).map(i => i.dataset.name);");
            if (shown.is_array() && std::find(shown.begin(), shown.end(), name) != shown.end()) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        EXPECT_NE(std::find(shown.begin(), shown.end(), name), shown.end())
            << name << " not among " << shown.dump();

        // A refusal is shown as the register's code, and nothing is made.
        browser.type("#password", "1");
        browser.click("#runReceipt");
        // The page still showed 200 from the first receipt, so the change to 422 tells that the
        // second answer is in. The checks after it depend on that wait.
        EXPECT_EQ(browser.waitForText("#answerStatus", "422"), "422") << browser.text("#answer");
        EXPECT_EQ(browser.text("#answerNumber"), "-");
        EXPECT_EQ(browser.text("#lastDocument"), "3");
    }
    driver.stop();
    service.stop();
}

// A till's own page, served from an origin of its own: it sends one
// receipt to the service through fetch, twice under one key, and shows what
// came back, or "blocked" when the browser refused it.
class TillPage {
  public:
    TillPage(int servicePort, const std::string& token) {
        // The body is pasted into the script as it is dumped, since JSON text serves as a
        // JavaScript object literal.
        const json body = testing_support::adminBody({{"receipt", testing_support::receiptJson()}});
        // The second send starts only after the first was answered, so it repeats a finished
        // request. Each answer becomes its status, document number and replay header, which reads
        // null when absent. Any rejected fetch ends as "blocked".
        page_ =
            "<!doctype html><title>till</title><p id=\"result\">running</p><script>\n"
            "const send = () => fetch('http://127.0.0.1:" +
            std::to_string(servicePort) +
            "/api/receipt', {method: 'POST', headers: {'Content-Type': 'application/json', "
            "'Authorization': 'Bearer " +
            token + "', 'Idempotency-Key': 'till-page-1'}, body: JSON.stringify(" + body.dump() +
            ")}).then(r => r.json().then(b => r.status + ' ' + b.documentNumber + ' ' + "
            "r.headers.get('Idempotent-Replayed')));\n"
            "send().then(first => send().then(again => first + ' / ' + again))\n"
            "  .then(t => { document.getElementById('result').textContent = t; },\n"
            "        () => { document.getElementById('result').textContent = 'blocked'; });\n"
            "</script>";
        // The handler reads page_ through this, so the object has to stay in place while the
        // server runs.
        server_.Get("/", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(page_, "text/html; charset=utf-8");
        });
        // Bound before the thread starts, so the port is known and origin() is valid once the
        // constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~TillPage() {
        // Makes listen_after_bind return; without it the join would not end.
        server_.stop();
        thread_.join();
    }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    std::string page_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

TEST(TestPageInBrowser, PageOfAnAllowedOriginSendsAReceiptAndAnotherIsBlocked) {
    ASSERT_TRUE(std::filesystem::exists(kChromium) && std::filesystem::exists(kChromeDriver))
        << "the browser test needs Debian's chromium and chromium-driver "
           "(scripts/install-deps.sh installs them)";
    ServedRegister served({}, true, ServedRegister::Service::None);
    const std::string root = served.reg().root();
    const std::string token = "till-token";
    // The temporary stream is closed at the end of the statement, so the token is on file before
    // the service starts.
    std::ofstream(root + "/token") << token << "\n";
    // The pages are written before the service starts: it gets a port
    // chosen first.
    const int servicePort = freePort();
    // Both pages carry the same token, key and receipt and differ in their port. An origin
    // includes the port, so the list of allowed origins is what tells them apart.
    TillPage allowed(servicePort, token);
    TillPage other(servicePort, token);
    frhost::serve::ServeOptions options;
    options.listen = "127.0.0.1:" + std::to_string(servicePort);
    options.tokenFile = root + "/token";
    options.allowedOrigins = {allowed.origin()};
    served.startService(options);
    // The pages have this port written into their scripts, so the service must have got exactly
    // this one.
    ASSERT_EQ(served.port(), servicePort);
    const auto lastDocument = [&] {
        // A status without the field gives -1, which the check for a number above 0 catches.
        return served.client(token).get("/api/status").body.value("lastDocumentNumber", -1);
    };
    const int before = lastDocument();
    ASSERT_GT(before, 0);

    const int driverPort = freePort();
    simboard::ChildProcess driver;
    std::string error;
    ASSERT_TRUE(driver.start(kChromeDriver, {"--port=" + std::to_string(driverPort)}, root,
                             root + "/sim/chromedriver.log", error))
        << error;
    ASSERT_TRUE(waitForHttp(driverPort, "/status", 20000)) << "chromedriver did not start";
    {
        Browser browser(driverPort, root + "/sim/chromium-profile");
        ASSERT_TRUE(browser.started());
        const std::string made = std::to_string(before + 1);
        // With 2 as the last document before, this is "200 3 null / 200 3 true": the repeat
        // returns the same document, marked as replayed, and makes no new one.
        const std::string want = "200 " + made + " null / 200 " + made + " true";
        browser.open(allowed.origin() + "/");
        EXPECT_EQ(browser.waitForText("#result", want), want);

        browser.open(other.origin() + "/");
        EXPECT_EQ(browser.waitForText("#result", "blocked"), "blocked");
    }
    driver.stop();
    // The blocked page's preflight was refused: its receipt never went.
    EXPECT_EQ(lastDocument(), before + 1);
}

}  // namespace
