#pragma once

#include "updater/reply.h"
#include "updater/updaterboard.h"

#include <cstdint>
#include <string>

namespace updater {

class ByteLine;
class ImageUpdater;

// The updater's side of its serial protocol. Frames from the host are a start
// byte 0x04, a 32-bit little-endian data length N, a command code and N data
// bytes; each gets exactly one reply of the same shape carrying a code and a
// text. Neither direction has a checksum.
class UpdaterLink {
  public:
    static constexpr std::uint8_t kStartByte = 0x04;
    static constexpr std::size_t kHeadBytes = 6;
    static constexpr std::uint32_t kMaxDataBytes = 1024;
    static constexpr std::size_t kModelNameMaxChars = 63;
    static constexpr std::uint8_t kRebootCommand = 240;
    static constexpr std::uint8_t kVersionCommand = 255;
    static constexpr const char* kFirmwareVersion = "20220618_1545";
    // How long to wait before trying a line that could not be opened again.
    static constexpr int kReopenPauseMs = 100;
    // A frame of which no byte has come for this long is dropped: its host
    // died or its bytes were noise, and nothing more of it will come.
    static constexpr std::uint64_t kFrameTimeoutMs = 1000;

    // Milliseconds on a clock that only goes forward.
    using MonotonicClock = std::uint64_t (*)();

    UpdaterLink(ByteLine& line, ImageUpdater& images, Board& board, std::string modelName,
                MonotonicClock clock = &monotonicMs);

    // Receives and executes frames for ever.
    [[noreturn]] void run();

    // One step of the receive loop: one read, and the frame's command when
    // that read completed it, or the frame dropped when it has stalled.
    // true when a command was executed.
    bool pollOnce();

    // Runs one command and sends its reply.
    void executeCommand(std::uint8_t code, std::uint32_t length, const std::uint8_t* data);

    void sendReply(std::uint8_t code, const std::string& text);

    // The model name as reported: at most 63 characters, "unknown" when none is given.
    static std::string modelNameFrom(int argc, const char* const* argv);

    // The command line's own word: --help (or -h) asks for the usage text
    // instead of naming a model.
    static bool wantsHelp(int argc, const char* const* argv);
    static const char* usageText();

  private:
    std::string versionText() const;
    void executeReceivedFrame();
    void dropStalledFrame();

    ByteLine& line_;
    ImageUpdater& images_;
    Board& board_;
    std::string modelName_;
    MonotonicClock clock_;

    // The frame in progress: its head, then its data when they fit.
    std::uint8_t receiveBuffer_[kHeadBytes + kMaxDataBytes] = {};
    std::size_t headFilled_ = 0;
    std::uint32_t dataLength_ = 0;
    std::uint32_t dataReceived_ = 0;
    std::uint64_t lastByteMs_ = 0;  // when the frame in progress last grew
};

}  // namespace updater
