#include "tools/simboard/simboardcli.h"

#include "tools/cli/toolcli.h"
#include "tools/simboard/boardroot.h"
#include "tools/simboard/clisupport.h"
#include "tools/simboard/machinecli.h"
#include "tools/simboard/simboard.h"

#include <cstdint>

#include <unistd.h>

namespace simboard {
namespace {

const std::vector<toolcli::ExitCode> kExitCodes = {
    {kExitOk, "success"},
    {kExitUsage, "wrong command line"},
    {kExitBoard, "the board could not be made or started, or the card could not be changed"},
};

int runBoard(const std::string& root, const StartOptions& options, const std::string& binDir,
             std::ostream& out, std::ostream& err) {
    std::string error;
    if (!isBoardRoot(root) && !makeBoardRoot(root, BoardLayout(), error)) {
        return boardFailure(err, error);
    }
    const InterruptWatch watch;

    int code = kExitOk;
    {
        SimBoard board(root, binDir);
        if (!board.start(options, error)) {
            code = boardFailure(err, error);
        } else {
            out << "register running in " << root << "; host port " << board.hostPort()
                << (board.updaterRunning() ? "; updater port " + board.updaterPort() : "") << "\n"
                << std::flush;
            while (!watch.interrupted() && board.core().isRunning()) {
                ::usleep(100 * 1000);
            }
        }
        board.stop();
    }
    return code;
}

}  // namespace

int runSimBoardCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CLI::App app(
        "sim_board: makes a simulated board in a directory and runs the register in it.\n\n"
        "A board root stands for the board: dev/ (serial lines, the SD card, the flash\n"
        "partitions), nv/, mnt/sd/, the EEPROM and sim/. The register's output goes to\n"
        "the terminal.\n",
        "sim_board");

    std::string makeRoot;
    CLI::App* make =
        app.add_subcommand("make", "make a new board: erased EEPROM, SD card, flash partitions");
    make->add_option("ROOT", makeRoot, "a directory that does not exist or is empty")
        ->required()
        ->type_name("");
    std::string machineKind;
    MachineMakeOptions machineOptions;
    make->add_option("--machine", machineKind,
                     "an emulated board instead: qemu's vexpress-a9 with Debian's kernel")
        ->type_name("KIND")
        ->check(CLI::IsMember({kMachineVexpress}));
    make->add_option("--bin", machineOptions.binDir,
                     "with --machine: the device build's fiscal_core, fw_updater and board_clock")
        ->type_name("DIR");
    make->add_option("--key", machineOptions.keyFile,
                     "with --machine: the key file the updater of that build was made for")
        ->type_name("FILE");
    make->add_option("--parts", machineOptions.partsDir,
                     "with --machine: the Debian parts (default: the cache that "
                     "scripts/fetch-machine-parts.sh fills)")
        ->type_name("DIR");
    make->add_option("--model", machineOptions.model,
                     "with --machine: the model name of the updater (default vexpress)")
        ->type_name("NAME");

    std::string runRoot;
    bool linkOnly = false;
    std::string binDir = ownDirectory();
    StartOptions options;
    options.logToFiles = false;
    std::string model = kSimulatedModelName;
    CLI::App* run = app.add_subcommand(
        "run", "run the register in ROOT (made first if missing) until interrupted");
    run->add_option("ROOT", runRoot,
                    "the board root; the host opens ROOT/host/ttyGS0, fw_upload ROOT/host/ttyGS1")
        ->required()
        ->type_name("");
    run->add_flag("--link-only", linkOnly,
                  "the host link alone: fiscal_core -s answers what it does not answer itself "
                  "with status 8");
    run->add_option("--bin", binDir,
                    "where fiscal_core and fw_updater are (default: beside "
                    "sim_board)")
        ->type_name("DIR");
    run->add_option("--model", model,
                    "the model name that fw_updater's version answer gives (default simulated)")
        ->type_name("NAME");
    run->add_option("--printer-baud", options.printerBaud,
                    "the printer line's speed in bit/s (default " +
                        std::to_string(printeremu::kDefaultBaud) +
                        ", a printer that takes its real time; 0 for one without delay)")
        ->type_name("N")
        ->check(CLI::Range(0, printeremu::kMaxBaud));
    std::string emulator;
    run->add_option("--emulator", emulator,
                    "starts the programs of another machine through COMMAND, e.g. "
                    "\"qemu-arm -L /usr/arm-linux-gnueabihf\"")
        ->type_name("COMMAND");

