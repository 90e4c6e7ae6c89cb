/*
 * Reads a stored document by number and rebuilds it as an object with the registration data it was
 * made under. load drives the work: readStored checks the number and fetches slot, data and
 * records, regOf finds the registration named in the descriptor, and buildDocument joins the two.
 * Registrations found on the way stay in a map that later loads share.
 */
#include "tools/frarchive/documentsource.h"

namespace frarchive {

using Slot = ArchiveState::Slot;

bool DocumentSource::readStored(std::uint32_t number, Loaded& out, std::string& why) {
    // The base itself lies outside the range: with base 100 and last number 250, documents 101 to
    // 250 qualify, and the one asked for must also have a slot.
    if (number <= journal_.base() || number > journal_.lastNumber() || !journal_.hasSlot(number)) {
        why = "no document " + std::to_string(number) + " in this archive";
        if (journal_.lastNumber() > journal_.base()) {
            why += " (documents " + std::to_string(journal_.base() + 1) + " to " +
                   std::to_string(journal_.lastNumber()) + ")";
        }
        return false;
    }
    if (!journal_.readDescriptor(number, out.descriptor)) {
        why = "the slot of document " + std::to_string(number) + " cannot be read";
        return false;
    }
    const DocDescriptor& d = out.descriptor;
    if (!reader_.read(d.dataOffset(), d.dataLength(), out.data)) {
        why = "the data of document " + std::to_string(number) + " lie beyond the file's end";
        return false;
    }
    if (!parseStoredData(d.type(), out.data, out.stored, why)) {
        why = "document " + std::to_string(number) + ": " + why;
        return false;
    }
    return true;
}

// Finding no usable registration is not an error here: the result is then a default RegData, and
// load still builds the document.
RegData DocumentSource::regOf(std::uint32_t registrationNumber, std::uint32_t asked) {
    const ArchiveState& state = journal_.state();
    if (registrationNumber == state.descriptor(Slot::LastRegistration).number() &&
        state.regData().isValid()) {
        return state.regData();
    }
    const auto cached = registrations_.find(registrationNumber);
    if (cached != registrations_.end()) {
        return cached->second;
    }
    RegData reg;
    Loaded registration;
    std::string ignored;
    if (registrationNumber != 0 && registrationNumber <= asked &&
        readStored(registrationNumber, registration, ignored) &&
        registration.descriptor.type() == DocDescriptor::kRegistration) {
        // A registration yields its data from its own records, so an empty RegData is enough to
        // build it; going through load would lead back into regOf.
        std::shared_ptr<BaseWorkDocument> document = buildDocument(
            registration.descriptor, registration.stored.records, state.modelData(), RegData());
        if (document != nullptr) {
            reg = document->regData();
        }
    }
    registrations_[registrationNumber] = reg;
    return reg;
}

bool DocumentSource::load(std::uint32_t number, Loaded& out, std::string& why) {
    if (!readStored(number, out, why)) {
        return false;
    }
    const RegData reg = regOf(out.descriptor.registrationNumber(), number);
    out.document =
        buildDocument(out.descriptor, out.stored.records, journal_.state().modelData(), reg);
    if (out.document == nullptr) {
        why = "document " + std::to_string(number) + " has type " +
              std::to_string(out.descriptor.type()) + ", which names no document";
        return false;
    }
    return true;
}

}  // namespace frarchive
