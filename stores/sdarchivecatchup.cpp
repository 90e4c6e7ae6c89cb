#include "codec/statuscode.h"
#include "documents/journalrules.h"
#include "stores/internalstorage.h"
#include "stores/sdarchive.h"

#include <algorithm>

// Keeping the internal storage level with the archive: the live append
// after a report is stored, the catch-up after one was missed, and the
// rebuild of a missing storage.

namespace {

using Slot = ArchiveState::Slot;
namespace L = ArchiveLayout;

}  // namespace

void SdArchive::appendToInternalStorage(const DocDescriptor& descriptor,
                                        const std::optional<CounterBlock>& block) {
    if (storageBehind_) {
        // The catch-up keeps storageBehind_ itself.
        static_cast<void>(catchUpInternalStorage());
        return;
    }
    storageBehind_ = !InternalStorage::appendRecord(descriptor, block);
}

bool SdArchive::catchUpInternalStorage() {
    const LastDocument last = lastDocument();
    DocDescriptor stored;
    std::uint32_t from = base() + 1;
    if (InternalStorage::lastDescriptor(stored) && stored.number() + 1 > from) {
        from = stored.number() + 1;
    }
    // Until a catch-up succeeds, a report stored meanwhile must not be
    // appended on its own: the reports missed before it would be skipped for
    // good, since every later catch-up starts after the storage's last.
    storageBehind_ = !appendReports(from, last.number);
    return !storageBehind_;
}

bool SdArchive::appendReports(std::uint32_t first, std::uint32_t last) {
    // The slots are read a few thousand at a time: a rebuild walks every
    // descriptor of the card, and most of them are receipts it passes over.
    constexpr std::uint32_t kSlotsPerRead = 2048;
    const std::uint32_t firstNumber = base();
    if (first == 0 || first > last) {
        return true;
    }
    if (!base_ || !L::hasSlot(firstNumber, first) || !L::hasSlot(firstNumber, last)) {
        return false;
    }
    Bytes chunk;
    for (std::uint32_t from = first; from <= last;) {
        const std::uint32_t count = std::min(kSlotsPerRead, last - from + 1);
        chunk.resize(static_cast<std::size_t>(count) * DocDescriptor::kSize);
        if (!file_.readAt(L::slotOffset(firstNumber, from), chunk.data(), chunk.size())) {
            return false;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            DocDescriptor descriptor;
            std::copy_n(chunk.begin() + static_cast<std::ptrdiff_t>(i * DocDescriptor::kSize),
                        DocDescriptor::kSize, descriptor.mutableBytes().begin());
            if (!journalrules::keptInInternalStorage(descriptor.type())) {
                continue;
            }
            std::shared_ptr<BaseWorkDocument> document;
            if (loadDocument(from + i, document) != StatusCode::kOk ||
                !InternalStorage::appendRecord(descriptor,
                                               journalrules::storageBlockOf(*document))) {
                return false;
            }
        }
        from += count;
    }
    return true;
}

bool SdArchive::rebuildInternalStorage() {
    if (InternalStorage::lockExists()) {
        static_cast<void>(InternalStorage::removeStorage());
    }
    if (InternalStorage::storageExists()) {
        return InternalStorage::removeLock();
    }
    if (!InternalStorage::createLock()) {
        return false;
    }
    ArchiveState state;
    const std::uint32_t lastNumber =
        readState(state) ? state.descriptor(Slot::LastDocument).number() : 0;
    if (!appendReports(base() + 1, lastNumber)) {
        return false;
    }
    return InternalStorage::removeLock();
}
