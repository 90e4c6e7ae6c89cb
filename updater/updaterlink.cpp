#include "updater/updaterlink.h"

#include "updater/byteline.h"
#include "updater/imageupdater.h"
#include "updater/le32.h"
#include "updater/log.h"
#include "updater/updaterboard.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace updater {
namespace {

void pauseMs(int ms) {
    // nanosleep wants less than a second in its nanoseconds, hence the split: 1500 ms becomes 1 s
    // and 500000000 ns. When a signal interrupts it, it stores the time left, so the retry does
    // not lengthen the pause.
    timespec remaining{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

}  // namespace

UpdaterLink::UpdaterLink(ByteLine& line, ImageUpdater& images, Board& board, std::string modelName,
                         MonotonicClock clock)
    : line_(line),
      images_(images),
      board_(board),
      modelName_(std::move(modelName)),
      clock_(clock) {}

std::string UpdaterLink::modelNameFrom(int argc, const char* const* argv) {
    if (argc < 2 || argv[1] == nullptr) {
        return "unknown";
    }
    return std::string(argv[1]).substr(0, kModelNameMaxChars);
}

bool UpdaterLink::wantsHelp(int argc, const char* const* argv) {
    if (argc < 2 || argv[1] == nullptr) {
        return false;
    }
    const std::string first = argv[1];
    return first == "--help" || first == "-h";
}

const char* UpdaterLink::usageText() {
    return "Usage: fw_updater [MODEL]\n"
           "       fw_updater --help\n"
           "\n"
           "Receives firmware images on /dev/ttyGS1, checks their Ed25519 signature and\n"
           "writes their sections into the flash partitions /dev/mtdN. MODEL is the\n"
           "model name that the version command reports (at most 63 characters;\n"
           "\"unknown\" when it is not given). Runs until it is stopped; every event is\n"
           "a line on standard output, failed system calls go to standard error.\n";
}

void UpdaterLink::run() {
    for (;;) {
        pollOnce();
    }
}

bool UpdaterLink::pollOnce() {
    std::uint8_t* const head = receiveBuffer_;
    std::uint8_t* const data = receiveBuffer_ + kHeadBytes;
    std::ptrdiff_t got = 0;
    if (headFilled_ == 0) {
        // Anything before a start byte is noise on the line and is dropped.
        got = line_.readSerial(head, 1);
        if (got == 1 && head[0] == kStartByte) {
            headFilled_ = 1;
            lastByteMs_ = clock_();
        }
    } else if (headFilled_ < kHeadBytes) {
        got = line_.readSerial(head + headFilled_, kHeadBytes - headFilled_);
        if (got > 0) {
            headFilled_ += static_cast<std::size_t>(got);
            lastByteMs_ = clock_();
            if (headFilled_ == kHeadBytes) {
                dataLength_ = loadLe32(head + 1);
                dataReceived_ = 0;
            }
        }
    } else {
        // Data longer than the buffer are read into it piece by piece and
        // dropped: the frame is consumed so the next one is read correctly.
        const std::uint32_t remaining = dataLength_ - dataReceived_;
        std::uint8_t* into = data + (dataLength_ <= kMaxDataBytes ? dataReceived_ : 0);
        got = line_.readSerial(into, std::min(remaining, kMaxDataBytes));
        if (got > 0) {
            dataReceived_ += static_cast<std::uint32_t>(got);
            lastByteMs_ = clock_();
        }
    }
    if (got < 0) {
        pauseMs(kReopenPauseMs);
    } else if (headFilled_ == kHeadBytes && dataReceived_ == dataLength_) {
        executeReceivedFrame();
        return true;
    }
    // The clock runs on while the line is down too: a host that went away
    // mid-frame does not finish it after it comes back.
    if (headFilled_ > 0 && clock_() - lastByteMs_ >= kFrameTimeoutMs) {
        dropStalledFrame();
    }
    return false;
}

void UpdaterLink::dropStalledFrame() {
    const std::uint32_t bytes =
        static_cast<std::uint32_t>(headFilled_) + (headFilled_ == kHeadBytes ? dataReceived_ : 0);
    logPrintf("Frame dropped after %u bytes: nothing received for %u ms\n",
              static_cast<unsigned>(bytes), static_cast<unsigned>(kFrameTimeoutMs));
    headFilled_ = 0;
    dataLength_ = 0;
    dataReceived_ = 0;
}

void UpdaterLink::executeReceivedFrame() {
    const std::uint8_t code = receiveBuffer_[5];
    // Makes the next pollOnce look for a start byte again; the length and data stay in place for
    // the command below.
    headFilled_ = 0;
    if (dataLength_ <= kMaxDataBytes) {
        logPrintf("exec cmd %d with data len %d\n", code, static_cast<int>(dataLength_));
        executeCommand(code, dataLength_, receiveBuffer_ + kHeadBytes);
    } else {
        logPrintf("exec cmd %d with skip data len 0\n", code);
        // The command still runs after its oversized data were dropped, but with length 0 and a
        // null pointer, so handlers must check the length before touching data.
        executeCommand(code, 0, nullptr);
    }
}

void UpdaterLink::executeCommand(std::uint8_t code, std::uint32_t length,
                                 const std::uint8_t* data) {
    Reply reply;
    // The image updater is asked first, so a code it claims never reaches the branches below.
    if (ImageUpdater::handles(code)) {
        reply = images_.execute(code, data, length);
    } else if (code == kRebootCommand) {
        board_.reboot();
        // Sent only once reboot() has returned.
        reply = replies::done();
    } else if (code == kVersionCommand) {
        reply = {0, versionText()};
    } else {
        reply = replies::unknownCommand();
    }
    sendReply(reply.code, reply.text);
}

void UpdaterLink::sendReply(std::uint8_t code, const std::string& text) {
    // Head and text go out in a single write; for "EIO" the frame is 9 bytes with length field 3.
    std::string frame(kHeadBytes, '\0');
    auto* head = reinterpret_cast<std::uint8_t*>(frame.data());
    head[0] = kStartByte;
    storeLe32(head + 1, static_cast<std::uint32_t>(text.size()));
    head[5] = code;
    frame += text;
    line_.writeSerial(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size());
    logPrintf("Cmd reply: %d '%s'\n", code, text.c_str());
}

std::string UpdaterLink::versionText() const {
    return std::string("{\"model\": \"") + modelName_ + "\", \"version\":\"" + kFirmwareVersion +
           "\"}";
}

}  // namespace updater
