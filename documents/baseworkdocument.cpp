/*
 * Carries a document from its opening through signing to its stored and printed forms. begin and
 * addTag take the cashier's name from the host, seal then numbers, signs and serialises the
 * document and describes the result, and setStoredTag rebuilds the fields from stored records. The
 * sign is a checksum over the device key, the serial number and signData, which derived classes
 * supply, so computing and verifying share one routine.
 */
#include "documents/baseworkdocument.h"

#include "bookkeeping/printtext.h"
#include "codec/crc.h"
#include "codec/printabletext.h"
#include "codec/statuscode.h"
#include "platform/logline.h"
#include "state/printdocument.h"

#include <cstdio>

namespace {

// "ДАТА\t"
constexpr const char* kDateLabel = "\x84\x80\x92\x80\t";
// "ФД "
constexpr const char* kDocNumberLabel = "\x94\x84 ";
// "ФП "
constexpr const char* kSignLabel = "\x94\x8F ";

void append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

}  // namespace

void appendU16(Bytes& out, std::uint16_t value) {
    le::append16(out, value);
}

void appendU32(Bytes& out, std::uint32_t value) {
    le::append32(out, value);
}

// The low half goes first: 0x0000000100000002 is written as the 32-bit value 2 followed by 1.
void appendU64(Bytes& out, std::uint64_t value) {
    le::append32(out, static_cast<std::uint32_t>(value));
    le::append32(out, static_cast<std::uint32_t>(value >> 32));
}

bool BaseWorkDocument::isComplete() const {
    if (!BaseDocument::isComplete() || !modelData().isValid() || !regData().isValid()) {
        return false;
    }
    // The base check has already passed, so the type is known and both numbers must be nonzero;
    // seal sets them before asking.
    return !isDocumentType(typeByte()) || (number_ != 0 && registrationNumber_ != 0);
}

// Asks less than isComplete, because the sign and the numbers come only with seal.
bool BaseWorkDocument::canOpen() const {
    return isDocumentType(typeByte()) && modelData().isValid() && regData().isValid();
}

// The order key, serial number, document data is part of the result: swapping two of them gives a
// different sign, and documents signed before would no longer verify.
std::uint32_t BaseWorkDocument::signOver(const Bytes& deviceKey, const std::string& serial) const {
    Crc32 crc;
    crc.add(deviceKey);
    crc.add(toBytes(serial));
    crc.add(signData());
    return crc.value();
}

// On false the previous sign stays in place, so a caller that must not keep it has to clear it
// first, as seal does.
bool BaseWorkDocument::computeSign(const Bytes& deviceKey, const std::string& serial) {
    if (!modelData().verifyCheck(deviceKey) || !regData().verifyCheck(serial, deviceKey)) {
        return false;
    }
    setFiscalSign(signOver(deviceKey, serial));
    return true;
}

// The factory and registration records are checked as well, so a document whose sign matches still
// fails when either record does not verify.
bool BaseWorkDocument::verifySign(const Bytes& deviceKey, const std::string& serial) const {
    if (!modelData().verifyCheck(deviceKey) || !regData().verifyCheck(serial, deviceKey)) {
        return false;
    }
    return signOver(deviceKey, serial) == fiscalSign();
}

// The host data is a length byte and then the name: 03 41 42 43 gives "ABC", and bytes after the
// name are ignored. Empty data or a length of 0 keeps the cashier already set. The shift is taken
// over even when the name is refused.
std::int32_t BaseWorkDocument::begin(const Bytes& hostData) {
    setShift(environment_.shiftValues.shiftNumber);
    if (!hostData.empty() && hostData[0] != 0) {
        const std::size_t length = hostData[0];
        // The subtraction cannot wrap, since the data are known not to be empty. A length of 5
        // followed by 2 bytes is refused here, before the iterators below could run past the end.
        if (hostData.size() - 1 < length) {
            return StatusCode::kBadCashierName;
        }
        std::string name(hostData.begin() + 1,
                         hostData.begin() + 1 + static_cast<std::ptrdiff_t>(length));
        if (!isPrintableText(name)) {
            return StatusCode::kBadCashierName;
        }
        setCashierName(std::move(name));
    }
    return StatusCode::kOk;
}

// Accepts nothing but the cashier's name, and a refused name leaves the old one in place. The
// print text is emptied first, so a caller's old text does not survive a refusal.
std::int32_t BaseWorkDocument::addTag(const TagRecord& record, Bytes& printText) {
    printText.clear();
    if (record.tag() != tag::kCashierName) {
        return StatusCode::kTagNotAccepted;
    }
    std::string name = record.readText();
    if (!isPrintableText(name)) {
        return StatusCode::kBadRequest;
    }
    setCashierName(std::move(name));
    return StatusCode::kOk;
}

Bytes BaseWorkDocument::closeAnswer() const {
    Bytes out;
    out.reserve(kCloseAnswerSize);
    appendU32(out, number_);
    appendU32(out, fiscalSign());
    appendU32(out, dateTime());
    return out;
}

Bytes BaseWorkDocument::stateSummary() const {
    return Bytes{typeByte()};
}

