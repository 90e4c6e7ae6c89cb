/*
 * Builds the directory that holds an emulated board and reads or changes what is kept there
 * between runs. make() checks its inputs, then produces the kernel, device tree, initramfs, card,
 * /nv/ disk and EEPROM image one after another, and marks the directory as a board at the very
 * end. The clock offset and the card's position live in small files rather than in the object, so
 * separate processes see the same state. The exports go the other way and copy the contents of the
 * images out to ordinary directories.
 */
#include "tools/simboard/machineroot.h"

#include "tools/simboard/boardroot.h"
#include "tools/simboard/cardimage.h"
#include "tools/simboard/cpioarchive.h"
#include "tools/simboard/hostcommand.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace simboard {
namespace fs = std::filesystem;

namespace {

// What the board's init does before the register's programs start, as a
// board's own init would: the kernel's file systems, the drivers, the /nv/
// disk, the three serial lines raw under the names the programs open. The
// card is left to the register, which mounts it with its own command.
constexpr const char* kStartScript = R"(#!/bin/sh
/bin/busybox --install -s
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
# Debian 12's armhf dash and busybox are 32-bit-time builds, whose stat
# fails (EOVERFLOW) on a file with a time past January 2038: the shell could
# no longer find a program it ran after the limit. The programs keep the
# times the initramfs gave them.
mount -o remount,noatime /
# The system clock from the RTC, before anything else is made: the 32-bit
# kernel's own hctosys refuses an RTC past January 2038, and the register's
# clock must not start at 1970.
hwclock -s
# The flash is the kernel's simulated NAND, cut into the partitions
# /dev/mtd0 to mtd2 (4 MiB each, in its 16 KiB erase blocks).
for module in $(cat /lib/modules/load); do
    case $module in
        nandsim.ko) insmod /lib/modules/$module parts=256,256,256 2>/dev/null ;;
        *) insmod /lib/modules/$module 2>/dev/null ;;
    esac
done
cat /proc/mtd /sys/class/mtd/mtd0/writesize
# The disk and the EEPROM come once their drivers have probed them.
tries=0
while [ ! -b /dev/vda ] || [ ! -e /sys/bus/i2c/devices/0-0050/eeprom ]; do
    tries=$((tries + 1))
    [ $tries -gt 100 ] && break
    sleep 0.1
done
mount -t ext4 /dev/vda /nv
# A measured run asks for the card's raw synchronous write speed: that many
# MiB written to the card's last MiB, free clusters on a register's card,
# before the register mounts it.
raw=$(sed -n 's/.*fiscal\.rawcardwrite=\([0-9]*\).*/\1/p' /proc/cmdline)
if [ -n "$raw" ]; then
    tries=0
    while [ ! -b /dev/mmcblk0 ] && [ $tries -lt 100 ]; do
        tries=$((tries + 1))
        sleep 0.1
    done
    seek=$(($(cat /sys/block/mmcblk0/size) / 2048 - raw))
    from=$(cut -d ' ' -f 1 /proc/uptime)
    dd if=/dev/zero of=/dev/mmcblk0 bs=1M seek=$seek count=$raw conv=fsync 2>/dev/null
    echo "RAW CARD WRITE: $raw MiB FROM $from TO $(cut -d ' ' -f 1 /proc/uptime) S"
fi
for line in ttyAMA1 ttyAMA2 ttyAMA3; do
    stty -F /dev/$line raw -echo 115200
done
ln -sf ttyAMA1 /dev/ttyGS0
ln -sf ttyAMA2 /dev/ttyS0
ln -sf ttyAMA3 /dev/ttyGS1
)";

// Busybox's init runs each program once: a board restarts neither.
std::string initTab(const std::string& model) {
    // Init finishes the sysinit entry before it starts the once entries, so the mounts, drivers
    // and serial line names are there when the two programs open them. The model becomes
    // fw_updater's only argument.
    return "::sysinit:/etc/init.d/rcS\n"
           "::once:/bin/fiscal_core\n"
           "::once:/bin/fw_updater " +
           model +
           "\n"
           "::shutdown:/bin/sync\n";
}

// The EEPROM on the kernel's i2c-0, where qemu's at24c-eeprom answers.
constexpr const char* kEepromNode = R"(
&{/bus@40000000/motherboard-bus@40000000/iofpga@7,00000000/i2c@16000} {
	eeprom@50 {
		compatible = "atmel,24c32";
		reg = <0x50>;
		pagesize = <0x20>;
	};
};
)";

// 32 times 2^20, that is 33554432 bytes or 32 MiB.
constexpr std::size_t kNvDiskBytes = 32u << 20;

