// Arbitrary bytes as a stored document of any type, read back record by
// record as the archive loads it, and as receipt item records sent by the
// host. Nothing may crash or read out of bounds; an item the receipt takes
// reads back from its stored record with the same stored record.

#include "codec/taglist.h"
#include "codec/tagrecord.h"
#include "documents/documentfactory.h"
#include "documents/receiptdoc.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "support/documentfixtures.h"

namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "documentfuzz: %s\n", what);
        std::abort();
    }
}

using testing_support::kDocumentKey;
using testing_support::kTestSerial;

// The records of a registered register with a tax rate of each method, as
// the document tests make them.
struct Records {
    ModelData model = testing_support::validModel(kDocumentKey);
    RegData reg = testing_support::regWithTaxRates();
    Cashier cashier = testing_support::documentCashier();
};

const Records& records() {
    static const Records made;
    return made;
}

DocumentEnvironment environment(bool itemLayout) {
    DocumentEnvironment env;
    env.section = [](int number, Section& out) {
        out = Section(static_cast<std::uint8_t>(number), number % 2 == 0 ? "S" : "");
        return Section::isNumber(number);
    };
    env.discount = [](int number, Discount& out) {
        out = Discount();
        out.number = static_cast<std::uint8_t>(number);
        out.kind = static_cast<std::uint32_t>(number % 3);
        out.value = number * 150;
        return Discount::isNumber(number);
    };
    env.itemLayout = itemLayout;
    // Shift 3 with 1,000.00 in the drawer, so that cash out and returns
    // get past the drawer check.
    env.shiftValues = {3, 0, 100000};
    return env;
}

// Every output of a loaded document, so that each is built from whatever
// the records left in it.
void exercise(BaseWorkDocument& doc) {
    (void)doc.toStored();
    (void)doc.printHeader();
    (void)doc.printFooter(true);
    (void)doc.closeAnswer();
    (void)doc.stateSummary();
    (void)doc.makeDescriptor();
    (void)doc.verifySign(kDocumentKey, kTestSerial);
    std::shared_ptr<BaseDocument> copy = doc.clone();
    require(copy != nullptr, "clone gave nothing");
    if (auto* receipt = dynamic_cast<ReceiptDoc*>(&doc)) {
        (void)receipt->storedSegments();
        for (const ReceiptOperation& item : receipt->items()) {
            (void)item.printText(true);
            (void)item.printText(false);
        }
        (void)receipt->tapeTotals();
        CounterBlock block;
        receipt->addToCounterBlock(block);
        SectionTotals sections;
        receipt->addToSectionTotals(sections);
    }
}

void readStored(std::uint8_t type, const std::uint8_t* data, std::size_t size) {
    const Records& r = records();
    std::shared_ptr<BaseWorkDocument> doc = createDocument(type, &r.model, &r.reg, &r.cashier);
    require(doc != nullptr, "no document of a known type");
    doc->setEnvironment(environment(type % 2 == 0));
    std::size_t offset = 0;
    TagRecord record;
    while (record.parseAt(data, size, offset)) {
        doc->setStoredTag(record);
    }
    exercise(*doc);
}

void addItems(const std::uint8_t* data, std::size_t size) {
    const Records& r = records();
    ReceiptDoc receipt(&r.model, &r.reg, &r.cashier);
    receipt.setEnvironment(environment(size % 2 == 0));
    require(receipt.begin({0}) == 0, "a sale does not begin");
    std::size_t offset = 0;
    TagRecord record;
    while (record.parseAt(data, size, offset)) {
        record.setTag(tag::kReceiptItem);
        Bytes printed;
        const std::size_t before = receipt.items().size();
        if (receipt.addTag(record, printed) != 0) {
            require(receipt.items().size() == before, "a refused item was kept");
            continue;
        }
        const ReceiptOperation& item = receipt.items().back();
        require(item.isValid() && !printed.empty(), "a taken item is not valid or not printed");
        require(receipt.archiveBytes() <= ReceiptDoc::kMaxStoredSize, "receipt past its limit");
        // The copy of a stored item, read after the receipt's tax records
        // as the archive stores them, shows what the receipt took.
        ReceiptDoc copy(&r.model, &r.reg, &r.cashier);
        copy.setEnvironment(environment(false));
        const Bytes taxes = receipt.taxRecords();
        std::size_t at = 0;
        TagRecord tax;
        while (tax.parseAt(taxes.data(), taxes.size(), at)) {
            copy.setStoredTag(tax);
        }
        const TagRecord stored = item.toStored();
        copy.setStoredTag(stored);
        require(copy.items().size() == 1, "stored item not read back");
        require(copy.items()[0].lineTotal() == item.lineTotal(), "line total changed");
        require(copy.items()[0].taxAmount() == item.taxAmount(), "tax changed");
        require(copy.items()[0].amount() == item.amount(), "amount changed");
        // The discount's reference is not stored, so a zero discount may
        // drop out of the first copy; from then on the form is stable.
        const TagRecord restored = copy.items()[0].toStored();
        copy.setStoredTag(restored);
        require(copy.items()[1].toStored() == restored, "stored item changed");
    }
    exercise(receipt);
}

// A document as the host drives it: begun with begin data, given the
// records (registration tags, receipt items, operator names), then ended
// with the end data. Input: the begin data's length (0 to 3) and the begin
// data, the end data's length (0 to 63) and the end data, then the records.
void driveDocument(std::uint8_t type, const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    auto take = [&](std::size_t limit) {
        const std::size_t length =
            at < size ? std::min<std::size_t>(data[at] % limit, size - at - 1) : 0;
        Bytes piece;
        if (at < size) {
            piece.assign(data + at + 1, data + at + 1 + length);
            at += 1 + length;
        }
        return piece;
    };
    const Bytes begin = take(4);
    const Bytes end = take(64);
    const Records& r = records();
    // A registration report starts from no registration, as the first one does.
    const RegData fresh;
    std::shared_ptr<BaseWorkDocument> doc =
        createDocument(type, &r.model, type == 1 ? &fresh : &r.reg, &r.cashier);
    require(doc != nullptr, "no document of a known type");
    doc->setEnvironment(environment(size % 2 == 0));
    if (doc->begin(begin) != 0) {
        return;
    }
    TagRecord record;
    while (record.parseAt(data, size, at)) {
        Bytes printed;
        (void)doc->addTag(record, printed);
    }
    tag::Number missing = 0;
    (void)doc->finish(1700000100, kDocumentKey, end, missing);
    exercise(*doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    // The first byte picks the reader: 0 to 6 a stored document of type 1
    // to 7, 7 the item parser, 8 to 14 a document of type 1 to 7 begun,
    // given records and ended as the host does it.
    const std::uint8_t selector = data[0] % 15;
    if (selector < 7) {
        readStored(static_cast<std::uint8_t>(selector + 1), data + 1, size - 1);
    } else if (selector == 7) {
        addItems(data + 1, size - 1);
    } else {
        driveDocument(static_cast<std::uint8_t>(selector - 7), data + 1, size - 1);
    }
    return 0;
}
