#pragma once

#include "records/docdescriptor.h"
#include "tools/frarchive/journal.h"
#include "tools/frarchive/sidefiles.h"
#include "tools/frarchive/verifier.h"
#include "tools/simboard/boardroot.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The journal that a test leaves on a board root, checked from outside as
// an auditor with a copy of the card would: fr_archive's verifier reads the
// archive file, the EEPROM and the internal storage as bytes, with readers
// of its own.
namespace testing_support {

class JournalFile {
  public:
    static constexpr const char* kArchivePath = "/mnt/sd/V0XD24TX";
    static constexpr const char* kStoragePath = "/nv/STORAGE.INT";

    // Whether the EEPROM is held against the archive: not while the archive
    // is known to be ahead of it until the next start.
    enum class Eeprom { Checked, Ignored };

    // Verifies the journal of a board root; a pending store counts as a
    // problem, since every start and every store clears it.
    static JournalFile read(const std::string& root, Eeprom eeprom = Eeprom::Checked) {
        JournalFile out;
        std::string error;
        std::optional<frarchive::Journal> journal =
            frarchive::Journal::open(root + kArchivePath, error);
        if (!journal) {
            out.problems.push_back("cannot read the archive: " + error);
            return out;
        }
        frarchive::VerifyOptions options;
        if (eeprom == Eeprom::Checked) {
            options.eeprom =
                frarchive::EepromImage::parse(readFile(root + "/" + simboard::kEepromPath), error);
            if (!options.eeprom) {
                out.problems.push_back("cannot read the EEPROM: " + error);
            }
        }
        options.storage = frarchive::StorageImage::parse(readFile(root + kStoragePath));
        const frarchive::VerifyReport report = frarchive::verifyJournal(*journal, options);
        for (const frarchive::Discrepancy& found : report.discrepancies) {
            out.problems.push_back("document " + std::to_string(found.document) + ": " +
                                   found.text);
        }
        if (journal->intent() != frarchive::Journal::Intent::None) {
            out.problems.push_back("the intent record of a store is not cleared");
        }
        out.base = journal->base();
        const std::uint32_t last = journal->lastNumber();
        if (last > out.base &&
            !journal->readDescriptors(out.base + 1, last - out.base, out.documents)) {
            out.problems.push_back("cannot read the descriptors");
        }
        return out;
    }

    std::vector<std::string> problems;
    std::vector<DocDescriptor> documents;  // in number order
    std::uint32_t base = 0;

    std::string report() const {
        std::string text;
        for (const std::string& problem : problems) {
            text += problem + "\n";
        }
        return text;
    }

    std::vector<std::uint8_t> types() const {
        std::vector<std::uint8_t> out;
        for (const DocDescriptor& document : documents) {
            out.push_back(document.type());
        }
        return out;
    }

  private:
    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

}  // namespace testing_support
