#pragma once

#include <cstdint>
#include <string>

namespace simboard {

// The one emulated machine there is: qemu's vexpress-a9.
constexpr const char* kMachineVexpress = "vexpress";
// The model name an emulated board's updater reports.
constexpr const char* kMachineModelName = "vexpress";

struct MachineMakeOptions {
    std::string binDir;    // the device build's fiscal_core, fw_updater and board_clock
    std::string keyFile;   // the key pair its updater was built for
    std::string partsDir;  // the Debian parts; empty: the shared cache
    std::string model = kMachineModelName;
};

// The Debian parts that scripts/fetch-machine-parts.sh leaves for every
// board of this machine: $FISCAL_MACHINE_CACHE, else the user's cache.
std::string defaultMachinePartsDirectory();

// A board root of an emulated machine: the images qemu boots and keeps
// (under ROOT/machine), and the same host side as a simulated board's
// (ROOT/host/ttyGS0 and ttyGS1, ROOT/paper, ROOT/sim for the logs).
class MachineRoot {
  public:
    explicit MachineRoot(const std::string& root);

    // Makes the images: the initramfs with the board's init and the device
    // build, the device tree with the EEPROM, a blank card, an erased
    // EEPROM, the /nv/ disk. Refuses a directory that is not empty.
    static bool make(const std::string& root, const MachineMakeOptions& options,
                     std::string& error);
    static bool isMachineRoot(const std::string& root);

    const std::string& root() const { return root_; }
    std::string file(const std::string& name) const { return root_ + "/machine/" + name; }
    std::string kernel() const { return file("zImage"); }
    std::string deviceTree() const { return file("board.dtb"); }
    std::string initramfs() const { return file("initramfs.cpio"); }
    std::string card() const { return file("card.img"); }
    std::string eeprom() const { return file("eeprom.bin"); }
    std::string nvDisk() const { return file("nv.ext4"); }
    std::string controlSocket() const { return file("control.sock"); }
    std::string eventSocket() const { return file("events.sock"); }
    std::string pidFile() const { return file("qemu.pid"); }
    std::string consoleLog() const { return root_ + "/sim/console.log"; }
    std::string hostPort() const { return root_ + "/host/ttyGS0"; }
    std::string updaterPort() const { return root_ + "/host/ttyGS1"; }
    std::string paperDirectory() const { return root_ + "/paper"; }

    // How far the board's clock is ahead of the build machine's, in seconds:
    // what the register set through date and hwclock, kept across cuts.
    std::int64_t rtcOffsetSeconds() const;
    bool setRtcOffsetSeconds(std::int64_t seconds) const;

    // Whether the card is out of its slot (pulled while the machine ran or
    // was off); the next boot has an empty slot.
    bool cardPulled() const;
    void setCardPulled(bool pulled) const;

    // Copies the board's files out as a simulated board root lays them out:
    // DIR/mnt/sd (the card), DIR/nv (the /nv/ disk) and the EEPROM at
    // DIR/sys/bus/i2c/devices/0-0050/eeprom, for fr_archive and the tests.
    bool exportBoardFiles(const std::string& directory, std::string& error) const;
    // The /nv/ disk's files into directory.
    bool exportNvFiles(const std::string& directory, std::string& error) const;

  private:
    std::string root_;
};

}  // namespace simboard
