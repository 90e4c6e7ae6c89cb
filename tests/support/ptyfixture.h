#pragma once

#include "codec/bytes.h"
#include "platform/uniquefd.h"

#include <chrono>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace testing_support {

// A pseudo-terminal pair in raw mode: the code under test opens the slave by
// name, the test plays the other end on the master.
class PtyEnd {
  public:
    PtyEnd() {
        int master = -1;
        int slave = -1;
        char name[256] = {};
        termios raw{};
        cfmakeraw(&raw);
        if (openpty(&master, &slave, name, &raw, nullptr) == 0) {
            master_.reset(master);
            slave_.reset(slave);
            slaveName_ = name;
        }
    }

    bool ok() const { return master_.isValid(); }
    const std::string& slaveName() const { return slaveName_; }
    int master() const { return master_.get(); }
    int slave() const { return slave_.get(); }
    // Closes the test's end: the other side then reads end of file and its
    // writes fail.
    void hangUp() { master_.reset(); }

    void write(const Bytes& bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(master_.get(), bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                return;
            done += static_cast<std::size_t>(n);
        }
    }

    // Whatever arrives until quietMs pass without a byte, or count bytes are in.
    Bytes read(std::size_t count, int quietMs) const {
        Bytes out;
        while (out.size() < count) {
            pollfd pfd{master_.get(), POLLIN, 0};
            if (::poll(&pfd, 1, quietMs) <= 0)
                break;
            std::uint8_t buffer[512];
            ssize_t n = ::read(master_.get(), buffer, std::min(sizeof buffer, count - out.size()));
            if (n <= 0)
                break;
            out.insert(out.end(), buffer, buffer + n);
        }
        return out;
    }

  private:
    platform::UniqueFd master_;
    platform::UniqueFd slave_;
    std::string slaveName_;
};

}  // namespace testing_support
