#pragma once

#include "codec/bytes.h"
#include "codec/hostframe.h"
#include "tools/frhost/hostclient.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <poll.h>

#include <gtest/gtest.h>

#include "support/ptyfixture.h"

namespace testing_support {

// A request as the fake register read it off the line.
struct ReceivedRequest {
    std::uint8_t code = 0;
    std::uint32_t id = 0;
    Bytes data;
};

// What the fake register answers one request with; the answer carries the
// request's identifier.
struct ScriptedAnswer {
    std::uint8_t status = 0;
    Bytes data;
};

// A register played by the test on a pseudo-terminal. A thread reads the
// request frames the host sends, keeps each one, and answers it as the test
// scripted: the whole frames a frame script gives (so that a test of the
// line itself can send answers to other requests, or none); else what an
// answer script says; else the next answer of the queue; else the answer
// set for the request's command code; else status 0 with no data.
class FakeRegister {
  public:
    using FrameScript = std::function<std::vector<Bytes>(const ReceivedRequest&)>;
    using AnswerScript = std::function<ScriptedAnswer(const ReceivedRequest&)>;

    FakeRegister() : thread_([this] { serve(); }) {}
    ~FakeRegister() {
        stop_ = true;
        thread_.join();
    }
    FakeRegister(const FakeRegister&) = delete;
    FakeRegister& operator=(const FakeRegister&) = delete;

    void answer(std::uint8_t code, ScriptedAnswer answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        byCode_[code] = std::move(answer);
    }
    // The answer to every command that has none of its own.
    void answerOthers(ScriptedAnswer answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        others_ = std::move(answer);
    }
    void queueAnswer(ScriptedAnswer answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(answer));
    }
    void script(AnswerScript script) {
        std::lock_guard<std::mutex> lock(mutex_);
        answerScript_ = std::move(script);
    }
    void scriptFrames(FrameScript script) {
        std::lock_guard<std::mutex> lock(mutex_);
        frameScript_ = std::move(script);
    }

    const std::string& port() const { return pty_.slaveName(); }
    bool ok() const { return pty_.ok(); }

    // A host client on the line, opened as a point-of-sale program opens it.
    frhost::HostClient openClient() const {
        frhost::HostClient client;
        std::string error;
        EXPECT_TRUE(client.open(port(), error)) << error;
        client.setTimeoutMs(2000);
        return client;
    }

    // Puts frames on the line as if an earlier request's answers had come
    // after its caller gave up, and waits until they can be read.
    void leaveOnLine(const Bytes& frames) const {
        pty_.write(frames);
        pollfd pfd{pty_.slave(), POLLIN, 0};
        ASSERT_EQ(::poll(&pfd, 1, 2000), 1);
    }

    std::vector<ReceivedRequest> requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    std::vector<std::uint8_t> codes() const {
        std::vector<std::uint8_t> codes;
        for (const ReceivedRequest& request : requests()) {
            codes.push_back(request.code);
        }
        return codes;
    }
    std::vector<std::uint32_t> ids() const {
        std::vector<std::uint32_t> ids;
        for (const ReceivedRequest& request : requests()) {
            ids.push_back(request.id);
        }
        return ids;
    }

  private:
    // Code and identifier: the least a request payload holds.
    static constexpr std::size_t kRequestHead = 5;

    void serve() {
        Bytes pending;
        while (!stop_) {
            const Bytes got = pty_.read(256, 20);
            pending.insert(pending.end(), got.begin(), got.end());
            while (std::optional<ReceivedRequest> request = takeRequest(pending)) {
                for (const Bytes& frame : answerTo(*request)) {
                    pty_.write(frame);
                }
            }
        }
    }

    // The first whole request in pending, taken off it. Bytes before a
    // start byte, and frames whose check sum does not match or which are too
    // short to be a request, are dropped on the way.
    std::optional<ReceivedRequest> takeRequest(Bytes& pending) {
        for (;;) {
            std::size_t start = 0;
            while (start < pending.size() && pending[start] != hostframe::kStart) {
                ++start;
            }
            drop(pending, start);
            if (pending.size() < hostframe::kHeadSize) {
                return std::nullopt;
            }
            const std::size_t length = le::get16(pending.data() + 1);
            const std::size_t frameSize = hostframe::kHeadSize + length + hostframe::kCrcSize;
            if (pending.size() < frameSize) {
                return std::nullopt;
            }
            const std::uint8_t* payload = pending.data() + hostframe::kHeadSize;
            if (hostframe::crcOf(pending.data() + 1, payload, length) !=
                    le::get16(payload + length) ||
                length < kRequestHead) {
                drop(pending, 1);
                continue;
            }
            ReceivedRequest request{payload[0], le::get32(payload + 1),
                                    Bytes(payload + kRequestHead, payload + length)};
            drop(pending, frameSize);
            return request;
        }
    }

    static void drop(Bytes& pending, std::size_t count) {
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(count));
    }

    std::vector<Bytes> answerTo(const ReceivedRequest& request) {
        FrameScript frameScript;
        AnswerScript answerScript;
        ScriptedAnswer answer;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(request);
            frameScript = frameScript_;
            answerScript = answerScript_;
            if (!frameScript && !answerScript) {
                answer = scriptedAnswerLocked(request.code);
            }
        }
        // The scripts run unlocked: they may ask what was received.
        if (frameScript) {
            return frameScript(request);
        }
        if (answerScript) {
            answer = answerScript(request);
        }
        return {hostframe::answer(answer.status, request.id, answer.data)};
    }

    ScriptedAnswer scriptedAnswerLocked(std::uint8_t code) {
        if (!queue_.empty()) {
            ScriptedAnswer next = std::move(queue_.front());
            queue_.pop_front();
            return next;
        }
        const auto own = byCode_.find(code);
        return own != byCode_.end() ? own->second : others_;
    }

    PtyEnd pty_;
    mutable std::mutex mutex_;
    FrameScript frameScript_;
    AnswerScript answerScript_;
    std::deque<ScriptedAnswer> queue_;
    std::map<std::uint8_t, ScriptedAnswer> byCode_;
    ScriptedAnswer others_;
    std::vector<ReceivedRequest> requests_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace testing_support
