#pragma once

#include "state/coretransaction.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

using CompletionCallback = std::function<void()>;
using NotificationCallback = std::function<void(const CoreApiNotification&)>;

// The rendezvous between the host-link thread and the core thread.
class IProcessingQueue {
  public:
    virtual ~IProcessingQueue() = default;

    virtual bool exec(const CoreTransaction& transaction, CoreApiResult& result) = 0;
    virtual bool exec(const CoreTransaction& transaction, CoreApiResult& result,
                      const NotificationCallback& notification) = 0;
    virtual bool post(const CoreTransaction& transaction, const CompletionCallback& completion,
                      const NotificationCallback& notification) = 0;
    virtual bool take(CoreTransaction& transaction) = 0;
    virtual std::pair<CoreTransaction, bool> take() = 0;
    virtual bool postResult(const CoreApiResult& result) = 0;
    virtual bool hasResult(std::uint32_t id) = 0;
    virtual std::pair<CoreApiResult, bool> takeResult(std::uint32_t id) = 0;
    virtual std::size_t pendingCount() = 0;
    virtual bool notify(const CoreApiNotification& notification) = 0;
};

// All instances of one ProcessingQueue<N> share one set of containers: the
// host link posts through its instance and the core takes through its own.
// Each instance remembers which callbacks it registered and removes them when
// it goes, so no callback outlives the object that captured it.
template <int N>
class ProcessingQueue : public IProcessingQueue {
  public:
    ProcessingQueue() = default;
    ProcessingQueue(const ProcessingQueue&) = delete;
    ProcessingQueue& operator=(const ProcessingQueue&) = delete;

    ~ProcessingQueue() override {
        Shared& s = shared();
        std::lock_guard<std::mutex> lock(s.resultMutex);
        for (std::uint32_t id : ownIds_) {
            s.completions.erase(id);
            s.notifications.erase(id);
        }
    }

    bool exec(const CoreTransaction& transaction, CoreApiResult& result) override {
        return exec(transaction, result, NotificationCallback());
    }

    bool exec(const CoreTransaction& transaction, CoreApiResult& result,
              const NotificationCallback& notification) override {
        // The link sleeps until the core's completion wakes it, so the answer
        // leaves as soon as the result is in rather than at the next look.
        auto done = std::make_shared<Completion>();
        if (!post(
                transaction, [done] { done->signal(); }, notification)) {
            return false;
        }
        done->wait();
        if (!hasResult(transaction.id)) {
            return false;
        }
        result = takeResult(transaction.id).first;
        return true;
    }

    bool post(const CoreTransaction& transaction, const CompletionCallback& completion,
              const NotificationCallback& notification) override {
        Shared& s = shared();
        if (completion || notification) {
            ownIds_.insert(transaction.id);
        }
        {
            std::lock_guard<std::mutex> lock(s.resultMutex);
            if (completion) {
                s.completions.emplace(transaction.id, completion);
            }
            if (notification) {
                s.notifications.emplace(transaction.id, notification);
            }
        }
        std::lock_guard<std::mutex> lock(s.pendingMutex);
        s.pending.push_back(transaction);
        return true;
    }

    bool take(CoreTransaction& transaction) override {
        Shared& s = shared();
        std::lock_guard<std::mutex> lock(s.pendingMutex);
        if (s.pending.empty()) {
            return false;
        }
        transaction = std::move(s.pending.front());
        s.pending.pop_front();
        return true;
    }

    std::pair<CoreTransaction, bool> take() override {
        CoreTransaction transaction;
        bool found = take(transaction);
        return {std::move(transaction), found};
    }

    bool postResult(const CoreApiResult& result) override {
        if (result.id == 0) {
            return false;
        }
        Shared& s = shared();
        CompletionCallback completion;
        {
            std::lock_guard<std::mutex> lock(s.resultMutex);
            s.results[result.id] = result;
            auto it = s.completions.find(result.id);
            if (it != s.completions.end()) {
                completion = it->second;
            }
        }
        if (completion) {
            completion();
        }
        return true;
    }

    bool hasResult(std::uint32_t id) override {
        Shared& s = shared();
        std::lock_guard<std::mutex> lock(s.resultMutex);
        return s.results.count(id) != 0;
    }

    std::pair<CoreApiResult, bool> takeResult(std::uint32_t id) override {
        ownIds_.erase(id);
        Shared& s = shared();
        std::lock_guard<std::mutex> lock(s.resultMutex);
        std::pair<CoreApiResult, bool> out;
        auto it = s.results.find(id);
        out.second = id != 0 && it != s.results.end();
        if (out.second) {
            out.first = it->second;
        }
        if (it != s.results.end()) {
            s.results.erase(it);
        }
        s.completions.erase(id);
        s.notifications.erase(id);
        return out;
    }

    std::size_t pendingCount() override {
        Shared& s = shared();
        std::lock_guard<std::mutex> lock(s.pendingMutex);
        return s.pending.size();
    }

    bool notify(const CoreApiNotification& notification) override {
        if (notification.id == 0) {
            return false;
        }
        Shared& s = shared();
        NotificationCallback callback;
        {
            std::lock_guard<std::mutex> lock(s.resultMutex);
            auto it = s.notifications.find(notification.id);
            if (it != s.notifications.end()) {
                callback = it->second;
            }
        }
        if (callback) {
            callback(notification);
        }
        return static_cast<bool>(callback);
    }

    // Empties the shared containers; for tests, between cases.
    static void resetShared() {
        Shared& s = shared();
        {
            std::lock_guard<std::mutex> lock(s.pendingMutex);
            s.pending.clear();
        }
        std::lock_guard<std::mutex> lock(s.resultMutex);
        s.results.clear();
        s.completions.clear();
        s.notifications.clear();
    }

  private:
    // The completion of one transaction, set on the core thread and waited
    // for on the link's; there is no time limit, as the core takes as long
    // as its command does.
    class Completion {
      public:
        void signal() {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                done_ = true;
            }
            changed_.notify_all();
        }
        void wait() {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return done_; });
        }

      private:
        std::mutex mutex_;
        std::condition_variable changed_;
        bool done_ = false;
    };

    struct Shared {
        std::mutex pendingMutex;
        std::deque<CoreTransaction> pending;
        std::mutex resultMutex;
        std::map<std::uint32_t, CoreApiResult> results;
        std::map<std::uint32_t, CompletionCallback> completions;
        std::map<std::uint32_t, NotificationCallback> notifications;
    };

    // A function-local static is built on first use, so the containers exist
    // before any thread can reach them and no initialisation order bites.
    static Shared& shared() {
        static Shared instance;
        return instance;
    }

    std::set<std::uint32_t> ownIds_;
};

class CoreQueue : public ProcessingQueue<1> {
  public:
    CoreQueue() = default;
    ~CoreQueue() override = default;
};