Bytes BaseWorkDocument::storedHeader(std::uint32_t sign) const {
    const std::string& name = cashier().name;
    Bytes out;
    // One type byte, five record headers, 16 bytes for the four 32-bit values, and the name.
    out.reserve(1 + 5 * TagRecord::kHeaderBytes + 16 + name.size());
    out.push_back(typeByte());
    TagRecord::ofU32(tag::kDocumentNumber, number_).appendTo(out);
    TagRecord::ofU32(tag::kRegistrationDocumentNumber, registrationNumber_).appendTo(out);
    // The limit counts bytes and applies to the stored copy only; the document itself keeps the
    // full name.
    TagRecord::ofText(tag::kCashierName,
                      std::string_view(name).substr(0, tag::kCashierNameMaxBytes))
        .appendTo(out);
    TagRecord::ofU32(tag::kDocumentDateTime, dateTime()).appendTo(out);
    TagRecord::ofU32(tag::kFiscalSign, sign).appendTo(out);
    return out;
}

Bytes BaseWorkDocument::toStored() const {
    return storedHeader(fiscalSign());
}

// An unknown tag is logged and skipped, so it does not stop the remaining records from being read.
// Derived classes take their own tags first and pass the rest here.
void BaseWorkDocument::setStoredTag(const TagRecord& record) {
    switch (record.tag()) {
        case tag::kShiftNumber:
            setShift(record.readU16());
            return;
        case tag::kDocumentDateTime:
            setDateTime(static_cast<std::uint32_t>(record.readTime()));
            return;
        case tag::kCashierName:
            setCashierName(record.readText());
            return;
        case tag::kFiscalSign:
            setFiscalSign(record.readU32());
            return;
        case tag::kRegistrationDocumentNumber:
            registrationNumber_ = record.readU32();
            return;
        case tag::kDocumentNumber:
            number_ = record.readU32();
            return;
        default:
            platform::logLine("setStoredTag UNKNOWN TAG " + std::to_string(record.tag()) + " " +
                              std::to_string(record.length()) + " " + record.valueHex());
            return;
    }
}

// Fills in only what the document knows; seal adds the checksums, the data length and offset, and
// the registration number.
std::shared_ptr<DocDescriptor> BaseWorkDocument::makeDescriptor() const {
    auto descriptor = std::make_shared<DocDescriptor>();
    descriptor->setType(typeByte());
    descriptor->setNumber(number_);
    descriptor->setDateTime(dateTime());
    descriptor->setShift(shift());
    descriptor->setFiscalSign(fiscalSign());
    descriptor->setCashier(cashier().number);
    return descriptor;
}

// False means that the document must not be stored. data may already be filled by then, when the
// size check is what failed.
bool BaseWorkDocument::seal(std::shared_ptr<DocDescriptor>& descriptor, Bytes& data,
                            std::uint32_t number, std::uint32_t registrationNumber,
                            const Bytes& deviceKey, std::uint64_t dataOffset) {
    // Both numbers must be in place before signing, since signData may include them, as it does in
    // ArchiveCloseDoc.
    number_ = number;
    registrationNumber_ = registrationNumber;
    // A retry after a failed store must not sign data that carry the sign
    // of the first attempt, nor keep a sign that no longer applies.
    setFiscalSign(0);
    // The result needs no check: a failed signing leaves the sign at 0, and isComplete refuses
    // that.
    computeSign(deviceKey, modelData().serialNumber());
    if (!isComplete()) {
        return false;
    }
    data = toStored();
    if (data.size() > maxStoredSize()) {
        return false;
    }
    descriptor = makeDescriptor();
    if (descriptor == nullptr) {
        return false;
    }
    // Taken over the final bytes, sign included, so data must not change after this point.
    descriptor->setDataCrc(Crc16::of(data));
    descriptor->setDataLength(static_cast<std::uint16_t>(data.size()));
    descriptor->setDataOffset(dataOffset);
    // Computed after the data checksum, length and offset are set, so that it can cover them.
    descriptor->setDescriptorCrc(descriptor->computeDescriptorCrc());
    descriptor->setRegistrationNumber(registrationNumber_);
    return true;
}

// The cut request goes to the last block alone; passed to an earlier one, it would separate the
// sign from the rest.
Bytes BaseWorkDocument::printFooter(bool cut) const {
    Bytes out;
    if (const std::optional<PrintDocument> requisites = printtext::requisitesBlock(regData())) {
        out = requisites->render(false);
    }
    PrintDocument stamp = PrintDocument::make(printtext::style(printtext::kNormal));
    stamp.addLine(kDateLabel + printtext::dateTimeText(dateTime()));
    stamp.addLine(kDocNumberLabel + std::to_string(number_) + "\t" + modelData().modelName() + " " +
                  modelData().serialNumber());
    append(out, stamp.render(false));
    char sign[16];
    // Padded to ten digits, the width of the largest 32-bit value, 4294967295: a sign of 1234
    // prints as 0000001234.
    std::snprintf(sign, sizeof sign, "%010u", static_cast<unsigned>(fiscalSign()));
    append(out, printtext::line(kSignLabel + std::string(sign), printtext::kCentredBoldEnlarged,
                                printtext::kLargeCharFont)
                    .render(cut));
    return out;
}

void BaseWorkDocument::copyFieldsTo(BaseDocument& other) const {
    BaseDocument::copyFieldsTo(other);
    // The cast relies on copyTo having compared the types; calling this with another kind of
    // document would be undefined.
    auto& work = static_cast<BaseWorkDocument&>(other);
    work.number_ = number_;
    work.registrationNumber_ = registrationNumber_;
    work.environment_ = environment_;
}