    std::string cardRoot;
    CLI::App* card = app.add_subcommand("card", "take the SD card out, put it back, or size it");
    card->add_option("ROOT", cardRoot, "the board root")->required()->type_name("");
    CLI::App* pull =
        card->add_subcommand("pull", "take the card out, also while the register runs");
    CLI::App* insert = card->add_subcommand(
        "insert", "put the card back for the next start (an emulated board's at once)");
    std::string exportDir;
    CLI::App* exportFiles =
        card->add_subcommand("export", "an emulated board's card: copy its files into DIR");
    exportFiles->add_option("DIR", exportDir, "where the files go")->required()->type_name("");
    std::uint64_t capacityBytes = 0;
    CLI::App* capacity =
        card->add_subcommand("capacity", "give the card a capacity; writes past it fail");
    capacity->add_option("BYTES", capacityBytes, "the capacity in bytes")
        ->required()
        ->type_name("")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                if (text.empty() || text.size() > 19 ||
                    text.find_first_not_of("0123456789") != std::string::npos) {
                    return "a capacity is a whole number of bytes, not \"" + text + "\"";
                }
                return "";
            },
            ""));
    card->require_subcommand(1);

    std::string eepromRoot;
    std::string eepromAction;
    CLI::App* eeprom =
        app.add_subcommand("eeprom", "make every write to the EEPROM fail with EIO, or mend it");
    eeprom->add_option("ROOT", eepromRoot, "the board root")->required()->type_name("");
    eeprom->add_option("ACTION", eepromAction, "fail or mend")
        ->required()
        ->type_name("fail|mend")
        ->check(CLI::IsMember({"fail", "mend"}));

    std::string cutRoot;
    long cutWrites = 0;
    std::string cutHow;
    CLI::App* powerCut = app.add_subcommand(
        "power-cut",
        "cut the running register's power at its WRITES-th write to a board file "
        "from now on, half (torn) or all (whole) of that write reaching the file");
    powerCut->add_option("ROOT", cutRoot, "the board root")->required()->type_name("");
    powerCut->add_option("WRITES", cutWrites, "which write, from 1 (an emulated board: none, now)")
        ->type_name("")
        ->check(CLI::PositiveNumber);
    powerCut->add_option("HOW", cutHow, "torn or whole")
        ->type_name("torn|whole")
        ->check(CLI::IsMember({"torn", "whole"}));
    app.require_subcommand(1);
    toolcli::finishApp(app, kExitCodes);
    if (const std::optional<int> done = toolcli::parse(app, args, out, err)) {
        return *done;
    }

    std::string error;
    if (make->parsed() && !machineKind.empty()) {
        if (machineOptions.binDir.empty() || machineOptions.keyFile.empty()) {
            err << "sim_board: make --machine needs --bin DIR and --key FILE\n";
            return kExitUsage;
        }
        return makeMachineBoard(makeRoot, machineOptions, out, err);
    }
    if (card->parsed() && MachineRoot::isMachineRoot(cardRoot)) {
        const std::string action = pull->parsed() ? "pull" : insert->parsed() ? "insert" : "export";
        if (capacity->parsed()) {
            err << "sim_board: an emulated board's card has the capacity of its image\n";
            return kExitUsage;
        }
        return changeMachineCard(cardRoot, action, exportDir, out, err);
    }
    if (powerCut->parsed() && MachineRoot::isMachineRoot(cutRoot)) {
        return cutMachineBoardPower(cutRoot, out, err);
    }
    if (run->parsed() && MachineRoot::isMachineRoot(runRoot)) {
        MachineStartOptions machineStart;
        machineStart.printerBaud = options.printerBaud;
        return runMachineBoard(runRoot, machineStart, out, err);
    }
    if (exportFiles->parsed()) {
        err << "sim_board: card export is for an emulated board\n";
        return kExitUsage;
    }
    if (powerCut->parsed() && (cutWrites < 1 || cutHow.empty())) {
        err << "sim_board: power-cut on a simulated board needs WRITES and HOW\n";
        return kExitUsage;
    }
    if (make->parsed()) {
        if (!makeBoardRoot(makeRoot, BoardLayout(), error)) {
            return boardFailure(err, error);
        }
        out << "made a new board in " << makeRoot << "\n";
        return kExitOk;
    }
    if (card->parsed()) {
        const bool done = pull->parsed()     ? pullCard(cardRoot, error)
                          : insert->parsed() ? insertCard(cardRoot, error)
                                             : setCardCapacity(cardRoot, capacityBytes, error);
        return done ? kExitOk : boardFailure(err, error);
    }
    if (eeprom->parsed()) {
        return setEepromWriteFault(eepromRoot, eepromAction == "fail", error)
                   ? kExitOk
                   : boardFailure(err, error);
    }
    if (powerCut->parsed()) {
        return armPowerCut(cutRoot, cutWrites, cutHow == "torn", error) ? kExitOk
                                                                        : boardFailure(err, error);
    }
    if (linkOnly) {
        options.coreArgs = {"-s"};
    }
    options.updaterArgs = {model};
    options.launcher = splitLauncher(emulator);
    return runBoard(runRoot, options, binDir, out, err);
}

}  // namespace simboard