// A file that is missing or cannot be read gives an empty string, not an error; rtcOffsetSeconds()
// relies on this for a board whose offset was never set.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool writeText(const std::string& path, const std::string& text, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the test, because buffered text may reach the disk only now and a full disk
    // would otherwise go unnoticed.
    out.close();
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// Replaces a file that is already there, so an export can be repeated into the same directory.
bool copyFile(const std::string& from, const std::string& to, std::string& error) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        error = "cannot copy " + from + ": " + ec.message();
        return false;
    }
    return true;
}

// Collects the archive in memory and writes it in the last step, so a part that cannot be read
// leaves no half-made initramfs. The programs come from options.binDir, everything else from
// parts.
bool makeInitramfs(const MachineRoot& machine, const MachineMakeOptions& options,
                   const std::string& parts, std::string& error) {
    CpioArchive archive;
    // Parents stand before their children, since the kernel creates entries in archive order and
    // does not make missing parent directories.
    for (const char* dir : {"/bin", "/sbin", "/usr", "/usr/bin", "/usr/sbin", "/etc", "/etc/init.d",
                            "/proc", "/sys", "/dev", "/mnt", "/mnt/sd", "/nv", "/tmp", "/lib",
                            "/lib/arm-linux-gnueabihf", "/lib/modules"}) {
        archive.addDirectory(dir);
    }
    // The kernel opens the console for init before the start script mounts devtmpfs, so the node
    // (character device 5, 1) must be in the archive.
    archive.addCharacterDevice("/dev/console", 5, 1);
    if (!archive.addFileFrom("/bin/busybox", parts + "/busybox", 0755)) {
        error = "cannot read busybox in " + parts;
        return false;
    }
    // The shell is Debian's dash, not busybox's: that one runs its own
    // applets ahead of PATH, so its 32-bit date and hwclock would answer the
    // register's "date -s ... && hwclock -w" whatever else the board has.
    // dash takes what PATH finds, and busybox --install leaves names that
    // are taken.
    if (!archive.addFileFrom("/bin/dash", parts + "/shell/dash", 0755) ||
        !archive.addFileFrom("/lib/arm-linux-gnueabihf/libc.so.6", parts + "/shell/libc.so.6",
                             0755) ||
        !archive.addFileFrom("/lib/arm-linux-gnueabihf/ld-linux-armhf.so.3",
                             parts + "/shell/ld-linux-armhf.so.3", 0755)) {
        error = "the board's shell (dash and the C library) is not in " + parts +
                " (scripts/fetch-machine-parts.sh fetches it)";
        return false;
    }
    // Programs built for armhf name their loader by this path, while the file itself lies in the
    // library directory. The target is relative to /lib.
    archive.addSymlink("/lib/ld-linux-armhf.so.3", "arm-linux-gnueabihf/ld-linux-armhf.so.3");
    archive.addSymlink("/bin/sh", "dash");
    archive.addSymlink("/sbin/init", "../bin/busybox");
    // The kernel starts /init from an initramfs; the link leads to busybox, which picks its init
    // applet by the name it is called with.
    archive.addSymlink("/init", "bin/busybox");
    archive.addFile("/etc/init.d/rcS", kStartScript, 0755);
    archive.addFile("/etc/inittab", initTab(options.model));
    // One module name per line. The same text decides which files are packed here and, as
    // /lib/modules/load, what the start script inserts and in which order; insmod does not resolve
    // dependencies, so a module must follow those it needs.
    const std::string load = readText(parts + "/modules.load");
    std::istringstream modules(load);
    for (std::string module; std::getline(modules, module);) {
        // An empty line names no module and would otherwise be looked up as a file.
        if (!module.empty() &&
            !archive.addFileFrom("/lib/modules/" + module, parts + "/modules/" + module, 0644)) {
            error = "cannot read the module " + module + " in " + parts;
            return false;
        }
    }
    archive.addFile("/lib/modules/load", load);
    for (const char* program : {"fiscal_core", "fw_updater", "board_clock"}) {
        if (!archive.addFileFrom(std::string("/bin/") + program, options.binDir + "/" + program,
                                 0755)) {
            error = std::string("cannot read ") + program + " in " + options.binDir +
                    " (the device build makes it)";
            return false;
        }
    }
    // The board's date and hwclock, with 64-bit time, where busybox would
    // put its own.
    archive.addSymlink("/bin/date", "board_clock");
    // The target is relative to /sbin, hence the step up to /bin. Both links must be in the
    // archive before busybox --install runs on the board, as it keeps names that exist.
    archive.addSymlink("/sbin/hwclock", "../bin/board_clock");
    return writeText(machine.initramfs(), archive.bytes(), error);
}

