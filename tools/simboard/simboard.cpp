#include "tools/simboard/simboard.h"

#include "platform/sim/simulatedboard.h"
#include "state/printersettings.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include <unistd.h>

namespace simboard {

std::string ownDirectory() {
    char path[PATH_MAX];
    // readlink() does not terminate the string, so one byte is held back for the terminator.
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    path[n] = '\0';
    return std::filesystem::path(path).parent_path().string();
}

// The root is made absolute because the children change into it and would resolve a relative path
// from there. root_ is declared before the lines, so it is ready when their link paths are built
// from it.
SimBoard::SimBoard(const std::string& root, std::string binDir)
    : root_(std::filesystem::absolute(root).string()),
      binDir_(std::move(binDir)),
      hostLine_(root_ + "/dev/ttyGS0", root_ + "/host/ttyGS0"),
      updaterLine_(root_ + "/dev/ttyGS1", root_ + "/host/ttyGS1") {}

namespace {

// The paper width of the register's printer settings, read from its file
// as the register leaves it; nothing while the register has none stored,
// so the printer keeps the paper it has.
std::optional<int> storedPaperWidth(const std::string& settingsPath) {
    std::ifstream file(settingsPath, std::ios::binary);
    char image[8];
    file.read(image, sizeof image);
    const std::streamsize got = file.gcount();
    if (got <= 0) {
        return std::nullopt;
    }
    const int width = printerSettingsFromImage(reinterpret_cast<const std::uint8_t*>(image),
                                               static_cast<std::size_t>(got))
                          .paperWidth;
    return width > 0 ? std::optional<int>(width) : std::nullopt;
}

}  // namespace

bool SimBoard::startPrinter(const StartOptions& options, std::string& error) {
    std::filesystem::create_directories(root_ + "/sim");
    printerLock_ = printeremu::PrinterLineLock::take(root_, error);
    if (!printerLock_) {
        error = "cannot start the printer emulator: " + error;
        return false;
    }
    printeremu::PrinterEmulatorOptions printer;
    printer.paperDirectory = paperDirectory();
    printer.conditionFile = root_ + "/sim/printer.state";
    printer.strictness =
        options.strictPrinter ? printeremu::Strictness::strict : printeremu::Strictness::lenient;
    printer.baud = options.printerBaud;
    // The roll in the printer is the one the register is set up for: read
    // from the board's stored settings as every piece begins, so that a
    // change of the setting reaches the next piece of paper.
    const std::string settings = platform::SimulatedBoard(root_).path(kPrinterSettingsPath);
    printer.paperWidthMm = storedPaperWidth(settings).value_or(PrinterSettings::kDefaultPaperWidth);
    printer.paperWidth = [settings] { return storedPaperWidth(settings); };
    if (options.logToFiles) {
        auto log = std::make_shared<std::ofstream>(printerLogPath(), std::ios::app);
        auto mutex = std::make_shared<std::mutex>();
        printer.log = [log, mutex](std::string_view line) {
            std::lock_guard<std::mutex> lock(*mutex);
            *log << line << std::endl;
        };
    }
    printer_ = std::make_unique<printeremu::PrinterEmulator>(printer);
    printeremu::EmuStatus status = printer_->start();
    if (!status) {
        error = "cannot start the printer emulator: " + status.message();
        return false;
    }
    const std::string link = root_ + "/dev/ttyS0";
    ::unlink(link.c_str());
    if (::symlink(printer_->devicePath().c_str(), link.c_str()) != 0) {
        error = "cannot link " + link + " to the printer emulator";
        return false;
    }
    return true;
}

bool SimBoard::start(const StartOptions& options, std::string& error) {
    std::filesystem::create_directories(root_ + "/host");
    if (options.printer && !startPrinter(options, error))
        return false;
    if (!hostLine_.start(error))
        return false;
    if (!core_.start(binDir_ + "/fiscal_core", options.coreArgs, root_,
                     options.logToFiles ? coreLogPath() : "", error, options.launcher)) {
        return false;
    }
    const std::string updater = binDir_ + "/fw_updater";
    if (options.runUpdater && ::access(updater.c_str(), X_OK) == 0) {
        if (!updaterLine_.start(error))
            return false;
        if (!updater_.start(updater, options.updaterArgs, root_,
                            options.logToFiles ? updaterLogPath() : "", error, options.launcher)) {
            return false;
        }
        updaterStarted_ = true;
    }
    return true;
}

void SimBoard::stop() {
    core_.stop();
    updater_.stop();
    if (printer_) {
        printer_->stop();
        ::unlink((root_ + "/dev/ttyS0").c_str());
        printer_.reset();
    }
    printerLock_.reset();
    hostLine_.stop();
    updaterLine_.stop();
    updaterStarted_ = false;
}

}  // namespace simboard
