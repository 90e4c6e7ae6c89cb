/*
 * Drives a served register over HTTP in two tests, each with a ServedRegister of its own. One
 * reads the health answer with the register powered, after its power is cut, and again once it is
 * back. The other sends a receipt, waits for its cut to be counted, then compares the text served
 * under /paper/ with the file on disk.
 */
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/servedregister.h"

// What a till asks of the service beside its documents: whether the
// service and the register are there, and the text of the paper.

namespace {

using nlohmann::json;
using testing_support::adminBody;
using testing_support::HttpAnswer;
using testing_support::receiptJson;
using testing_support::ServedRegister;

TEST(ServeForTills, HealthSaysWhetherTheRegisterAnswers) {
    frhost::serve::ServeOptions options;
    options.timeoutMs = 2000;
    ServedRegister served(options);
    const HttpAnswer up = served.client().get("/api/health");
    EXPECT_EQ(up.status, 200) << up.text;
    EXPECT_EQ(up.body["service"], "up");
    EXPECT_EQ(up.body["registerAnswering"], true) << up.text;

    served.reg().cutPower();
    const HttpAnswer away = served.client().get("/api/health");
    // A missing register does not change the status: the service itself still answers 200, so a
    // client has to read registerAnswering in the body.
    EXPECT_EQ(away.status, 200) << away.text;
    EXPECT_EQ(away.body["registerAnswering"], false) << away.text;
    EXPECT_TRUE(away.body.contains("cause")) << away.text;

    ASSERT_TRUE(served.powerOn());
    EXPECT_TRUE(served.waitUntilAnswering(60000));
    EXPECT_EQ(served.client().get("/api/health").body["registerAnswering"], true);
}

TEST(ServeForTills, ReceiptsTextIsServedBesideItsPicture) {
    ServedRegister served;
    // Read before the receipt is sent, so that its own cut is not counted yet: after 1 cut this is
    // 2, and the file is receipt-0002.txt.
    const int cut = served.reg().cutsSoFar() + 1;
    ASSERT_EQ(served.client().post("/api/receipt", adminBody({{"receipt", receiptJson()}})).status,
              200);
    char name[32];
    std::snprintf(name, sizeof name, "receipt-%04d.txt", cut);
    httplib::Client http("127.0.0.1", served.port());
    // The emulator writes the paper once it is cut.
    for (int waited = 0; waited < 10000 && served.reg().cutsSoFar() < cut; waited += 100) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const httplib::Result text = http.Get((std::string("/paper/") + name).c_str());
    ASSERT_TRUE(text);
    ASSERT_EQ(text->status, 200) << name << ": " << text->body;
    EXPECT_EQ(text->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(text->body, served.reg().readFile(served.reg().paperPath(cut)));
    EXPECT_NE(text->body.find("Item 1"), std::string::npos) << text->body;
    // Only the emulator's own names: nothing else of its directory.
    for (const char* other : {"/paper/receipt-0001.bin", "/paper/..%2Fsim%2Ffr_host.log",
                              "/paper/receipt-0001.txt.png"}) {
        // %2F is an encoded slash: the second name decodes to ../sim/fr_host.log, a path out of
        // the paper directory.
        const httplib::Result refused = http.Get(other);
        ASSERT_TRUE(refused) << other;
        EXPECT_EQ(refused->status, 404) << other;
    }
}

}  // namespace
