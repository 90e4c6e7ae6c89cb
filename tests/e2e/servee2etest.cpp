#include "codec/statuscode.h"
#include "platform/board.h"
#include "stores/sdarchive.h"
#include "tools/frarchive/cli.h"
#include "tools/frhost/cli.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>

#include <gtest/gtest.h>

#include "support/servedregister.h"

// fr_host serve driven over HTTP as a web point-of-sale program drives it,
// against a simulated register.

namespace {

using nlohmann::json;
using testing_support::adminBody;
using testing_support::HttpAnswer;
using testing_support::receiptJson;
using testing_support::ServedRegister;

frhost::serve::ServeOptions quickOptions() {
    frhost::serve::ServeOptions options;
    // The register is gone in some tests: short waits keep them short.
    options.timeoutMs = 3000;
    options.recoveryWaitMs = 20000;
    return options;
}

// ------------------------------------------------------------ main paths

TEST(ServeEndToEnd, AnswersCarryTheCommandLinesNames) {
    ServedRegister served;
    auto http = served.client();
    for (const std::string command : {"shift", "status", "model"}) {
        const HttpAnswer answer = http.get("/api/" + command);
        ASSERT_EQ(answer.status, 200) << answer.text;
        EXPECT_EQ(answer.body["code"], 0);
        EXPECT_EQ(answer.body["message"], frhost::statusText(0));
        // fr_host --json on the same line (the service is idle meanwhile).
        const std::string port = served.reg().board().hostPort();
        const char* argv[] = {"fr_host", "--port", port.c_str(), "--json", command.c_str()};
        std::ostringstream out;
        std::ostringstream err;
        ASSERT_EQ(frhost::runCli(5, argv, out, err), frhost::kExitOk) << err.str();
        json cli = json::parse(out.str());
        cli.erase("id");
        for (const auto& [name, value] : cli.items()) {
            if (name.find("Time") == std::string::npos) {
                EXPECT_EQ(answer.body[name], value) << command << "." << name;
            } else {
                EXPECT_TRUE(answer.body.contains(name)) << command << "." << name;
            }
        }
    }
}

TEST(ServeEndToEnd, ReceiptIsMadeAndTheStatusFollows) {
    ServedRegister served;
    auto http = served.client();
    const std::int64_t before = served.lastDocumentNumber();
    const HttpAnswer made = http.post("/api/receipt", adminBody({{"receipt", receiptJson(3)}}));
    ASSERT_EQ(made.status, 200) << made.text;
    EXPECT_EQ(made.body["code"], 0);
    EXPECT_EQ(made.body["documentNumber"], before + 1);
    EXPECT_EQ(made.body["total"], "34.50");
    EXPECT_EQ(made.body["receiptNumber"], 1);
    EXPECT_EQ(served.lastDocumentNumber(), before + 1);
    const HttpAnswer shift = http.get("/api/shift");
    EXPECT_EQ(shift.body["cashInDrawer"], "34.50") << shift.text;
}

// Every group of endpoints once, in a shop's order: each row's answer and a
// field it must carry.
TEST(ServeEndToEnd, EveryEndpointGroupServesItsMainPath) {
    ServedRegister served({}, false);
    auto http = served.client();
    struct Case {
        const char* method;
        const char* path;
        json body;
        int status;
        const char* field;  // a field the answer carries
    };
    const json registration = {
        {"inn", "7701234567"},
        {"regNumber", "0000000001012345"},
        {"userName", "Shop"},
        {"settlementPlace", "Shop 1"},
        {"settlementAddress", "Tver"},
        {"taxRates", {{{"number", 1}, {"method", 1}, {"rate", "20.00"}, {"name", "VAT"}}}}};
    const std::vector<Case> cases = {
        {"GET", "/api/version", {}, 200, "firmware"},
        {"GET", "/api/model", {}, 200, "modelName"},
        {"GET", "/api/registration", {}, 200, "tags"},
        {"POST", "/api/registration/preview", adminBody({{"registration", registration}}), 200,
         "previewed"},
        {"POST", "/api/shift/open", adminBody(), 200, "shiftNumber"},
        {"POST", "/api/cash-in", adminBody({{"amount", "500.00"}}), 200, "cashInDrawer"},
        {"POST", "/api/receipt", adminBody({{"receipt", receiptJson(2)}}), 200, "total"},
        {"POST", "/api/cash-out", adminBody({{"amount", "100.00"}}), 200, "cashInDrawer"},
        {"GET", "/api/open-document", {}, 422, "message"},
        {"POST", "/api/cancel", json::object(), 422, "code"},
        {"GET", "/api/counters", {}, 200, "sections"},
        {"GET", "/api/counters/shift", {}, 200, "shiftNumber"},
        {"POST", "/api/report", adminBody({{"kind", "x"}}), 200, "code"},
        {"POST", "/api/copy", adminBody({{"number", 1}}), 200, "code"},
        {"POST", "/api/control-tape", adminBody(), 200, "code"},
        {"POST", "/api/cashier/read", adminBody({{"number", 20}}), 200, "rights"},
        {"POST", "/api/section/write", adminBody({{"number", 3}, {"name", "Dairy"}}), 200, "name"},
        {"POST", "/api/discount/write",
         adminBody({{"number", 2}, {"kind", "percent"}, {"value", "5"}}), 200, "kind"},
        {"POST", "/api/discount/read", adminBody({{"number", 2}}), 200, "value"},
        {"GET", "/api/clock", {}, 200, "localTime"},
        {"POST", "/api/settings/read", adminBody(), 200, "rounding"},
        {"POST", "/api/printer-settings/read", adminBody(), 200, "paperWidth"},
        {"POST", "/api/shift/close", adminBody(), 200, "shiftNumber"},
        {"POST", "/api/report", adminBody({{"kind", "shifts"}, {"first", 1}, {"last", 1}}), 200,
         "code"},
    };
    for (const Case& c : cases) {
        const HttpAnswer answer =
            std::string(c.method) == "GET" ? http.get(c.path) : http.post(c.path, c.body);
        EXPECT_EQ(answer.status, c.status) << c.method << " " << c.path << ": " << answer.text;
        EXPECT_TRUE(answer.body.contains(c.field))
            << c.method << " " << c.path << " lacks " << c.field << ": " << answer.text;
    }
    // The cancel with nothing open is the register's refusal, passed on.
    EXPECT_EQ(http.post("/api/cancel", json::object()).body["code"], StatusCode::kNoDocumentOpen);
}

// ------------------------------------------------------------ bad input

TEST(ServeEndToEnd, BadInputIsRefusedWithItsFieldAndNothingReachesTheRegister) {
    ServedRegister served;
    auto http = served.client();
    const std::int64_t before = served.lastDocumentNumber();
    const int cutsBefore = served.reg().cutsSoFar();
    json unknownItemField = receiptJson();
    unknownItemField["items"][0]["colour"] = "red";
    json textPrice = receiptJson();
    textPrice["items"][0]["price"] = 12.5;
    json taxOutOfRange = receiptJson();
    taxOutOfRange["items"][0]["taxRate"] = 6;
    json escapeInName = receiptJson();
    escapeInName["items"][0]["name"] = "Br\x1b@ead";
    struct Case {
        const char* path;
        std::string body;
        int status;
        const char* error;  // what the error names
    };
    const std::vector<Case> cases = {
        {"/api/receipt", "{\"cashier\": 20,", 400, "not valid JSON"},
        {"/api/receipt", "[1, 2]", 400, "the body must be a JSON object"},
        {"/api/receipt", adminBody({{"receipt", receiptJson()}, {"colour", 1}}).dump(), 400,
         "colour: unknown field"},
        {"/api/receipt", adminBody({{"receipt", unknownItemField}}).dump(), 400,
         "receipt.items[1].colour: unknown field"},
        {"/api/receipt", adminBody({{"receipt", textPrice}}).dump(), 400,
         "receipt.items[1].price: must be text"},
        {"/api/receipt", adminBody({{"receipt", taxOutOfRange}}).dump(), 400,
         "receipt.items[1].taxRate: must be a whole number from 1 to 5"},
        {"/api/receipt", adminBody().dump(), 400, "receipt: is required"},
        {"/api/receipt", json{{"cashier", 20}, {"receipt", receiptJson()}}.dump(), 400,
         "password: is required"},
        {"/api/receipt", json{{"cashier", 21}, {"password", 1}, {"receipt", receiptJson()}}.dump(),
         400, "cashier: must be a whole number from 1 to 20"},
        {"/api/receipt",
         json{{"cashier", "20"}, {"password", 1}, {"receipt", receiptJson()}}.dump(), 400,
         "cashier: must be a whole number"},
        {"/api/receipt", json{{"cashier", 20}, {"password", -1}, {"receipt", receiptJson()}}.dump(),
         400, "password: must be a whole number from 0 to 4294967295"},
        {"/api/cash-in", adminBody({{"amount", "1.234"}}).dump(), 400,
         "amount: must be a number with at most two decimals"},
        {"/api/cash-out", adminBody({{"amount", 5}}).dump(), 400, "amount: must be text"},
        {"/api/copy", adminBody({{"number", 0}}).dump(), 400, "number: must be a whole number"},
        {"/api/report", adminBody({{"kind", "z"}}).dump(), 400, "kind: must be x"},
        {"/api/report", adminBody({{"kind", "x"}, {"from", "2026-01-01 00:00:00"}}).dump(), 400,
         "from: belongs to the period report only"},
        {"/api/report",
         adminBody({{"kind", "period"}, {"from", "yesterday"}, {"to", "today"}}).dump(), 400,
         "from: must be a local time"},
        {"/api/shift/close", adminBody({{"operator", std::string(256, 'a')}}).dump(), 400,
         "operator: must be 0 to 255 characters long"},
        {"/api/cancel", "{\"now\": true}", 400, "now: unknown field"},
        {"/api/receipt", adminBody({{"receipt", escapeInName}}).dump(), 400,
         "receipt.items[1].name: holds a control byte"},
        {"/api/shift/close", adminBody({{"operator", "Ivanov\x1b]0;x\x07"}}).dump(), 400,
         "operator: holds a control byte"},
        {"/api/section/write", adminBody({{"number", 1}, {"name", "Milk\x1b@"}}).dump(), 400,
         "holds a control byte"},
        {"/api/cash-in", "{\"cashier\": 20, \"password\": 1e400, \"amount\": \"1\"}", 400,
         "password: "},
        {"/api/receipt", "{\"cashier\": \"\xff\xfe\"}", 400, "not valid JSON"},
        {"/api/receipt", std::string(frhost::serve::kMaxBodyBytes + 1, ' '), 413, "larger than"},
    };
    for (const Case& c : cases) {
        const HttpAnswer answer = http.postText(c.path, c.body);
        EXPECT_EQ(answer.status, c.status)
            << c.path << " " << c.body.substr(0, 80) << ": " << answer.text;
        EXPECT_NE(answer.body.value("error", std::string()).find(c.error), std::string::npos)
            << c.path << " " << c.body.substr(0, 80) << ": " << answer.text;
    }
    // A body that does not say it is JSON is not taken either; the media
    // type is matched whole and in any case.
    EXPECT_EQ(http.postText("/api/cancel", "{}", "text/plain").status, 415);
    EXPECT_EQ(http.postText("/api/cancel", "{}", "application/jsonx").status, 415);
    EXPECT_NE(http.postText("/api/cancel", "{}", "Application/JSON; charset=utf-8").status, 415);

    // Nothing was begun, stored or printed.
    EXPECT_EQ(served.lastDocumentNumber(), before);
    EXPECT_EQ(http.get("/api/open-document").body["code"], StatusCode::kNoDocumentOpen);
    EXPECT_EQ(served.reg().cutsSoFar(), cutsBefore);
}

// ------------------------------------------------------------ refusals

// One service owns its port and its line: a second one on the port, or one
// whose line cannot be had, fails at its start (exit 3) and the first goes
// on serving.
TEST(ServeEndToEnd, ASecondServiceOrAMissingLineFailsAtStart) {
    ServedRegister served;
    struct Case {
        const char* name;
        std::string port;
        std::string listen;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"same port", served.reg().board().hostPort(), "127.0.0.1:" + std::to_string(served.port()),
         "address in use"},
        {"missing line", "/nonexistent/ttyGS0", "127.0.0.1:0",
         "cannot open /nonexistent/ttyGS0: No such file or directory"},
    };
    for (const Case& c : cases) {
        frhost::serve::ServeOptions options;
        options.port = c.port;
        options.listen = c.listen;
        std::ostringstream log;
        std::string error;
        int exitCode = 0;
        EXPECT_EQ(frhost::serve::HttpService::start(options, log, error, &exitCode), nullptr)
            << c.name;
        EXPECT_EQ(exitCode, frhost::kExitPort) << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
    EXPECT_EQ(served.client().get("/api/status").status, 200);
}

// What the service writes and sends cannot be turned against whoever reads
// its log or shows its page.
TEST(ServeEndToEnd, LoggedPathsAreEscapedAndThePageCannotBeFramed) {
    ServedRegister served({}, false);
    httplib::Client http("127.0.0.1", served.port());
    const auto forged = http.Get("/x%0Afr_host serve: GET /api/receipt 200");
    ASSERT_TRUE(forged);
    for (const char* path : {"/"}) {
        const auto page = http.Get(path);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->get_header_value("X-Frame-Options"), "DENY");
        EXPECT_NE(page->get_header_value("Content-Security-Policy").find("frame-ancestors 'none'"),
                  std::string::npos);
        EXPECT_NE(page->get_header_value("Content-Security-Policy").find("default-src 'self'"),
                  std::string::npos);
    }
    const std::string log = served.logAfterStop();
    EXPECT_NE(log.find("GET /x\\x0afr_host serve: GET /api/receipt 200 404"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("\nfr_host serve: GET /api/receipt 200"), std::string::npos) << log;
}

TEST(ServeEndToEnd, FailedItemCancelsTheReceiptAndSaysSo) {
    ServedRegister served;
    auto http = served.client();
    const std::int64_t before = served.lastDocumentNumber();
    json receipt = receiptJson(3);
    // Tax rate 5 is not registered: the register refuses the second item.
    receipt["items"][1]["taxRate"] = 5;
    const HttpAnswer refused = http.post("/api/receipt", adminBody({{"receipt", receipt}}));
    EXPECT_EQ(refused.status, 422) << refused.text;
    EXPECT_NE(refused.body["code"], 0);
    EXPECT_EQ(refused.body["step"], "item 2");
    EXPECT_EQ(refused.body["cancelled"], true);
    EXPECT_EQ(http.get("/api/open-document").body["code"], StatusCode::kNoDocumentOpen);
    EXPECT_EQ(served.lastDocumentNumber(), before);
    // The next receipt begins at once.
    EXPECT_EQ(http.post("/api/receipt", adminBody({{"receipt", receiptJson()}})).status, 200);

    // A wrong password is refused at the begin, and nothing needs a cancel.
    const HttpAnswer wrongPassword = http.post(
        "/api/receipt", json{{"cashier", 20}, {"password", 1}, {"receipt", receiptJson()}});
    EXPECT_EQ(wrongPassword.status, 422);
    EXPECT_EQ(wrongPassword.body["step"], "begin");
    EXPECT_EQ(wrongPassword.body["cancelled"], false);
}

// ------------------------------------------------------------ the token

TEST(ServeEndToEnd, OffTheLoopbackEveryRequestNeedsTheToken) {
    const std::string dir = testing::TempDir();
    const std::string tokenFile = dir + "/serve-token";
    const std::string token = "s3cret-token-of-the-shop";
    std::ofstream(tokenFile) << token << "\n";

    ServedRegister served;
    frhost::serve::ServeOptions options;
    options.listen = "0.0.0.0:0";
    options.tokenFile = tokenFile;
    served.startService(options);

    for (const std::string& given :
         {std::string(), std::string("wrong"), token + "x", token.substr(0, token.size() - 1)}) {
        const HttpAnswer refused = served.client(given).get("/api/status");
        EXPECT_EQ(refused.status, 401) << "token '" << given << "': " << refused.text;
        EXPECT_EQ(refused.text.find(token), std::string::npos);
        EXPECT_EQ(served.client(given).get("/paper").status, 401);
    }
    EXPECT_EQ(served.client(token).get("/api/status").status, 200);
    EXPECT_EQ(
        served.client(token).post("/api/receipt", adminBody({{"receipt", receiptJson()}})).status,
        200);
    // The test page holds nothing and asks for the token itself.
    EXPECT_EQ(served.client().get("/").status, 200);
    const std::string log = served.logAfterStop();
    EXPECT_EQ(log.find(token), std::string::npos) << log;
    EXPECT_EQ(log.find(std::to_string(testing_support::kAdministrator.password) + ","),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("POST /api/receipt 200"), std::string::npos) << log;
}

TEST(ServeEndToEnd, StartIsRefusedWithoutAUsableToken) {
    const std::string dir = testing::TempDir();
    const std::string empty = dir + "/serve-empty-token";
    std::ofstream(empty) << "\n";
    struct Case {
        const char* listen;
        std::string tokenFile;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"0.0.0.0:0", "", "needs --token-file"},
        {"192.168.1.10:0", "", "needs --token-file"},
        {"0.0.0.0:0", empty, "is empty"},
        {"0.0.0.0:0", dir + "/no-such-token", "cannot read the token file"},
        {"127.0.0.1", "", "--listen takes ADDRESS:PORT"},
    };
    for (const Case& c : cases) {
        frhost::serve::ServeOptions options;
        options.port = "/dev/null";
        options.listen = c.listen;
        options.tokenFile = c.tokenFile;
        std::ostringstream log;
        std::string error;
        EXPECT_EQ(frhost::serve::HttpService::start(options, log, error), nullptr) << c.listen;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.listen << ": " << error;
    }
    // The command line says so with its usage code.
    const char* argv[] = {"fr_host", "--port", "/dev/null", "serve", "--listen", "0.0.0.0:0"};
    std::ostringstream out;
    std::ostringstream err;
    frhost::setServeCommand(frhost::serve::runServe);
    EXPECT_EQ(frhost::runCli(6, argv, out, err), frhost::kExitUsage);
    EXPECT_NE(err.str().find("needs --token-file"), std::string::npos) << err.str();
}

