#pragma once

#include "model/bytes.h"
#include "model/crc.h"
#include "storage/archivelayout.h"
#include "storage/docdescriptor.h"

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

// The journal of a board root read as bytes, by the test's own reader: the
// archive file on the card and the internal storage under /nv/, as an
// auditor's copy of the card would be read. Nothing of the firmware's archive
// code reads them here, so a fault of that code cannot hide itself.
namespace testing_support {

class JournalFile {
  public:
    static constexpr const char* kArchivePath = "/mnt/sd/V0XD24TX";
    static constexpr const char* kStoragePath = "/nv/STORAGE.INT";
    static constexpr std::size_t kStorageRecordSize = 470;

    // Reads and checks the journal of a board root: the fixed region's
    // magics and identity, every descriptor up to the last document (its
    // number in sequence, its CRC, its data back to back with the one before
    // and their CRC), no pending store, the last-of-kind slots and the
    // registration table against the documents, and the internal storage's
    // records against the archive's registration, shift close and archive
    // close reports.
    static JournalFile read(const std::string& root) {
        JournalFile journal;
        journal.check(root);
        return journal;
    }

    // Every discrepancy, in words; empty for a journal that verifies.
    std::vector<std::string> problems;
    std::vector<DocDescriptor> documents;  // in number order
    ArchiveState state;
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
    void fail(const std::string& what) { problems.push_back(what); }

    bool readAt(std::ifstream& in, std::int64_t at, std::uint8_t* out, std::size_t count) {
        in.clear();
        in.seekg(at);
        in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(count));
        return static_cast<std::size_t>(in.gcount()) == count;
    }

    std::uint32_t u32At(std::ifstream& in, std::int64_t at) {
        std::uint8_t bytes[4] = {};
        if (!readAt(in, at, bytes, sizeof bytes)) {
            fail("cannot read 4 bytes at " + std::to_string(at));
        }
        return le::get32(bytes);
    }

