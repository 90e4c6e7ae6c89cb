// Measured run of fw_updater, printing its figures against their targets:
//  - turnaround of each 1024-byte piece of a 4 MiB upload over a
//    pseudo-terminal (last byte of the frame written to its reply read);
//  - the signature check of a 16 MiB image;
//  - the updater's peak resident memory while it holds that image.
//
// Run: build/bin/updater_bench

#include "tests/updater/harness/simulatedupdater.h"
#include "tests/updater/unit/testsupport.h"
#include "tools/fwpack/fwimage.h"
#include "tools/fwupload/updaterclient.h"
#include "updater/imageupdater.h"
#include "updater/sim/simulatedboard.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint32_t kMiB = 1024 * 1024;

double ms(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Takes the nearest rank in a sorted copy. Seven values at 0.5 give 0.5 * 6 + 0.5 = 3.5, so index
// 3, the middle one; a fraction of 1.0 gives the last, which is how the maximum is printed. The
// values must not be empty, so main() tests for a failed upload first.
double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto at =
        static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[at];
}

// A signed image of exactly totalBytes with one section for /dev/mtd0.
std::vector<std::uint8_t> signedImageOf(std::uint32_t totalBytes) {
    // The two heads are subtracted from the total so that the finished image has exactly the size
    // asked for, which must therefore be larger than both together.
    const std::uint32_t dataBytes =
        totalBytes - fwpack::layout::kHeaderBytes - fwpack::layout::kSectionHeadBytes;
    auto image = *fwpack::buildUnsignedImage({{0, updatertest::patternBytes(dataBytes, 42)}});
    // Signing comes last, because a signature holds only for the bytes it was made over.
    updatertest::signInPlace(image);
    return image;
}

// Returns the value as text with its unit, for example "20480 kB", because it is only printed. A
// missing field or an ended process gives "?".
std::string statusField(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            const auto value = line.find_first_not_of(" \t", field.size() + 1);
            return value == std::string::npos ? "?" : line.substr(value);
        }
    }
    return "?";
}

// A value equal to the target counts as missed. The last figure is the share used: 0.05 ms against
// 0.2 ms prints 0.25.
void report(const char* what, double value, const char* unit, double target) {
    std::printf("%-44s %10.3f %-3s target < %g %s: %s (%.2f of the limit)\n", what, value, unit,
                target, unit, value < target ? "met" : "MISSED", value / target);
}

// Prints the reason itself when the start fails and returns null, so callers only have to leave.
// The single partition is made as large as the image that will be sent.
std::unique_ptr<updatertest::SimulatedUpdater> startUpdater(std::uint32_t partitionBytes) {
    updatertest::SimulatedUpdater::Options options;
    options.partitions = {{0, partitionBytes, 0x00}};
    std::string error;
    auto updater = updatertest::SimulatedUpdater::start(FW_UPDATER_BINARY, options, error);
    if (updater == nullptr) {
        std::fprintf(stderr, "cannot start fw_updater: %s\n", error.c_str());
    }
    return updater;
}

// Sends the image piece by piece; returns each piece's turnaround in ms, or nothing on a failure.
std::vector<double> upload(fwupload::UpdaterClient& client,
                           const std::vector<std::uint8_t>& image) {
    std::vector<double> turnaroundsMs;
    const auto size = static_cast<std::uint32_t>(image.size());
    // The size goes out as four bytes, lowest first: 4 MiB, 0x00400000, becomes 00 00 40 00.
    const std::uint8_t sizeBytes[4] = {
        static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
        static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24)};
    // No data may follow unless the updater accepts the announced size with code 0.
    const auto begun = client.exchange(fwupload::UpdaterCommand::kBeginImage, sizeBytes, 4, 5000);
    if (!begun || begun->code != 0) {
        return {};
    }
    // The next piece waits for the reply to the one before, so at most one is under way. 4 MiB
    // makes 4096 pieces; a size that is not a multiple of 1024 ends with a shorter one.
    for (std::uint32_t at = 0; at < size; at += 1024) {
        const std::uint32_t piece = std::min<std::uint32_t>(1024, size - at);
        if (!client.sendFrame(fwupload::UpdaterCommand::kImageData, image.data() + at, piece)) {
            return {};
        }
        // Taken after sendFrame() has returned, so writing the frame is not part of the
        // turnaround.
        const auto sent = Clock::now();
        const auto reply = client.readReply(5000);
        const auto answered = Clock::now();
        if (!reply || reply->code != 0) {
            // Times already collected are dropped, since an empty result is how callers recognise
            // a failure.
            return {};
        }
        turnaroundsMs.push_back(ms(answered - sent));
    }
    return turnaroundsMs;
}

}  // namespace

