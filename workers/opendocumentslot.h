#pragma once

#include "documents/baseworkdocument.h"

#include <memory>
#include <mutex>

// The one document the register has open, shared by the workers that are
// made for each command. It lives for the process, not on the card: a
// document open when the power goes is simply gone, and its number was never
// given. The status's open document type follows the slot: it is the
// document's type while one is held and 0 from the moment it is emptied,
// so the host never sees the type of a document that no longer exists.
namespace OpenDocumentSlot {

// Holds the slot's mutex for as long as it lives; every read or change of
// the slot goes through one. The status mutex may be taken while it is held,
// never the other way round.
class Access {
  public:
    Access();
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;

    bool isEmpty() const;
    // The open document, or none.
    const std::shared_ptr<BaseWorkDocument>& document() const;
    // Puts document into the slot, replacing whatever it held, and shows its
    // type in the status.
    void put(std::shared_ptr<BaseWorkDocument> document);
    // Empties the slot and gives back what it held.
    std::shared_ptr<BaseWorkDocument> take();

  private:
    std::unique_lock<std::mutex> lock_;
};

// Empties the slot, as in a freshly started process. For tests.
void reset();

}  // namespace OpenDocumentSlot
