#pragma once

#include "model/bytes.h"
#include "platform/uniquefd.h"

#include <cstdint>
#include <string>

namespace frhost {

// Why a call did not bring back an answer frame.
enum class CallError { None, Port, Timeout, Crc, Malformed };

struct Answer {
    std::uint8_t status = 0;
    std::uint32_t id = 0;
    Bytes data;
};

struct CallResult {
    CallError error = CallError::None;
    std::string message;  // what went wrong, for people
    Answer answer;

    bool ok() const { return error == CallError::None; }
};

// The host's end of the register's command line: frames requests, reads
// answer frames and checks their CRC. What a point-of-sale program links.
class HostClient {
  public:
    static constexpr int kDefaultTimeoutMs = 5000;

    HostClient() = default;

    // Opens the line; a terminal (a USB serial device or a pseudo-terminal)
    // is put in raw mode at 115200 baud and its stale input dropped.
    bool open(const std::string& path, std::string& error);
    void close() { fd_.reset(); }
    bool isOpen() const { return fd_.isValid(); }

    void setTimeoutMs(int ms) { timeoutMs_ = ms; }
    int timeoutMs() const { return timeoutMs_; }

    // Sends one command and waits for its answer. Identifier 0 lets the
    // register make one.
    CallResult call(std::uint8_t code, std::uint32_t id = 0, const Bytes& data = {});
    // Asks the register to send its last answer again.
    CallResult resend();

    // Building blocks for tests and odd hosts: raw bytes out, one answer in.
    bool writeRaw(const Bytes& bytes);
    CallResult readAnswer();
    // Drops whatever input is waiting, after giving it quietMs to arrive.
    void drain(int quietMs);

  private:
    // Reads exactly count bytes before the deadline; false on timeout or error.
    bool readExactly(std::uint8_t* out, std::size_t count, std::int64_t deadlineMs,
                     CallResult& result);

    platform::UniqueFd fd_;
    int timeoutMs_ = kDefaultTimeoutMs;
};

}  // namespace frhost
