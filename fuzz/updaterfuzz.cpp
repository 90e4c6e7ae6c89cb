// The updater's receive loop and image commands over arbitrary host bytes:
// frames of any length, image sizes the host names, images that claim any
// sections. Nothing may be read or written outside the image buffer, and
// the loop must come back to waiting for the next frame.

#include "updater/byteline.h"
#include "updater/imageupdater.h"
#include "updater/sim/simulatedboard.h"
#include "updater/updaterlink.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// Hands the fuzzer's bytes out in pieces whose sizes the input also chooses.
class FuzzLine : public updater::ByteLine {
  public:
    FuzzLine(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::ptrdiff_t readSerial(std::uint8_t* buffer, std::size_t count) override {
        if (offset_ >= size_)
            return 0;
        const std::size_t piece = 1 + data_[offset_] % 64;
        const std::size_t n = std::min({count, piece, size_ - offset_});
        std::memcpy(buffer, data_ + offset_, n);
        offset_ += n;
        return static_cast<std::ptrdiff_t>(n);
    }
    std::ptrdiff_t writeSerial(const std::uint8_t*, std::size_t count) override {
        return static_cast<std::ptrdiff_t>(count);
    }
    bool exhausted() const { return offset_ >= size_; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

// Images larger than this are refused as if memory had run out, so that a
// size named by the input cannot exhaust the fuzzer.
constexpr std::uint32_t kLargestImage = 1u << 20;

std::unique_ptr<std::uint8_t[]> boundedAllocate(std::uint32_t sizeBytes) {
    if (sizeBytes > kLargestImage)
        return nullptr;
    return updater::ImageUpdater::allocateBuffer(sizeBytes);
}

std::string& boardRoot() {
    static std::string root;
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/updaterfuzz-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        ::abort();
    boardRoot() = pattern;
    std::filesystem::create_directories(boardRoot() + "/sim");
    std::filesystem::create_directories(boardRoot() + "/dev");
    // The updater's diagnostic lines would only slow the search down.
    if (::freopen("/dev/null", "w", stdout) == nullptr)
        ::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    updater::SimulatedBoard board(boardRoot());
    updater::PublicKey key{};
    key[0] = 1;
    updater::ImageUpdater images(board, key, &boundedAllocate);
    FuzzLine line(data, size);
    updater::UpdaterLink link(line, images, board, "fuzz");
    for (int idle = 0; idle < 3;) {
        link.pollOnce();
        idle = line.exhausted() ? idle + 1 : 0;
    }
    return 0;
}