// Turns the binary tree into source, appends the EEPROM node and compiles the result. The appended
// text refers to the i2c node by its full path, so dtc merges it into the existing node, and
// compiling fails if the tree has no such path.
bool makeDeviceTree(const MachineRoot& machine, const std::string& parts, std::string& error) {
    const std::string source = machine.file("board.dts");
    const HostCommandRun decompiled = runHostCommand(
        {"dtc", "-q", "-I", "dtb", "-O", "dts", "-o", source, parts + "/vexpress-v2p-ca9.dtb"});
    if (!decompiled.ok()) {
        error = "cannot read the device tree: " + decompiled.output;
        return false;
    }
    {
        // Opened for appending so that dtc's output is kept. The block closes the file before dtc
        // reads it again; otherwise the node could still be in the buffer.
        std::ofstream out(source, std::ios::app);
        out << kEepromNode;
        if (!out) {
            error = "cannot write " + source;
            return false;
        }
    }
    const HostCommandRun compiled =
        runHostCommand({"dtc", "-q", "-I", "dts", "-O", "dtb", "-o", machine.deviceTree(), source});
    if (!compiled.ok()) {
        error = "cannot make the device tree: " + compiled.output;
        return false;
    }
    return true;
}

// Makes an empty file, grows it to full size and formats it. The added range reads as zeros and
// usually takes no disk space until it is written.
bool makeNvDisk(const MachineRoot& machine, std::string& error) {
    {
        std::ofstream out(machine.nvDisk(), std::ios::binary | std::ios::trunc);
        out.close();
    }
    std::error_code ec;
    // This also catches a file that could not be created above, since resizing a missing file
    // fails.
    fs::resize_file(machine.nvDisk(), kNvDiskBytes, ec);
    if (ec) {
        error = "cannot make the /nv/ disk: " + ec.message();
        return false;
    }
    // -F lets mkfs.ext4 work on a regular file instead of a block device without asking.
    const HostCommandRun format = runHostCommand({"mkfs.ext4", "-q", "-F", machine.nvDisk()});
    if (!format.ok()) {
        error = "cannot format the /nv/ disk: " + format.output;
        return false;
    }
    return true;
}

}  // namespace

// The first setting that applies wins: FISCAL_MACHINE_CACHE is taken as it stands, while the
// others get the register's subdirectory. With only HOME=/home/dev set, the result is
// /home/dev/.cache/fiscal-register/vexpress. An empty FISCAL_MACHINE_CACHE or XDG_CACHE_HOME
// counts as unset.
std::string defaultMachinePartsDirectory() {
    const char* cache = std::getenv("FISCAL_MACHINE_CACHE");
    if (cache != nullptr && *cache != '\0') {
        return cache;
    }
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    const std::string base = xdg != nullptr && *xdg != '\0' ? std::string(xdg)
                             : home != nullptr              ? std::string(home) + "/.cache"
                                                            : std::string("/tmp");
    return base + "/fiscal-register/vexpress";
}

// Made absolute once, so a later change of the working directory does not move the board.
MachineRoot::MachineRoot(const std::string& root) : root_(fs::absolute(root).string()) {}

// Tests for the file that make() writes last, so a directory whose making broke off does not count
// as a board. A missing path gives false, not an exception.
bool MachineRoot::isMachineRoot(const std::string& root) {
    std::error_code ec;
    return fs::is_regular_file(fs::path(root) / "machine" / "kind", ec);
}

