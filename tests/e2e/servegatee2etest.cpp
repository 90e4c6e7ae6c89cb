#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/servedregister.h"

// fr_host serve against clients that do not play by the rules: wrong
// methods, bodies too large or never ending, and connections that dribble
// a byte now and then.

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;
using testing_support::ServedRegister;

// A TCP connection to the service written byte by byte as the test wishes,
// from a loopback address of its choosing (each is a peer of its own).
class RawConnection {
  public:
    RawConnection(int port, const char* from = "127.0.0.1")
        : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
        connected_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                     ::connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0;
    }
    ~RawConnection() { ::close(fd_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return connected_; }
    bool send(const std::string& bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    // Whether the service closed its end (or answered and closed).
    bool closedByService() {
        pollfd entry{fd_, POLLIN, 0};
        if (::poll(&entry, 1, 0) <= 0) {
            return false;
        }
        char byte = 0;
        return ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0 || answerComplete();
    }
    // What came back within the wait, up to the service closing.
    std::string answer(std::chrono::milliseconds wait) {
        const Clock::time_point end = Clock::now() + wait;
        std::string text;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            pollfd entry{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
                return text;
            }
            char buffer[4096];
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0) {
                return text;
            }
            text.append(buffer, static_cast<std::size_t>(got));
            if (text.find("\r\n\r\n") != std::string::npos && text.back() == '}') {
                return text;
            }
        }
    }

  private:
    bool answerComplete() {
        char buffer[16] = {};
        return ::recv(fd_, buffer, sizeof buffer, MSG_PEEK | MSG_DONTWAIT) > 0;
    }
    int fd_;
    bool connected_ = false;
};

std::string statusLine(const std::string& answer) {
    return answer.substr(0, answer.find("\r\n"));
}

std::string chunk(const std::string& data) {
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return size + data + "\r\n";
}

// ------------------------------------------------------------ small rules

TEST(ServeGate, MethodsBodiesAndRefusalsFollowTheReadme) {
    std::atomic<int> sent{0};
    frhost::serve::ServeOptions options;
    options.requestSent = [&sent](std::uint8_t) { ++sent; };
    ServedRegister served(options, false);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(served.port()) + "\r\n";
    struct Case {
        const char* request;  // its line and headers but the Host
        const char* status;
        const char* allow;  // the Allow header, when 405
        int sentToRegister;
    };
    const std::vector<Case> cases = {
        // No body at all, nor a length: an empty object.
        {"POST /api/cancel HTTP/1.1\r\nContent-Type: application/json\r\n", "HTTP/1.1 422", "", 1},
        {"POST /api/cancel HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 0\r\n",
         "HTTP/1.1 422", "", 1},
        {"PUT /api/cancel HTTP/1.1\r\n", "HTTP/1.1 405", "Allow: POST", 0},
        {"DELETE /api/receipt HTTP/1.1\r\nContent-Length: 5\r\n", "HTTP/1.1 405", "Allow: POST", 0},
        {"POST /api/status HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 2\r\n",
         "HTTP/1.1 405", "Allow: GET", 0},
        // A HEAD would run the command and drop its answer.
        {"HEAD /api/status HTTP/1.1\r\n", "HTTP/1.1 405", "Allow: GET", 0},
        {"HEAD / HTTP/1.1\r\n", "HTTP/1.1 200", "", 0},
        {"GET /api/nothing HTTP/1.1\r\n", "HTTP/1.1 404", "", 0},
    };
    for (const Case& c : cases) {
        const int before = sent;
        RawConnection connection(served.port());
        ASSERT_TRUE(connection.connected());
        connection.send(std::string(c.request) + host + "Connection: close\r\n\r\n");
        const std::string answer = connection.answer(std::chrono::seconds(10));
        EXPECT_EQ(statusLine(answer).substr(0, 12), c.status) << c.request << answer;
        if (*c.allow != '\0') {
            EXPECT_NE(answer.find(std::string("\r\n") + c.allow + "\r\n"), std::string::npos)
                << c.request << answer;
        }
        EXPECT_EQ(sent - before, c.sentToRegister) << c.request;
    }
    // A refusal is the register's code, its message and the request's
    // identifier, as the README lists them.
    const auto refused = served.client().postText("/api/cancel", "");
    ASSERT_EQ(refused.status, 422) << refused.text;
    EXPECT_EQ(refused.body["code"], StatusCode::kNoDocumentOpen);
    EXPECT_TRUE(refused.body["message"].is_string());
    EXPECT_TRUE(refused.body["id"].is_number()) << refused.text;
}

// A refusal answered before the body is read closes its connection: on a
// kept-alive one the unread body would be parsed as the next request, and
// logged, password and all, as its request line.
TEST(ServeGate, ARefusalUnreadClosesItsConnectionAndLogsNoBody) {
    ServedRegister served({}, false);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(served.port()) + "\r\n";
    const std::string body = R"({"cashier":20,"password":"secret-74161"})";
    const std::string refusals[] = {
        // no Content-Type: 415
        "POST /api/cancel HTTP/1.1\r\n" + host,
        // a Host that is not the service's: 403
        "POST /api/cancel HTTP/1.1\r\nHost: elsewhere.example\r\nContent-Type: "
        "application/json\r\n",
    };
    for (const std::string& request : refusals) {
        RawConnection connection(served.port());
        ASSERT_TRUE(connection.connected());
        connection.send(request + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                        body);
        const std::string answer = connection.answer(std::chrono::seconds(10));
        EXPECT_TRUE(statusLine(answer).rfind("HTTP/1.1 4", 0) == 0) << answer;
        // A second request on the same connection finds it closed.
        connection.send("GET /api/status HTTP/1.1\r\n" + host + "\r\n");
        EXPECT_EQ(connection.answer(std::chrono::seconds(3)), "") << request;
    }
    EXPECT_EQ(served.logAfterStop().find("secret-74161"), std::string::npos);
}

