#pragma once

#include "tools/fwupload/updaterclient.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fwupload {

struct UploadOptions {
    bool reboot = true;
    // How long each try of the first exchange waits; longer than the
    // updater takes to drop a stalled frame.
    int syncTimeoutMs = 1500;
    int syncTries = 3;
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

struct UploadCallbacks {
    // After each piece of image data.
    std::function<void(std::uint64_t sentBytes, std::uint64_t totalBytes)> progress;
    // After each step the updater took.
    std::function<void(UploadStep done)> stepDone;
    // A few times a second while a step's reply is awaited.
    std::function<void(UploadStep step, int elapsedMs)> waiting;
};

// Loads an image into the updater in pieces of 1024 bytes, then has it
// checked, written and compared, and the board restarted; stops at the first
// refusal or missing reply.
//
// First the updater is asked for its version, with a short wait, up to three
// times: bytes that a host left on the line before would otherwise swallow
// the image's first frame until the updater drops them (a second after the
// last of them came).
UploadResult uploadImage(UpdaterClient& client, const std::vector<std::uint8_t>& image,
                         const UploadOptions& options, const UploadCallbacks& callbacks = {});

std::string stepName(UploadStep step);

// What a refusal means, for a person: the code, the text and an explanation.
std::string describeRefusal(UploadStep step, const UpdaterReply& reply);

}  // namespace fwupload
