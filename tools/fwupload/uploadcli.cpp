/*
 * Parses fw_upload's command line, then either sends a single command (version or reboot) or loads
 * an image. For an image, the file is checked before the port is opened, and uploadImage then runs
 * the protocol while callbacks from here print its course. Finished steps go to out, while errors
 * and the redrawn progress line go to err. Helpers that return an optional int give a value when
 * the program must end with that exit code, and nothing when it may go on.
 */
#include "tools/fwupload/uploadcli.h"

#include "tools/cli/toolcli.h"
#include "tools/fwpack/fwfiles.h"
#include "tools/fwpack/fwimage.h"
#include "tools/fwpack/fwkeys.h"
#include "tools/fwupload/hostport.h"
#include "tools/fwupload/updaterclient.h"
#include "tools/fwupload/uploader.h"

#include <chrono>
#include <cstdio>
#include <optional>

namespace fwupload {
namespace {

using Clock = std::chrono::steady_clock;

// Used for both the version and the reboot command, which are tried once.
constexpr int kVersionTimeoutMs = 3000;
// One day. The limit also keeps the later conversion to milliseconds within an int: 86400 * 1000
// is 86,400,000.
constexpr int kMaxFlashTimeoutSeconds = 86400;
// The updater's "EIO": a partition could not be opened, written or read back.
constexpr std::uint8_t kEio = 5;

// Handed to toolcli::finishApp; a code added to ExitCode needs its row here as well.
const std::vector<toolcli::ExitCode> kExitCodes = {
    {kExitOk, "success"},
    {kExitUsage, "wrong command line"},
    {kExitImageFile, "the image or the --key file cannot be read, or the key is malformed"},
    {kExitPort, "the serial port cannot be opened"},
    {kExitNoReply, "no valid reply from the updater (time-out, line closed)"},
    {kExitRefused, "the updater refused a step (its code and text are printed)"},
    {kExitNotImage, "the file is no firmware image (magic, size, sections); nothing was sent"},
    {kExitBadSignature, "the signature does not verify with --key; nothing was sent"},
};

// Redraws one line on the terminal: "[#####-----]  50%  2.0 of 4.0 MiB".
class ProgressBar {
  public:
    // Keeps a reference, so the stream must outlive the bar.
    explicit ProgressBar(std::ostream& err) : err_(err) {}

    // Redraws only when the whole percentage changes, or at the very end. A 4 MiB image sent in
    // 1024-byte pieces makes 4096 calls but 101 redraws.
    void show(std::uint64_t sent, std::uint64_t total) {
        // An empty total counts as complete, which avoids dividing by zero. The 64-bit product
        // matters: in 32 bits, sent * 100 would overflow from about 43 million bytes on.
        const int percent = total == 0 ? 100 : static_cast<int>(sent * 100 / total);
        if (percent == lastPercent_ && sent != total) {
            return;
        }
        lastPercent_ = percent;
        constexpr int kWidth = 40;
        // Rounds down: 50% and 51% both fill 20 of the 40 places.
        const int filled = percent * kWidth / 100;
        char figures[64];
        std::snprintf(figures, sizeof figures, "] %3d%%  %.1f of %.1f MiB", percent,
                      static_cast<double>(sent) / (1024.0 * 1024.0),
                      static_cast<double>(total) / (1024.0 * 1024.0));
        // The carriage return without a newline makes each drawing cover the one before it.
        err_ << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
             << std::string(static_cast<std::size_t>(kWidth - filled), '-') << figures
             << std::flush;
        drawn_ = true;
    }

    // "Writing flash... 12 s" while the updater works on one command.
    void showWaiting(const char* what, int elapsedMs) {
        // The callback comes several times a second; the line is redrawn only when the whole
        // second changes.
        const int seconds = elapsedMs / 1000;
        if (seconds == lastSeconds_) {
            return;
        }
        lastSeconds_ = seconds;
        err_ << "\r" << what << "... " << seconds << " s   " << std::flush;
        drawn_ = true;
    }