int main() {
    // Has to succeed before any signature is made or checked in this process.
    if (!updater::initSignatureCheck()) {
        return 1;
    }
    std::printf("fw_updater measured run (simulated board, pseudo-terminal)\n\n");

    // 1. Turnaround per piece over a 4 MiB upload.
    {
        // Each part starts its own updater, which ends with its block, so the memory figure of
        // part 3 is not raised by this upload.
        auto updater = startUpdater(4 * kMiB);
        if (!updater) {
            return 1;
        }
        const auto image = signedImageOf(4 * kMiB);
        fwupload::UpdaterClient client(updater->hostFd());
        const auto started = Clock::now();
        const auto turnarounds = upload(client, image);
        // Spans the whole upload, including the opening exchange and the writing of frames, so it
        // exceeds the sum of the turnarounds.
        const double totalMs = ms(Clock::now() - started);
        if (turnarounds.empty()) {
            std::fprintf(stderr, "upload failed: %s\n", client.lastError().c_str());
            return 1;
        }
        std::printf("4 MiB upload: %zu pieces in %.0f ms (%.1f MiB/s)\n", turnarounds.size(),
                    totalMs, 4.0 / (totalMs / 1000.0));
        report("piece turnaround, median", percentile(turnarounds, 0.5), "ms", 0.2);
        report("piece turnaround, 95th percentile", percentile(turnarounds, 0.95), "ms", 0.2);
        std::printf("%-44s %10.3f ms\n", "piece turnaround, maximum", percentile(turnarounds, 1.0));

        // The three commands work in this order on the image just uploaded. A refusal is printed
        // as its code and a missing reply as -1; neither stops the run.
        for (auto [name, command] :
             {std::pair{"check (signature of 4 MiB)", fwupload::UpdaterCommand::kCheckImage},
              std::pair{"write to flash", fwupload::UpdaterCommand::kWriteImage},
              std::pair{"verify flash", fwupload::UpdaterCommand::kVerifyFlash}}) {
            const auto sent = Clock::now();
            const auto reply = client.exchange(command, nullptr, 0, 60000);
            std::printf("%-44s %10.3f ms, reply %d\n", name, ms(Clock::now() - sent),
                        reply ? reply->code : -1);
        }
    }

    // 2. The signature check of a 16 MiB image, in-process through the updater's own code.
    const auto image16 = signedImageOf(16 * kMiB);
    {
        // Declared first so that the directory outlives the board that works in it.
        updatertest::TempDir root;
        updater::SimulatedBoard board(root.path());
        updater::ImageUpdater images(board, updatertest::testPublicKey());
        const auto size = static_cast<std::uint32_t>(image16.size());
        // 16 MiB is 0x01000000, so the three lower bytes are zero and only the top one is
        // computed. An image of another size would need all four, as in upload().
        const std::uint8_t sizeBytes[4] = {0, 0, 0, static_cast<std::uint8_t>(size >> 24)};
        std::fflush(stdout);  // the updater's own log line follows, written unbuffered
        // The replies to these two calls are not looked at; an image that did not arrive shows up
        // as a refusal in the loop below.
        images.beginImage(sizeBytes, 4);
        images.receiveData(image16.data(), size);  // one call: the check is what is timed
        std::vector<double> checksMs;
        for (int run = 0; run < 7; ++run) {
            const auto started = Clock::now();
            // The length of 0 means no data comes with the command; what is checked is the image
            // received above, the same one in all seven runs.
            const updater::Reply reply = images.checkImage(image16.data(), 0);
            checksMs.push_back(ms(Clock::now() - started));
            if (reply.code != 0) {
                std::fprintf(stderr, "the 16 MiB image was refused: %s\n", reply.text.c_str());
                return 1;
            }
        }
        report("signature check of 16 MiB, median of 7", percentile(checksMs, 0.5), "ms", 100.0);
    }

    // 3. Peak resident memory of the updater holding the 16 MiB image.
    {
        auto updater = startUpdater(16 * kMiB);
        if (!updater) {
            return 1;
        }
        // A high-water mark never falls, so it is read before the upload to show how much of the
        // later figure was there from the start.
        const std::string idle = statusField(updater->pid(), "VmHWM");
        fwupload::UpdaterClient client(updater->hostFd());
        if (upload(client, image16).empty()) {
            std::fprintf(stderr, "16 MiB upload failed: %s\n", client.lastError().c_str());
            return 1;
        }
        // The check runs before the mark is read again, so any memory it needs is part of the
        // reported peak.
        const auto checked =
            client.exchange(fwupload::UpdaterCommand::kCheckImage, nullptr, 0, 60000);
        std::printf("%-44s %s (at start: %s), check reply %d\n",
                    "updater VmHWM holding a 16 MiB image",
                    statusField(updater->pid(), "VmHWM").c_str(), idle.c_str(),
                    checked ? checked->code : -1);
    }
    // Reached even when a target was missed: the exit code tells only whether the measurements
    // could be made.
    return 0;
}
