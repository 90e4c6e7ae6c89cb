/*
 * Frames commands onto the serial descriptor and picks the updater's replies back out of the byte
 * stream. A caller drops old input first, then uses exchange, which sends one frame and waits for
 * one reply. Failures are reported through the return value, with the reason left in lastError_;
 * success does not clear it, so it means something only right after a failure.
 */
#include "tools/fwupload/updaterclient.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace fwupload {
namespace {

constexpr std::uint8_t kStartByte = 0x04;
// One start byte, four length bytes and one code byte, the same in both directions.
constexpr std::size_t kHeadBytes = 6;

}  // namespace

// tcflush empties a terminal's input queue; the loop then reads off whatever is still waiting,
// also on a descriptor that is no terminal. The zero poll timeout keeps it from blocking on a
// quiet line.
void UpdaterClient::discardInput() {
    ::tcflush(fd_, TCIFLUSH);
    std::uint8_t scrap[256];
    pollfd ready{fd_, POLLIN, 0};
    while (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0 &&
           ::read(fd_, scrap, sizeof scrap) > 0) {
    }
}

bool UpdaterClient::sendFrame(UpdaterCommand command, const std::uint8_t* data,
                              std::uint32_t length) {
    // data may be null only when length is 0, because the copy below is then skipped.
    std::vector<std::uint8_t> frame(kHeadBytes + length);
    frame[0] = kStartByte;
    // Lowest byte first: a length of 1024 (0x400) goes out as 00 04 00 00.
    for (std::size_t i = 0; i < 4; ++i) {
        frame[1 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    }
    frame[5] = static_cast<std::uint8_t>(command);
    if (length > 0) {
        std::memcpy(frame.data() + kHeadBytes, data, length);
    }
    std::size_t done = 0;
    // write may accept only part of the frame, so each round continues at done; an interrupted
    // call is simply repeated.
    while (done < frame.size()) {
        const ssize_t written = ::write(fd_, frame.data() + done, frame.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            lastError_ =
                std::string("writing to the updater's line failed: ") + std::strerror(errno);
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

std::optional<UpdaterReply> UpdaterClient::readReply(int timeoutMs, const WaitCallback& waiting) {
    using Clock = std::chrono::steady_clock;
    constexpr int kWaitReportMs = 200;
    const auto started = Clock::now();
    // One deadline covers the whole reply; bytes that trickle in do not extend it.
    const auto deadline = started + std::chrono::milliseconds(timeoutMs);
    std::uint8_t head[kHeadBytes];
    std::size_t headFilled = 0;
    std::string text;
    std::uint32_t textLength = 0;
    for (;;) {
        const bool headDone = headFilled == kHeadBytes;
        // Tested before the clock, so a reply completed at the last moment still counts. A reply
        // without text ends here as soon as its head is whole.
        if (headDone && text.size() == textLength) {
            return UpdaterReply{head[5], text};
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            lastError_ = "no reply from the updater within " + std::to_string(timeoutMs) + " ms";
            return std::nullopt;
        }
        if (waiting) {
            waiting(static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started)
                    .count()));
        }
        pollfd ready{fd_, POLLIN, 0};
        // With a callback the wait is cut into slices of at most 200 ms so that it can report;
        // without one, poll sleeps for all the time left.
        const int slice = waiting ? std::min<int>(kWaitReportMs, static_cast<int>(left.count()))
                                  : static_cast<int>(left.count());
        const int polled = ::poll(&ready, 1, slice);
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled < 0) {
            lastError_ = std::string("waiting for the updater failed: ") + std::strerror(errno);
            return std::nullopt;
        }
        if (polled == 0) {
            continue;
        }
        std::uint8_t chunk[1024];
        // Reads one byte until the start byte is found, then no more than the head or the text
        // still lacks, so bytes of a following reply stay on the line.
        std::size_t want = 1;
        if (headFilled > 0 && !headDone) {
            want = kHeadBytes - headFilled;
        } else if (headDone) {
            want = std::min<std::size_t>(sizeof chunk, textLength - text.size());
        }
        const ssize_t got = ::read(fd_, chunk, want);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got <= 0) {
            lastError_ =
                got == 0 ? std::string("the updater's line was closed")
                         : std::string("reading from the updater failed: ") + std::strerror(errno);
            return std::nullopt;
        }
        const auto count = static_cast<std::size_t>(got);
        if (headFilled == 0) {
            // Bytes ahead of the start byte are dropped as noise.
            if (chunk[0] == kStartByte) {
                head[headFilled++] = chunk[0];
            }
        } else if (!headDone) {
            std::memcpy(head + headFilled, chunk, count);
            headFilled += count;
            if (headFilled == kHeadBytes) {
                textLength = static_cast<std::uint32_t>(head[1]) |
                             static_cast<std::uint32_t>(head[2]) << 8 |
                             static_cast<std::uint32_t>(head[3]) << 16 |
                             static_cast<std::uint32_t>(head[4]) << 24;
                // Checked before any text is read, so a garbled length fails at once instead of
                // waiting for bytes that will not come.
                if (textLength > kMaxReplyTextBytes) {
                    lastError_ = "the updater's reply announces " + std::to_string(textLength) +
                                 " bytes of text; that is no reply of fw_updater";
                    return std::nullopt;
                }
            }
        } else {
            text.append(reinterpret_cast<const char*>(chunk), count);
        }
    }
}

// timeoutMs limits only the wait for the reply, not the sending.
std::optional<UpdaterReply> UpdaterClient::exchange(UpdaterCommand command,
                                                    const std::uint8_t* data, std::uint32_t length,
                                                    int timeoutMs, const WaitCallback& waiting) {
    if (!sendFrame(command, data, length)) {
        return std::nullopt;
    }
    return readReply(timeoutMs, waiting);
}

}  // namespace fwupload
