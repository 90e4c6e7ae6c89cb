#pragma once

#include "documents/baseworkdocument.h"
#include "records/archivelayout.h"
#include "records/counterblock.h"
#include "records/docdescriptor.h"

#include <cstdint>
#include <optional>

// The rules of the journal: what a stored document does to the archive's
// state and to the internal storage. The register applies them when it
// stores a document, fr_archive when it checks a journal; both read the
// same rules so that a check proves what the register did.
namespace journalrules {

// The state after document is stored: its slots, the registration copies
// and table, and what it adds to the totals. document is the one stored,
// live or read back, of the class of the descriptor's type.
void applyToState(const BaseWorkDocument& document, const DocDescriptor& descriptor,
                  ArchiveState& state);

// The reports that the internal storage keeps a record of: registrations,
// shift closes and archive closes.
bool keptInInternalStorage(std::uint8_t type);

// The counter block of the document's internal storage record: a
// registration's totals of the period before it, a shift close's shift
// totals, an archive close's since-registration totals. Nothing for a
// document that carries none, the first registration among them, whose
// record the storage fills with zeros.
std::optional<CounterBlock> storageBlockOf(const BaseWorkDocument& document);

// The block with the kind byte of entry i set to i, as it is whenever the
// archive hands a block out, so that blocks compare by their counts and
// sums alone.
CounterBlock withKinds(CounterBlock block);
CounterSummary withKinds(CounterSummary summary);

}  // namespace journalrules
