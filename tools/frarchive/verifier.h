#pragma once

#include "codec/bytes.h"
#include "tools/frarchive/journal.h"
#include "tools/frarchive/sidefiles.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace frarchive {

struct VerifyOptions {
    std::optional<Bytes> key;
    std::optional<EepromImage> eeprom;
    std::optional<StorageImage> storage;
};

// One thing that is not as the register keeps it.
struct Discrepancy {
    // The document it concerns; 0 for the archive as a whole.
    std::uint32_t document = 0;
    std::string text;
};

struct VerifyReport {
    std::vector<Discrepancy> discrepancies;
    // What could not be checked, and what the next start will repair.
    std::vector<std::string> notes;
    std::uint32_t firstDocument = 0;
    std::uint32_t lastDocument = 0;
    std::uint32_t documentsChecked = 0;

    bool passed() const { return discrepancies.empty(); }
};

// Called now and then with the documents done and their number.
using ProgressSink = std::function<void(std::uint32_t done, std::uint32_t total)>;

// Every check of the journal: the fixed region, each descriptor and its
// data, the fiscal signs, the totals against the documents, the
// registration copies and, given them, the EEPROM and the internal storage.
VerifyReport verifyJournal(const Journal& journal, const VerifyOptions& options,
                           const ProgressSink& progress = {});

}  // namespace frarchive
