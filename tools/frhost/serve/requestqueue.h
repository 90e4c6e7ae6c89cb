#pragma once

#include "tools/frhost/serve/reply.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace frhost::serve {

class RegisterLine;

// All that one request does with the register, from its first command to
// its last: a whole document is one job, so that no other request's
// commands come between its begin and its end.
using Job = std::function<Reply(RegisterLine&)>;

// Which room of the queue a job waits in: reads (a till's status poll) have
// a small room of their own, so that they never take a document's place and
// push it into 503, and go before the documents waiting (a read takes a
// moment; a document may take seconds), one read between two documents at
// most, so that a stream of polls cannot hold the documents back.
enum class Lane { Documents, Reads };

// The register takes one command at a time: one worker thread owns the
// line and runs the jobs of the HTTP threads one after the other, in the
// order they came within their room. A bounded number wait; beyond that a
// request is turned away at once rather than left waiting for minutes.
class RequestQueue {
  public:
    // The reads' room, beside the documents' capacity.
    static constexpr std::size_t kReadRoom = 4;

    RequestQueue(RegisterLine& line, std::size_t capacity);
    // Runs the jobs already waiting, then stops the worker.
    ~RequestQueue();
    RequestQueue(const RequestQueue&) = delete;
    RequestQueue& operator=(const RequestQueue&) = delete;

    // Runs job on the worker and waits for its reply; empty at once when
    // capacity jobs are already waiting.
    std::optional<Reply> run(Job job, Lane lane = Lane::Documents);

    std::size_t capacity() const { return capacity_; }
    // How many jobs wait now in both rooms, not counting the one running.
    std::size_t waiting();

  private:
    struct Waiting {
        Job job;
        std::optional<Reply> reply;
        bool done = false;
    };

    void work();

    RegisterLine& line_;
    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable jobArrived_;
    std::condition_variable jobDone_;
    std::deque<std::shared_ptr<Waiting>> waiting_;
    std::deque<std::shared_ptr<Waiting>> waitingReads_;
    bool lastWasRead_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace frhost::serve
