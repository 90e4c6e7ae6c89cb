/*
 * Turns a command line into one of three jobs: serving a simulated board's printer line, rendering
 * a captured byte file, or reading and setting the printer's condition. The parser fills local
 * variables, which are then passed to one function per job, and that function's return value is
 * the process exit code. Serving goes in a fixed order: directories, lock, blocked signals,
 * emulator thread, link, and on the way out the thread stops before the link goes. The serving and
 * condition jobs meet only in the condition file under the board root, so the condition can be
 * changed from another process.
 */
#include "tools/printeremu/printeremucli.h"

#include "tools/cli/toolcli.h"
#include "tools/printeremu/capturerender.h"
#include "tools/printeremu/printeremulator.h"
#include "tools/printeremu/printerlinelock.h"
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

// 200 ms, given as the tv_nsec part of a timespec, so it must stay below 1,000,000,000.
constexpr long kFailureCheckNs = 200'000'000;

const std::vector<toolcli::ExitCode> kExitCodes = {
    {kExitOk, "done"},
    {kExitFailure,
     "failure (said on standard error): cannot start or go on, --strict met a bad "
     "command, no fonts, ROOT is no board root or is served already"},
    {kExitUsage, "wrong command line"},
};

// Uses the overload that takes an error code, so a path that is missing or cannot be looked at
// counts as no directory instead of throwing.
bool isDirectory(const std::string& path) {
    std::error_code failure;
    return fs::is_directory(path, failure);
}