// All checks on the inputs come before the first directory is created, so a refused call leaves
// nothing behind. A later failure leaves what was made so far, and the next call then refuses that
// directory as not empty.
bool MachineRoot::make(const std::string& root, const MachineMakeOptions& options,
                       std::string& error) {
    std::error_code ec;
    // An existing directory is accepted as long as it is empty.
    if (fs::exists(root, ec) && !fs::is_empty(root, ec)) {
        error = root + " exists and is not empty; a new board needs a new directory";
        return false;
    }
    const std::string parts =
        options.partsDir.empty() ? defaultMachinePartsDirectory() : options.partsDir;
    if (!fs::exists(parts + "/complete", ec)) {
        error = "the Debian parts of the emulated board are not in " + parts +
                " (scripts/fetch-machine-parts.sh fetches them)";
        return false;
    }
    if (!fs::exists(options.keyFile, ec)) {
        error = "the key file " + options.keyFile + " is not there";
        return false;
    }
    const MachineRoot machine(root);
    for (const char* dir : {"machine", "host", "paper", "sim"}) {
        fs::create_directories(fs::path(machine.root()) / dir, ec);
        if (ec) {
            error = "cannot create " + machine.root() + "/" + dir + ": " + ec.message();
            return false;
        }
    }
    // The key stays where it is: the board names it for the uploads that
    // sign images for it, and a secret is not copied about.
    if (!writeText(machine.file("key-path"), fs::absolute(options.keyFile).string() + "\n",
                   error) ||
        !copyFile(parts + "/zImage", machine.kernel(), error) ||
        !makeDeviceTree(machine, parts, error) || !makeInitramfs(machine, options, parts, error) ||
        !CardImage(machine.card()).make(error) || !makeNvDisk(machine, error)) {
        // The steps above stop at the first failure, so error holds the message of that step.
        return false;
    }
    {
        std::ofstream out(machine.eeprom(), std::ios::binary | std::ios::trunc);
        // Every byte is 0xFF, as an erased EEPROM reads.
        out << std::string(kEepromSize, '\xFF');
        if (!out) {
            error = "cannot write " + machine.eeprom();
            return false;
        }
    }
    // The kind file must stay last, because isMachineRoot() takes it as the sign of a finished
    // board.
    return writeText(machine.file("model"), options.model + "\n", error) &&
           writeText(machine.file("kind"), std::string(kMachineVexpress) + "\n", error);
}

// Signed seconds in decimal: the text "-86400" with its newline gives -86400, one day back. No
// file means offset 0.
std::int64_t MachineRoot::rtcOffsetSeconds() const {
    const std::string text = readText(file("rtc-offset"));
    return text.empty() ? 0 : std::strtoll(text.c_str(), nullptr, 10);
}

bool MachineRoot::setRtcOffsetSeconds(std::int64_t seconds) const {
    // Written whole under another name first: a cut of sim_board itself
    // must not leave half a number.
    const std::string path = file("rtc-offset");
    std::string error;
    if (!writeText(path + ".new", std::to_string(seconds) + "\n", error)) {
        return false;
    }
    std::error_code ec;
    // The rename replaces the old file in one step, so a reader finds either the old number or the
    // new one.
    fs::rename(path + ".new", path, ec);
    return !ec;
}

// The existence of the file is the whole state; its contents are not read.
bool MachineRoot::cardPulled() const {
    std::error_code ec;
    return fs::exists(file("card-pulled"), ec);
}

// Repeating a call is harmless: an existing marker is just emptied again, and removing a missing
// one is no error.
void MachineRoot::setCardPulled(bool pulled) const {
    std::error_code ec;
    if (pulled) {
        std::ofstream(file("card-pulled")).close();
    } else {
        fs::remove(file("card-pulled"), ec);
    }
}

// Copies the whole /nv/ tree into directory, which is created if needed.
bool MachineRoot::exportNvFiles(const std::string& directory, std::string& error) const {
    std::error_code ec;
    fs::create_directories(directory, ec);
    // debugfs reads the ext4 image as it lies, the register running or not.
    // Its command is one line of its own language, where a blank or a quote
    // in the path would change what it does.
    if (directory.find_first_of(" \t\n\"'\\") != std::string::npos) {
        error = "the /nv/ files go only to a directory whose path has no blank or quote";
        return false;
    }
    const HostCommandRun dump = runHostCommand({"debugfs", "-R", "rdump / " + directory, nvDisk()});
    if (!dump.ok()) {
        error = "cannot read the /nv/ disk: " + dump.output;
        return false;
    }
    // mkfs.ext4 makes this directory itself; it holds none of the register's files.
    fs::remove_all(fs::path(directory) / "lost+found", ec);
    return true;
}

// Rebuilds the board's own paths under directory: the card in mnt/sd, the disk in nv and the
// EEPROM under sys. It stops at the first part that fails and leaves the earlier ones in place.
// The ban on blanks and quotes in exportNvFiles() holds for this directory too.
bool MachineRoot::exportBoardFiles(const std::string& directory, std::string& error) const {
    const fs::path base(directory);
    std::error_code ec;
    // Made beforehand because copying a file does not create its parent directories.
    fs::create_directories(base / "sys/bus/i2c/devices/0-0050", ec);
    return CardImage(card()).exportFiles((base / "mnt/sd").string(), error) &&
           exportNvFiles((base / "nv").string(), error) &&
           copyFile(eeprom(), (base / kEepromPath).string(), error);
}

}  // namespace simboard