// ------------------------------------------------------------ the register away

// Stops fiscal_core where it is (SIGSTOP) while held, and lets it go on.
class FrozenRegister {
  public:
    explicit FrozenRegister(testing_support::SimRegister& reg) : pid_(reg.board().core().pid()) {
        ::kill(pid_, SIGSTOP);
    }
    ~FrozenRegister() { ::kill(pid_, SIGCONT); }

  private:
    pid_t pid_;
};

TEST(ServeEndToEnd, FullQueueIsTurnedAwayAtOnce) {
    frhost::serve::ServeOptions options = quickOptions();
    options.queueCapacity = 1;
    // The request that waits for the frozen register holds the worker long
    // enough for the other two to come, on a loaded machine too.
    options.timeoutMs = 10000;
    ServedRegister served(options);
    // The service has seen the register answer: the next request waits for
    // it in full rather than being turned away after a short check.
    ASSERT_EQ(served.client().get("/api/status").status, 200);
    std::vector<HttpAnswer> first(2);
    {
        FrozenRegister frozen(served.reg());
        // One request waits for the frozen register, one waits in the queue
        // (POSTs: the reads have a room of their own).
        const json none = json::object();
        std::thread running([&] { first[0] = served.client().post("/api/cancel", none); });
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        std::thread queued([&] { first[1] = served.client().post("/api/cancel", none); });
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const HttpAnswer turnedAway = served.client().post("/api/cancel", none);
        EXPECT_EQ(turnedAway.status, 503) << turnedAway.text;
        EXPECT_NE(turnedAway.body.value("error", "").find("busy"), std::string::npos)
            << turnedAway.text;
        running.join();
        queued.join();
    }
    for (const HttpAnswer& answer : first) {
        EXPECT_EQ(answer.status, 503) << answer.text;
        EXPECT_EQ(answer.body.value("error", ""), "the register is not answering") << answer.text;
    }
    EXPECT_TRUE(served.waitUntilAnswering());
}

