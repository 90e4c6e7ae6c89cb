#include "tools/simboard/qmpclient.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace simboard {
namespace {

using Clock = std::chrono::steady_clock;

// A command's answer comes quickly; a stuck qemu must not stop the caller.
constexpr int kAnswerTimeoutMs = 10000;

int msLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

bool QmpClient::connect(const std::string& socketPath, int timeoutMs, std::string& error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof address.sun_path) {
        error = "the socket path " + socketPath + " is too long for a Unix socket";
        return false;
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        fd_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (fd_.isValid() && ::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&address),
                                       sizeof address) == 0) {
            break;
        }
        fd_.reset();
        if (Clock::now() >= deadline) {
            error = "cannot connect to qemu's " + socketPath + ": " + std::strerror(errno);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    pending_.clear();
    const std::optional<nlohmann::json> greeting = readMessage(kAnswerTimeoutMs);
    if (!greeting || !greeting->contains("QMP")) {
        error = "qemu did not greet on " + socketPath;
        fd_.reset();
        return false;
    }
    if (!execute("qmp_capabilities", nlohmann::json::object(), error)) {
        fd_.reset();
        return false;
    }
    return true;
}

bool QmpClient::send(const nlohmann::json& message) {
    const std::string text = message.dump() + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::send(fd_.get(), text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<nlohmann::json> QmpClient::readMessage(int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const std::size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            const std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            nlohmann::json message = nlohmann::json::parse(line, nullptr, false);
            if (!message.is_discarded()) {
                return message;
            }
            continue;
        }
        if (!fd_.isValid()) {
            return std::nullopt;
        }
        pollfd waiting{fd_.get(), POLLIN, 0};
        const int ready = ::poll(&waiting, 1, msLeft(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return std::nullopt;
        }
        char buffer[4096];
        const ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            fd_.reset();
            return std::nullopt;
        }
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

std::optional<nlohmann::json> QmpClient::execute(const std::string& command,
                                                 const nlohmann::json& arguments,
                                                 std::string& error) {
    nlohmann::json request = {{"execute", command}};
    if (!arguments.empty()) {
        request["arguments"] = arguments;
    }
    if (!fd_.isValid() || !send(request)) {
        error = "qemu's monitor is gone";
        return std::nullopt;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
    while (Clock::now() < deadline) {
        const std::optional<nlohmann::json> message = readMessage(msLeft(deadline));
        if (!message) {
            break;
        }
        if (message->contains("return")) {
            return (*message)["return"];
        }
        if (message->contains("error")) {
            error = command + ": " + (*message)["error"].value("desc", std::string("failed"));
            return std::nullopt;
        }
    }
    error = command + ": qemu did not answer";
    return std::nullopt;
}

std::optional<std::string> QmpClient::human(const std::string& commandLine, std::string& error) {
    const std::optional<nlohmann::json> answer =
        execute("human-monitor-command", {{"command-line", commandLine}}, error);
    if (!answer || !answer->is_string()) {
        if (answer) {
            error = commandLine + ": no answer text";
        }
        return std::nullopt;
    }
    return answer->get<std::string>();
}

std::optional<nlohmann::json> QmpClient::nextEvent(int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline || timeoutMs == 0) {
        std::optional<nlohmann::json> message = readMessage(msLeft(deadline));
        if (!message) {
            return std::nullopt;
        }
        if (message->contains("event")) {
            return message;
        }
        if (timeoutMs == 0) {
            break;
        }
    }
    return std::nullopt;
}

}  // namespace simboard
