/*
 * Turns a document's stored bytes back into a document object in two steps: the bytes are first
 * cut into tag records with every length checked, then the records are fed to an object made for
 * the descriptor's type. The first step also finds how many bytes the data CRC covers. Its output
 * should be used only when it returns true, since a failure midway leaves the records read so far
 * in it.
 */
#include "tools/frarchive/storeddocument.h"

#include "codec/tags.h"
#include "documents/documentfactory.h"
#include "records/cashier.h"

namespace frarchive {

namespace {

// A receipt's records that follow its head.
bool followsReceiptHead(tag::Number number) {
    return (number >= tag::kFirstTaxRate && number <= tag::kLastTaxRate) ||
           number == tag::kSection || number == tag::kReceiptItem;
}

}  // namespace

bool parseStoredData(std::uint8_t type, const Bytes& data, StoredData& out, std::string& why) {
    out = StoredData();
    if (data.empty()) {
        why = "no data";
        return false;
    }
    // Byte 0 is the type byte, so records start at 1; data of that single byte parse as a document
    // without records.
    std::size_t at = 1;
    bool inHead = true;
    // The whole length stands unless a receipt's head is found to end earlier.
    out.crcBytes = data.size();
    while (at < data.size()) {
        if (data.size() - at < TagRecord::kHeaderBytes) {
            why = "data end in a record header at byte " + std::to_string(at);
            return false;
        }
        const tag::Number number = le::get16(data.data() + at);
        const std::size_t length = le::get16(data.data() + at + 2);
        // The length is compared with what remains after the header, a difference that cannot go
        // negative because the header was checked to fit.
        if (length > data.size() - at - TagRecord::kHeaderBytes) {
            why = "record " + std::to_string(number) + " at byte " + std::to_string(at) +
                  " runs past the data's end";
            return false;
        }
        // Only the first such record ends the head: if it starts at byte 40, crcBytes becomes 40
        // and stays so, whatever follows. Parsing goes on, so the later records are still
        // collected.
        if (type == DocDescriptor::kReceipt && inHead && followsReceiptHead(number)) {
            inHead = false;
            out.crcBytes = at;
        }
        const auto value = data.begin() + static_cast<std::ptrdiff_t>(at + TagRecord::kHeaderBytes);
        out.records.append(
            TagRecord(number, Bytes(value, value + static_cast<std::ptrdiff_t>(length))));
        at += TagRecord::kHeaderBytes + length;
    }
    return true;
}

std::shared_ptr<BaseWorkDocument> buildDocument(const DocDescriptor& descriptor,
                                                const TagList& records, const ModelData& model,
                                                const RegData& reg) {
    Cashier cashier;
    cashier.number = descriptor.cashier();
    std::shared_ptr<BaseWorkDocument> document =
        createDocument(descriptor.type(), &model, &reg, &cashier);
    // The factory's null is passed on before any setter is called, so callers must test the
    // result.
    if (document == nullptr) {
        return nullptr;
    }
    document->setNumber(descriptor.number());
    document->setShift(descriptor.shift());
    document->setRegistrationNumber(descriptor.registrationNumber());
    document->setDateTime(descriptor.dateTime());
    document->setFiscalSign(descriptor.fiscalSign());
    // Records are handed over in their stored order, after the descriptor's fields have been set.
    for (const TagRecord& record : records) {
        document->setStoredTag(record);
    }
    return document;
}

std::string typeName(std::uint8_t type) {
    switch (type) {
        case DocDescriptor::kRegistration:
            return "registration";
        case DocDescriptor::kShiftClose:
            return "shift close";
        case DocDescriptor::kReceipt:
            return "receipt";
        case DocDescriptor::kArchiveClose:
            return "archive close";
        case DocDescriptor::kCashIn:
            return "cash in";
        case DocDescriptor::kCashOut:
            return "cash out";
        case DocDescriptor::kShiftOpen:
            return "shift open";
        default:
            // An unknown type is still printable, as its decimal number.
            return "type " + std::to_string(type);
    }
}

}  // namespace frarchive
