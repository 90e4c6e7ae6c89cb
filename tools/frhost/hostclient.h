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

    HostClient();

    // Opens the line; a terminal (a USB serial device or a pseudo-terminal)
    // is put in raw mode at 115200 baud and its stale input dropped.
    bool open(const std::string& path, std::string& error);
    void close() { fd_.reset(); }
    bool isOpen() const { return fd_.isValid(); }

    void setTimeoutMs(int ms) { timeoutMs_ = ms; }
    int timeoutMs() const { return timeoutMs_; }

    // Sends one command and waits for its answer. With identifier 0 the
    // client gives the request a fresh non-zero one of its own. Input waiting
    // before the request is dropped, and answers that carry another non-zero
    // identifier are passed over: they are late answers to earlier requests.
    // An answer with identifier 0 (to a frame the register could not read)
    // is taken.
    CallResult call(std::uint8_t code, std::uint32_t id = 0, const Bytes& data = {});
    // Asks the register to send its last answer again.
    CallResult resend();

    // Building blocks for tests and odd hosts: raw bytes out, one answer in.
    bool writeRaw(const Bytes& bytes);
    CallResult readAnswer();
    // Drops whatever input is waiting, after giving it quietMs to arrive.
    void drain(int quietMs);

  private:
    std::uint32_t nextId();
    CallResult readAnswerBy(std::int64_t deadlineMs);
    // Reads exactly count bytes before the deadline; false on timeout or error.
    bool readExactly(std::uint8_t* out, std::size_t count, std::int64_t deadlineMs,
                     CallResult& result);

    platform::UniqueFd fd_;
    int timeoutMs_ = kDefaultTimeoutMs;
    // Starts at random, so that a program started after another one timed
    // out does not reuse that one's identifiers.
    std::uint32_t lastId_;
};

}  // namespace frhost
