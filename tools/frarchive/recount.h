#pragma once

#include "documents/baseworkdocument.h"
#include "records/archivelayout.h"
#include "records/counterblock.h"
#include "records/docdescriptor.h"

#include <cstdint>

namespace frarchive {

// The archive's state worked out again from its documents, one after
// another, by the register's own journal rules: what the fixed region must
// hold after each of them. It starts from the state the archive was
// created with.
class Recount {
  public:
    explicit Recount(const ArchiveState& created) : state_(created) {}

    // The state after the documents applied so far.
    const ArchiveState& state() const { return state_; }
    // The registration in force: the last registration applied, or what the
    // archive was created with.
    std::uint32_t registrationNumber() const {
        return state_.descriptor(ArchiveState::Slot::LastRegistration).number();
    }

    // document is the stored document read back; its class is that of the
    // descriptor's type.
    void apply(const DocDescriptor& descriptor, const BaseWorkDocument& document);

    // The state a new archive starts with: the since-registration and
    // archive totals it was given, and the drawer's cash in its shift block.
    static ArchiveState created(const CounterBlock& sinceRegistration,
                                const CounterSummary& archiveTotals);

  private:
    ArchiveState state_;
};

}  // namespace frarchive
