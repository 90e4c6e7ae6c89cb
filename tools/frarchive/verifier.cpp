/*
 * Checks an archive journal against itself and, where given, against an EEPROM image and an
 * internal storage image, and gathers what disagrees into a report. A Verification object does one
 * run: the fixed region, the choice of key and factory record, the documents in number order, then
 * the kept state, the copies and the side images. The documents are replayed into a Recount, and
 * the journal's own state and the totals that closings carry are compared with it. A finding is
 * recorded and checking goes on wherever the rest can still be read.
 */
#include "tools/frarchive/verifier.h"

#include "codec/crc.h"
#include "codec/tags.h"
#include "documents/archiveclosedoc.h"
#include "documents/closecycledoc.h"
#include "documents/fiscalizationdocument.h"
#include "documents/journalrules.h"
#include "documents/receiptdoc.h"
#include "tools/frarchive/blockfields.h"
#include "tools/frarchive/documenttext.h"
#include "tools/frarchive/recount.h"
#include "tools/frarchive/storeddocument.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace frarchive {

namespace L = ArchiveLayout;
using journalrules::withKinds;
using Slot = ArchiveState::Slot;

namespace {

// Batches bound the memory used and set how often progress is reported: 10000 documents go as
// 4096, 4096 and 1808.
constexpr std::uint32_t kDescriptorsPerRead = 4096;

std::string hex32(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

std::string hex16(std::uint16_t value) {
    char text[5];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

// Pads to ten digits, the width of the largest 32-bit value, so 12345 becomes 0000012345; the
// eleventh byte is the terminating zero.
std::string signText(std::uint32_t sign) {
    char text[11];
    std::snprintf(text, sizeof text, "%010u", sign);
    return text;
}

const char* slotName(Slot slot) {
    switch (slot) {
        case Slot::LastShiftOpen:
            return "last shift open";
        case Slot::LastShiftClose:
            return "last shift close";
        case Slot::LastRegistration:
            return "last registration";
        case Slot::LastDocument:
            return "last document";
    }
    return "";
}

bool allZero(const std::uint8_t* bytes, std::size_t size) {
    return std::all_of(bytes, bytes + size, [](std::uint8_t b) { return b == 0; });
}

// The registration fields that a report keeps, with what differs.
std::string regDifferences(const RegData& found, const RegData& expected, bool withCheck) {
    std::string out;
    auto differ = [&](const char* what, bool same) {
        if (!same) {
            out += (out.empty() ? "" : ", ") + std::string(what);
        }
    };
    differ("registration number", found.regNumber() == expected.regNumber());
    differ("taxpayer number", found.inn() == expected.inn());
    differ("user name", found.userName() == expected.userName());
    differ("place of settlement", found.settlementPlace() == expected.settlementPlace());
    differ("address of settlement", found.settlementAddress() == expected.settlementAddress());
    differ("registration time", found.regDateTime() == expected.regDateTime());
    differ("archive identity", found.archiveId() == expected.archiveId());
    // Two slots that are both out of use count as equal whatever bytes they hold; a slot in use on
    // one side only is a difference. The text counts from 1, so index 0 is reported as tax rate 1.
    for (std::size_t slot = 0; slot < RegData::kTaxRateSlots; ++slot) {
        const TaxRate a = found.taxRate(slot);
        const TaxRate b = expected.taxRate(slot);
        if (a.inUse() != b.inUse() || (a.inUse() && a.bytes() != b.bytes())) {
            out += (out.empty() ? "" : ", ") + std::string("tax rate ") + std::to_string(slot + 1);
        }
    }
    if (withCheck) {
        differ("check value", found.checkValue() == expected.checkValue());
    }
    return out;
}

// Holds the state of a single run. Findings, recount and expected data offset build up from
// document to document, so an object must not run twice, and documents must be checked in
// ascending order.
class Verification {
  public:
    Verification(const Journal& journal, const VerifyOptions& options, const ProgressSink& progress)
        : journal_(journal), options_(options), progress_(progress), reader_(journal.file()) {}

    VerifyReport run();

  private:
    void fail(std::uint32_t document, std::string text) {
        report_.discrepancies.push_back({document, std::move(text)});
    }
    // Notes do not affect VerifyReport::passed, which looks at discrepancies alone.
    void note(std::string text) { report_.notes.push_back(std::move(text)); }

    bool checkHeader();
    void chooseRecords();
    ArchiveState createdState();
    void checkDocument(std::uint32_t number, const DocDescriptor& descriptor);
    bool checkHeaderRecords(std::uint32_t number, const DocDescriptor& descriptor,
                            const TagList& records);
    const RegData* regInForce(const DocDescriptor& descriptor);
    void checkCarriedTotals(std::uint32_t number, const BaseWorkDocument& document);
    void checkState();
    void checkCopies();
    void checkEeprom();
    void checkStorage();

    const Journal& journal_;
    const VerifyOptions& options_;
    const ProgressSink& progress_;
    DataReader reader_;
    VerifyReport report_;

    // Empty when no key was given and the EEPROM is absent or its key erased; the checks of signs
    // and check values are then skipped.
    std::optional<Bytes> key_;
    ModelData model_;
    std::string serial_;
    // Set once the totals that the archive started with are known. While it is false,
    // checkCarriedTotals and checkState leave the counter blocks out, since the recount started
    // from blank ones.
    bool countersKnown_ = false;
    std::optional<Recount> recount_;
    // Where the next document's data must begin. Data lie back to back from kDataAt, and each
    // descriptor moves this to its own end.
    std::uint64_t nextOffset_ = static_cast<std::uint64_t>(L::kDataAt);
    // The registration data of each registration report read so far.
    std::map<std::uint32_t, RegData> registrations_;
    std::uint32_t unsignedChecks_ = 0;
    struct Report {
        DocDescriptor descriptor;
        std::optional<CounterBlock> block;
    };
    // In document order, as checkDocument appends them; checkStorage depends on that to pair them
    // with the storage's records one for one.
    std::vector<Report> reports_;
};

// The order matters: chooseRecords supplies the key and factory record that the document checks
// use, and createdState the totals that the recount starts from. The EEPROM and storage checks
// come last because they use what the pass over the documents collected.
VerifyReport Verification::run() {
    const bool headerUsable = checkHeader();
    report_.firstDocument = journal_.base() + 1;
    report_.lastDocument = journal_.lastNumber();
    chooseRecords();
    // Filled even when the document range is unusable, as checkEeprom still asks it for the
    // registration number.
    recount_.emplace(createdState());
    if (headerUsable) {
        const std::uint32_t first = journal_.base() + 1;
        const std::uint32_t last = journal_.lastNumber();
        const std::uint32_t total = last - journal_.base();
        std::vector<DocDescriptor> descriptors;
        // If last is 4294967295, at wraps to 0 after the final batch. The test against 0 ends the
        // loop there, where at <= last alone would stay true.
        for (std::uint32_t at = first; at <= last && at != 0;) {
            const std::uint32_t count = std::min(kDescriptorsPerRead, last - at + 1);
            if (!journal_.readDescriptors(at, count, descriptors)) {
                fail(at, "its descriptor slot cannot be read");
                break;
            }
            for (std::uint32_t i = 0; i < count; ++i) {
                checkDocument(at + i, descriptors[i]);
                ++report_.documentsChecked;
            }
            at += count;
            if (progress_) {
                progress_(report_.documentsChecked, total);
            }
        }
        checkState();
        checkCopies();
    }
    checkEeprom();
    checkStorage();
    if (unsignedChecks_ > 0) {
        note("fiscal signs of " + std::to_string(unsignedChecks_) +
             " documents not checked: their registration data are not in this archive "
             "(give --eeprom)");
    }
    // Findings on the archive as a whole carry document 0 and so come first. The stable sort keeps
    // those on one document in the order in which the checks made them.
    std::stable_sort(
        report_.discrepancies.begin(), report_.discrepancies.end(),
        [](const Discrepancy& a, const Discrepancy& b) { return a.document < b.document; });
    return report_;
}

// Only a last document number outside the slots makes the result false, since the descriptors
// cannot then be walked; the other findings are recorded and the run goes on.
bool Verification::checkHeader() {
    if (journal_.magic() != L::kMagic) {
        fail(0, "magic at offset 0 is " + hex32(journal_.magic()) + ", " + hex32(L::kMagic) +
                    " expected");
    }
    if (journal_.closingMagic() != L::kMagic) {
        fail(0, "magic at offset " + std::to_string(L::kClosingMagicAt) + " is " +
                    hex32(journal_.closingMagic()) + ", " + hex32(L::kMagic) + " expected");
    }
    if (journal_.archiveId() == 0) {
        fail(0, "the archive identity is 0");
    }
    switch (journal_.intent()) {
        case Journal::Intent::None:
            break;
        case Journal::Intent::Pending:
            note("pending store of document " + std::to_string(journal_.pendingNumber()) +
                 ": cut off before its commit; checked as the next start leaves it, without it");
            // A pending store can only be of the number after the last committed one: with 41 as
            // the last, the record must name 42.
            if (journal_.pendingNumber() != journal_.lastNumber() + 1) {
                fail(0, "the intent record names document " +
                            std::to_string(journal_.pendingNumber()) + ", the next number is " +
                            std::to_string(journal_.lastNumber() + 1));
            }
            break;
        case Journal::Intent::Torn:
            note(
                "the intent record's bytes are torn (a store cut off while it wrote or cleared "
                "them): ignored, as the next start ignores them");
            break;
    }
    if (!journal_.numbersInRange()) {
        // The upper bound is summed in 64 bits, as a large base plus kSlotCount could pass the
        // 32-bit range.
        fail(0, "the last document slot names document " + std::to_string(journal_.lastNumber()) +
                    ", outside the slots of base " + std::to_string(journal_.base()) + " (" +
                    std::to_string(journal_.base() + 1) + " to " +
                    std::to_string(std::uint64_t{journal_.base()} + L::kSlotCount) + ")");
        return false;
    }
    return true;
}

// A key in the options wins over the EEPROM's, and an erased one is not used. The archive's
// factory record copy wins when valid, and the EEPROM's stands in for it otherwise; with no EEPROM
// the copy is kept even if invalid.
void Verification::chooseRecords() {
    if (options_.key) {
        key_ = options_.key;
    } else if (options_.eeprom && !options_.eeprom->keyErased) {
        key_ = options_.eeprom->key;
    }
    const ModelData copy = journal_.state().modelData();
    if (copy.isValid() || !options_.eeprom) {
        model_ = copy;
    } else {
        model_ = options_.eeprom->model;
    }
    serial_ = model_.serialNumber();
    if (!key_) {
        note("fiscal signs and check values not checked: no device key (give --key or --eeprom)");
    } else if (!model_.verifyCheck(*key_)) {
        fail(0, "the factory record (serial " + serialText(serial_) +
                    ") does not verify with the device key: no fiscal sign can");
    }
}

// Gives the totals that held when this archive was created. With base 0 there were none, so zero
// blocks serve; a later archive takes them from the storage records up to its base. With no
// storage image the recount starts blank and countersKnown_ stays false.
ArchiveState Verification::createdState() {
    const std::uint32_t base = journal_.base();
    if (base == 0) {
        countersKnown_ = true;
        return Recount::created(withKinds(CounterBlock()), withKinds(CounterSummary()));
    }
    if (!options_.storage) {
        note("totals not checked: this archive starts after document " + std::to_string(base) +
             ", and the totals it was created with are the internal storage's (give --storage)");
        return Recount::created(CounterBlock(), CounterSummary());
    }
    const StorageImage& storage = *options_.storage;
    const std::size_t count = storage.recordsUpTo(base);
    if (count == 0 || storage.records[count - 1].descriptor.number() != base) {
        fail(0, "the base is document " + std::to_string(base) +
                    ", and the internal storage holds no record of it");
    }
    countersKnown_ = true;
    return Recount::created(storage.sumSinceLastReset(count), storage.sumSinceArchiveClose(count));
}

// These values are stored twice, in the descriptor and as tagged records in the data, and each
// pair must agree. The shift number record may be absent, but must agree where it is present.
bool Verification::checkHeaderRecords(std::uint32_t number, const DocDescriptor& d,
                                      const TagList& records) {
    bool whole = true;
    struct Expected {
        tag::Number tag;
        std::uint32_t value;
        bool required;
    };
    const Expected expected[] = {
        {tag::kDocumentNumber, d.number(), true},
        {tag::kRegistrationDocumentNumber, d.registrationNumber(), true},
        {tag::kDocumentDateTime, d.dateTime(), true},
        {tag::kFiscalSign, d.fiscalSign(), true},
        {tag::kShiftNumber, d.shift(), false},
    };
    for (const Expected& e : expected) {
        const TagRecord* record = records.find(e.tag);
        if (record == nullptr) {
            if (e.required) {
                fail(number, "its data hold no record " + std::to_string(e.tag));
                whole = false;
            }
            continue;
        }
        const std::uint32_t stored = e.tag == tag::kShiftNumber ? record->readU16()
                                     : e.tag == tag::kDocumentDateTime
                                         ? static_cast<std::uint32_t>(record->readTime())
                                         : record->readU32();
        if (stored != e.value) {
            fail(number, "record " + std::to_string(e.tag) + " holds " + std::to_string(stored) +
                             ", the descriptor " + std::to_string(e.value));
            whole = false;
        }
    }
    return whole;
}

// Returns null when neither this archive nor the EEPROM can supply the data, and the sign then
// goes unchecked. The pointer stays valid as more registrations are added, since std::map does not
// move its elements.
const RegData* Verification::regInForce(const DocDescriptor& d) {
    const auto found = registrations_.find(d.registrationNumber());
    if (found != registrations_.end()) {
        return &found->second;
    }
    // A document of a registration made on an earlier card: the EEPROM's
    // is the one in force until this card records another.
    if (options_.eeprom && registrations_.empty()) {
        return &options_.eeprom->reg;
    }
    return nullptr;
}

// Checks one document in layers: descriptor, data range, type byte, record structure, rebuilt
// document, then sign and totals. A document that returns early is not applied to the recount, so
// later totals can differ on its account.
void Verification::checkDocument(std::uint32_t number, const DocDescriptor& d) {
    const std::uint64_t expectedOffset = nextOffset_;
    // Moved on before any early return, and from this document's own descriptor, so that one
    // misplaced document does not make those after it look misplaced. Data at 1000 with length 200
    // put the next expected offset at 1200.
    nextOffset_ = d.dataOffset() + d.dataLength();
    if (d.number() != number) {
        fail(number, "its slot holds number " + std::to_string(d.number()));
    }
    if (d.descriptorCrc() != d.computeDescriptorCrc()) {
        fail(number, "descriptor CRC " + hex16(d.descriptorCrc()) + ", computed " +
                         hex16(d.computeDescriptorCrc()));
    }
    if (!isDocumentType(d.type())) {
        fail(number, "type " + std::to_string(d.type()) + " names no document");
        return;
    }
    if (d.dataOffset() != expectedOffset) {
        fail(number, "data at offset " + std::to_string(d.dataOffset()) +
                         ", the previous document's end at " + std::to_string(expectedOffset));
    }
    const std::size_t limit =
        d.type() == DocDescriptor::kReceipt ? L::kMaxReceiptBytes : L::kMaxDocumentBytes;
    // Refusing a length of 0 also makes sure that there is a first byte for the type comparison
    // below.
    if (d.dataLength() == 0 || d.dataLength() > limit) {
        fail(number, "data length " + std::to_string(d.dataLength()) + ", 1 to " +
                         std::to_string(limit) + " expected");
        return;
    }
    Bytes data;
    if (!reader_.read(d.dataOffset(), d.dataLength(), data)) {
        fail(number, "its data (" + std::to_string(d.dataLength()) + " bytes at " +
                         std::to_string(d.dataOffset()) + ") lie beyond the file's end at " +
                         std::to_string(journal_.file().size()));
        return;
    }
    if (data[0] != d.type()) {
        fail(number, "its data begin with type " + std::to_string(data[0]) +
                         ", the descriptor says " + std::to_string(d.type()));
        return;
    }
    StoredData stored;
    std::string why;
    if (!parseStoredData(d.type(), data, stored, why)) {
        fail(number, "malformed data: " + why);
        return;
    }
    // The CRC covers only the first crcBytes bytes, a count that parseStoredData works out, so it
    // has to wait until the data are parsed.
    const std::uint16_t crc = Crc16::of(data.data(), stored.crcBytes);
    if (crc != d.dataCrc()) {
        fail(number, "data CRC " + hex16(d.dataCrc()) + ", computed " + hex16(crc));
    }
    checkHeaderRecords(number, d, stored.records);

    // A registration report is made under its own number, any other document under the last
    // registration in the recount. The report itself reaches the recount only at the end of this
    // method.
    const std::uint32_t inForce =
        d.type() == DocDescriptor::kRegistration ? number : recount_->registrationNumber();
    if (d.registrationNumber() != inForce) {
        fail(number, "made under registration " + std::to_string(d.registrationNumber()) +
                         ", the registration in force is " + std::to_string(inForce));
    }

    const RegData empty;
    // A registration report is the source of the registration data, so it is rebuilt from blank
    // ones. Another document whose data are not found is rebuilt from the same blank, but reg
    // stays null so that its sign is counted as unchecked.
    const RegData* reg = d.type() == DocDescriptor::kRegistration ? &empty : regInForce(d);
    std::shared_ptr<BaseWorkDocument> document =
        buildDocument(d, stored.records, model_, reg != nullptr ? *reg : empty);
    if (document == nullptr) {
        fail(number, "it cannot be read back as a document");
        return;
    }
    if (d.type() == DocDescriptor::kRegistration) {
        // A stored report keeps no check value: it is the register's to
        // work out again.
        RegData own = document->regData();
        if (key_) {
            own.computeCheck(serial_, *key_);
        }
        document->setRegData(own);
        // Kept for regInForce, which later documents go through, and for checkCopies, which
        // compares the journal's copy with it.
        registrations_[number] = own;
        reg = &registrations_[number];
    }
    if (key_) {
        if (reg == nullptr) {
            ++unsignedChecks_;
        } else if (!document->verifySign(*key_, serial_)) {
            fail(number, "fiscal sign " + signText(d.fiscalSign()) +
                             " does not verify with the device key");
        }
    }
    // Has to come before apply: a closing carries the totals of the documents before it, so the
    // state must not yet include the closing itself.
    checkCarriedTotals(number, *document);
    if (journalrules::keptInInternalStorage(d.type())) {
        reports_.push_back({d, journalrules::storageBlockOf(*document)});
    }
    recount_->apply(d, *document);
}

// Compares the totals stored in a closing or registration report with the recount as it stands
// just before that document. Other types match none of the casts and pass without a finding.
void Verification::checkCarriedTotals(std::uint32_t number, const BaseWorkDocument& document) {
    if (!countersKnown_) {
        return;
    }
    const ArchiveState& now = recount_->state();
    auto compareBlock = [&](const CounterBlock* carried, const CounterBlock& expected,
                            const char* what) {
        if (carried == nullptr) {
            fail(number, std::string("it carries no ") + what);
            return;
        }
        const std::string differences =
            blockDifferences(blockFields(*carried), blockFields(expected));
        if (!differences.empty()) {
            fail(number, std::string("the ") + what +
                             " it carries differ from the documents: " + differences);
        }
    };
    if (const auto* close = dynamic_cast<const CloseCycleDoc*>(&document)) {
        compareBlock(close->shiftTotals(), now.shiftBlock(), "shift totals");
    } else if (const auto* archiveClose = dynamic_cast<const ArchiveCloseDoc*>(&document)) {
        compareBlock(archiveClose->sinceRegistration(), now.registrationBlock(),
                     "since-registration totals");
        const CounterSummary* totals = archiveClose->archiveTotals();
        if (totals == nullptr) {
            fail(number, "it carries no archive totals");
        } else {
            const std::string differences =
                blockDifferences(blockFields(*totals), blockFields(now.archiveBlock()));
            if (!differences.empty()) {
                fail(number,
                     "the archive totals it carries differ from the documents: " + differences);
            }
        }
    } else if (const auto* registration = dynamic_cast<const FiscalizationDocument*>(&document)) {
        // The very first document of a register has no period before it.
        if (number >= 2) {
            compareBlock(registration->previousTotals(), now.registrationBlock(),
                         "totals of the period before");
        } else if (registration->previousTotals() != nullptr) {
            fail(number, "the first document carries totals of a period before it");
        }
    }
}

void Verification::checkState() {
    const ArchiveState& expected = recount_->state();
    const ArchiveState& found = journal_.state();
    for (Slot slot :
         {Slot::LastShiftOpen, Slot::LastShiftClose, Slot::LastRegistration, Slot::LastDocument}) {
        const DocDescriptor a = found.descriptor(slot);
        const DocDescriptor b = expected.descriptor(slot);
        if (a != b) {
            // The finding goes to the document that should be in the slot, or to the one that is
            // there when the documents give none: a slot holding 12 where none is expected is
            // listed under 12.
            const std::uint32_t document = b.number() != 0 ? b.number() : a.number();
            fail(document, std::string("the ") + slotName(slot) + " slot holds document " +
                               std::to_string(a.number()) + ", the documents give " +
                               (b.number() != 0 ? std::to_string(b.number()) + "'s descriptor"
                                                : std::string("none")));
        }
    }
    if (found.registrationCount() != expected.registrationCount()) {
        fail(0, "registration count " + std::to_string(found.registrationCount()) +
                    ", the archive holds " + std::to_string(expected.registrationCount()) +
                    " registration reports");
    }
    // All kMaxRegistrations entries are compared, so those past the count must match too. The
    // finding is filed under the expected number, which makes it one on the whole archive where
    // that is 0.
    for (std::size_t i = 0; i < L::kMaxRegistrations; ++i) {
        if (found.registrationNumber(i) != expected.registrationNumber(i)) {
            fail(expected.registrationNumber(i),
                 "registration table entry " + std::to_string(i + 1) + " holds " +
                     std::to_string(found.registrationNumber(i)) + ", expected " +
                     std::to_string(expected.registrationNumber(i)));
        }
    }
    const std::uint32_t last = journal_.lastNumber();
    if (countersKnown_) {
        auto compare = [&](const std::string& differences, const char* what) {
            if (!differences.empty()) {
                fail(last,
                     std::string("the ") + what + " differs from the documents: " + differences);
            }
        };
        compare(blockDifferences(blockFields(withKinds(found.shiftBlock())),
                                 blockFields(withKinds(expected.shiftBlock()))),
                "shift block");
        compare(blockDifferences(blockFields(withKinds(found.registrationBlock())),
                                 blockFields(withKinds(expected.registrationBlock()))),
                "registration block");
        compare(blockDifferences(blockFields(withKinds(found.archiveBlock())),
                                 blockFields(withKinds(expected.archiveBlock()))),
                "archive block");
    }
    // Indexed by operation kind, so the order and number of the names must follow OperationKind.
    static const char* const kKinds[] = {"sale", "purchase", "sale return", "purchase return"};
    for (std::size_t kind = 0; kind < OperationKind::kCount; ++kind) {
        const SectionTotals a = found.sectionTotals(kind);
        const SectionTotals b = expected.sectionTotals(kind);
        // Sections are numbered from 1 up to and including kSections. These sums are compared even
        // while countersKnown_ is false.
        for (std::size_t section = 1; section <= SectionTotals::kSections; ++section) {
            if (a.sum(section) != b.sum(section)) {
                fail(last, std::string("section ") + std::to_string(section) + " " + kKinds[kind] +
                               " total " + amountText(a.sum(section)) +
                               ", the shift's receipts give " + amountText(b.sum(section)));
            }
        }
    }
}

void Verification::checkCopies() {
    const ArchiveState& state = journal_.state();
    const ModelData model = state.modelData();
    const RegData reg = state.regData();
    const std::uint32_t lastRegistration = recount_->registrationNumber();
    const auto found = registrations_.find(lastRegistration);
    if (found == registrations_.end()) {
        // With no registration report read, both copies must still be blank, every byte zero.
        if (!allZero(model.bytes().data(), model.bytes().size()) ||
            !allZero(reg.bytes().data(), reg.bytes().size())) {
            fail(0,
                 "the registration copies are set, and the archive holds no registration "
                 "report");
        }
        return;
    }
    if (!model.isValid()) {
        fail(lastRegistration, "the factory record copy of the last registration is not valid");
    }
    // Without a key the check value of the stored report was not computed, so it is left out of
    // the comparison.
    const std::string differences = regDifferences(reg, found->second, key_.has_value());
    if (!differences.empty()) {
        fail(lastRegistration,
             "the registration copy differs from the last registration report in: " + differences);
    }
}

// Each test settles one case and returns: no EEPROM image, a blank factory record, another
// register's archive, registration data that are not valid or already equal, and an EEPROM that is
// merely behind. What is left is a conflict.
void Verification::checkEeprom() {
    if (!options_.eeprom) {
        return;
    }
    const EepromImage& eeprom = *options_.eeprom;
    const ModelData model = journal_.state().modelData();
    // A fresh board's EEPROM has no factory record yet: nothing to compare
    // the archive's with, and nothing wrong with the archive.
    if (!serialIsSet(eeprom.model.serialNumber())) {
        note(
            "the EEPROM's factory record is not set (serial not set): the archive's is not "
            "compared with it");
        return;
    }
    if (model.isValid() && !model.equals(eeprom.model)) {
        fail(0, "the archive is another register's: its factory record (serial " +
                    serialText(model.serialNumber()) + ") is not the EEPROM's (serial " +
                    serialText(eeprom.model.serialNumber()) + ")");
        return;
    }
    const RegData reg = journal_.state().regData();
    if (!reg.isValid() || reg.equals(eeprom.reg)) {
        return;
    }
    // Needs the key, so without one this is false and a difference in the registration data ends
    // as the finding below.
    const bool copyVerifies = key_ && reg.verifyCheck(eeprom.model.serialNumber(), *key_);
    // A verified archive copy wins over EEPROM data that are invalid or not newer, and equal times
    // count in the archive's favour. If the EEPROM's valid data are later, the difference is a
    // finding.
    if (copyVerifies && (!eeprom.reg.isValid() || reg.regDateTime() >= eeprom.reg.regDateTime())) {
        note(
            "the EEPROM's registration data are behind the archive's: the next start writes "
            "the archive's copy to the EEPROM");
        return;
    }
    fail(recount_->registrationNumber(), "the archive's registration (registration number " +
                                             reg.regNumber() + ") is not the EEPROM's (" +
                                             eeprom.reg.regNumber() + "): the register refuses it");
}

// Walks the reports and the storage records side by side from the first record past the base.
// Storage that ends early gives a note, as the next start appends the rest; each record left over
// gives a finding.
void Verification::checkStorage() {
    if (!options_.storage) {
        if (!reports_.empty()) {
            note("internal storage not checked (give --storage)");
        }
        return;
    }
    const StorageImage& storage = *options_.storage;
    if (storage.tailBytes != 0) {
        fail(0, "the internal storage ends in " + std::to_string(storage.tailBytes) +
                    " bytes of a record cut short");
    }
    std::size_t at = storage.recordsUpTo(journal_.base());
    std::size_t matched = 0;
    // With reports 5, 9 and 14 and storage records 5 and 9, matched ends at 2 and the note below
    // names documents 14 to 14.
    for (const Report& report : reports_) {
        if (at >= storage.records.size()) {
            break;
        }
        const StorageImage::Record& record = storage.records[at];
        const std::uint32_t number = report.descriptor.number();
        // Once the numbers part, later pairs would be out of step and their comparison would mean
        // nothing, so the walk ends here.
        if (record.descriptor.number() != number) {
            fail(number, "the internal storage holds document " +
                             std::to_string(record.descriptor.number()) + " in its place");
            return;
        }
        if (record.descriptor != report.descriptor) {
            fail(number, "its internal storage record's descriptor differs from the archive's");
        }
        // A registration with no period before it is appended without a
        // block, and the storage keeps zeros for it.
        const std::optional<CounterBlock> expected =
            report.block || report.descriptor.type() != DocDescriptor::kRegistration
                ? report.block
                : std::optional<CounterBlock>(CounterBlock());
        if (!expected) {
            fail(number, "it carries no totals for its internal storage record");
        } else {
            const std::string differences = blockDifferences(blockFields(withKinds(record.block)),
                                                             blockFields(withKinds(*expected)));
            if (!differences.empty()) {
                fail(number, "its internal storage record's totals differ: " + differences);
            }
        }
        ++at;
        ++matched;
    }
    if (matched < reports_.size()) {
        note("the internal storage lacks the last " + std::to_string(reports_.size() - matched) +
             " reports (documents " + std::to_string(reports_[matched].descriptor.number()) +
             " to " + std::to_string(reports_.back().descriptor.number()) +
             "): the next start appends them");
    }
    // If the loop above broke off because the storage ran out, at is already at the end and this
    // finds nothing.
    for (; at < storage.records.size(); ++at) {
        fail(storage.records[at].descriptor.number(),
             "the internal storage holds a record of it, and the archive no such report");
    }
}

}  // namespace

VerifyReport verifyJournal(const Journal& journal, const VerifyOptions& options,
                           const ProgressSink& progress) {
    return Verification(journal, options, progress).run();
}

}  // namespace frarchive
