#include "stores/eepromstore.h"

#include "codec/bytes.h"
#include "platform/board.h"
#include "platform/boardfile.h"
#include "platform/logline.h"
#include "state/eepromdataholder.h"
#include "state/frstatus.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace EepromStore {
namespace {

constexpr std::uint8_t kErased = 0xFF;
constexpr std::size_t kModelNameAt = 12;
constexpr std::size_t kModelNameWidth = ModelData::kNameWidth;
constexpr std::size_t kDumpRowBytes = 64;
constexpr std::size_t kDumpGroupChars = 16;
constexpr std::size_t kClearChunkBytes = 512;

platform::BoardFile openEeprom() {
    return platform::BoardFile::open(kEepromPath, platform::BoardFile::Mode::Update);
}

bool readAt(platform::BoardFile& file, std::size_t offset, std::uint8_t* out, std::size_t size) {
    return file.readAt(static_cast<std::int64_t>(offset), out, size);
}

bool writeAt(platform::BoardFile& file, std::size_t offset, const std::uint8_t* data,
             std::size_t size) {
    return file.writeAt(static_cast<std::int64_t>(offset), data, size);
}

bool readModelDataFrom(platform::BoardFile& file, ModelData& out) {
    ModelData::Image image{};
    if (!readAt(file, kModelDataAt, image.data(), image.size())) {
        return false;
    }
    // Erased cells of the name would otherwise print as a run of 0xFF
    // characters; the serial is left as it is, so that it reads as invalid.
    auto name = image.begin() + kModelNameAt;
    std::replace(name, name + kModelNameWidth, kErased, std::uint8_t{0});
    out = ModelData(image);
    return true;
}

bool readRegDataFrom(platform::BoardFile& file, RegData& out) {
    RegData::Image image{};
    if (!readAt(file, kRegDataAt, image.data(), image.size())) {
        return false;
    }
    out = RegData(image);
    return true;
}

bool loadDeviceKeyFrom(platform::BoardFile& file) {
    std::array<std::uint8_t, kDeviceKeySize> key{};
    if (!readAt(file, kDeviceKeyAt, key.data(), key.size())) {
        return false;
    }
    const bool erased =
        std::all_of(key.begin(), key.end(), [](std::uint8_t b) { return b == kErased; });
    // Without a random source there is no key to trust: an all-0xFF or made-up
    // key would seal every document with a predictable value.
    if (erased && !platform::board().randomBytes(key.data(), key.size())) {
        return false;
    }
    if (!writeAt(file, kDeviceKeyAt, key.data(), key.size())) {
        return false;
    }
    std::array<std::uint8_t, kDeviceKeySize> readBack{};
    if (!readAt(file, kDeviceKeyAt, readBack.data(), readBack.size())) {
        return false;
    }
    EepromDataHolder::instance().setDeviceKey(Bytes(readBack.begin(), readBack.end()));
    return true;
}

}  // namespace

void loadAtStartup() {
    platform::BoardFile file = openEeprom();
    if (!file.isOpen()) {
        FrStatus::setFlags(FrStatus::kEepromFault, true);
        return;
    }
    EepromDataHolder& holder = EepromDataHolder::instance();
    ModelData model;
    RegData reg;
    const bool keyOk = loadDeviceKeyFrom(file);
    bool modelOk = false;
    if (readModelDataFrom(file, model)) {
        holder.setModelData(model);
        modelOk = keyOk;
    }
    if (readRegDataFrom(file, reg)) {
        holder.setRegData(reg);
        if (!modelOk) {
            FrStatus::setFlags(FrStatus::kEepromFault, true);
        }
    } else {
        FrStatus::setFlags(FrStatus::kEepromFault, true);
    }
}

bool readModelData(ModelData& out) {
    platform::BoardFile file = openEeprom();
    return file.isOpen() && readModelDataFrom(file, out);
}

bool writeModelData(const ModelData& record) {
    platform::BoardFile file = openEeprom();
    if (!file.isOpen()) {
        return false;
    }
    const bool written = writeAt(file, kModelDataAt, record.bytes().data(), ModelData::kSize);
    return file.close() && written;
}

bool readRegData(RegData& out) {
    platform::BoardFile file = openEeprom();
    return file.isOpen() && readRegDataFrom(file, out);
}

bool writeRegData(const RegData& record) {
    platform::BoardFile file = openEeprom();
    if (!file.isOpen()) {
        return false;
    }
    const bool written = writeAt(file, kRegDataAt, record.bytes().data(), RegData::kSize);
    return file.close() && written;
}

bool loadDeviceKey() {
    platform::BoardFile file = openEeprom();
    return file.isOpen() && loadDeviceKeyFrom(file);
}

void clearEeprom() {
    platform::BoardFile file = openEeprom();
    if (!file.isOpen()) {
        return;
    }
    const std::array<std::uint8_t, kClearChunkBytes> erased = [] {
        std::array<std::uint8_t, kClearChunkBytes> chunk{};
        chunk.fill(kErased);
        return chunk;
    }();
    for (std::size_t done = 0; done < kEepromSize; done += kClearChunkBytes) {
        static_cast<void>(
            file.writeAt(static_cast<std::int64_t>(done), erased.data(), erased.size()));
    }
}

void dumpEeprom() {
    platform::BoardFile file = openEeprom();
    if (!file.isOpen()) {
        return;
    }
    for (std::size_t offset = 0; offset < kEepromSize; offset += kDumpRowBytes) {
        // A row that cannot be read shows as erased.
        std::array<std::uint8_t, kDumpRowBytes> row{};
        row.fill(kErased);
        static_cast<void>(
            file.readSomeAt(static_cast<std::int64_t>(offset), row.data(), row.size()));
        const std::string hex = toHex(row.data(), row.size());
        std::string line;
        for (std::size_t at = 0; at < hex.size(); at += kDumpGroupChars) {
            if (at != 0) {
                line += "  ";
            }
            line.append(hex, at, kDumpGroupChars);
        }
        platform::logLine(line);
    }
}

}  // namespace EepromStore
