/*
 * Turns the command line into one run against the updater, and the outcome into an exit code.
 * Arguments are parsed first, then the image is read whole, and only then is the port opened, so a
 * mistyped option or file name leaves the serial line untouched. The words version and reboot
 * become a single exchange, while other targets go to uploadImage(), whose callbacks feed the
 * progress bar on err and the step lines on out.
 */
#include "tools/fwupload/uploadcli.h"

#include "tools/fwupload/hostport.h"
#include "tools/fwupload/updaterclient.h"
#include "tools/fwupload/uploader.h"

#include <fstream>
#include <iterator>
#include <optional>

namespace fwupload {
namespace {

constexpr int kVersionTimeoutMs = 3000;

// Redraws one line on the terminal: "[#####-----]  50%  2.0 of 4.0 MiB".
class ProgressBar {
  public:
    explicit ProgressBar(std::ostream& err) : err_(err) {}

    void show(std::uint64_t sent, std::uint64_t total) {
        // The product is 64-bit, and an empty total counts as done instead of dividing by zero. 1
        // MiB of 4 MiB gives 25 percent, which fills 10 of the 40 cells.
        const int percent = total == 0 ? 100 : static_cast<int>(sent * 100 / total);
        // A 4 MiB image goes out in 4096 pieces, but the line is redrawn only when the percentage
        // changes or the last byte is sent.
        if (percent == lastPercent_ && sent != total) {
            return;
        }
        lastPercent_ = percent;
        constexpr int kWidth = 40;
        const int filled = percent * kWidth / 100;
        char figures[64];
        std::snprintf(figures, sizeof figures, "] %3d%%  %.1f of %.1f MiB", percent,
                      static_cast<double>(sent) / (1024.0 * 1024.0),
                      static_cast<double>(total) / (1024.0 * 1024.0));
        // The carriage return goes back to the start of the line. During an upload sent only
        // grows, so the new text is never shorter than the old and nothing needs erasing.
        err_ << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
             << std::string(static_cast<std::size_t>(kWidth - filled), '-') << figures
             << std::flush;
        drawn_ = true;
    }

    // Ends the bar's line so that other output starts on a fresh one. With no bar drawn it does
    // nothing, so it can be called before each step line.
    void finish() {
        if (drawn_) {
            err_ << "\n" << std::flush;
            drawn_ = false;
        }
    }

  private:
    std::ostream& err_;
    // -1 matches no percentage, so the first call draws.
    int lastPercent_ = -1;
    bool drawn_ = false;
};

// Accepts 1 to 999999, digits only: signs, spaces, 0 and longer texts give nothing. The six-digit
// limit keeps stoi() from overflowing and the caller's product with 1000, at most 999999000,
// within a 32-bit int.
std::optional<int> seconds(const std::string& text) {
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const int value = std::stoi(text);
    return value > 0 ? std::optional<int>(value) : std::nullopt;
}

}  // namespace

std::string fwUploadHelp() {
    return R"(fw_upload: loads a firmware image into fw_updater over its serial line.

Usage:
  fw_upload --port PATH [--no-reboot] [--flash-timeout SECONDS] [--quiet] IMAGE
      Sends IMAGE in 1024-byte pieces, then has the updater check its
      signature, write it to flash, compare the flash, and restart the board
      (not with --no-reboot). Stops at the first refusal.
  fw_upload --port PATH version
      Prints the updater's version answer.
  fw_upload --port PATH reboot
      Restarts the board.

The progress bar is drawn on standard error when that is a terminal and
--quiet is not given; each finished step is one line on standard output.
--flash-timeout is how long writing and comparing may take (default 600 s).

Exit codes:
  0  success
  2  wrong command line
  3  the image cannot be read
  4  the serial port cannot be opened
  5  no valid reply from the updater (time-out, line closed)
  6  the updater refused a step (its code and text are printed)
)";
}

