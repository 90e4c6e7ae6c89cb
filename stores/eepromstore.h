#pragma once

#include "records/modeldata.h"
#include "records/regdata.h"

#include <cstddef>
#include <cstdint>

// The register's EEPROM as the kernel exposes it: the factory record at 0,
// the registration record after it and the 16-byte device key at the end.
// The file is opened for each operation and closed again; nothing here
// judges whether a record is valid.
namespace EepromStore {

inline constexpr const char* kEepromPath = "/sys/bus/i2c/devices/0-0050/eeprom";
inline constexpr std::size_t kEepromSize = 4096;
inline constexpr std::size_t kModelDataAt = 0;
inline constexpr std::size_t kRegDataAt = 48;
inline constexpr std::size_t kDeviceKeyAt = 4080;
inline constexpr std::size_t kDeviceKeySize = 16;

// Fills the data holder from the EEPROM at start-up: the device key (drawn
// the first time the EEPROM is found erased), then both records as they
// read. Sets status flag 64 when the file cannot be opened, the key cannot
// be kept or a record cannot be read.
void loadAtStartup();

// The factory record; its model name's 0xFF bytes (erased cells) read as
// NUL. out is untouched unless all 48 bytes were read.
[[nodiscard]] bool readModelData(ModelData& out);
[[nodiscard]] bool writeModelData(const ModelData& record);

// The registration record; out is untouched unless all 968 bytes were read.
[[nodiscard]] bool readRegData(RegData& out);
[[nodiscard]] bool writeRegData(const RegData& record);

// Reads the device key, draws a new one from the system's random source when
// the stored one is erased, writes it back, reads it again and puts it into
// the holder. False, with the holder unchanged, when any step fails.
[[nodiscard]] bool loadDeviceKey();

// Erases the whole EEPROM to 0xFF; the next start finds empty records and
// draws a new key. Does nothing when the file cannot be opened.
void clearEeprom();

// Prints the whole EEPROM to standard output as 64 rows of 64 bytes in hex,
// in eight groups of eight bytes. Does nothing when the file cannot be
// opened.
void dumpEeprom();

}  // namespace EepromStore
