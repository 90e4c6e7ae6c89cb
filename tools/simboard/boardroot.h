#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace simboard {

struct BoardLayout {
    bool sdCardInserted = true;
    // Sizes of the flash partitions dev/mtd0, dev/mtd1, ... (erased, 0xFF).
    std::vector<std::size_t> flashPartitions = {4u << 20, 4u << 20, 4u << 20};
};

constexpr std::size_t kEepromSize = 4096;
constexpr const char* kEepromPath = "sys/bus/i2c/devices/0-0050/eeprom";

// Makes a new board root: the directories of the board, an erased EEPROM,
// the SD card and the flash partitions. Refuses a directory that exists and
// is not empty, so a board's state is never overwritten by accident.
bool makeBoardRoot(const std::string& root, const BoardLayout& layout, std::string& error);

// Whether root looks like a board root made by makeBoardRoot.
bool isBoardRoot(const std::string& root);

// Pulls the SD card out of a board, running or not: its block device and its
// mount go, so every file access on the card fails from then on, as on the
// board. The card's files stay in ROOT/mnt/sd for when it is put back.
bool pullCard(const std::string& root, std::string& error);
// Puts the card back; the register mounts it at its next start.
bool insertCard(const std::string& root, std::string& error);
// Gives the card a capacity in bytes: writes past it fail with ENOSPC, and the
// free space is the capacity less the full sizes of the card's files.
bool setCardCapacity(const std::string& root, std::uint64_t bytes, std::string& error);

// Makes every write to the board's EEPROM fail with EIO from now on, as an
// EEPROM that wore out, or mends it.
bool setEepromWriteFault(const std::string& root, bool failing, std::string& error);
// Cuts the running register's power at the writes-th write to a board file
// from now on: torn, half of that write reaches the file, else all of it;
// nothing after it is written, and fiscal_core dies at its next write.
bool armPowerCut(const std::string& root, long writes, bool torn, std::string& error);
// Takes an armed cut back before it came.
void disarmPowerCut(const std::string& root);
// Whether an armed cut has come since the last call.
bool takePowerCutFired(const std::string& root);

}  // namespace simboard