// ------------------------------------------------------------ bodies

// The service answers 413 as soon as a body passes the limit, before the
// client has sent the rest: it neither waits for nor keeps what is beyond.
TEST(ServeGate, BodyOverTheLimitIs413BeforeItsRestIsSent) {
    ServedRegister served({}, false);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(served.port()) + "\r\n";
    const std::string piece(16 * 1024, ' ');
    struct Case {
        const char* name;
        std::string headers;
        std::string body;  // the part sent of 1 MiB
    };
    std::string chunks;
    for (int i = 0; i < 8; ++i) {
        chunks += chunk(piece);
    }
    const std::vector<Case> cases = {
        {"chunked", "Transfer-Encoding: chunked\r\n", chunks},
        {"with a length", "Content-Length: 1048576\r\n", std::string(128 * 1024, ' ')},
    };
    for (const Case& c : cases) {
        RawConnection connection(served.port());
        ASSERT_TRUE(connection.connected());
        connection.send("POST /api/cancel HTTP/1.1\r\n" + host +
                        "Content-Type: application/json\r\n" + c.headers + "\r\n" + c.body);
        const std::string answer = connection.answer(std::chrono::seconds(4));
        EXPECT_EQ(statusLine(answer), "HTTP/1.1 413 Payload Too Large") << c.name << ": " << answer;
        EXPECT_NE(answer.find("larger than 65536 bytes"), std::string::npos) << c.name;
    }
    // A whole chunked body within the limit is read as any other.
    RawConnection small(served.port());
    small.send("POST /api/cancel HTTP/1.1\r\n" + host +
               "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
               chunk("{}") + "0\r\n\r\n");
    EXPECT_EQ(statusLine(small.answer(std::chrono::seconds(10))),
              "HTTP/1.1 422 Unprocessable Entity");
}

// ------------------------------------------------------------ slow clients

// Thirty clients, each sending a header byte every 3 s, from one peer:
// they hold at most the peer's share of the connections, each is cut at
// the request's deadline, and a probe from another peer or from the same
// one, and a request already waiting for the register, are all answered.
TEST(ServeGate, SlowClientsAreCutAtTheDeadlineAndHoldNobodyElseUp) {
    std::atomic<bool> holdNext{false};
    frhost::serve::ServeOptions options;
    options.timeoutMs = 15000;
    // Keeps one request waiting on the register's answer while the slow
    // clients come.
    options.requestSent = [&holdNext](std::uint8_t) {
        if (holdNext.exchange(false)) {
            std::this_thread::sleep_for(std::chrono::seconds(3));
        }
    };
    ServedRegister served(options, false);
    ASSERT_EQ(served.client().get("/api/status").status, 200);
    holdNext = true;
    testing_support::HttpAnswer waiting;
    std::thread waiter([&] { waiting = served.client().get("/api/model"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    const Clock::time_point start = Clock::now();
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 30; ++i) {
        slow.push_back(std::make_unique<RawConnection>(served.port()));
        ASSERT_TRUE(slow.back()->connected());
        slow.back()->send("G");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (const char* from : {"127.0.0.2", "127.0.0.1"}) {
        RawConnection probe(served.port(), from);
        ASSERT_TRUE(probe.connected()) << from;
        probe.send("GET /api/shift HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(served.port()) +
                   "\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(statusLine(probe.answer(std::chrono::seconds(5))), "HTTP/1.1 200 OK") << from;
    }
    waiter.join();
    EXPECT_EQ(waiting.status, 200) << waiting.text;

    // The clients go on dribbling every 3 s; whether they are cut is looked
    // at every 250 ms.
    std::vector<bool> cut(slow.size(), false);
    std::size_t openAfterProbes = 0;
    const std::string rest = "ET /api/status HTTP/1.1\r\n";
    for (std::size_t tick = 0;; ++tick) {
        const bool sendNow = tick % 12 == 0;
        std::size_t open = 0;
        for (std::size_t i = 0; i < slow.size(); ++i) {
            cut[i] = cut[i] || slow[i]->closedByService() ||
                     (sendNow && !slow[i]->send(rest.substr((tick / 12) % rest.size(), 1)));
            open += cut[i] ? 0U : 1U;
        }
        if (tick == 0) {
            openAfterProbes = open;
        }
        if (open == 0 || Clock::now() - start > std::chrono::seconds(20)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    EXPECT_LE(openAfterProbes, 16U);
    EXPECT_GT(openAfterProbes, 0U);
    // The deadline is 10 s from the moment a worker took the connection; the
    // margin is for a loaded machine, and still well short of the 20 s for
    // which the clients go on sending.
    const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    EXPECT_LE(held.count(), 15000) << "the slow clients were not cut at the deadline";
    EXPECT_EQ(std::count(cut.begin(), cut.end(), false), 0);
}

}  // namespace
