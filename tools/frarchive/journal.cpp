/*
 * Reads a register's archive file into memory and serves its document descriptors and data from
 * there. Opening loads the header numbers and the state, then judges the intent record, whose
 * bytes decide which state later calls see. The number checks and the descriptor reads build on
 * that state and on the base, so they mean something only for a journal that opened. Document data
 * go through a separate reader that keeps one window of the file and reloads it when a request
 * falls outside.
 */
#include "tools/frarchive/journal.h"

#include "codec/crc.h"

#include <algorithm>

namespace frarchive {

namespace L = ArchiveLayout;
using Slot = ArchiveState::Slot;

namespace {

bool readU32(const ReadOnlyFile& file, std::int64_t at, std::uint32_t& out) {
    std::uint8_t bytes[4];
    if (!file.readAt(at, bytes, sizeof bytes)) {
        return false;
    }
    out = le::get32(bytes);
    return true;
}

}  // namespace

std::optional<Journal> Journal::open(const std::string& path, std::string& error) {
    std::optional<ReadOnlyFile> file = ReadOnlyFile::open(path, error);
    if (!file) {
        return std::nullopt;
    }
    if (file->size() < L::kFixedRegionSize) {
        error = path + ": " + std::to_string(file->size()) +
                " bytes, shorter than an archive's fixed region of " +
                std::to_string(L::kFixedRegionSize) + " bytes";
        return std::nullopt;
    }
    // The file is moved into the journal here, so the reads below go through the member and no
    // longer through the local variable.
    Journal journal(std::move(*file));
    const ReadOnlyFile& f = journal.file_;
    Bytes intent(L::kIntentSize);
    if (!readU32(f, L::kMagicAt, journal.magic_) ||
        !readU32(f, L::kClosingMagicAt, journal.closingMagic_) ||
        !readU32(f, L::kArchiveIdAt, journal.archiveId_) ||
        !readU32(f, L::kBaseAt, journal.base_) ||
        !f.readAt(L::kStateAt, journal.stateInFile_.mutableBytes().data(), L::kStateSize) ||
        !f.readAt(L::kIntentAt, intent.data(), intent.size())) {
        error = path + ": the fixed region cannot be read";
        return std::nullopt;
    }
    // The state starts as the file's own copy and is replaced only for a pending intent; after a
    // torn one both copies stay equal.
    journal.state_ = journal.stateInFile_;
    if (std::all_of(intent.begin(), intent.end(), [](std::uint8_t b) { return b == 0; })) {
        journal.intent_ = Intent::None;
        return journal;
    }
    // The record's layout is the magic at byte 0, the document number at 4, the old state from 8,
    // and a CRC in the last four bytes over everything before it.
    const std::size_t crcAt = L::kIntentSize - 4;
    if (le::get32(intent.data()) != L::kIntentMagic ||
        Crc32::of(intent.data(), crcAt) != le::get32(intent.data() + crcAt)) {
        journal.intent_ = Intent::Torn;
        return journal;
    }
    journal.intent_ = Intent::Pending;
    journal.pendingNumber_ = le::get32(intent.data() + 4);
    std::copy_n(intent.begin() + 8, L::kStateSize, journal.state_.mutableBytes().begin());
    return journal;
}

bool Journal::holdsDocuments() const {
    // Four fields are tested together, so a slot with number 0 but a data length still counts as a
    // document.
    const DocDescriptor last = state_.descriptor(Slot::LastDocument);
    return last.number() != 0 || last.dataLength() != 0 || last.shift() != 0 ||
           last.dataOffset() != 0;
}

std::uint32_t Journal::lastNumber() const {
    return holdsDocuments() ? state_.descriptor(Slot::LastDocument).number() : base_;
}

bool Journal::numbersInRange() const {
    const std::uint32_t last = lastNumber();
    // An archive without documents passes by the first test, since its last number is the base
    // itself.
    return last == base_ || hasSlot(last);
}

bool Journal::readDescriptor(std::uint32_t number, DocDescriptor& out) const {
    return hasSlot(number) && file_.readAt(L::slotOffset(base_, number), out.mutableBytes().data(),
                                           DocDescriptor::kSize);
}

bool Journal::readDescriptors(std::uint32_t first, std::uint32_t count,
                              std::vector<DocDescriptor>& out) const {
    out.clear();
    // Returning early for zero also keeps first + count - 1 below from naming the number before
    // first.
    if (count == 0) {
        return true;
    }
    if (!hasSlot(first) || !hasSlot(first + count - 1)) {
        return false;
    }
    Bytes bytes(static_cast<std::size_t>(count) * DocDescriptor::kSize);
    if (!file_.readAt(L::slotOffset(base_, first), bytes.data(), bytes.size())) {
        return false;
    }
    out.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i * DocDescriptor::kSize),
                    DocDescriptor::kSize, out[i].mutableBytes().begin());
    }
    return true;
}

bool DataReader::read(std::uint64_t offset, std::size_t count, Bytes& out) {
    if (!file_.holds(offset, count)) {
        return false;
    }
    // The order of the tests keeps the unsigned subtractions from wrapping. With 4194304 bytes
    // held from 1000, a request for 500 at 4195000 starts inside, but only 304 bytes are left, so
    // the window is reloaded from 4195000.
    const bool inWindow = offset >= windowAt_ && offset - windowAt_ <= window_.size() &&
                          count <= window_.size() - (offset - windowAt_);
    if (!inWindow) {
        const std::uint64_t left = static_cast<std::uint64_t>(file_.size()) - offset;
        // The window grows to count when a request is larger than the usual size, and shrinks to
        // what is left near the file's end.
        const std::size_t size = static_cast<std::size_t>(
            std::min<std::uint64_t>(left, std::max<std::size_t>(kWindowBytes, count)));
        window_.resize(size);
        if (!file_.readAt(static_cast<std::int64_t>(offset), window_.data(), size)) {
            // The buffer may be partly overwritten while windowAt_ still names the old place, so
            // it is emptied lest later calls take its bytes for valid.
            window_.clear();
            return false;
        }
        windowAt_ = offset;
    }
    const auto from = window_.begin() + static_cast<std::ptrdiff_t>(offset - windowAt_);
    out.assign(from, from + static_cast<std::ptrdiff_t>(count));
    return true;
}

}  // namespace frarchive