// Points the board's printer line at the emulator's terminal. A link left by
// an earlier run is replaced; anything else there is not ours to remove.
EmuStatus linkPrinterLine(const std::string& linkPath, const std::string& devicePath) {
    std::error_code failure;
    // symlink_status looks at the link itself and does not follow it. A link left by a dead run,
    // whose terminal is gone, is therefore still seen as a link and may be replaced.
    const fs::file_status existing = fs::symlink_status(linkPath, failure);
    if (fs::exists(existing) && !fs::is_symlink(existing)) {
        return EmuStatus::error(linkPath + " exists and is not a link; not replacing it");
    }
    // The link is made under a side name and renamed into place, because create_symlink fails on
    // an existing name while rename replaces it in one step. A side link left by an interrupted
    // run is removed first for the same reason. The outcome of that removal is not looked at,
    // since create_symlink overwrites the error code and reports what still stands in the way.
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

// Removes the link only while it still holds this run's device path, so a link that has since been
// pointed elsewhere stays. Takes the path as text because the terminal behind it is already closed
// when this is called.
void unlinkIfOurs(const std::string& linkPath, const std::string& devicePath) {
    std::error_code failure;
    if (fs::read_symlink(linkPath, failure) == fs::path(devicePath) && !failure) {
        fs::remove(linkPath, failure);
    }
}

// Takes the options by value so that it can put in a log that writes to err; that log holds a
// reference to err and must not outlive the call.
int renderCommand(CaptureRenderOptions options, std::ostream& out, std::ostream& err) {
    options.log = [&err](std::string_view line) { err << "printer_emu: " << line << "\n"; };
    CaptureRenderResult result;
    const EmuStatus rendered = renderCapture(options, result);
    // The written files are listed before the status is looked at, so a render that fails halfway
    // still tells which files it left behind.
    for (const fs::path& written : result.written) {
        out << written.string() << "\n";
    }
    // Markers are only reported: the exit code depends on the render's status alone.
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

// Serves until a stop signal or a failure, and returns the exit code. Unlike stateCommand it does
// not ask for a complete board root: root itself must exist, while dev/ and sim/ are made here.
int runCommand(const std::string& root, PrinterEmulatorOptions options, std::ostream& out,
               std::ostream& err) {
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
    // Both paths come from the board root and replace whatever the caller's options held.
    options.paperDirectory = boardPaperPath(root);
    options.conditionFile = boardConditionFilePath(root);
    std::string lockError;
    // Declared outside the emulator's block, so the lock is held until the function returns, after
    // the thread has stopped and the link is removed. Another run that takes the lock then cannot
    // have its new link mixed up with this one's clean-up.
    const std::optional<PrinterLineLock> lock = PrinterLineLock::take(root, lockError);
    if (!lock) {
        err << "printer_emu: " << lockError << "\n";
        return kExitFailure;
    }

    // The signals are taken by sigtimedwait below; blocked before the
    // emulator's thread starts, so that thread never sees them either.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigset_t previousMask;
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previousMask);

    // The block below destroys the emulator before the old signal mask comes back. A second SIGINT
    // during the clean-up stays pending until then instead of cutting it short.
    int exitCode = kExitOk;
    {
        PrinterEmulator emulator(options);
        EmuStatus started = emulator.start();
        // The link can be made only after start(), which opens the terminal and so decides the
        // device path.
        if (started) {
            started = linkPrinterLine(boardPrinterLinkPath(root), emulator.devicePath());
        }
        if (!started) {
            err << "printer_emu: " << started.message() << "\n";
            pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
            return kExitFailure;
        }
        // Ends in std::endl for its flush: a program reading this through a pipe learns at once
        // that the line is being served.
        out << "printer_emu: serving " << emulator.devicePath() << " as "
            << boardPrinterLinkPath(root) << ", paper in " << options.paperDirectory.string()
            << std::endl;

        const timespec checkInterval{0, kFailureCheckNs};
        for (;;) {
            // Returns -1 when the interval passes without a signal, which leads on to the failure
            // check. A failure on the emulator's thread is thus noticed about 200 ms late at
            // worst.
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
        // Copied before stop(), which clears the emulator's own path; the link is compared with
        // this copy.
        const std::string devicePath = emulator.devicePath();
        emulator.stop();
        unlinkIfOurs(boardPrinterLinkPath(root), devicePath);
        // stop() finishes the interpreter and can record a failure of its own, so the question is
        // asked again. It is skipped when the loop has already reported one, which keeps the same
        // message from appearing twice.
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

// Prints the condition without a word, else sets it; the word is known good.
int stateCommand(const std::string& root, const std::string& word, std::ostream& out,
                 std::ostream& err) {
    // No value here means that no word was given, because runPrinterEmuCli has already refused
    // words that do not parse.
    const std::optional<PrinterCondition> condition =
        word.empty() ? std::nullopt : parseCondition(word);
    if (!isBoardRoot(root)) {
        err << "printer_emu: " << root
            << " is no board root (it needs dev/, nv/ and sim/; sim_board make ROOT makes one)\n";
        return kExitFailure;
    }
    ConditionFile file(boardConditionFilePath(root));
    if (!condition) {
        // What the printer is in now: the file's word, or ready without one.
        std::string error;
        const std::optional<PrinterCondition> current = file.pollChange(error);
        if (!error.empty()) {
            err << "printer_emu: " << error << "\n";
            return kExitFailure;
        }
        out << conditionWord(current.value_or(PrinterCondition())) << "\n";
        return kExitOk;
    }
    EmuStatus written = file.write(*condition);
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

// Missing or unreadable directories give false, not an exception. All three must be there: a root
// with dev/ and sim/ but no nv/ is refused.
bool isBoardRoot(const std::string& root) {
    std::error_code failure;
    const fs::path base(root);
    return fs::is_directory(base / "dev", failure) && fs::is_directory(base / "nv", failure) &&
           fs::is_directory(base / "sim", failure);
}

int runPrinterEmuCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CLI::App app("printer_emu: the receipt printer on the printer line of a simulated board.\n",
                 "printer_emu");
    const std::string widthHelp = "paper width in mm, 1 to " + std::to_string(kMaxPaperWidthMm) +
                                  " as the register's paper width setting holds it (default " +
                                  std::to_string(kDefaultPaperWidthMm) + "; above " +
                                  std::to_string(kNarrowPaperMaxMm) + " is wide paper)";
    // The length is checked before std::stoi runs, so a long string of digits cannot make it throw
    // for being out of range. Signs and spaces fail the digit test: "-5" and "+80" are refused,
    // "080" passes that test and counts as 80, and "0" fails for being below 1. An empty return
    // string tells CLI11 that the value is accepted.
    const auto widthCheck = CLI::Validator(
        [](std::string& text) -> std::string {
            if (text.empty() || text.size() > 3 ||
                text.find_first_not_of("0123456789") != std::string::npos || std::stoi(text) < 1 ||
                std::stoi(text) > kMaxPaperWidthMm) {
                return "paper width must be a number of mm from 1 to " +
                       std::to_string(kMaxPaperWidthMm) + ", not \"" + text + "\"";
            }
            return "";
        },
        "");

    // CLI11 keeps references to these variables and writes them while parsing, so they must stay
    // alive until toolcli::parse returns.
    std::string root;
    PrinterEmulatorOptions runOptions;
    bool strict = false;
    std::string runFontDir;
    CLI::App* run = app.add_subcommand(
        "run", "serve ROOT/dev/ttyS0 and print to ROOT/paper/ until SIGINT or SIGTERM");
    run->add_option("ROOT", root, "the board root (dev/ and sim/ are made when missing)")
        ->required()
        ->type_name("");
    run->add_flag("--strict", strict, "stop at the first unknown command, with exit code 1");
    run->add_option("--width", runOptions.paperWidthMm, widthHelp)
        ->type_name("MM")
        ->check(widthCheck);
    run->add_option("--baud", runOptions.baud,
                    "the printer line's speed in bit/s, 10 bits a byte each way (default " +
                        std::to_string(kDefaultBaud) + ", as the register sets it; 0 for none)")
        ->type_name("N")
        ->check(CLI::Range(0, kMaxBaud));
    run->add_option("--font-dir", runFontDir,
                    "where the console fonts are (default /usr/share/consolefonts)")
        ->type_name("DIR");

    CaptureRenderOptions renderOptions;
    std::string capture;
    std::string outDir;
    std::string renderFontDir;
    CLI::App* render =
        app.add_subcommand("render", "print a capture of printer bytes to NAME.txt and NAME.png");
    render->add_option("FILE", capture, "a receipt-NNNN.bin or any ESC/POS capture")
        ->required()
        ->type_name("");
    render->add_option("--width", renderOptions.paperWidthMm, widthHelp)
        ->type_name("MM")
        ->check(widthCheck);
    render->add_option("--out", outDir, "write the pieces here instead of beside FILE")
        ->type_name("DIR");
    render
        ->add_option("--font-dir", renderFontDir,
                     "where the console fonts are (default /usr/share/consolefonts)")
        ->type_name("DIR");

    std::string stateRoot;
    std::string stateWord;
    CLI::App* state =
        app.add_subcommand("state", "print or change the printer's condition, running or not");
    state->add_option("ROOT", stateRoot, "the board root")->required()->type_name("");
    state
        ->add_option("STATE", stateWord,
                     "ready, near-end, paper-out, silent, or a raw status byte such as 0x0E; "
                     "kept in ROOT/sim/printer.state")
        ->type_name("");
    // Exactly one subcommand must be given. That is why the code after the run and render branches
    // can take it for state.
    app.require_subcommand(1);
    toolcli::finishApp(app, kExitCodes);
    // A value means that parsing has already settled the outcome, and it is the exit code to
    // return.
    if (const std::optional<int> done = toolcli::parse(app, args, out, err)) {
        return *done;
    }
    if (run->parsed()) {
        if (strict) {
            runOptions.strictness = Strictness::strict;
        }
        // An empty string means the option was not given, which leaves the directory preset in the
        // options alone.
        if (!runFontDir.empty()) {
            runOptions.fontDirectory = runFontDir;
        }
        return runCommand(root, runOptions, out, err);
    }
    if (render->parsed()) {
        renderOptions.capture = capture;
        if (!outDir.empty()) {
            renderOptions.outDirectory = outDir;
        }
        if (!renderFontDir.empty()) {
            renderOptions.fontDirectory = renderFontDir;
        }
        return renderCommand(renderOptions, out, err);
    }
    // Checked here because a bad word is a usage error with its own exit code, and because
    // stateCommand would take a word that does not parse for a request to print.
    if (!stateWord.empty() && !parseCondition(stateWord)) {
        return toolcli::usageError(*state,
                                   "unknown printer state \"" + stateWord +
                                       "\" (ready, near-end, paper-out, silent, or a status byte "
                                       "such as 0x0E)",
                                   err);
    }
    return stateCommand(stateRoot, stateWord, out, err);
}

}  // namespace printeremu
