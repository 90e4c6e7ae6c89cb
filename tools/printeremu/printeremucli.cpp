#include "tools/printeremu/printeremucli.h"

#include "tools/printeremu/capturerender.h"
#include "tools/printeremu/printeremulator.h"
#include "tools/printeremu/printerstate.h"

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <ostream>
#include <system_error>

#include <signal.h>
#include <unistd.h>

namespace printeremu {
namespace {

namespace fs = std::filesystem;

constexpr long kFailureCheckNs = 200'000'000;

constexpr const char* kUsage =
    "usage:\n"
    "  printer_emu run ROOT [--strict] [--width MM] [--font-dir DIR]\n"
    "      Serves the printer line of the simulated board in ROOT: makes a\n"
    "      pseudo-terminal, links ROOT/dev/ttyS0 to it and prints to\n"
    "      ROOT/paper/ (per cut receipt-NNNN.txt, its picture .png and its\n"
    "      bytes .bin; current.txt and current.bin since the last cut) until\n"
    "      SIGINT or SIGTERM. --width is the paper width in mm (default 60;\n"
    "      above 60 is wide paper). --strict stops at the first unknown\n"
    "      command with exit code 1. --font-dir is where the console fonts\n"
    "      are (default /usr/share/consolefonts).\n"
    "  printer_emu render FILE [--width MM] [--out DIR] [--font-dir DIR]\n"
    "      Prints the bytes in FILE (a receipt-NNNN.bin or any ESC/POS\n"
    "      capture) from power-on and writes each piece as NAME.txt and\n"
    "      NAME.png beside FILE or in DIR (NAME-1, NAME-2, ... for several\n"
    "      pieces), naming every file written.\n"
    "  printer_emu state ROOT STATE\n"
    "      Changes the condition of the printer of ROOT, running or not:\n"
    "      ready, near-end, paper-out, silent, or a raw status byte such as\n"
    "      0x0E. Kept in ROOT/sim/printer.state.\n"
    "  printer_emu --help\n"
    "exit codes: 0 done, 1 failure, 2 wrong command line\n";

int usageError(std::ostream& err, const std::string& message) {
    err << "printer_emu: " << message << "\n" << kUsage;
    return kExitUsage;
}

bool isDirectory(const std::string& path) {
    std::error_code failure;
    return fs::is_directory(path, failure);
}

std::optional<int> parseWidth(const std::string& text) {
    if (text.empty() || text.size() > 4 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const int width = std::stoi(text);
    if (width < 1 || width > kMaxPaperWidthMm) {
        return std::nullopt;
    }
    return width;
}

// Points the board's printer line at the emulator's terminal. A link left by
// an earlier run is replaced; anything else there is not ours to remove.
EmuStatus linkPrinterLine(const std::string& linkPath, const std::string& devicePath) {
    std::error_code failure;
    const fs::file_status existing = fs::symlink_status(linkPath, failure);
    if (fs::exists(existing) && !fs::is_symlink(existing)) {
        return EmuStatus::error(linkPath + " exists and is not a link; not replacing it");
    }
    const std::string temporary = linkPath + ".new";
    fs::remove(temporary, failure);
    fs::create_symlink(devicePath, temporary, failure);
    if (failure) {
        return EmuStatus::error("cannot make the link " + temporary + ": " + failure.message());
    }
    fs::rename(temporary, linkPath, failure);
    if (failure) {
        fs::remove(temporary, failure);
        return EmuStatus::error("cannot make the link " + linkPath + ": " + failure.message());
    }
    return EmuStatus::ok();
}

void unlinkIfOurs(const std::string& linkPath, const std::string& devicePath) {
    std::error_code failure;
    if (fs::read_symlink(linkPath, failure) == fs::path(devicePath) && !failure) {
        fs::remove(linkPath, failure);
    }
}

// Takes the value of an option such as --width MM; a usage message when it
// is missing or wrong.
std::optional<std::string> optionValue(const std::vector<std::string>& args, std::size_t& i,
                                       const char* what, std::string& problem) {
    if (i + 1 == args.size()) {
        problem = args[i] + " needs " + what;
        return std::nullopt;
    }
    return args[++i];
}

std::optional<int> widthValue(const std::vector<std::string>& args, std::size_t& i,
                              std::string& problem) {
    const std::optional<std::string> text = optionValue(args, i, "a paper width in mm", problem);
    if (!text) {
        return std::nullopt;
    }
    const std::optional<int> width = parseWidth(*text);
    if (!width) {
        problem = "paper width must be a number of mm from 1 to " +
                  std::to_string(kMaxPaperWidthMm) + ", not \"" + *text + "\"";
    }
    return width;
}

int renderCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() < 2) {
        return usageError(err, "render needs a file of printer bytes");
    }
    CaptureRenderOptions options;
    options.capture = args[1];
    for (std::size_t i = 2; i < args.size(); ++i) {
        std::string problem;
        if (args[i] == "--width") {
            const std::optional<int> width = widthValue(args, i, problem);
            if (!width) {
                return usageError(err, problem);
            }
            options.paperWidthMm = *width;
        } else if (args[i] == "--out" || args[i] == "--font-dir") {
            const bool isOut = args[i] == "--out";
            const std::optional<std::string> dir = optionValue(args, i, "a directory", problem);
            if (!dir) {
                return usageError(err, problem);
            }
            (isOut ? options.outDirectory : options.fontDirectory) = *dir;
        } else {
            return usageError(err, "unknown option \"" + args[i] + "\"");
        }
    }
    options.log = [&err](std::string_view line) { err << "printer_emu: " << line << "\n"; };
    CaptureRenderResult result;
    const EmuStatus rendered = renderCapture(options, result);
    for (const fs::path& written : result.written) {
        out << written.string() << "\n";
    }
    if (result.markers > 0) {
        err << "printer_emu: " << result.markers
            << " unknown command(s) or byte(s) marked on the pictures\n";
    }
    if (!rendered) {
        err << "printer_emu: " << rendered.message() << "\n";
        return kExitFailure;
    }
    return kExitOk;
}

int runCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() < 2) {
        return usageError(err, "run needs a board root");
    }
    const std::string& root = args[1];
    PrinterEmulatorOptions options;
    for (std::size_t i = 2; i < args.size(); ++i) {
        std::string problem;
        if (args[i] == "--strict") {
            options.strictness = Strictness::strict;
        } else if (args[i] == "--width") {
            const std::optional<int> width = widthValue(args, i, problem);
            if (!width) {
                return usageError(err, problem);
            }
            options.paperWidthMm = *width;
        } else if (args[i] == "--font-dir") {
            const std::optional<std::string> dir = optionValue(args, i, "a directory", problem);
            if (!dir) {
                return usageError(err, problem);
            }
            options.fontDirectory = *dir;
        } else {
            return usageError(err, "unknown option \"" + args[i] + "\"");
        }
    }
    if (!isDirectory(root)) {
        err << "printer_emu: board root " << root << " is not a directory\n";
        return kExitFailure;
    }
    std::error_code failure;
    for (const std::string& directory : {root + "/dev", root + "/sim"}) {
        fs::create_directories(directory, failure);
        if (failure) {
            err << "printer_emu: cannot create " << directory << ": " << failure.message() << "\n";
            return kExitFailure;
        }
    }
    options.paperDirectory = boardPaperPath(root);
    options.conditionFile = boardConditionFilePath(root);

    // The signals are taken by sigtimedwait below; blocked before the
    // emulator's thread starts, so that thread never sees them either.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigset_t previousMask;
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previousMask);

    int exitCode = kExitOk;
    {
        PrinterEmulator emulator(options);
        EmuStatus started = emulator.start();
        if (started) {
            started = linkPrinterLine(boardPrinterLinkPath(root), emulator.devicePath());
        }
        if (!started) {
            err << "printer_emu: " << started.message() << "\n";
            pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
            return kExitFailure;
        }
        out << "printer_emu: serving " << emulator.devicePath() << " as "
            << boardPrinterLinkPath(root) << ", paper in " << options.paperDirectory.string()
            << std::endl;

        const timespec checkInterval{0, kFailureCheckNs};
        for (;;) {
            const int signal = sigtimedwait(&stopSignals, nullptr, &checkInterval);
            if (signal == SIGINT || signal == SIGTERM) {
                break;
            }
            // A broken line or paper that cannot be written ends the run in
            // any mode; strict mode records unknown commands as failures too.
            if (std::optional<std::string> failed = emulator.failure()) {
                err << "printer_emu: " << *failed << "\n";
                exitCode = kExitFailure;
                break;
            }
        }
        const std::string devicePath = emulator.devicePath();
        emulator.stop();
        unlinkIfOurs(boardPrinterLinkPath(root), devicePath);
        if (exitCode == kExitOk) {
            if (std::optional<std::string> failed = emulator.failure()) {
                err << "printer_emu: " << *failed << "\n";
                exitCode = kExitFailure;
            }
        }
    }
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    return exitCode;
}

