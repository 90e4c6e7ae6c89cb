#include "state/processingqueue.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "support/processstate.h"

namespace {

class ProcessingQueueTest : public ::testing::Test {
  protected:
    void SetUp() override { testing_support::resetProcessState(); }
    void TearDown() override { testing_support::resetProcessState(); }

    static CoreTransaction transaction(std::uint32_t code, std::uint32_t id) {
        CoreTransaction t;
        t.code = code;
        t.id = id;
        t.data = {static_cast<std::uint8_t>(id)};
        return t;
    }
};

// The core side: answers each transaction with its code as status and its
// data echoed, until stopped.
class EchoCore {
  public:
    EchoCore() : thread_([this] { serve(); }) {}
    ~EchoCore() {
        stop_ = true;
        thread_.join();
    }
    std::vector<std::uint32_t> takenOrder() const { return order_; }

  private:
    void serve() {
        CoreQueue queue;
        while (!stop_) {
            CoreTransaction t;
            if (queue.take(t)) {
                order_.push_back(t.id);
                CoreApiResult r(static_cast<std::int32_t>(t.code), t.data);
                r.id = t.id;
                queue.postResult(r);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::atomic<bool> stop_{false};
    std::vector<std::uint32_t> order_;
    std::thread thread_;
};

TEST_F(ProcessingQueueTest, InstancesShareOneQueueAndEachExecGetsItsOwnResult) {
    std::vector<std::uint32_t> order;
    {
        EchoCore core;
        CoreQueue link;
        CoreApiResult first;
        CoreApiResult second;
        ASSERT_TRUE(link.exec(transaction(40, 5), first));
        ASSERT_TRUE(link.exec(transaction(41, 6), second));
        EXPECT_EQ(first.status, 40);
        EXPECT_EQ(first.id, 5u);
        EXPECT_EQ(first.data, Bytes{5});
        EXPECT_EQ(second.status, 41);
        EXPECT_EQ(second.id, 6u);
        order = core.takenOrder();
    }
    EXPECT_EQ(order, (std::vector<std::uint32_t>{5, 6}));
}

TEST_F(ProcessingQueueTest, TakeIsFirstInFirstOut) {
    CoreQueue queue;
    queue.post(transaction(1, 11), {}, {});
    queue.post(transaction(2, 12), {}, {});
    EXPECT_EQ(queue.pendingCount(), 2u);
    auto [first, found] = queue.take();
    ASSERT_TRUE(found);
    EXPECT_EQ(first.id, 11u);
    CoreTransaction second;
    ASSERT_TRUE(queue.take(second));
    EXPECT_EQ(second.id, 12u);
    CoreTransaction untouched = transaction(9, 99);
    EXPECT_FALSE(queue.take(untouched));
    EXPECT_EQ(untouched.id, 99u);
}

TEST_F(ProcessingQueueTest, ResultWithIdentifierZeroIsRefusedAndRunsNoCompletion) {
    CoreQueue queue;
    bool called = false;
    queue.post(transaction(1, 0), [&] { called = true; }, {});
    EXPECT_FALSE(queue.postResult(CoreApiResult(0)));
    EXPECT_FALSE(called);
    EXPECT_FALSE(queue.hasResult(0));
}

TEST_F(ProcessingQueueTest, TakingAResultNeverPostedGivesStatus255NotFound) {
    CoreQueue queue;
    auto [result, found] = queue.takeResult(1234);
    EXPECT_FALSE(found);
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.id, 0u);
}

TEST_F(ProcessingQueueTest, CompletionRunsOnceTheResultIsStoredAndTakingRemovesIt) {
    CoreQueue queue;
    int calls = 0;
    bool sawResult = false;
    queue.post(transaction(3, 7),
               [&] {
                   ++calls;
                   sawResult = queue.hasResult(7);
               },
               {});
    CoreApiResult result(0, {1, 2});
    result.id = 7;
    ASSERT_TRUE(queue.postResult(result));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(sawResult);
    auto [taken, found] = queue.takeResult(7);
    EXPECT_TRUE(found);
    EXPECT_EQ(taken.data, (Bytes{1, 2}));
    EXPECT_FALSE(queue.hasResult(7));
    queue.postResult(result);  // the completion went with the result
    EXPECT_EQ(calls, 1);
}

TEST_F(ProcessingQueueTest, DestroyedInstanceTakesItsCallbacksButLeavesOtherResults) {
    CoreQueue survivor;
    int survivorCalls = 0;
    survivor.post(transaction(1, 21), [&] { ++survivorCalls; }, {});
    int goneCalls = 0;
    {
        CoreQueue gone;
        gone.post(
            transaction(1, 22), [&] { ++goneCalls; },
            [&](const CoreApiNotification&) { ++goneCalls; });
    }
    CoreApiResult r21(0);
    r21.id = 21;
    CoreApiResult r22(0);
    r22.id = 22;
    survivor.postResult(r21);
    survivor.postResult(r22);
    CoreApiNotification note;
    note.id = 22;
    EXPECT_FALSE(survivor.notify(note));
    EXPECT_EQ(goneCalls, 0);
    EXPECT_EQ(survivorCalls, 1);
    EXPECT_TRUE(survivor.hasResult(21));
    EXPECT_TRUE(survivor.hasResult(22));
}

TEST_F(ProcessingQueueTest, NotifyReachesTheRegisteredCallbackOnly) {
    CoreQueue queue;
    std::vector<std::uint32_t> seen;
    queue.post(transaction(1, 31), {}, [&](const CoreApiNotification& n) { seen.push_back(n.id); });
    CoreApiNotification note;
    note.id = 31;
    EXPECT_TRUE(queue.notify(note));
    note.id = 32;
    EXPECT_FALSE(queue.notify(note));
    note.id = 0;
    EXPECT_FALSE(queue.notify(note));
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{31}));
}

}  // namespace
