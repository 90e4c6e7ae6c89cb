#pragma once

#include "tools/fwupload/updaterclient.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fwupload {

struct UploadOptions {
    bool reboot = true;
    int pieceTimeoutMs = 5000;
    // The signature check reads the whole image; on the board that takes a while.
    int checkTimeoutMs = 120000;
    // Erasing and writing large partitions of NOR flash can take minutes.
    int flashTimeoutMs = 600000;
};

enum class UploadStep { kBegin, kData, kCheck, kWrite, kVerify, kReboot };

struct UploadResult {
    bool ok = false;
    UploadStep failedStep = UploadStep::kBegin;
    // true when the updater answered with a refusal (reply holds it), false
    // when no valid reply came (message says why).
    bool refused = false;
    UpdaterReply reply;
    std::string message;
};

using ProgressCallback = std::function<void(std::uint64_t sentBytes, std::uint64_t totalBytes)>;
using StepCallback = std::function<void(UploadStep done)>;

// Loads an image into the updater in pieces of 1024 bytes, then has it
// checked, written and compared, and the board restarted; stops at the first
// refusal or missing reply.
UploadResult uploadImage(UpdaterClient& client, const std::vector<std::uint8_t>& image,
                         const UploadOptions& options, const ProgressCallback& progress = {},
                         const StepCallback& stepDone = {});

std::string stepName(UploadStep step);

// What a refusal means, for a person: the code, the text and an explanation.
std::string describeRefusal(UploadStep step, const UpdaterReply& reply);

}  // namespace fwupload