    // Ends the redrawn line so that later output starts on a fresh one. It does nothing visible
    // when nothing was drawn, so it may be called repeatedly and in quiet runs.
    void finish() {
        if (drawn_) {
            err_ << "\n" << std::flush;
            drawn_ = false;
        }
        // Lets the next step show its 0 s even if the step before it ended within its first
        // second.
        lastSeconds_ = -1;
    }

  private:
    std::ostream& err_;
    int lastPercent_ = -1;
    int lastSeconds_ = -1;
    bool drawn_ = false;
};

// The option parser writes straight into these fields, so the values set here are the defaults. An
// empty image or key means that it was not given.
struct CommandLine {
    std::string port;
    std::string image;
    std::string key;
    // Taken from UploadOptions so that the two defaults stay equal.
    int flashTimeoutSeconds = UploadOptions().flashTimeoutMs / 1000;
    bool noReboot = false;
    bool quiet = false;
};

// The image as read and checked before the port is opened: what the
// updater would refuse is refused here, without sending a byte.
struct CheckedImage {
    std::vector<std::uint8_t> bytes;
    fwpack::ImageInfo info;
};

// Returns nothing when the image may be sent, otherwise the exit code, with the message already
// printed. The format is checked first; the signature and the signed bytes are taken only from an
// image that passed.
std::optional<int> readAndCheckImage(const CommandLine& line, CheckedImage& image,
                                     std::ostream& err) {
    std::string error;
    if (!fwpack::readWholeFile(line.image, image.bytes, error)) {
        err << "fw_upload: " << error << "\n";
        return kExitImageFile;
    }
    image.info = fwpack::inspectImage(image.bytes);
    if (!image.info.formatProblem.empty()) {
        err << "fw_upload: " << line.image << " is no firmware image: " << image.info.formatProblem
            << "; nothing sent\n";
        return kExitNotImage;
    }
    // Without --key the signature is left to the updater's own check step.
    if (line.key.empty()) {
        return std::nullopt;
    }
    const fwpack::KeyLoadResult key = fwpack::loadPublicKey(line.key);
    // An unusable key ends with the same code as an unreadable image; kExitBadSignature is kept
    // for a usable key that does not match.
    if (key.error != fwpack::KeyLoadError::kNone) {
        err << "fw_upload: --key: " << key.message << "\n";
        return kExitImageFile;
    }
    const std::string keyHex = fwpack::toHex(key.content.publicKey.data(), fwpack::kPublicKeyBytes);
    if (!fwpack::signatureVerifies(fwpack::signatureOf(image.bytes),
                                   fwpack::signedBytes(image.bytes), key.content.publicKey)) {
        err << "fw_upload: the signature of " << line.image << " does not verify with key "
            << keyHex << "; nothing sent\n";
        return kExitBadSignature;
    }
    return std::nullopt;
}

// Adds up the sections' contents only, so the figure printed for writing and comparing can differ
// from the file size printed after sending.
std::uint64_t sectionBytes(const fwpack::ImageInfo& info) {
    std::uint64_t total = 0;
    for (const fwpack::SectionInfo& section : info.sections) {
        total += section.length;
    }
    return total;
}

// Seconds with one decimal: 12,345 ms becomes "12.3".
std::string secondsText(Clock::duration elapsed) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", std::chrono::duration<double>(elapsed).count());
    return text;
}

// Unlike uploadImage, this makes a single attempt, and a reboot that gets no reply is reported as
// kExitNoReply.
int commandOnly(const CommandLine& line, UpdaterCommand command, std::ostream& out,
                std::ostream& err) {
    std::string error;
    HostPort port = HostPort::open(line.port, error);
    if (!port.isOpen()) {
        err << "fw_upload: " << error << "\n";
        return kExitPort;
    }
    // The client only borrows the descriptor, so port must stay alive as long as client is used.
    UpdaterClient client(port.fd());
    client.discardInput();
    const auto reply = client.exchange(command, nullptr, 0, kVersionTimeoutMs);
    const bool version = command == UpdaterCommand::kVersion;
    if (!reply) {
        err << "fw_upload: " << client.lastError() << "\n";
        return kExitNoReply;
    }
    if (reply->code != 0) {
        // describeRefusal needs an upload step and there is none for version, so a refused version
        // command is worded as a refusal to begin.
        err << "fw_upload: "
            << describeRefusal(version ? UploadStep::kBegin : UploadStep::kReboot, *reply) << "\n";
        return kExitRefused;
    }
    out << (version ? reply->text : "rebooting") << "\n";
    return kExitOk;
}

int upload(const CommandLine& line, bool showProgress, std::ostream& out, std::ostream& err) {
    CheckedImage image;
    if (const std::optional<int> refused = readAndCheckImage(line, image, err)) {
        return *refused;
    }
    std::string error;
    HostPort port = HostPort::open(line.port, error);
    if (!port.isOpen()) {
        err << "fw_upload: " << error << "\n";
        return kExitPort;
    }
    UpdaterClient client(port.fd());
    UploadOptions options;
    options.reboot = !line.noReboot;
    options.flashTimeoutMs = line.flashTimeoutSeconds * 1000;

    const std::uint64_t flashBytes = sectionBytes(image.info);
    ProgressBar bar(err);
    // Set anew at the end of every stepDone call, so each printed time covers one step only.
    Clock::time_point stepStarted = Clock::now();
    UploadCallbacks callbacks;
    // The callbacks capture local variables by reference; that holds because uploadImage calls
    // them only while it runs.
    callbacks.progress = [&](std::uint64_t sent, std::uint64_t total) {
        if (showProgress) {
            bar.show(sent, total);
        }
    };
    callbacks.waiting = [&](UploadStep step, int elapsedMs) {
        // Waiting is reported for every exchange, including each piece of data; without the test
        // on the step this text would overwrite the progress bar.
        if (showProgress && (step == UploadStep::kWrite || step == UploadStep::kVerify)) {
            bar.showWaiting(step == UploadStep::kWrite ? "Writing flash" : "Comparing flash",
                            elapsedMs);
        }
    };
    callbacks.stepDone = [&](UploadStep step) {
        // Must come before any print to out, or the step's line would land behind the unfinished
        // progress line on a terminal.
        bar.finish();
        const Clock::duration took = Clock::now() - stepStarted;
        switch (step) {
            case UploadStep::kBegin:
                break;
            case UploadStep::kData:
                out << "sent " << image.bytes.size() << " bytes\n";
                break;
            case UploadStep::kCheck:
                out << "image checked: signature valid\n";
                break;
            case UploadStep::kWrite:
                out << "Wrote " << flashBytes << " bytes in " << secondsText(took) << " s\n";
                break;
            case UploadStep::kVerify:
                out << "Verified " << flashBytes << " bytes in " << secondsText(took) << " s\n";
                break;
            case UploadStep::kReboot:
                out << "rebooting\n";
                break;
        }
        // Shows each step as it finishes even when out is a pipe or a file, where output is
        // otherwise held back.
        out << std::flush;
        stepStarted = Clock::now();
    };
    const UploadResult result = uploadImage(client, image.bytes, options, callbacks);
    // A failed step gets no stepDone call, so its progress line may still be open here.
    bar.finish();
    if (!result.ok) {
        err << "fw_upload: " << result.message << "\n";
        // Covers a time-out or a lost line during the write as well as a refusal, since in each
        // case flash may have changed.
        if (result.failedStep == UploadStep::kWrite) {
            // The updater stops at the first section it cannot write; what
            // came before it stays written.
            err << "fw_upload: the flash may be partly written; the image's sections:\n";
            for (const fwpack::SectionInfo& section : image.info.sections) {
                err << "  /dev/mtd" << section.device << ": " << section.length << " bytes\n";
            }
            // The updater answers a partition it refused before writing and a
            // write that failed midway alike; only its log tells them apart.
            if (result.refused && result.reply.code == kEio) {
                err << "fw_upload: the board's updater log says which: \"PARTITION CHECK "
                       "FAILED, NOTHING WRITTEN\" when a partition is missing or too small "
                       "and nothing was written, otherwise the sections before the failing "
                       "one are written\n";
            }
        }
        // Any failure that is not a refusal, such as a time-out or a closed line, ends as
        // kExitNoReply.
        return result.refused ? kExitRefused : kExitNoReply;
    }
    // A successful result carries a message only when the reboot got no reply. stepDone was not
    // called for that step, so this line stands in for "rebooting".
    if (!result.message.empty()) {
        out << "no reply to reboot; the board is restarting\n";
    }
    return kExitOk;
}

}  // namespace

