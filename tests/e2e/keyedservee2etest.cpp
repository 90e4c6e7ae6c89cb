#include "codec/commandcode.h"
#include "tools/frhost/serve/idempotencyjournal.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/servedregister.h"

// Documents under an Idempotency-Key: a retry gives the first answer, never
// a second document.

namespace {

using nlohmann::json;
using testing_support::adminBody;
using testing_support::HttpAnswer;
using testing_support::receiptJson;
using testing_support::ServedRegister;

frhost::serve::ServeOptions quickOptions() {
    frhost::serve::ServeOptions options;
    options.timeoutMs = 3000;
    // The start-up after a cut may be slow on a loaded machine.
    options.recoveryWaitMs = 60000;
    return options;
}

TEST(KeyedServe, RetryIsAnsweredAgainAndAnotherBodyIsRefused) {
    ServedRegister served;
    auto http = served.client();
    const std::int64_t before = served.lastDocumentNumber();
    const json body = adminBody({{"receipt", receiptJson(2)}});
    const HttpAnswer first = http.postKeyed("/api/receipt", body, "till-1/0001");
    ASSERT_EQ(first.status, 200) << first.text;
    EXPECT_FALSE(first.replayed);
    EXPECT_EQ(first.body["documentNumber"], before + 1);

    const HttpAnswer again = http.postKeyed("/api/receipt", body, "till-1/0001");
    EXPECT_EQ(again.status, 200) << again.text;
    EXPECT_TRUE(again.replayed);
    EXPECT_EQ(again.body, first.body);

    // Another body, and the same body on another document's endpoint.
    const HttpAnswer other =
        http.postKeyed("/api/receipt", adminBody({{"receipt", receiptJson(3)}}), "till-1/0001");
    EXPECT_EQ(other.status, 422) << other.text;
    EXPECT_EQ(other.body["error"], "idempotency key reused with another request");
    const HttpAnswer elsewhere =
        http.postKeyed("/api/cash-in", adminBody({{"amount", "1.00"}}), "till-1/0001");
    EXPECT_EQ(elsewhere.status, 422) << elsewhere.text;
    EXPECT_EQ(served.lastDocumentNumber(), before + 1);

    // A key of its own makes a document of its own.
    const HttpAnswer second = http.postKeyed("/api/receipt", body, "till-1/0002");
    EXPECT_EQ(second.status, 200) << second.text;
    EXPECT_EQ(second.body["documentNumber"], before + 2);
}

TEST(KeyedServe, KeysOutsidePrintableAsciiAreRefused) {
    ServedRegister served;
    auto http = served.client();
    const std::int64_t before = served.lastDocumentNumber();
    for (const std::string& key :
         {std::string(129, 'k'), std::string("tab\there"), std::string("caf\xc3\xa9")}) {
        const HttpAnswer refused =
            http.postKeyed("/api/receipt", adminBody({{"receipt", receiptJson()}}), key);
        EXPECT_EQ(refused.status, 400) << refused.text;
    }
    EXPECT_EQ(http.postKeyed("/api/cash-in", adminBody({{"amount", "1.00"}}), std::string(128, 'k'))
                  .status,
              200);
    EXPECT_EQ(served.lastDocumentNumber(), before + 1);
}

TEST(KeyedServe, BadBodyUnderAKeyLeavesTheKeyFree) {
    ServedRegister served;
    auto http = served.client();
    const HttpAnswer bad =
        http.postKeyed("/api/receipt", adminBody({{"receipt", {{"operation", "sale"}}}}), "k-bad");
    EXPECT_EQ(bad.status, 400) << bad.text;
    const HttpAnswer good =
        http.postKeyed("/api/receipt", adminBody({{"receipt", receiptJson()}}), "k-bad");
    EXPECT_EQ(good.status, 200) << good.text;
}

// One keyed document whose end is followed by a power cut cutAfterMs
// later: the first request and its retry under the key both name one
// document, and the register holds exactly one more.
void cutAfterEnd(const std::string& path, std::uint8_t endCode, const json& body, int cutAfterMs,
                 const std::function<void(ServedRegister&)>& before = {},
                 const std::function<void(ServedRegister&)>& after = {}) {
    SCOPED_TRACE(path + ": cut " + std::to_string(cutAfterMs) + " ms after the end was sent");
    std::atomic<bool> cut{false};
    testing_support::SimRegister* board = nullptr;
    frhost::serve::ServeOptions options = quickOptions();
    options.requestSent = [&](std::uint8_t code) {
        if (code == endCode && !cut) {
            std::this_thread::sleep_for(std::chrono::milliseconds(cutAfterMs));
            board->cutPower();
            cut = true;
        }
    };
    ServedRegister served(options);
    board = &served.reg();
    if (before) {
        before(served);
    }
    const std::int64_t last = served.lastDocumentNumber();
    // The programs a thread starts end with it: the thread that powers
    // the board on lives until the requests are done.
    std::atomic<bool> finished{false};
    std::thread powerBack([&] {
        while (!cut) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        EXPECT_TRUE(served.powerOn());
        while (!finished) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const HttpAnswer made = served.client().postKeyed(path, body, "cut-key");
    EXPECT_EQ(made.status, 200) << made.text;
    EXPECT_EQ(made.body["documentNumber"], last + 1) << made.text;
    // A late cut falls after the answer: the register may be starting.
    EXPECT_TRUE(served.waitUntilAnswering(60000));
    EXPECT_EQ(served.lastDocumentNumber(), last + 1);
    const HttpAnswer again = served.client().postKeyed(path, body, "cut-key");
    EXPECT_TRUE(again.replayed);
    EXPECT_EQ(again.body["documentNumber"], last + 1);
    if (after) {
        after(served);
    }
    finished = true;
    powerBack.join();
}

// The power fails just after the end is written, at each of the points a
// cut may fall: the retry under the key settles it to one document.
TEST(KeyedServe, EndLostInACutIsRecoveredOrRunAgainOnce) {
    for (const int cutAfterMs : {0, 30, 300}) {
        cutAfterEnd("/api/receipt", CommandCode::kEndReceipt,
                    adminBody({{"receipt", receiptJson(2)}}), cutAfterMs);
    }
}

std::string cashInDrawer(ServedRegister& served) {
    const HttpAnswer shift = served.client().get("/api/shift");
    EXPECT_EQ(shift.status, 200) << shift.text;
    return shift.body.value("cashInDrawer", "");
}

// The other documents are told by their own marks on the status: the
// drawer once moved, the shift once closed.
TEST(KeyedServe, CashAndShiftCloseLostInACutAreCountedOnce) {
    const auto putIn = [](ServedRegister& served) {
        ASSERT_EQ(served.client().post("/api/cash-in", adminBody({{"amount", "50.00"}})).status,
                  200);
    };
    const auto drawerIs = [](const char* kopecks) {
        return [kopecks](ServedRegister& served) { EXPECT_EQ(cashInDrawer(served), kopecks); };
    };
    const auto shiftClosed = [](ServedRegister& served) {
        const HttpAnswer shift = served.client().get("/api/shift");
        EXPECT_EQ(shift.body["shiftOpen"], "no") << shift.text;
        EXPECT_EQ(shift.body["shiftNumber"], 1) << shift.text;
    };
    struct Case {
        const char* path;
        std::uint8_t endCode;
        json body;
        std::function<void(ServedRegister&)> before;
        std::function<void(ServedRegister&)> after;
    };
    const Case cases[] = {
        {"/api/cash-in",
         CommandCode::kEndCashIn,
         adminBody({{"amount", "12.34"}}),
         {},
         drawerIs("12.34")},
        {"/api/cash-out", CommandCode::kEndCashOut, adminBody({{"amount", "20.00"}}), putIn,
         drawerIs("30.00")},
        {"/api/shift/close", CommandCode::kEndShiftClose, adminBody(), {}, shiftClosed},
    };
    for (const Case& one : cases) {
        for (const int cutAfterMs : {0, 300}) {
            cutAfterEnd(one.path, one.endCode, one.body, cutAfterMs, one.before, one.after);
        }
    }
}

// Between two runs of the service another program made one document of
// another kind: the number alone would pass it for the key's, the status
// does not.
TEST(KeyedServe, AnotherProgramsDocumentIsNotTakenForTheKeys) {
    struct Case {
        const char* keyed;
        const char* other;
    };
    for (const Case& one :
         {Case{"/api/cash-in", "/api/cash-out"}, Case{"/api/cash-out", "/api/cash-in"}}) {
        SCOPED_TRACE(std::string(one.keyed) + " then " + one.other);
        ServedRegister served(quickOptions(), true, ServedRegister::Service::None);
        const std::string keys = served.reg().root() + "/keys.sqlite";
        frhost::serve::ServeOptions options = quickOptions();
        options.statePath = keys;
        served.startService(options);
        ASSERT_EQ(served.client().post("/api/cash-in", adminBody({{"amount", "50.00"}})).status,
                  200);
        const json body = adminBody({{"amount", "5.00"}});
        json statusBefore = served.client().get("/api/status").body;
        ASSERT_EQ(served.client().postKeyed(one.keyed, body, "mine").status, 200);
        const std::int64_t mine = served.lastDocumentNumber();
        // As if the key's end had just gone out when the service was
        // killed, and another program then made its own document.
        ASSERT_EQ(served.client().post(one.other, body).status, 200);
        served.stopService();
        {
            std::string error;
            auto journal = frhost::serve::IdempotencyJournal::open(keys, error);
            ASSERT_NE(journal, nullptr) << error;
            auto record = journal->find("mine");
            ASSERT_TRUE(record.has_value());
            statusBefore["lastDocumentNumber"] = mine;
            statusBefore["cashInDrawer"] = one.keyed == std::string("/api/cash-in") ? 5500 : 4500;
            ASSERT_TRUE(
                journal->markEndSent("mine", record->serialNumber, mine, statusBefore.dump()));
        }
        served.startService(options);
        const HttpAnswer retry = served.client().postKeyed(one.keyed, body, "mine");
        EXPECT_EQ(retry.status, 504) << retry.text;
        EXPECT_EQ(retry.body["lastDocumentNumberBefore"], mine) << retry.text;
        EXPECT_EQ(retry.body["lastDocumentNumber"], mine + 1) << retry.text;
        EXPECT_EQ(served.lastDocumentNumber(), mine + 1);
    }
}

// A service stopped with an end in flight finds the key in its file on the
// next start and settles it before it serves.
TEST(KeyedServe, KeyLeftWithItsEndSentIsSettledAtStart) {
    ServedRegister served(quickOptions(), true, ServedRegister::Service::None);
    const std::string keys = served.reg().root() + "/keys.sqlite";
    frhost::serve::ServeOptions options = quickOptions();
    options.statePath = keys;
    served.startService(options);
    const std::int64_t before = served.lastDocumentNumber();
    json statusBefore = served.client().get("/api/status").body;
    const json body = adminBody({{"receipt", receiptJson()}});
    ASSERT_EQ(served.client().postKeyed("/api/receipt", body, "stored").status, 200);
    // As a killed service leaves them: one key whose end went out and was
    // stored, one whose end went out and was not, one never ended.
    served.stopService();
    {
        std::string error;
        auto journal = frhost::serve::IdempotencyJournal::open(keys, error);
        ASSERT_NE(journal, nullptr) << error;
        auto stored = journal->find("stored");
        ASSERT_TRUE(stored.has_value());
        ASSERT_TRUE(
            journal->markEndSent("stored", stored->serialNumber, before, statusBefore.dump()));
        frhost::serve::KeyRecord open = *stored;
        for (const char* key : {"not-stored", "never-ended"}) {
            open.key = key;
            ASSERT_TRUE(journal->take(open));
        }
        statusBefore["lastDocumentNumber"] = before + 1;
        ASSERT_TRUE(journal->markEndSent("not-stored", stored->serialNumber, before + 1,
                                         statusBefore.dump()));
    }
    served.startService(options);
    const HttpAnswer recovered = served.client().postKeyed("/api/receipt", body, "stored");
    EXPECT_EQ(recovered.status, 200) << recovered.text;
    EXPECT_TRUE(recovered.replayed);
    EXPECT_EQ(recovered.body["recovered"], true) << recovered.text;
    EXPECT_EQ(recovered.body["documentNumber"], before + 1);
    EXPECT_EQ(recovered.body["receiptNumber"], 1);
    for (const char* key : {"not-stored", "never-ended"}) {
        const HttpAnswer anew = served.client().postKeyed("/api/receipt", body, key);
        EXPECT_EQ(anew.status, 200) << key << ": " << anew.text;
        EXPECT_FALSE(anew.replayed) << key;
    }
    EXPECT_EQ(served.lastDocumentNumber(), before + 3);
}

// The status before an end is kept while the key may still need recovery,
// and dropped once its answer is recorded, whichever way it is recorded.
TEST(KeyedJournal, StatusBeforeTheEndStaysUntilTheKeyIsAnswered) {
    std::string error;
    auto journal = frhost::serve::IdempotencyJournal::open(":memory:", error);
    ASSERT_NE(journal, nullptr) << error;
    const std::string status = R"({"lastDocumentNumber":7,"receiptCounter":2})";
    for (const char* key : {"answered", "settled", "left"}) {
        frhost::serve::KeyRecord record;
        record.key = key;
        record.bodyHash = "h";
        ASSERT_TRUE(journal->take(record));
        ASSERT_TRUE(journal->markEndSent(key, "0012345678", 7, status));
        EXPECT_EQ(journal->find(key)->statusBefore, status) << key;
    }
    ASSERT_TRUE(journal->answer("answered", 200, R"({"documentNumber":8})"));
    ASSERT_TRUE(journal->settle({{"settled", false, 504, R"({"error":"outcome unknown"})"}}));

    for (const char* key : {"answered", "settled"}) {
        const std::optional<frhost::serve::KeyRecord> record = journal->find(key);
        ASSERT_TRUE(record.has_value()) << key;
        EXPECT_EQ(record->state, frhost::serve::KeyState::Answered) << key;
        EXPECT_EQ(record->statusBefore, "") << key;
        EXPECT_NE(record->answerBody, "") << key;
    }
    const std::vector<frhost::serve::KeyRecord> unanswered =
        journal->inState(frhost::serve::KeyState::EndSent);
    ASSERT_EQ(unanswered.size(), 1u);
    EXPECT_EQ(unanswered[0].key, "left");
    EXPECT_EQ(unanswered[0].statusBefore, status);
    EXPECT_EQ(unanswered[0].lastNumberBefore, 7);
}

// One keys file, one service: a second would settle the first one's keys
// against its own register. The file is free again once the first is gone.
TEST(KeyedJournal, ASecondServiceOnTheSameKeysFileIsRefused) {
    ServedRegister served(quickOptions(), true, ServedRegister::Service::None);
    const std::string path = served.reg().root() + "/keys.sqlite";
    std::string error;
    auto first = frhost::serve::IdempotencyJournal::open(path, error);
    ASSERT_NE(first, nullptr) << error;
    auto second = frhost::serve::IdempotencyJournal::open(path, error);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(error.find("in use by another fr_host serve"), std::string::npos) << error;
    first.reset();
    error.clear();
    EXPECT_NE(frhost::serve::IdempotencyJournal::open(path, error), nullptr) << error;
}

TEST(KeyedJournal, OldKeysBeyondTheLimitGoOldestFirstAndYoungOnesStay) {
    std::string error;
    auto journal = frhost::serve::IdempotencyJournal::open(":memory:", error);
    ASSERT_NE(journal, nullptr) << error;
    const std::int64_t now = 100 * frhost::serve::IdempotencyJournal::kKeepSeconds;
    const std::int64_t old = now - frhost::serve::IdempotencyJournal::kKeepSeconds - 10;
    for (int i = 0; i < 6; ++i) {
        frhost::serve::KeyRecord record;
        record.key = "k" + std::to_string(i);
        record.bodyHash = "h";
        // k0..k3 older than a week (k0 the oldest), k4 and k5 young.
        record.createdSeconds = i < 4 ? old + i : now - 10;
        ASSERT_TRUE(journal->take(record));
        ASSERT_TRUE(journal->answer(record.key, 200, "{}"));
    }
    EXPECT_EQ(journal->prune(3, now), 3u);
    for (const char* gone : {"k0", "k1", "k2"}) {
        EXPECT_FALSE(journal->find(gone).has_value()) << gone;
    }
    EXPECT_TRUE(journal->find("k3").has_value());
    // Young keys stay even beyond the limit.
    EXPECT_EQ(journal->prune(1, now), 1u);
    EXPECT_TRUE(journal->find("k4").has_value());
    EXPECT_TRUE(journal->find("k5").has_value());
}

}  // namespace