int runFwUpload(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                bool showProgress) {
    std::optional<std::string> port;
    std::optional<std::string> target;
    UploadOptions options;
    // An option that lacks its value fails its i + 1 test and is reported as unknown further down;
    // ++i steps over a value that was taken.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            out << fwUploadHelp();
            return kExitOk;
        }
        if (arg == "--no-reboot") {
            options.reboot = false;
        } else if (arg == "--quiet" || arg == "-q") {
            showProgress = false;
        } else if ((arg == "--port" || arg == "-p") && i + 1 < args.size()) {
            port = args[++i];
        } else if (arg == "--flash-timeout" && i + 1 < args.size()) {
            const auto value = seconds(args[++i]);
            if (!value) {
                err << "fw_upload: --flash-timeout takes a number of seconds\n";
                return kExitUsage;
            }
            options.flashTimeoutMs = *value * 1000;
        } else if (arg.size() > 1 && arg[0] == '-') {
            err << "fw_upload: unknown option " << arg << " (see fw_upload --help)\n";
            return kExitUsage;
        } else if (target) {
            err << "fw_upload: give one IMAGE, or version, or reboot\n";
            return kExitUsage;
        } else {
            target = arg;
        }
    }
    if (!port || !target) {
        err << fwUploadHelp();
        return kExitUsage;
    }

    std::vector<std::uint8_t> image;
    // These two words are commands, so an image file with such a name has to be given as a path,
    // such as ./version.
    const bool uploading = *target != "version" && *target != "reboot";
    if (uploading) {
        std::ifstream in(*target, std::ios::binary);
        if (!in) {
            err << "fw_upload: cannot read " << *target << "\n";
            return kExitImageFile;
        }
        image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) {
            err << "fw_upload: cannot read " << *target << "\n";
            return kExitImageFile;
        }
    }
    std::string error;
    HostPort line = HostPort::open(*port, error);
    if (!line.isOpen()) {
        err << "fw_upload: " << error << "\n";
        return kExitPort;
    }
    // client only borrows the descriptor, so line has to outlive it.
    UpdaterClient client(line.fd());

    if (!uploading) {
        client.discardInput();
        const bool version = *target == "version";
        const auto reply =
            client.exchange(version ? UpdaterCommand::kVersion : UpdaterCommand::kReboot, nullptr,
                            0, kVersionTimeoutMs);
        if (!reply) {
            err << "fw_upload: " << client.lastError() << "\n";
            return kExitNoReply;
        }
        if (reply->code != 0) {
            err << "fw_upload: "
                << describeRefusal(version ? UploadStep::kBegin : UploadStep::kReboot, *reply)
                << "\n";
            return kExitRefused;
        }
        out << (version ? reply->text : "rebooting") << "\n";
        return kExitOk;
    }

    ProgressBar bar(err);
    const UploadResult result = uploadImage(
        client, image, options,
        [&](std::uint64_t sent, std::uint64_t total) {
            if (showProgress) {
                bar.show(sent, total);
            }
        },
        [&](UploadStep step) {
            // The bar and the step lines may share a terminal, so the bar's line is closed first.
            bar.finish();
            switch (step) {
                case UploadStep::kBegin:
                    break;
                case UploadStep::kData:
                    out << "sent " << image.size() << " bytes\n";
                    break;
                case UploadStep::kCheck:
                    out << "image checked: signature valid\n";
                    break;
                case UploadStep::kWrite:
                    out << "written to flash\n";
                    break;
                case UploadStep::kVerify:
                    out << "flash verified\n";
                    break;
                case UploadStep::kReboot:
                    out << "rebooting\n";
                    break;
            }
            // Writing flash can take minutes; flushing shows each step as it ends even when out is
            // a pipe.
            out << std::flush;
        });
    // A failure among the data pieces skips the step callback and leaves the bar's line open.
    bar.finish();
    if (!result.ok) {
        err << "fw_upload: " << result.message << "\n";
        return result.refused ? kExitRefused : kExitNoReply;
    }
    // A successful result carries a message only when the reboot got no valid reply.
    if (!result.message.empty()) {
        out << "no reply to reboot; the board is restarting\n";
    }
    return kExitOk;
}

}  // namespace fwupload
