#pragma once

#include "platform/uniquefd.h"
#include "tools/printeremu/printeremulator.h"
#include "tools/printeremu/printerlinelock.h"
#include "tools/simboard/childprocess.h"
#include "tools/simboard/machineroot.h"
#include "tools/simboard/qmpclient.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace simboard {

struct MachineStartOptions {
    // How long the boot may take until the register answers: a first boot
    // sizes a new journal through the kernel's FAT driver.
    int readyTimeoutMs = 180000;
    // Whether start() waits for that answer at all.
    bool waitUntilReady = true;
    bool logPrinterToFile = true;
    // The printer line's speed as the printer emulator paces it (0: no
    // delay), the same as a simulated board's.
    int printerBaud = printeremu::kDefaultBaud;
    // When above 0, the board's init writes that many MiB of zeros straight
    // to the card (conv=fsync) before the register starts, and logs the
    // time on the console: the card's raw speed for a measured run.
    int rawCardWriteMiB = 0;
    // Whether qemu logs every block written to the card and every write
    // command (its trace events), for cardWrites().
    bool traceCardWrites = false;
};

// What the card took since the machine started: its 512-byte blocks
// written, and the write commands (single or multiple block) that wrote them.
struct CardWrites {
    std::uint64_t blocks = 0;
    std::uint64_t commands = 0;
};

// The last raw write that the board's init made on the card.
struct RawCardWrite {
    int mebibytes = 0;
    double seconds = 0;
};

// An emulated board running: qemu with the board's images, the host ends of
// its lines under ROOT/host held open (qemu's pseudo-terminals notice a
// newly opened host end only once a second), the printer emulator on the
// printer line, and the board's clock kept in ROOT as the register sets it.
class MachineBoard {
  public:
    explicit MachineBoard(const std::string& root);
    MachineBoard(const MachineBoard&) = delete;
    MachineBoard& operator=(const MachineBoard&) = delete;
    ~MachineBoard() { stop(); }

    bool start(const MachineStartOptions& options, std::string& error);
    // Waits until the register answers on its host line, or the machine
    // stops, or the time is up.
    bool waitUntilReady(int timeoutMs, std::string& error);
    // Powers off: qemu is killed at once, as a cut does.
    void stop();
    // The power fails: qemu gets SIGKILL, and what the guest had not
    // written out is lost with its memory.
    void cutPower();
    bool isRunning();

    // The card out of its slot and back, through qemu's monitor.
    bool pullCard(std::string& error);
    bool insertCard(std::string& error);

    // The card's writes so far, from qemu's trace (traceCardWrites).
    std::optional<CardWrites> cardWrites(std::string& error) const;
    // The last raw write the console log reports, if any.
    std::optional<RawCardWrite> lastRawCardWrite() const;

    const MachineRoot& machine() const { return machine_; }
    std::string hostPort() const { return machine_.hostPort(); }
    std::string updaterPort() const { return machine_.updaterPort(); }
    printeremu::PrinterEmulator* printer() { return printer_.get(); }
    // How long the last start took until the register answered.
    double secondsToReady() const { return secondsToReady_; }

  private:
    bool attachLines(std::string& error);
    bool startPrinter(platform::UniqueFd line, std::string& error);
    void followClock();

    MachineRoot machine_;
    ChildProcess qemu_;
    std::unique_ptr<printeremu::PrinterEmulator> printer_;
    std::optional<printeremu::PrinterLineLock> printerLock_;
    platform::UniqueFd hostLine_;
    platform::UniqueFd updaterLine_;
    QmpClient events_;
    std::thread clockThread_;
    std::atomic<bool> following_{false};
    std::int64_t bootRtcOffset_ = 0;
    bool logPrinterToFile_ = true;
    int printerBaud_ = printeremu::kDefaultBaud;
    double secondsToReady_ = 0;
    std::uint32_t probesSent_ = 0;
};

// The cut from another process: the qemu of the board root running now is
// killed; false when none runs there.
bool cutMachinePower(const std::string& root, std::string& error);
// The card out or in from another process: through the monitor while the
// machine runs, else for its next boot.
bool setMachineCard(const std::string& root, bool inserted, std::string& error);

}  // namespace simboard
