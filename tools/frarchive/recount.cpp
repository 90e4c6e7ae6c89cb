/*
 * Seeds an archive state from given totals and then advances it one document at a time through the
 * shared journal rules, so documents must be applied in journal order.
 */
#include "tools/frarchive/recount.h"

#include "documents/journalrules.h"

namespace frarchive {

ArchiveState Recount::created(const CounterBlock& sinceRegistration,
                              const CounterSummary& archiveTotals) {
    ArchiveState state;
    CounterBlock shift;
    shift.setCashBalance(sinceRegistration.cashBalance());
    // Of the shift block only the cash is set.
    state.setShiftBlock(shift);
    state.setRegistrationBlock(sinceRegistration);
    state.setArchiveBlock(archiveTotals);
    return state;
}

void Recount::apply(const DocDescriptor& descriptor, const BaseWorkDocument& document) {
    journalrules::applyToState(document, descriptor, state_);
}

}  // namespace frarchive
