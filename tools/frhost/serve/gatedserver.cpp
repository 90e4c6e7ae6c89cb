/*
 * Serves HTTP connections behind a gate that admits or refuses them by peer address. An accepted
 * socket first asks the gate for a ticket; without one it gets a 503, otherwise its requests are
 * served in turn on the same thread. The loop gives each request a fresh deadline and byte budget,
 * which the stream enforces as the library reads through it. Handlers reach the current ticket and
 * the close flag through thread-local variables, so those calls must come from the thread that
 * serves the connection.
 */
#include "tools/frhost/serve/gatedserver.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace frhost::serve {
namespace {

using Clock = std::chrono::steady_clock;

// The connection being served on this thread: handlers reach it without
// the library passing it on.
thread_local ConnectionGate::Ticket* tTicket = nullptr;
// Set while a request is handled and read once the library returns, to end the connection's loop.
thread_local bool tCloseAfter = false;

// An accepted socket, closed when its connection is done with.
class AcceptedSocket {
  public:
    explicit AcceptedSocket(int fd) : fd_(fd) {}
    ~AcceptedSocket() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
    }
    // A copy would close the same descriptor twice, and by then its number could belong to another
    // connection.
    AcceptedSocket(const AcceptedSocket&) = delete;
    AcceptedSocket& operator=(const AcceptedSocket&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

// Looks up the peer's end of the socket if remote is true, else the local end. On false, ip and
// port keep the caller's values.
bool addressOf(int fd, bool remote, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int got = remote ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                           : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    if (got != 0) {
        return false;
    }
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    } else {
        return false;
    }
    ip = text;
    // One peer whichever way its IPv4 address reached an IPv6 socket.
    const std::string mapped = "::ffff:";
    // The dot limits this to mapped addresses written in dotted form, which lose the seven
    // characters of the prefix; other IPv6 text stays as it is.
    if (ip.rfind(mapped, 0) == 0 && ip.find('.') != std::string::npos) {
        ip = ip.substr(mapped.size());
    }
    return true;
}

// Positive when the socket is ready, 0 on timeout, negative on error. A hang-up or socket error
// also counts as ready, and the following recv or send reports it. Negative waits become 0, since
// poll would take them as waiting forever.
int waitFor(int fd, short events, std::chrono::milliseconds wait) {
    pollfd entry{fd, events, 0};
    const auto ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait.count()));
    int ready = 0;
    do {
        ready = ::poll(&entry, 1, ms);
    } while (ready < 0 && errno == EINTR);
    return ready;
}

// The connection's socket as the library reads and writes it: every read
// waits at most until the request's deadline, and a request takes at most
// its budget of bytes off the socket.
class DeadlineStream : public httplib::Stream {
  public:
    DeadlineStream(int fd, std::chrono::milliseconds readTimeout,
                   std::chrono::milliseconds writeTimeout)
        : fd_(fd), readTimeout_(readTimeout), writeTimeout_(writeTimeout) {
        addressOf(fd, true, remoteIp_, remotePort_);
    }

    // Must come before a request's first read: a new stream has no budget and its deadline has
    // already passed. Bytes still buffered from the previous request stay readable and were
    // charged to that request's budget.
    void beginRequest(Clock::time_point deadline, std::size_t budget) {
        deadline_ = deadline;
        budget_ = budget;
    }

    // Whether a request's first byte came before the wait ended.
    bool waitForRequest(std::chrono::milliseconds idle) {
        return start_ < buffer_.size() || waitFor(fd_, POLLIN, std::min(idle, remaining())) > 0;
    }

    // The request read all its budget: what follows on the socket is the
    // rest of its body, not a request.
    bool overBudget() const { return budget_ == 0; }

    bool is_readable() const override {
        return start_ < buffer_.size() ||
               waitFor(fd_, POLLIN, std::min(readTimeout_, remaining())) > 0;
    }
    bool is_writable() const override { return waitFor(fd_, POLLOUT, writeTimeout_) > 0; }

    // Hands out buffered bytes first and goes to the socket just when none are left, so a call may
    // return fewer bytes than asked. 0 is the end of the stream, -1 a timeout or error.
    ssize_t read(char* ptr, size_t size) override {
        if (start_ == buffer_.size()) {
            const ssize_t got = fill();
            if (got <= 0) {
                return got;
            }
        }
        const std::size_t n = std::min(size, buffer_.size() - start_);
        std::memcpy(ptr, buffer_.data() + start_, n);
        start_ += n;
        return static_cast<ssize_t>(n);
    }

