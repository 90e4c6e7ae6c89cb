#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fwupload {

// The commands of fw_updater's protocol.
enum class UpdaterCommand : std::uint8_t {
    kBeginImage = 0,
    kImageData = 1,
    kCheckImage = 2,
    kWriteImage = 3,
    kVerifyFlash = 4,
    kReboot = 240,
    kVersion = 255,
};

struct UpdaterReply {
    std::uint8_t code = 0;
    std::string text;
};

// Speaks fw_updater's framing on an open line: a frame is 0x04, a 32-bit
// little-endian data length, a command code and the data; a reply is 0x04,
// the text length, the reply code and the text. Does not own the descriptor.
class UpdaterClient {
  public:
    static constexpr std::uint32_t kMaxPieceBytes = 1024;
    static constexpr std::uint32_t kMaxReplyTextBytes = 4096;

    explicit UpdaterClient(int fd) : fd_(fd) {}

    // Drops whatever the line holds from before, so a stale reply cannot be
    // taken for the next one.
    void discardInput();

    bool sendFrame(UpdaterCommand command, const std::uint8_t* data, std::uint32_t length);

    // Told the milliseconds waited so far, a few times a second, while a
    // reply is awaited.
    using WaitCallback = std::function<void(int elapsedMs)>;

    // The next reply, or nothing when none came whole within timeoutMs or the
    // line failed (lastError() says which).
    std::optional<UpdaterReply> readReply(int timeoutMs, const WaitCallback& waiting = {});

    // sendFrame, then readReply.
    std::optional<UpdaterReply> exchange(UpdaterCommand command, const std::uint8_t* data,
                                         std::uint32_t length, int timeoutMs,
                                         const WaitCallback& waiting = {});

    const std::string& lastError() const { return lastError_; }

  private:
    int fd_;
    std::string lastError_;
};

}  // namespace fwupload
