/*
 * Moves whole records between memory and a numbered table file, with the path, record size and
 * count fixed by the object. Number and size are checked before the file is opened, so a refused
 * call leaves it alone.
 */
#include "stores/tablefile.h"

#include "platform/boardfile.h"

bool TableFile::exists() const {
    return platform::BoardFile::exists(boardPath_);
}

bool TableFile::create(const std::vector<Bytes>& records) const {
    Bytes whole;
    whole.reserve(records.size() * recordSize_);
    for (const Bytes& record : records) {
        if (record.size() != recordSize_) {
            return false;
        }
        whole.insert(whole.end(), record.begin(), record.end());
    }
    // Opened only once the records have passed the size check, because this mode empties an
    // existing file.
    platform::BoardFile file =
        platform::BoardFile::open(boardPath_, platform::BoardFile::Mode::Create);
    if (!file.isOpen()) {
        return false;
    }
    const bool written = file.writeAt(0, whole.data(), whole.size());
    // close comes first in the expression so that it runs after a failed write too; a failed close
    // also makes the result false.
    return file.close() && written;
}

bool TableFile::read(int number, Bytes& out) const {
    if (!isNumber(number)) {
        return false;
    }
    platform::BoardFile file =
        platform::BoardFile::open(boardPath_, platform::BoardFile::Mode::Update);
    Bytes image(recordSize_);
    if (!file.isOpen() || !file.readAt(offsetOf(number), image.data(), image.size())) {
        return false;
    }
    out = std::move(image);
    return true;
}

bool TableFile::write(int number, const Bytes& image) const {
    if (!isNumber(number) || image.size() != recordSize_) {
        return false;
    }
    platform::BoardFile file =
        platform::BoardFile::open(boardPath_, platform::BoardFile::Mode::Update);
    if (!file.isOpen()) {
        return false;
    }
    const bool written = file.writeAt(offsetOf(number), image.data(), image.size());
    return file.close() && written;
}
