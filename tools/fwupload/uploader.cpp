/*
 * Takes an image through the updater's protocol: probe the line, announce the size, send the data,
 * then check, write, compare and restart. Each command waits for its reply before the next goes
 * out, and the first failure ends the run, with the restart as the one exception. The outcome is
 * gathered in an UploadResult, which tells a refusal by the updater from a reply that never came.
 * Callbacks report the course and may each be left empty.
 */
#include "tools/fwupload/uploader.h"

#include <algorithm>
#include <map>

namespace fwupload {
namespace {

struct StepCommand {
    UploadStep step;
    UpdaterCommand command;
};

}  // namespace

// These words are put after "refused to" in messages, so they must read as verbs.
std::string stepName(UploadStep step) {
    switch (step) {
        case UploadStep::kBegin:
            return "begin";
        case UploadStep::kData:
            return "send";
        case UploadStep::kCheck:
            return "check";
        case UploadStep::kWrite:
            return "write";
        case UploadStep::kVerify:
            return "verify";
        case UploadStep::kReboot:
            return "reboot";
    }
    return "?";
}

// Looks up the reply's whole text, not its code, because several meanings share EMEDIUMTYPE. Code
// 5 with text "EIO" while writing gives "the updater refused to write: 5 EIO (a flash partition
// could not be ...)"; an unknown text is shown without an explanation.
std::string describeRefusal(UploadStep step, const UpdaterReply& reply) {
    static const std::map<std::string, std::string> kMeanings = {
        {"EIO", "a flash partition could not be opened, written or read back as written"},
        {"ENOMEM", "the updater has no memory for an image of this size"},
        {"EINVAL", "wrong data length, or the image is incomplete"},
        {"EBADRQC", "the updater does not know this command"},
        {"EMEDIUMTYPE magic", "this is not a firmware image"},
        {"EMEDIUMTYPE size", "the image's header gives another size than was sent"},
        {"EMEDIUMTYPE sign", "the signature does not verify with the updater's key"},
        {"EMEDIUMTYPE check", "the image has not passed its check"},
        {"EMEDIUMTYPE section", "the image's sections do not fill it exactly"},
    };
    std::string text = "the updater refused to " + stepName(step) + ": " +
                       std::to_string(reply.code) + " " + reply.text;
    const auto meaning = kMeanings.find(reply.text);
    if (meaning != kMeanings.end()) {
        text += " (" + meaning->second + ")";
    }
    return text;
}

UploadResult uploadImage(UpdaterClient& client, const std::vector<std::uint8_t>& image,
                         const UploadOptions& options, const UploadCallbacks& callbacks) {
    UploadResult result;
    const auto& progress = callbacks.progress;
    const auto& stepDone = callbacks.stepDone;
    // Runs one step and records its outcome in result; on false the caller returns. failedStep is
    // set on success too, so it tells something only after a failure.
    auto exchange = [&](UploadStep step, UpdaterCommand command, const std::uint8_t* data,
                        std::uint32_t length, int timeoutMs) {
        UpdaterClient::WaitCallback waiting;
        if (callbacks.waiting) {
            waiting = [&](int elapsedMs) { callbacks.waiting(step, elapsedMs); };
        }
        const auto reply = client.exchange(command, data, length, timeoutMs, waiting);
        result.failedStep = step;
        // refused stays false here, which is how callers recognise a missing reply.
        if (!reply) {
            result.message = stepName(step) + ": " + client.lastError();
            return false;
        }
        if (reply->code != 0) {
            result.refused = true;
            result.reply = *reply;
            result.message = describeRefusal(step, *reply);
            return false;
        }
        return true;
    };

    const std::uint64_t imageBytes = image.size();  // a 32-bit size_t cannot pass 4 GiB anyway
    // The begin command carries the size in four bytes, so a larger image cannot be announced.
    if (imageBytes > 0xFFFFFFFFull) {
        result.message = "the image is larger than 4 GiB";
        return result;
    }
    const auto total = static_cast<std::uint32_t>(image.size());
    client.discardInput();
    bool answered = false;
    // Probes with the version command until something answers. It bypasses the exchange lambda, so
    // a failed try leaves no trace in result, and a reply with any code counts as an answer. With
    // syncTries at 0 nothing is sent and the upload fails below.
    for (int attempt = 0; attempt < options.syncTries && !answered; ++attempt) {
        answered = client.exchange(UpdaterCommand::kVersion, nullptr, 0, options.syncTimeoutMs)
                       .has_value();
        // A late answer to an earlier try could otherwise be taken for the reply to the begin
        // command.
        client.discardInput();
    }
    if (!answered) {
        result.message = stepName(UploadStep::kBegin) + ": " + client.lastError() + " (" +
                         std::to_string(options.syncTries) + " tries)";
        return result;
    }
    // Lowest byte first: 300000 (0x493E0) becomes E0 93 04 00.
    const std::uint8_t size[4] = {
        static_cast<std::uint8_t>(total), static_cast<std::uint8_t>(total >> 8),
        static_cast<std::uint8_t>(total >> 16), static_cast<std::uint8_t>(total >> 24)};
    if (!exchange(UploadStep::kBegin, UpdaterCommand::kBeginImage, size, sizeof size,
                  options.pieceTimeoutMs)) {
        return result;
    }
    if (stepDone) {
        stepDone(UploadStep::kBegin);
    }
    // Pieces carry no offset, so they must go out in order and without gaps. An image of 2500
    // bytes is sent as 1024, 1024 and 452. A piece that fails is not repeated.
    for (std::uint32_t sent = 0; sent < total;) {
        const std::uint32_t piece = std::min(UpdaterClient::kMaxPieceBytes, total - sent);
        if (!exchange(UploadStep::kData, UpdaterCommand::kImageData, image.data() + sent, piece,
                      options.pieceTimeoutMs)) {
            return result;
        }
        sent += piece;
        if (progress) {
            progress(sent, total);
        }
    }
    if (stepDone) {
        stepDone(UploadStep::kData);
    }
    // The order matters: the updater can refuse an image that has not passed its check, and
    // comparing makes sense only after writing.
    const StepCommand rest[] = {
        {UploadStep::kCheck, UpdaterCommand::kCheckImage},
        {UploadStep::kWrite, UpdaterCommand::kWriteImage},
        {UploadStep::kVerify, UpdaterCommand::kVerifyFlash},
        {UploadStep::kReboot, UpdaterCommand::kReboot},
    };
    for (const StepCommand& next : rest) {
        if (next.step == UploadStep::kReboot && !options.reboot) {
            break;
        }
        // Writing and comparing share the long flash time-out; the restart needs no more than a
        // piece of data.
        const int timeoutMs = next.step == UploadStep::kCheck    ? options.checkTimeoutMs
                              : next.step == UploadStep::kReboot ? options.pieceTimeoutMs
                                                                 : options.flashTimeoutMs;
        if (!exchange(next.step, next.command, nullptr, 0, timeoutMs)) {
            // A board that goes down before its reply is out has done what
            // was asked; only a refusal is a failure.
            if (next.step == UploadStep::kReboot && !result.refused) {
                // message stays filled although ok is true, so the caller can tell that the
                // restart went unanswered.
                result.ok = true;
            }
            return result;
        }
        if (stepDone) {
            stepDone(next.step);
        }
    }
    result.ok = true;
    return result;
}

}  // namespace fwupload