    static bool isZero(const std::uint8_t* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            if (bytes[i] != 0) {
                return false;
            }
        }
        return true;
    }

    static bool knownType(std::uint8_t type) {
        return type == DocDescriptor::kRegistration || type == DocDescriptor::kShiftClose ||
               type == DocDescriptor::kReceipt || type == DocDescriptor::kArchiveClose ||
               type == DocDescriptor::kCashIn || type == DocDescriptor::kCashOut ||
               type == DocDescriptor::kShiftOpen;
    }

    void check(const std::string& root) {
        namespace L = ArchiveLayout;
        std::ifstream in(root + kArchivePath, std::ios::binary);
        if (!in) {
            fail("no archive file");
            return;
        }
        if (u32At(in, L::kMagicAt) != L::kMagic || u32At(in, L::kClosingMagicAt) != L::kMagic) {
            fail("a magic of the fixed region is wrong");
        }
        if (u32At(in, L::kArchiveIdAt) == 0) {
            fail("archive identity 0");
        }
        base = u32At(in, L::kBaseAt);
        if (!readAt(in, L::kStateAt, state.mutableBytes().data(), L::kStateSize)) {
            fail("cannot read the state");
            return;
        }
        Bytes intent(L::kIntentSize);
        if (!readAt(in, L::kIntentAt, intent.data(), intent.size()) ||
            !isZero(intent.data(), intent.size())) {
            fail("the intent record of a store is not cleared");
        }
        checkDocuments(in);
        checkLastOfKind();
        checkStorage(root);
    }

    void checkDocuments(std::ifstream& in) {
        namespace L = ArchiveLayout;
        const DocDescriptor last = state.descriptor(ArchiveState::Slot::LastDocument);
        if (last.number() == 0) {
            if (last != DocDescriptor()) {
                fail("a last document slot without a number");
            }
            return;
        }
        if (!L::hasSlot(base, last.number())) {
            fail("last document " + std::to_string(last.number()) + " has no slot");
            return;
        }
        std::uint64_t nextData = static_cast<std::uint64_t>(L::kDataAt);
        for (std::uint32_t number = base + 1; number <= last.number(); ++number) {
            const std::string name = "document " + std::to_string(number) + ": ";
            DocDescriptor descriptor;
            if (!readAt(in, L::slotOffset(base, number), descriptor.mutableBytes().data(),
                        DocDescriptor::kSize)) {
                fail(name + "its slot cannot be read");
                return;
            }
            documents.push_back(descriptor);
            if (descriptor.number() != number) {
                fail(name + "the slot holds number " + std::to_string(descriptor.number()));
            }
            if (!knownType(descriptor.type())) {
                fail(name + "unknown type " + std::to_string(descriptor.type()));
            }
            if (descriptor.descriptorCrc() != descriptor.computeDescriptorCrc()) {
                fail(name + "descriptor CRC");
            }
            if (descriptor.dataOffset() != nextData) {
                fail(name + "data at " + std::to_string(descriptor.dataOffset()) +
                     " where the one before ends at " + std::to_string(nextData));
            }
            Bytes data(descriptor.dataLength());
            if (data.empty() || !readAt(in, static_cast<std::int64_t>(descriptor.dataOffset()),
                                        data.data(), data.size())) {
                fail(name + "its data cannot be read");
            } else if (Crc16::of(data) != descriptor.dataCrc()) {
                fail(name + "data CRC");
            }
            nextData = descriptor.dataOffset() + descriptor.dataLength();
        }
        if (!documents.empty() && documents.back() != last) {
            fail("the last document slot differs from the last document's descriptor");
        }
    }

    // The newest document of a type, or a cleared descriptor when there is
    // none.
    DocDescriptor newest(std::uint8_t type) const {
        for (auto it = documents.rbegin(); it != documents.rend(); ++it) {
            if (it->type() == type) {
                return *it;
            }
        }
        return DocDescriptor();
    }

    void checkLastOfKind() {
        using Slot = ArchiveState::Slot;
        if (state.descriptor(Slot::LastShiftOpen) != newest(DocDescriptor::kShiftOpen)) {
            fail("the last shift open slot is not the newest shift open");
        }
        if (state.descriptor(Slot::LastShiftClose) != newest(DocDescriptor::kShiftClose)) {
            fail("the last shift close slot is not the newest shift close");
        }
        if (state.descriptor(Slot::LastRegistration) != newest(DocDescriptor::kRegistration)) {
            fail("the last registration slot is not the newest registration");
        }
        std::vector<std::uint32_t> registrations;
        for (const DocDescriptor& document : documents) {
            if (document.type() == DocDescriptor::kRegistration &&
                registrations.size() < ArchiveLayout::kMaxRegistrations) {
                registrations.push_back(document.number());
            }
        }
        if (state.registrationCount() != registrations.size()) {
            fail("registration count " + std::to_string(state.registrationCount()) + " for " +
                 std::to_string(registrations.size()) + " registrations");
        }
        for (std::size_t i = 0; i < registrations.size(); ++i) {
            if (state.registrationNumber(i) != registrations[i]) {
                fail("registration table entry " + std::to_string(i));
            }
        }
    }

    void checkStorage(const std::string& root) {
        std::ifstream in(root + kStoragePath, std::ios::binary);
        std::vector<DocDescriptor> records;
        Bytes record(kStorageRecordSize);
        while (in.read(reinterpret_cast<char*>(record.data()),
                       static_cast<std::streamsize>(record.size()))) {
            DocDescriptor descriptor;
            std::copy_n(record.begin(), DocDescriptor::kSize, descriptor.mutableBytes().begin());
            records.push_back(descriptor);
        }
        if (in.gcount() != 0) {
            fail("the internal storage ends in part of a record");
        }
        std::vector<DocDescriptor> reports;
        for (const DocDescriptor& document : documents) {
            if (document.type() == DocDescriptor::kRegistration ||
                document.type() == DocDescriptor::kShiftClose ||
                document.type() == DocDescriptor::kArchiveClose) {
                reports.push_back(document);
            }
        }
        if (records != reports) {
            fail("the internal storage holds " + std::to_string(records.size()) +
                 " records for the archive's " + std::to_string(reports.size()) + " reports" +
                 (records.size() == reports.size() ? " (they differ)" : ""));
        }
    }
};

}  // namespace testing_support
