#pragma once

#include "tools/frhost/serveoptions.h"

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>

namespace frhost::serve {

// Request bodies larger than this are refused (413) before they are read.
inline constexpr std::size_t kMaxBodyBytes = 64 * 1024;

// The HTTP service over one register line: listening once start() returns,
// until stop() or destruction.
class HttpService {
  public:
    // Empty, with error, when the options are not usable (a non-loopback
    // address without a token file, an empty token file), the register's
    // line cannot be had, or the address cannot be bound (another service
    // holds it: the port is bound exclusively). exitCode, when given, says
    // which: fr_host's usage code or its port code.
    static std::unique_ptr<HttpService> start(const ServeOptions& options, std::ostream& log,
                                              std::string& error, int* exitCode = nullptr);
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

// `fr_host serve`: runs the service until SIGINT or SIGTERM, and gives
// fr_host's exit code (2 when the options cannot be used).
int runServe(const ServeOptions& options, std::ostream& out, std::ostream& err);

}  // namespace frhost::serve
