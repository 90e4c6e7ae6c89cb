/*
 * Keeps the sections both in memory and on file. Loading fills the copy from the file, or makes
 * the file when it is missing; lookups are answered from the copy alone. A write goes to the file
 * first and then to the copy, so a failed write leaves the copy as it was. Before a load, a write
 * reaches the file only.
 */
#include "stores/sectiontable.h"

#include "records/fixedtext.h"
#include "stores/tablefile.h"

#include <array>
#include <mutex>
#include <optional>
#include <vector>

namespace {

constexpr std::size_t kSectionCount = Section::kLastNumber;

struct SectionTable {
    std::mutex mutex;
    // Empty means not loaded, which getSection reports as false.
    std::optional<std::array<Section, kSectionCount>> entries;
};

SectionTable& table() {
    static SectionTable instance;
    return instance;
}

const TableFile& file() {
    static const TableFile instance(kSectionsPath, Section::kImageSize, Section::kLastNumber);
    return instance;
}

std::size_t indexOf(int number) {
    // Section 20 is entry 19. The number must have been checked: one below the first would wrap to
    // a huge index.
    return static_cast<std::size_t>(number - Section::kFirstNumber);
}

}  // namespace

bool loadSections() {
    std::lock_guard<std::mutex> lock(table().mutex);
    auto& entries = table().entries;
    if (!entries) {
        entries.emplace();
        for (int number = Section::kFirstNumber; number <= Section::kLastNumber; ++number) {
            (*entries)[indexOf(number)] = Section(static_cast<std::uint8_t>(number));
        }
    }
    if (!file().exists()) {
        std::vector<Bytes> records;
        for (const Section& section : *entries) {
            records.push_back(sectionImage(Section(section.number())));
        }
        return file().create(records);
    }
    bool allRead = true;
    for (int number = Section::kFirstNumber; number <= Section::kLastNumber; ++number) {
        Bytes image;
        // A record that cannot be read leaves its entry as it stands, and the remaining records
        // are still loaded.
        if (!file().read(number, image)) {
            allRead = false;
            continue;
        }
        // The entry's number is its position, whatever the record's number
        // byte says.
        (*entries)[indexOf(number)] =
            Section(static_cast<std::uint8_t>(number),
                    fixedtext::read(image.data() + 1, Section::kMaxNameBytes));
    }
    return allRead;
}

bool getSection(int number, Section& out) {
    std::lock_guard<std::mutex> lock(table().mutex);
    if (!Section::isNumber(number) || !table().entries) {
        return false;
    }
    out = (*table().entries)[indexOf(number)];
    return true;
}

bool writeSection(const Section& section) {
    std::lock_guard<std::mutex> lock(table().mutex);
    if (!section.isValid() || !file().write(section.number(), sectionImage(section))) {
        return false;
    }
    if (table().entries) {
        Section stored;
        // The copy takes the section as decoded from its image, not the argument, so it holds what
        // the record holds.
        sectionFromImage(sectionImage(section), stored);
        (*table().entries)[indexOf(section.number())] = stored;
    }
    return true;
}

void forgetSections() {
    std::lock_guard<std::mutex> lock(table().mutex);
    table().entries.reset();
}
