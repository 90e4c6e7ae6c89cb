#include "workers/opendocumentslot.h"

#include "state/frstatus.h"

#include <utility>

namespace OpenDocumentSlot {
namespace {

struct Slot {
    std::mutex mutex;
    std::shared_ptr<BaseWorkDocument> document;
};

Slot& slot() {
    static Slot instance;
    return instance;
}

}  // namespace

Access::Access() : lock_(slot().mutex) {}

bool Access::isEmpty() const {
    return slot().document == nullptr;
}

const std::shared_ptr<BaseWorkDocument>& Access::document() const {
    return slot().document;
}

void Access::put(std::shared_ptr<BaseWorkDocument> document) {
    const std::uint8_t type = document != nullptr ? document->typeByte() : 0;
    slot().document = std::move(document);
    FrStatus::setOpenDocumentType(type);
}

std::shared_ptr<BaseWorkDocument> Access::take() {
    std::shared_ptr<BaseWorkDocument> taken = std::move(slot().document);
    slot().document.reset();
    FrStatus::setOpenDocumentType(0);
    return taken;
}

void reset() {
    Access access;
    static_cast<void>(access.take());
}

}  // namespace OpenDocumentSlot
