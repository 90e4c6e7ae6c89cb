/*
 * Stores fixed-size records by number in one file, whose path is resolved through the current
 * board at each call. Reading and writing check the number, open the existing file, seek to the
 * record and move exactly one record. Writers report success only if the write, the flush and the
 * close all succeeded.
 */
#include "storage/tablefile.h"

#include "platform/board.h"
#include "platform/uniquefile.h"

#include <cstdio>
#include <filesystem>

bool TableFile::exists() const {
    // A dangling symbolic link counts as missing.
    std::error_code error;
    // The overload with an error code doesn't throw; a failed lookup gives false.
    return std::filesystem::exists(platform::board().path(boardPath_), error);
}

bool TableFile::create(const std::vector<Bytes>& records) const {
    platform::UniqueFile file =
        platform::UniqueFile::open(platform::board().path(boardPath_), "w+");
    if (!file.isValid()) {
        return false;
    }
    Bytes whole;
    whole.reserve(records.size() * recordSize_);
    for (const Bytes& record : records) {
        if (record.size() != recordSize_) {
            return false;
        }
        whole.insert(whole.end(), record.begin(), record.end());
    }
    // fwrite returns 0 for a zero-sized item, so an empty table must be accepted without calling
    // it.
    const bool written =
        whole.empty() || std::fwrite(whole.data(), whole.size(), 1, file.get()) == 1;
    const bool flushed = std::fflush(file.get()) == 0;
    return file.reset() == 0 && written && flushed;
}

bool TableFile::read(int number, Bytes& out) const {
    if (!isNumber(number)) {
        return false;
    }
    platform::UniqueFile file =
        platform::UniqueFile::open(platform::board().path(boardPath_), "r+");
    // Record 3 of a 128-byte table starts at (3 - 1) * 128 = 256.
    if (!file.isValid() || std::fseek(file.get(), offsetOf(number), SEEK_SET) != 0) {
        return false;
    }
    Bytes image(recordSize_);
    if (std::fread(image.data(), recordSize_, 1, file.get()) != 1) {
        return false;
    }
    out = std::move(image);
    return true;
}

bool TableFile::write(int number, const Bytes& image) const {
    if (!isNumber(number) || image.size() != recordSize_) {
        return false;
    }
    platform::UniqueFile file =
        platform::UniqueFile::open(platform::board().path(boardPath_), "r+");
    if (!file.isValid() || std::fseek(file.get(), offsetOf(number), SEEK_SET) != 0) {
        return false;
    }
    const bool written = std::fwrite(image.data(), image.size(), 1, file.get()) == 1;
    const bool flushed = std::fflush(file.get()) == 0;
    // reset() stands first so that the && chain can't skip the close after a failed write or
    // flush.
    return file.reset() == 0 && written && flushed;
}
