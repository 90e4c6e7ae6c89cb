#pragma once

#include "platform/board.h"
#include "state/eepromdataholder.h"
#include "state/frstatus.h"
#include "stores/eepromstore.h"

#include <filesystem>
#include <stdexcept>
#include <string>

#include "support/eepromrecords.h"
#include "support/tempboard.h"

namespace testing_support {

// A simulated board with an SD card inserted, an EEPROM that holds a device
// key and a valid serial number, and a fixed clock: what the archive needs
// of a register before its first registration.
class ArchiveBoard : public TempBoard {
  public:
    static constexpr const char* kEepromFile = "/sys/bus/i2c/devices/0-0050/eeprom";
    static constexpr const char* kArchiveFile = "/mnt/sd/V0XD24TX";
    static constexpr std::int64_t kStart = 1800000000;

    ArchiveBoard() {
        std::filesystem::create_directories(root() + "/dev");
        std::filesystem::create_directories(root() + "/sys/bus/i2c/devices/0-0050");
        writeFile(platform::kCardDevicePath, {});
        writeFile(kEepromFile, Bytes(4096, 0xFF));
        setNow(kStart);
        FrStatus::resetStatus();
        EepromDataHolder::instance().reset();
        EepromStore::loadAtStartup();
        if (!EepromStore::writeModelData(validModel(EepromDataHolder::instance().deviceKey()))) {
            throw std::runtime_error("cannot write the model data to the test board's EEPROM");
        }
        EepromDataHolder::instance().reset();
        EepromStore::loadAtStartup();
    }
    ~ArchiveBoard() override {
        FrStatus::resetStatus();
        EepromDataHolder::instance().reset();
    }

    std::string archivePath() const { return path(kArchiveFile); }
};

}  // namespace testing_support