int stateCommand(const std::vector<std::string>& args, std::ostream& err) {
    if (args.size() != 3) {
        return usageError(err, "state needs a board root and a state");
    }
    const std::string& root = args[1];
    const std::optional<PrinterCondition> condition = parseCondition(args[2]);
    if (!condition) {
        return usageError(err, "unknown printer state \"" + args[2] + "\"");
    }
    if (!isDirectory(root)) {
        err << "printer_emu: board root " << root << " is not a directory\n";
        return kExitFailure;
    }
    std::error_code failure;
    fs::create_directories(root + "/sim", failure);
    if (failure) {
        err << "printer_emu: cannot create " << root << "/sim: " << failure.message() << "\n";
        return kExitFailure;
    }
    EmuStatus written = ConditionFile(boardConditionFilePath(root)).write(*condition);
    if (!written) {
        err << "printer_emu: " << written.message() << "\n";
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace

std::string boardPrinterLinkPath(const std::string& root) {
    return root + "/dev/ttyS0";
}
std::string boardPaperPath(const std::string& root) {
    return root + "/paper";
}
std::string boardConditionFilePath(const std::string& root) {
    return root + "/sim/printer.state";
}

int runPrinterEmuCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        return usageError(err, "no command given");
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        out << kUsage;
        return kExitOk;
    }
    if (args[0] == "run") {
        return runCommand(args, out, err);
    }
    if (args[0] == "state") {
        return stateCommand(args, err);
    }
    if (args[0] == "render") {
        return renderCommand(args, out, err);
    }
    return usageError(err, "unknown command \"" + args[0] + "\"");
}

}  // namespace printeremu
