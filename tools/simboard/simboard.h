#pragma once

#include "tools/printeremu/printeremulator.h"
#include "tools/printeremu/printerlinelock.h"
#include "tools/simboard/childprocess.h"
#include "tools/simboard/linerelay.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace simboard {

// The model name a simulated board's updater reports.
constexpr const char* kSimulatedModelName = "simulated";

struct StartOptions {
    std::vector<std::string> coreArgs;  // e.g. {"-s"} for link-only mode
    bool runUpdater = true;             // when fw_updater is built beside fiscal_core
    // The updater's command line: the model name its version answer gives.
    std::vector<std::string> updaterArgs = {kSimulatedModelName};
    bool logToFiles = true;      // ROOT/sim/<program>.log, else our standard output
    bool printer = true;         // the printer emulator on dev/ttyS0
    bool strictPrinter = false;  // unknown printer commands are failures
    // The printer line's speed; 0 for a printer that takes its bytes at once.
    int printerBaud = printeremu::kDefaultBaud;
    // The programs are started through this, e.g. qemu-arm for an ARM build.
    std::vector<std::string> launcher;
};

// A simulated register: the board root, its serial lines, and the programs
// running in it.
class SimBoard {
  public:
    SimBoard(const std::string& root, std::string binDir);
    ~SimBoard() { stop(); }

    bool start(const StartOptions& options, std::string& error);
    void stop();

    // Where a host program opens the register's lines.
    std::string hostPort() const { return root_ + "/host/ttyGS0"; }
    std::string updaterPort() const { return root_ + "/host/ttyGS1"; }
    std::string coreLogPath() const { return root_ + "/sim/fiscal_core.log"; }
    std::string updaterLogPath() const { return root_ + "/sim/fw_updater.log"; }
    std::string paperDirectory() const { return root_ + "/paper"; }
    std::string printerLogPath() const { return root_ + "/sim/printer_emu.log"; }

    LineRelay& hostLine() { return hostLine_; }
    ChildProcess& core() { return core_; }
    ChildProcess& updater() { return updater_; }
    // Absent when the board runs without a printer.
    printeremu::PrinterEmulator* printer() { return printer_.get(); }
    bool updaterRunning() const { return updaterStarted_; }
    const std::string& root() const { return root_; }

  private:
    bool startPrinter(const StartOptions& options, std::string& error);

    std::string root_;
    std::string binDir_;
    LineRelay hostLine_;
    LineRelay updaterLine_;
    ChildProcess core_;
    ChildProcess updater_;
    std::unique_ptr<printeremu::PrinterEmulator> printer_;
    std::optional<printeremu::PrinterLineLock> printerLock_;
    bool updaterStarted_ = false;
};

// The directory of the running program, where the other programs are built.
std::string ownDirectory();

}  // namespace simboard
