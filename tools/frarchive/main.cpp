#include "tools/frarchive/cli.h"

#include <iostream>
#include <streambuf>

#include <unistd.h>

namespace {

// The tool's own output on a descriptor of its own: the document classes
// write their diagnostic lines (unknown tags) to standard output, and they
// must not end up inside a list or an export, so standard output is turned
// to standard error before any document is read.
class FdBuffer : public std::streambuf {
  public:
    explicit FdBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
    ~FdBuffer() override { sync(); }

  protected:
    int overflow(int c) override {
        if (sync() != 0) {
            return traits_type::eof();
        }
        if (c != traits_type::eof()) {
            *pptr() = static_cast<char>(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override {
        const char* at = pbase();
        while (at < pptr()) {
            const ssize_t written = ::write(fd_, at, static_cast<std::size_t>(pptr() - at));
            if (written <= 0) {
                return -1;
            }
            at += written;
        }
        setp(buffer_, buffer_ + sizeof buffer_);
        return 0;
    }

  private:
    int fd_;
    char buffer_[65536];
};

}  // namespace

int main(int argc, char** argv) {
    const int outFd = ::dup(STDOUT_FILENO);
    if (outFd < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        return frarchive::runCli(argc, argv, std::cout, std::cerr, {::isatty(STDERR_FILENO) == 1});
    }
    FdBuffer buffer(outFd);
    std::ostream out(&buffer);
    const int exit = frarchive::runCli(argc, argv, out, std::cerr, {::isatty(STDERR_FILENO) == 1});
    out.flush();
    return exit;
}
