/*
 * Builds the directory tree that stands for a simulated board and changes the board's condition
 * through files inside it. makeBoardRoot lays out the directories and memory images once; later
 * calls insert or pull the card, set its capacity, or switch write faults and power cuts by
 * writing or removing small files. Nothing is kept in memory between calls, so the files under the
 * root are the whole state. Most paths come from the platform's own constants, which keeps both
 * sides on the same files.
 */
#include "tools/simboard/boardroot.h"

#include "platform/sim/simulatedboard.h"
#include "tools/printeremu/printeremucli.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace simboard {
namespace fs = std::filesystem;

namespace {

// Size 0 makes an empty file, or empties an existing one. Larger sizes go out in 64 KiB blocks:
// 100000 bytes become 65536 and then 34464.
bool writeFilled(const fs::path& path, std::size_t size, char fill, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string block(64 * 1024, fill);
    std::size_t left = size;
    while (out && left > 0) {
        std::size_t n = left < block.size() ? left : block.size();
        out.write(block.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
    // Closed before the test, because buffered data may fail to reach the file only at this point.
    out.close();
    if (!out) {
        error = "cannot write " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// A board path as a path inside the root.
fs::path inRoot(std::string_view boardPath) {
    // The leading slash has to go: joining a root with an absolute path would discard the root and
    // reach the host's own file. The path must not be empty.
    return fs::path(std::string(boardPath.substr(1)));
}

fs::path cardDevice() {
    return inRoot(platform::kCardDevicePath);
}

}  // namespace

bool makeBoardRoot(const std::string& root, const BoardLayout& layout, std::string& error) {
    std::error_code ec;
    const fs::path base(root);
    // An existing directory is accepted as long as it is empty, so an earlier board is never
    // overwritten.
    if (fs::exists(base, ec) && !fs::is_empty(base, ec)) {
        error = root + " exists and is not empty; a new board needs a new directory";
        return false;
    }
    for (const char* dir : {"dev", "mnt", "nv", "sim", "host", "sys/bus/i2c/devices/0-0050"}) {
        fs::create_directories(base / dir, ec);
        if (ec) {
            error = "cannot create " + (base / dir).string() + ": " + ec.message();
            return false;
        }
    }
    // The EEPROM and flash images are filled with ones, the way erased flash reads.
    if (!writeFilled(base / kEepromPath, kEepromSize, '\xFF', error))
        return false;
    if (layout.sdCardInserted && !writeFilled(base / cardDevice(), 0, 0, error))
        return false;
    // The position in the layout becomes the device number, so the first partition is dev/mtd0.
    for (std::size_t i = 0; i < layout.flashPartitions.size(); ++i) {
        const fs::path mtd = base / ("dev/mtd" + std::to_string(i));
        if (!writeFilled(mtd, layout.flashPartitions[i], '\xFF', error))
            return false;
    }
    return true;
}

bool isBoardRoot(const std::string& root) {
    return printeremu::isBoardRoot(root);
}

bool pullCard(const std::string& root, std::string& error) {
    if (!isBoardRoot(root)) {
        error = root + " is not a board root";
        return false;
    }
    const fs::path base(root);
    std::error_code ec;
    fs::remove(base / inRoot(platform::SimulatedBoard::kCardMountRecordPath), ec);
    // Removing a file that does not exist is not an error, so pulling a card that is already out
    // succeeds.
    fs::remove(base / cardDevice(), ec);
    if (ec) {
        error = "cannot pull the card: " + ec.message();
        return false;
    }
    return true;
}

bool insertCard(const std::string& root, std::string& error) {
    if (!isBoardRoot(root)) {
        error = root + " is not a board root";
        return false;
    }
    // The card is present when its device file exists; the file itself stays empty.
    return writeFilled(fs::path(root) / cardDevice(), 0, 0, error);
}

bool setCardCapacity(const std::string& root, std::uint64_t bytes, std::string& error) {
    if (!isBoardRoot(root)) {
        error = root + " is not a board root";
        return false;
    }
    const fs::path file = fs::path(root) / inRoot(platform::SimulatedBoard::kCardCapacityPath);
    std::ofstream out(file, std::ios::trunc);
    out << bytes << '\n';
    out.close();
    if (!out) {
        error = "cannot write " + file.string();
        return false;
    }
    return true;
}

bool setEepromWriteFault(const std::string& root, bool failing, std::string& error) {
    if (!isBoardRoot(root)) {
        error = root + " is not a board root";
        return false;
    }
    const fs::path file = fs::path(root) / inRoot(platform::SimulatedWriteFaults::kEepromFaultPath);
    // The file's existence is the switch and its content does not matter.
    if (!failing) {
        std::error_code ec;
        fs::remove(file, ec);
        return true;
    }
    return writeFilled(file, 0, 0, error);
}

bool armPowerCut(const std::string& root, long writes, bool torn, std::string& error) {
    if (!isBoardRoot(root) || writes < 1) {
        error =
            writes < 1 ? "the cut needs a write number from 1 on" : root + " is not a board root";
        return false;
    }
    const fs::path base(root);
    std::error_code ec;
    // The mark of an earlier cut goes first, so that a later takePowerCutFired speaks of the cut
    // armed here.
    fs::remove(base / inRoot(platform::SimulatedWriteFaults::kPowerCutFiredPath), ec);
    // Written whole under another name first: the register must never read
    // half a switch.
    const fs::path file = base / inRoot(platform::SimulatedWriteFaults::kPowerCutPath);
    const fs::path temporary = file.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        // Arming a torn cut at write 3 stores "3 torn".
        out << writes << (torn ? " torn\n" : " whole\n");
        if (!out.flush()) {
            error = "cannot write " + temporary.string();
            return false;
        }
    }
    // The temporary file lies beside the final one, so the rename stays on one file system and
    // replaces an older switch in one step.
    fs::rename(temporary, file, ec);
    if (ec) {
        error = "cannot arm the cut: " + ec.message();
        return false;
    }
    return true;
}

// Disarming a cut that was never armed does nothing. The fired mark is left for takePowerCutFired.
void disarmPowerCut(const std::string& root) {
    std::error_code ec;
    fs::remove(fs::path(root) / inRoot(platform::SimulatedWriteFaults::kPowerCutPath), ec);
}

// Reading the mark also clears it: after one cut the first call returns true and the next false.
bool takePowerCutFired(const std::string& root) {
    std::error_code ec;
    return fs::remove(fs::path(root) / inRoot(platform::SimulatedWriteFaults::kPowerCutFiredPath),
                      ec);
}

}  // namespace simboard
