#pragma once

#include "platform/uniquefd.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace simboard {

// A connection to qemu's machine protocol (QMP) on a Unix socket: commands
// with their answers, and the events qemu sends of itself.
class QmpClient {
  public:
    // Connects, retrying while qemu has not yet made the socket, and leaves
    // the protocol's negotiation behind.
    bool connect(const std::string& socketPath, int timeoutMs, std::string& error);
    void close() { fd_.reset(); }
    bool isOpen() const { return fd_.isValid(); }

    // Runs a command; its "return" value, or nothing with error set. Events
    // that come before the answer are passed over.
    std::optional<nlohmann::json> execute(const std::string& command,
                                          const nlohmann::json& arguments, std::string& error);
    // An HMP command through QMP: what the monitor printed.
    std::optional<std::string> human(const std::string& commandLine, std::string& error);

    // The next event within timeoutMs; nothing when none came or the
    // connection is gone (isOpen() tells which).
    std::optional<nlohmann::json> nextEvent(int timeoutMs);

  private:
    // The next message within timeoutMs.
    std::optional<nlohmann::json> readMessage(int timeoutMs);
    bool send(const nlohmann::json& message);

    platform::UniqueFd fd_;
    std::string pending_;
};

}  // namespace simboard
