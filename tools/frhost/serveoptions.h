#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace frhost::serve {

// The port the service listens on unless told otherwise.
inline constexpr int kDefaultHttpPort = 8742;

// What `fr_host serve` is started with.
struct ServeOptions {
    std::string port;    // the register's line: /dev/ttyACM0, ROOT/host/ttyGS0
    int timeoutMs = 0;   // one wait for every answer; 0: each command's own
    std::string listen;  // ADDRESS:PORT; empty: the loopback address and the default port
    // The bearer token's file; required on any address but the loopback's.
    std::string tokenFile;
    // The printer emulator's pictures; empty: ROOT/paper when the port is
    // ROOT/host/ttyGS0 and that directory exists, else none.
    std::string paperDirectory;
    std::size_t queueCapacity = 16;
    // How long a request whose end got no answer waits for the register.
    int recoveryWaitMs = 30000;
    // The idempotency keys' SQLite file; empty: kept in memory for this run
    // only (fr_host serve gives its default under the user's state
    // directory).
    std::string statePath;
    // Answered keys older than a week beyond this many are dropped.
    std::size_t keepKeys = 100000;
    // The web origins (SCHEME://HOST[:PORT]) whose pages may call the
    // service through the browser; none by default.
    std::vector<std::string> allowedOrigins;
    // For tests: runs after each request to the register is written.
    std::function<void(std::uint8_t code)> requestSent;
};

}  // namespace frhost::serve