TEST(ServeEndToEnd, RegisterGoneIs503UntilItAnswersAgain) {
    ServedRegister served(quickOptions());
    auto http = served.client();
    const std::int64_t before = served.lastDocumentNumber();
    served.reg().cutPower();
    for (int i = 0; i < 3; ++i) {
        const HttpAnswer status = http.get("/api/status");
        EXPECT_EQ(status.status, 503) << status.text;
        const HttpAnswer receipt =
            http.post("/api/receipt", adminBody({{"receipt", receiptJson()}}));
        EXPECT_EQ(receipt.status, 503) << receipt.text;
        EXPECT_FALSE(receipt.body.contains("documentNumber")) << receipt.text;
    }
    ASSERT_TRUE(served.powerOn());
    ASSERT_TRUE(served.waitUntilAnswering());
    EXPECT_EQ(served.lastDocumentNumber(), before);
    const HttpAnswer made = http.post("/api/receipt", adminBody({{"receipt", receiptJson()}}));
    EXPECT_EQ(made.status, 200) << made.text;
    EXPECT_EQ(made.body["documentNumber"], before + 1);
}

// The power fails just after the receipt's end is written: the service
// cannot know whether it was stored, and says so with the number the
// register holds once it is back.
TEST(ServeEndToEnd, EndWithoutAnswerIsOutcomeUnknownWithTheLastNumber) {
    std::atomic<bool> cut{false};
    testing_support::SimRegister* board = nullptr;
    frhost::serve::ServeOptions options = quickOptions();
    // The start-up after the cut may be slow on a loaded machine.
    options.recoveryWaitMs = 90000;
    options.requestSent = [&](std::uint8_t code) {
        // Runs on the service's worker alone. The cut is made known only
        // once it is done: the thread that powers on replaces the board.
        if (code == CommandCode::kEndReceipt && !cut) {
            board->cutPower();
            cut = true;
        }
    };
    ServedRegister served(options);
    board = &served.reg();
    auto http = served.client();
    const std::int64_t before = served.lastDocumentNumber();

    // The thread that powers the board on again lives until the test ends:
    // the programs it starts are told to end with the thread that started
    // them. It powers on without a link check of its own, which would take
    // answers from the service's recovery checks on the same line.
    std::atomic<bool> finished{false};
    std::thread powerBack([&] {
        while (!cut && !finished) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!cut) {
            return;  // the request failed before its end: nothing to power on
        }
        // Off for a while, so that the service's first checks find nobody.
        std::this_thread::sleep_for(std::chrono::milliseconds(4000));
        EXPECT_TRUE(served.powerOn());
        while (!finished) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    struct JoinAtEnd {
        std::atomic<bool>& finished;
        std::thread& thread;
        ~JoinAtEnd() {
            finished = true;
            thread.join();
        }
    } joinAtEnd{finished, powerBack};
    const HttpAnswer unknown = http.post("/api/receipt", adminBody({{"receipt", receiptJson(2)}}));
    EXPECT_EQ(unknown.status, 504) << unknown.text;
    EXPECT_EQ(unknown.body["error"], "outcome unknown");
    EXPECT_EQ(unknown.body["step"], "end");
    EXPECT_EQ(unknown.body["registerAnswering"], true) << unknown.text;
    ASSERT_TRUE(unknown.body["lastDocumentNumber"].is_number()) << unknown.text;
    const std::int64_t after = unknown.body["lastDocumentNumber"];
    EXPECT_TRUE(after == before || after == before + 1) << unknown.text;
    EXPECT_EQ(served.lastDocumentNumber(), after);

    // The register goes on, and the journal holds each document once.
    const HttpAnswer next = http.post("/api/receipt", adminBody({{"receipt", receiptJson()}}));
    EXPECT_EQ(next.status, 200) << next.text;
    EXPECT_EQ(next.body["documentNumber"], after + 1);
    const std::string archive =
        served.reg().root() + std::string(platform::kCardMountPath) + SdCard::kArchiveName;
    const char* argv[] = {"fr_archive", "verify", archive.c_str()};
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(frarchive::runCli(3, argv, out, err), frarchive::kExitOk) << out.str() << err.str();
}

TEST(ServeEndToEnd, EndWithoutAnswerStays504WhenTheRegisterNeverComesBack) {
    frhost::serve::ServeOptions options = quickOptions();
    options.recoveryWaitMs = 2000;
    testing_support::SimRegister* board = nullptr;
    options.requestSent = [&](std::uint8_t code) {
        if (code == CommandCode::kEndCashIn) {
            board->cutPower();
        }
    };
    ServedRegister served(options);
    board = &served.reg();
    const HttpAnswer unknown =
        served.client().post("/api/cash-in", adminBody({{"amount", "10.00"}}));
    EXPECT_EQ(unknown.status, 504) << unknown.text;
    EXPECT_EQ(unknown.body["error"], "outcome unknown");
    EXPECT_EQ(unknown.body["registerAnswering"], false);
    EXPECT_TRUE(unknown.body["lastDocumentNumber"].is_null()) << unknown.text;
}

}  // namespace
