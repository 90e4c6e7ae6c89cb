#include "tools/frhost/serve/registerline.h"
#include "tools/frhost/serve/requestqueue.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

// The service's request queue without a register: jobs that record their
// order, and a job that holds the worker until the test lets it go.

namespace {

using frhost::serve::Job;
using frhost::serve::RegisterLine;
using frhost::serve::Reply;
using frhost::serve::RequestQueue;

// Holds the worker in a job until released.
class Gate {
  public:
    Job job() {
        return [this](RegisterLine&) {
            std::unique_lock<std::mutex> lock(mutex_);
            entered_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return open_; });
            return Reply{};
        };
    }
    void waitUntilEntered() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return entered_; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool open_ = false;
};

frhost::serve::LineOptions noLine() {
    frhost::serve::LineOptions options;
    options.port = "/nonexistent/line";
    return options;
}

// Waits until count jobs wait in the queue.
bool waitUntilWaiting(RequestQueue& queue, std::size_t count) {
    for (int tries = 0; tries < 5000 && queue.waiting() != count; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return queue.waiting() == count;
}

TEST(RequestQueue, RunsJobsOneAtATimeInArrivalOrderAndTurnsAwayBeyondItsRoom) {
    RegisterLine line(noLine());
    RequestQueue queue(line, 3);
    Gate gate;
    std::thread holder([&] { queue.run(gate.job()); });
    gate.waitUntilEntered();

    std::mutex orderMutex;
    std::vector<int> order;
    int running = 0;
    int mostAtOnce = 0;
    std::vector<std::thread> clients;
    std::vector<int> statuses(3, 0);
    for (int i = 0; i < 3; ++i) {
        clients.emplace_back([&, i] {
            const std::optional<Reply> reply = queue.run([&, i](RegisterLine&) {
                std::lock_guard<std::mutex> lock(orderMutex);
                mostAtOnce = std::max(mostAtOnce, ++running);
                order.push_back(i);
                --running;
                return Reply{200 + i, {}};
            });
            statuses[static_cast<std::size_t>(i)] = reply ? reply->status : 503;
        });
        // Each is queued before the next one comes.
        ASSERT_TRUE(waitUntilWaiting(queue, static_cast<std::size_t>(i + 1)));
    }
    // Three wait behind the one running: the queue is full, and a fourth is
    // turned away at once.
    EXPECT_FALSE(queue.run([](RegisterLine&) { return Reply{}; }).has_value());
    gate.open();
    holder.join();
    for (std::thread& client : clients) {
        client.join();
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(statuses, (std::vector<int>{200, 201, 202}));
    EXPECT_EQ(mostAtOnce, 1);
    // Once the queue has room again, a job is run.
    EXPECT_TRUE(queue.run([](RegisterLine&) { return Reply{}; }).has_value());
}

// A till polls the status while a receipt waits in a full queue: the poll
// has a room of its own, the receipt keeps its place, and polls go first
// but never two of them before a waiting document.
TEST(RequestQueue, ReadsHaveARoomOfTheirOwnAndGoAheadOneAtATime) {
    using frhost::serve::Lane;
    RegisterLine line(noLine());
    RequestQueue queue(line, 1);
    Gate gate;
    std::thread holder([&] { queue.run(gate.job()); });
    gate.waitUntilEntered();

    std::mutex orderMutex;
    std::vector<std::string> order;
    std::vector<std::thread> clients;
    const auto queueJob = [&](const std::string& name, Lane lane) {
        clients.emplace_back([&, name, lane] {
            EXPECT_TRUE(queue
                            .run(
                                [&, name](RegisterLine&) {
                                    std::lock_guard<std::mutex> lock(orderMutex);
                                    order.push_back(name);
                                    return Reply{};
                                },
                                lane)
                            .has_value())
                << name;
        });
    };
    queueJob("receipt", Lane::Documents);
    ASSERT_TRUE(waitUntilWaiting(queue, 1));
    // The documents' room is full; the reads' is not.
    EXPECT_FALSE(queue.run([](RegisterLine&) { return Reply{}; }).has_value());
    for (std::size_t i = 0; i < RequestQueue::kReadRoom; ++i) {
        queueJob("poll " + std::to_string(i + 1), Lane::Reads);
        ASSERT_TRUE(waitUntilWaiting(queue, i + 2));
    }
    EXPECT_FALSE(queue.run([](RegisterLine&) { return Reply{}; }, Lane::Reads).has_value());
    gate.open();
    holder.join();
    for (std::thread& client : clients) {
        client.join();
    }
    EXPECT_EQ(order, (std::vector<std::string>{"poll 1", "receipt", "poll 2", "poll 3", "poll 4"}));
}

TEST(RequestQueue, AJobThatThrowsIsAnInternalErrorAndTheWorkerGoesOn) {
    RegisterLine line(noLine());
    RequestQueue queue(line, 1);
    const std::optional<Reply> failed =
        queue.run([](RegisterLine&) -> Reply { throw std::runtime_error("broken"); });
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 500);
    EXPECT_NE(failed->body["error"].get<std::string>().find("broken"), std::string::npos);
    const std::optional<Reply> next = queue.run([](RegisterLine&) { return Reply{201, {}}; });
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 201);
}

// Nothing of a request is sent while the line cannot be opened.
TEST(RegisterLine, IsNotReadyWhileTheLineCannotBeOpened) {
    RegisterLine line(noLine());
    EXPECT_FALSE(line.ready());
    EXPECT_FALSE(line.client().isOpen());
}

}  // namespace
