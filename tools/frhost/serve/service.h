#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace frhost::serve {

// The port the service listens on unless told otherwise.
inline constexpr int kDefaultHttpPort = 8742;
// Request bodies larger than this are refused (413) before they are read.
inline constexpr std::size_t kMaxBodyBytes = 64 * 1024;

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
    int recoveryWaitMs = 30000;
    // For tests: runs after each request to the register is written.
    std::function<void(std::uint8_t code)> requestSent;
};

// The HTTP service over one register line: listening once start() returns,
// until stop() or destruction.
class HttpService {
  public:
    // Empty, with error, when the options are not usable (a non-loopback
    // address without a token file, an empty token file) or the address
    // cannot be bound.
    static std::unique_ptr<HttpService> start(const ServeOptions& options, std::ostream& log,
                                              std::string& error);
    ~HttpService();
    HttpService(const HttpService&) = delete;
    HttpService& operator=(const HttpService&) = delete;

    // The bound address and port (the port chosen when :0 was asked for).
    const std::string& host() const;
    int port() const;
    void stop();

    class Impl;

  private:
    explicit HttpService(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// `fr_host serve`: parses the serve options after the command word, runs
// the service until SIGINT or SIGTERM, and gives fr_host's exit code.
int runServeCommand(const std::string& port, int timeoutMs, const std::vector<std::string>& args,
                    std::ostream& out, std::ostream& err);

}  // namespace frhost::serve
