/*
 * Lets many threads hand jobs to one worker thread, which runs them one at a time with the
 * register's line. run blocks its caller until the worker has stored the reply. mutex_ guards both
 * queues, the stop flag and each entry's reply and done.
 */
#include "tools/frhost/serve/requestqueue.h"

#include "tools/frhost/serve/registerline.h"

#include <exception>
#include <string>

namespace frhost::serve {

// The worker starts inside this list, so the members work() uses must be declared before worker_.
RequestQueue::RequestQueue(RegisterLine& line, std::size_t capacity)
    : line_(line), capacity_(capacity), worker_([this] { work(); }) {}

// Jobs already accepted still run: work() returns only once both queues are empty, and join waits
// for that.
RequestQueue::~RequestQueue() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    jobArrived_.notify_all();
    worker_.join();
}

std::optional<Reply> RequestQueue::run(Job job, Lane lane) {
    auto waiting = std::make_shared<Waiting>();
    waiting->job = std::move(job);
    std::unique_lock<std::mutex> lock(mutex_);
    auto& room = lane == Lane::Reads ? waitingReads_ : waiting_;
    // A running job has left its queue and is not counted: capacity_ 1 allows one running and one
    // waiting.
    if (stopping_ || room.size() >= (lane == Lane::Reads ? kReadRoom : capacity_)) {
        return std::nullopt;
    }
    room.push_back(waiting);
    jobArrived_.notify_one();
    jobDone_.wait(lock, [&] { return waiting->done; });
    return std::move(waiting->reply);
}

std::size_t RequestQueue::waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_.size() + waitingReads_.size();
}

void RequestQueue::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        jobArrived_.wait(lock,
                         [&] { return stopping_ || !waiting_.empty() || !waitingReads_.empty(); });
        if (waiting_.empty() && waitingReads_.empty()) {
            return;
        }
        // With both queues filled the lanes alternate, so neither starves: reads R1, R2 and others
        // D1, D2 run as R1, D1, R2, D2 if lastWasRead_ was false.
        const bool read = !waitingReads_.empty() && (waiting_.empty() || !lastWasRead_);
        auto& room = read ? waitingReads_ : waiting_;
        std::shared_ptr<Waiting> next = room.front();
        room.pop_front();
        lastWasRead_ = read;
        lock.unlock();
        // The job runs without the lock, so that requests arriving meanwhile
        // are queued or turned away at once.
        Reply reply;
        try {
            reply = next->job(line_);
        } catch (const std::exception& e) {
            // A fault of the service's own, not of the register: the worker
            // goes on with the next request.
            reply = errorReply(http::kInternalError, std::string("internal error: ") + e.what());
        }
        lock.lock();
        next->reply = std::move(reply);
        next->done = true;
        // All callers wait on one condition, so waking just one could pick a caller whose job is
        // not done.
        jobDone_.notify_all();
    }
}

}  // namespace frhost::serve
