#include "codec/commandcode.h"
#include "codec/hostframe.h"
#include "tools/frhost/hostclient.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/fakeregister.h"
#include "support/ptyfixture.h"

namespace {

using frhost::CallError;
using testing_support::FakeRegister;
using testing_support::PtyEnd;
using testing_support::ReceivedRequest;

// Answers every request at once with status 0 and the data {2}.
std::vector<Bytes> answerRight(const ReceivedRequest& request) {
    return {hostframe::answer(0, request.id, {2})};
}

const Bytes kStaleAnswer = hostframe::answer(0, 0x0BADF00D, {1});

struct LateAnswerCase {
    const char* name;
    Bytes waiting;  // on the line before the call
    FakeRegister::FrameScript script;
    std::uint32_t callerId;
    CallError error;
    std::uint8_t status;
    bool carriesRequestId;
    Bytes data;
};

void PrintTo(const LateAnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class HostClientLateAnswerTest : public ::testing::TestWithParam<LateAnswerCase> {};

TEST_P(HostClientLateAnswerTest, CallTakesOnlyItsOwnAnswer) {
    const LateAnswerCase& c = GetParam();
    FakeRegister fake;
    fake.scriptFrames(c.script);
    ASSERT_TRUE(fake.ok());
    frhost::HostClient client = fake.openClient();
    if (!c.waiting.empty()) {
        fake.leaveOnLine(c.waiting);
    }
    if (c.error == CallError::Timeout) {
        client.setTimeoutMs(300);  // it can only wait in vain; no need to wait long
    }

    const frhost::CallResult result = client.call(CommandCode::kVersion, c.callerId);

    ASSERT_EQ(fake.ids().size(), 1u);
    const std::uint32_t sent = fake.ids()[0];
    EXPECT_NE(sent, 0u);
    if (c.callerId != 0) {
        EXPECT_EQ(sent, c.callerId);
    }
    EXPECT_EQ(result.error, c.error) << result.message;
    if (c.error == CallError::None) {
        EXPECT_EQ(result.answer.status, c.status);
        EXPECT_EQ(result.answer.id, c.carriesRequestId ? sent : 0u);
        EXPECT_EQ(result.answer.data, c.data);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, HostClientLateAnswerTest,
    ::testing::Values(LateAnswerCase{"StaleAnswerWaitingIsDropped",
                                     kStaleAnswer,
                                     answerRight,
                                     0,
                                     CallError::None,
                                     0,
                                     true,
                                     {2}},
                      LateAnswerCase{"StaleAnswerWaitingWithCallersId",
                                     kStaleAnswer,
                                     answerRight,
                                     77,
                                     CallError::None,
                                     0,
                                     true,
                                     {2}},
                      LateAnswerCase{"LateAnswerArrivingFirstIsSkipped",
                                     {},
                                     [](const ReceivedRequest& request) {
                                         return std::vector<Bytes>{
                                             hostframe::answer(0, request.id + 1, {1}),
                                             hostframe::answer(0, request.id, {2})};
                                     },
                                     0,
                                     CallError::None,
                                     0,
                                     true,
                                     {2}},
                      // The register answers a frame it could not read with identifier 0.
                      LateAnswerCase{"UnreadableFrameAnswerIsTaken",
                                     {},
                                     [](const ReceivedRequest&) {
                                         return std::vector<Bytes>{hostframe::wrap({11})};
                                     },
                                     0,
                                     CallError::None,
                                     11,
                                     false,
                                     {}},
                      LateAnswerCase{"AnswerWithIdentifierZeroIsTaken",
                                     {},
                                     [](const ReceivedRequest&) {
                                         return std::vector<Bytes>{hostframe::answer(9, 0, {})};
                                     },
                                     0,
                                     CallError::None,
                                     9,
                                     false,
                                     {}},
                      LateAnswerCase{"OnlyAnotherRequestsAnswerTimesOut",
                                     {},
                                     [](const ReceivedRequest& request) {
                                         return std::vector<Bytes>{
                                             hostframe::answer(0, request.id + 1, {1})};
                                     },
                                     0,
                                     CallError::Timeout,
                                     0,
                                     false,
                                     {}}),
    [](const ::testing::TestParamInfo<LateAnswerCase>& caseInfo) { return caseInfo.param.name; });

// A session of several commands: each request gets an identifier of its own,
// so that one answer can never be taken for another's.
TEST(HostClientIdentifiers, EveryRequestGetsAFreshNonZeroIdentifier) {
    FakeRegister fake;
    fake.scriptFrames(answerRight);
    ASSERT_TRUE(fake.ok());
    frhost::HostClient client = fake.openClient();
    for (int i = 0; i < 3; ++i) {
        const frhost::CallResult result = client.call(CommandCode::kVersion);
        ASSERT_TRUE(result.ok()) << result.message;
        EXPECT_EQ(result.answer.data, Bytes{2});
    }
    const std::vector<std::uint32_t> ids = fake.ids();
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_NE(ids[0], 0u);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    EXPECT_NE(ids[0], ids[2]);

    // Two programs in a row must not start from the same identifier either.
    frhost::HostClient second = fake.openClient();
    ASSERT_TRUE(second.call(CommandCode::kVersion).ok());
    const std::uint32_t secondId = fake.ids().back();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), secondId), 0);
}

}  // namespace

// Another program reading the same line (a second host, a terminal left
// open on it) takes bytes the client was told were waiting. The client must
// still give up at its deadline: a read that then waits for bytes that never
// come would hold its caller, and a service's only worker, for ever.
TEST(HostClientSharedLine, BytesTakenByAnotherReaderCostATimeoutNotAHang) {
    PtyEnd pty;
    ASSERT_TRUE(pty.ok());
    std::thread otherReader([&pty] {
        std::uint8_t byte = 0;
        while (::read(pty.slave(), &byte, 1) > 0) {
        }
    });
    frhost::HostClient client;
    std::string error;
    ASSERT_TRUE(client.open(pty.slaveName(), error)) << error;
    client.setTimeoutMs(100);

    // Each round the line carries bytes one by one until just before the
    // client's deadline and then falls silent: whenever the other reader
    // wins the last byte the client saw arrive, only a client that keeps to
    // its deadline comes back.
    constexpr int kRounds = 20;
    std::mutex mutex;
    std::condition_variable changed;
    int returned = 0;
    std::vector<CallError> errors;
    std::thread caller([&] {
        for (int round = 0; round < kRounds; ++round) {
            const frhost::CallResult result = client.call(CommandCode::kVersion);
            std::lock_guard<std::mutex> lock(mutex);
            errors.push_back(result.error);
            ++returned;
            changed.notify_all();
        }
    });
    bool allReturned = true;
    for (int round = 0; round < kRounds && allReturned; ++round) {
        for (int i = 0; i < 60; ++i) {
            pty.write(Bytes{0x00});
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::unique_lock<std::mutex> lock(mutex);
        allReturned =
            changed.wait_for(lock, std::chrono::seconds(10), [&] { return returned > round; });
    }
    // Ends the other reader, and a client stuck in a read, either way.
    pty.hangUp();
    caller.join();
    otherReader.join();
    EXPECT_TRUE(allReturned) << "a call outlived its deadline by seconds";
    for (const CallError got : errors) {
        EXPECT_EQ(got, CallError::Timeout);
    }
}