    // Bounded by the write timeout, not the request's deadline. May send part of the data and
    // returns the count sent. Without MSG_NOSIGNAL, a peer that has gone would raise SIGPIPE,
    // which by default ends the process.
    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) {
            return -1;
        }
        return ::send(fd_, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = remoteIp_;
        port = remotePort_;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        addressOf(fd_, false, ip, port);
    }
    socket_t socket() const override { return fd_; }

  private:
    std::chrono::milliseconds remaining() const {
        return std::max(
            std::chrono::milliseconds(0),
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()));
    }

    // A request over its budget reads as the end of the stream: the library
    // then answers it as a broken request and closes the connection.
    ssize_t fill() {
        if (budget_ == 0) {
            return 0;
        }
        // The shorter limit wins: with a read timeout of 5 s and 2 s left to the deadline, this
        // waits 2 s.
        const std::chrono::milliseconds wait = std::min(readTimeout_, remaining());
        if (wait.count() == 0 || waitFor(fd_, POLLIN, wait) <= 0) {
            return -1;
        }
        // Capping the read at the budget keeps the subtraction below from wrapping around. A
        // budget of 5000 allows 4096 bytes, then 904, then reads as the end.
        buffer_.resize(std::min<std::size_t>(kChunk, budget_));
        const ssize_t got = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
        // A failed read leaves the buffer empty, so the next read tries the socket again instead
        // of handing out stale bytes.
        buffer_.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        start_ = 0;
        budget_ -= buffer_.size();
        return got;
    }

    static constexpr std::size_t kChunk = 4096;
    const int fd_;
    const std::chrono::milliseconds readTimeout_;
    const std::chrono::milliseconds writeTimeout_;
    std::string remoteIp_;
    int remotePort_ = 0;
    Clock::time_point deadline_ = Clock::now();
    std::size_t budget_ = 0;
    std::string buffer_;
    // Index of the first unread byte in buffer_; equal to its size when nothing is left.
    std::size_t start_ = 0;
};

// Written straight to the socket: the connection never reaches the library.
void turnAway(int fd) {
    static const std::string body = "{\"error\":\"too many connections: close one and try again\"}";
    const std::string answer =
        "HTTP/1.1 503 Service Unavailable\r\n"
        "Content-Type: application/json\r\n"
        "Retry-After: 1\r\n"
        "Connection: close\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

std::chrono::milliseconds fromTimeval(time_t sec, time_t usec) {
    // Part milliseconds are dropped: 1 s and 500999 µs give 1500 ms.
    return std::chrono::milliseconds(sec * 1000 + usec / 1000);
}

}  // namespace

GatedServer::GatedServer(GateOptions options) : options_(options), gate_(options.connections) {}

void GatedServer::requestRead() {
    if (tTicket != nullptr) {
        tTicket->requestRead();
    }
}

// The header tells the client, the flag makes serveConnection stop after this answer.
void GatedServer::closeAfterThisRequest(httplib::Response& res) {
    tCloseAfter = true;
    res.set_header("Connection", "close");
}

BodyRead GatedServer::readBody(const httplib::Request& req, httplib::Response& res,
                               const httplib::ContentReader& reader, std::string& body) const {
    body.clear();
    if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding")) {
        return BodyRead::Whole;
    }
    bool tooLarge = false;
    const bool whole = reader([&](const char* data, std::size_t length) {
        // A body of exactly the limit passes. With a limit of 10 and 8 bytes held, a piece of 3 is
        // refused before it is appended.
        if (body.size() + length > options_.maxBodyBytes) {
            tooLarge = true;
            return false;
        }
        body.append(data, length);
        return true;
    });
    if (whole) {
        return BodyRead::Whole;
    }
    // The unread rest of the body would otherwise be taken for the next request.
    closeAfterThisRequest(res);
    // The library refuses a stated length over its limit without calling
    // the receiver.
    return tooLarge || res.status == 413 ? BodyRead::TooLarge : BodyRead::Unreadable;
}

void GatedServer::cutWaiting() {
    gate_.cutReading();
}

bool GatedServer::process_and_close_socket(socket_t sock) {
    // Declared before the ticket so that it is destroyed after it: the descriptor's number can't
    // be reused while the ticket still exists.
    const AcceptedSocket socket(sock);
    std::string peer;
    int port = 0;
    addressOf(sock, true, peer, port);
    const std::unique_ptr<ConnectionGate::Ticket> ticket = gate_.admit(peer, sock);
    if (!ticket) {
        turnAway(sock);
        return false;
    }
    serveConnection(sock, *ticket);
    return true;
}

void GatedServer::serveConnection(socket_t sock, ConnectionGate::Ticket& ticket) {
    DeadlineStream stream(sock, fromTimeval(read_timeout_sec_, read_timeout_usec_),
                          fromTimeval(write_timeout_sec_, write_timeout_usec_));
    tTicket = &ticket;
    for (std::size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET;
         --left) {
        ticket.awaitingRequest();
        // The deadline starts before the wait for the first byte, so idle time counts against it.
        stream.beginRequest(Clock::now() + options_.requestDeadline,
                            options_.headerBytes + options_.maxBodyBytes);
        if (!stream.waitForRequest(std::chrono::seconds(keep_alive_timeout_sec_))) {
            break;
        }
        // Cleared before the handler runs, or an earlier request's flag would close the
        // connection.
        tCloseAfter = false;
        bool closed = false;
        const bool served = process_request(stream, left == 1, closed, nullptr);
        if (!served || closed || tCloseAfter || stream.overBudget()) {
            break;
        }
    }
    // The ticket belongs to the caller and ends with the connection, while the thread may go on to
    // serve another.
    tTicket = nullptr;
    tCloseAfter = false;
}

}  // namespace frhost::serve