int runFwUpload(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                bool showProgress) {
    CommandLine line;
    CLI::App app(
        "fw_upload: loads a firmware image into fw_updater over its serial line.\n\n"
        "Checks IMAGE first (its format, and with --key its signature) and sends\n"
        "nothing that the updater would refuse. Then sends it in 1024-byte pieces\n"
        "and has the updater check its signature, write it to flash, compare the\n"
        "flash and restart the board (not with --no-reboot); stops at the first\n"
        "refusal. The progress bar and the elapsed time of writing and comparing\n"
        "are drawn on standard error when that is a terminal and --quiet is not\n"
        "given; each finished step is one line on standard output.\n",
        "fw_upload");
    app.add_option("-p,--port", line.port, "the updater's serial line, e.g. /dev/ttyACM1")
        ->type_name("PATH")
        ->required();
    app.add_option("IMAGE", line.image, "the image to load (made by fw_pack pack)");
    app.add_option("--key", line.key,
                   "check IMAGE's signature with KEY (a key file or 64 hex digits) before "
                   "sending it")
        ->type_name("KEY");
    app.add_flag("--no-reboot", line.noReboot, "stop after comparing the flash");
    // The default in the help text is written by hand and does not follow a change to
    // UploadOptions.
    app.add_option("--flash-timeout", line.flashTimeoutSeconds,
                   "how long writing and comparing may take (default 600)")
        ->type_name("SECONDS")
        ->check(CLI::Range(1, kMaxFlashTimeoutSeconds).description(""));
    app.add_flag("-q,--quiet", line.quiet, "no progress bar");
    CLI::App* version = app.add_subcommand("version", "print the updater's version answer");
    CLI::App* reboot = app.add_subcommand("reboot", "restart the board");
    for (CLI::App* command : {version, reboot}) {
        // Lets the main options stand after the command too, as in "version -p /dev/ttyACM1".
        command->fallthrough();
    }
    // No subcommand means an upload.
    app.require_subcommand(0, 1);
    toolcli::finishApp(app, kExitCodes);
    // A value means the run ends here, for instance after a wrong option.
    if (const std::optional<int> done = toolcli::parse(app, args, out, err)) {
        return *done;
    }
    // IMAGE cannot be marked as required because the commands go without it, so the two tests
    // below demand exactly one of the two.
    const bool command = version->parsed() || reboot->parsed();
    if (command && !line.image.empty()) {
        return toolcli::usageError(app, "give an IMAGE or a command, not both", err);
    }
    if (!command && line.image.empty()) {
        return toolcli::usageError(app, "no IMAGE given (or the command version or reboot)", err);
    }
    if (command) {
        return commandOnly(
            line, version->parsed() ? UpdaterCommand::kVersion : UpdaterCommand::kReboot, out, err);
    }
    // --quiet drops only the progress display; the line for each finished step still goes to out.
    return upload(line, showProgress && !line.quiet, out, err);
}

}  // namespace fwupload
