/*
 * Exercises the behaviour that the seven document types share: creation by type byte, the stored
 * tag form, the cashier's name, sealing, signing and loading back. DocumentTest makes documents
 * through the factory from one model, registration and cashier record. RoundTripTest adds a
 * builder that takes a type through begin, addTag and finish and attaches its totals. From there
 * control passes to seal, which fills a descriptor and the stored bytes, and those two are enough
 * to reload the document and compare it with the live one. Totals have to be attached before seal,
 * because the stored form carries them.
 */
#include "bookkeeping/counters.h"
#include "codec/crc.h"
#include "codec/statuscode.h"
#include "documents/archiveclosedoc.h"
#include "documents/cashctrldocument.h"
#include "documents/closecycledoc.h"
#include "documents/cycleopendocument.h"
#include "documents/documentfactory.h"
#include "documents/fiscalizationdocument.h"
#include "documents/receiptdoc.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/documentfixtures.h"

namespace {

using namespace testing_support;

// Stored little-endian as 0, 0, 0, 0x5F, which are the bytes StoredHeaderBytes expects at the end
// of the time record.
constexpr std::uint32_t kNow = 0x5F000000;

// GoogleTest builds a new fixture for each test, so a record changed in one test does not reach
// the next. The documents get the addresses of model, reg and cashier, which therefore live in the
// fixture and not in make.
class DocumentTest : public ::testing::Test {
  protected:
    std::shared_ptr<BaseWorkDocument> make(std::uint8_t type) {
        std::shared_ptr<BaseWorkDocument> doc = createDocument(type, &model, &reg, &cashier);
        // The factory gives null for a type it does not know, and the factory test calls make with
        // 0 and 8, so the environment is set only on a document that exists.
        if (doc != nullptr) {
            doc->setEnvironment(documentEnvironment(false, Decimal::Rounding::HalfUp, shift));
        }
        return doc;
    }

    // The model record below is made with this same key. Sealing verifies that record against the
    // key it is given, so a test that seals with another key gets a refusal.
    const Bytes& key = kDocumentKey;
    ModelData model = validModel(kDocumentKey);
    RegData reg = regWithTaxRates();
    Cashier cashier = documentCashier();
    // Shift 12 with four receipts made and 1,000.00 in the drawer.
    DocumentEnvironment::ShiftValues shift{12, 4, 100000};
};

// A document whose stored form is padded to a chosen length.
class PaddedDocument : public BaseWorkDocument {
  public:
    // The type is fixed to a shift closing. The chosen size must leave room for the base part and
    // one more record header, because toStored subtracts both from it.
    PaddedDocument(const ModelData* model, const RegData* reg, std::size_t storedSize)
        : BaseWorkDocument(DocumentType::ShiftClose, model, reg), storedSize_(storedSize) {}
    std::shared_ptr<BaseDocument> clone() const override { return nullptr; }
    std::string title() const override { return "T"; }
    // Succeeds without keeping the time or looking at the end data. The size limit test goes
    // straight to seal and does not call it.
    std::int32_t finish(std::uint32_t, const Bytes&, const Bytes&, tag::Number&) override {
        return 0;
    }
    Bytes toStored() const override {
        Bytes out = BaseWorkDocument::toStored();
        // The header of the padding record counts towards the size as well. With a base part of 60
        // bytes and a chosen size of 4096, the 4-byte header leaves 4096 - 60 - 4 = 4032 bytes of
        // padding. The subtraction is unsigned, so a chosen size below the base part plus the
        // header would wrap to a huge length.
        const std::size_t padding = storedSize_ - out.size() - TagRecord::kHeaderBytes;
        TagRecord(12000, Bytes(padding, 0x20)).appendTo(out);
        return out;
    }
    Bytes signData() const override { return toStored(); }

  private:
    std::size_t storedSize_;
};

// The table holds each type byte from 1 to 7 with the title it must print. The receipt, type 3,
// has an empty title, so an empty string is an expected value here and not a gap in the table.
TEST_F(DocumentTest, FactoryMakesEachTypeAndNothingElse) {
    const std::vector<std::pair<std::uint8_t, std::string>> titles = {
        {1, cp("Отчет о фискализации/перерегистрации")},
        {2, cp("Z-Отчет")},
        {3, ""},
        {4, cp("Отчет о закрытии архива")},
        {5, cp("Внесение")},
        {6, cp("Выплата")},
        {7, cp("Открытие смены")},
    };
    for (const auto& [type, title] : titles) {
        const std::shared_ptr<BaseWorkDocument> doc = make(type);
        // Without the cast the message would show the type as a character, since a std::uint8_t is
        // streamed as one. The assertion ends the test before a null document is used.
        ASSERT_NE(doc, nullptr) << int(type);
        EXPECT_EQ(doc->typeByte(), type);
        EXPECT_EQ(doc->title(), title);
        EXPECT_EQ(doc->cashier().name, "Ivanova");
        // Type 1 is let through here whatever canOpen returns; the last check of the test pins it
        // down as false for a new registration report.
        EXPECT_TRUE(doc->canOpen() || type == 1);
    }
    // 0 and 8 are the values just outside the range of known types.
    EXPECT_EQ(make(0), nullptr);
    EXPECT_EQ(make(8), nullptr);
    // A registration report starts from an empty registration record.
    EXPECT_FALSE(make(1)->regData().isValid());
    EXPECT_FALSE(make(1)->canOpen());
}

// Pins the byte layout that stored documents depend on. A changed tag, order or integer width
// would make documents already in an archive unreadable, and a round trip alone would not notice,
// because writer and reader would change together.
TEST_F(DocumentTest, StoredHeaderBytes) {
    const std::shared_ptr<BaseWorkDocument> doc = make(2);
    doc->setCashierName("A");
    doc->setNumber(5);
    doc->setRegistrationNumber(1);
    doc->setDateTime(0x5F000000);
    doc->setFiscalSign(7);
    // The type byte comes first, then records of a two-byte tag, a two-byte length and the value,
    // all little-endian. 0x20, 0x2B is 0x2B20 = 11040, the number. The others are 12117 for the
    // registration number, 11021 for the cashier's name, 11012 for the time and 11077 for the
    // fiscal sign. That makes 1 + 8 + 8 + 5 + 8 + 8 = 38 bytes.
    const Bytes expected = {2, 0x20, 0x2B, 4,    0,    5,    0, 0, 0,   0x55, 0x2F, 4, 0,
                            1, 0,    0,    0,    0x0D, 0x2B, 1, 0, 'A', 0x04, 0x2B, 4, 0,
                            0, 0,    0,    0x5F, 0x45, 0x2B, 4, 0, 7,   0,    0,    0};
    const Bytes stored = doc->toStored();
    // A shift closing appends records of its own after these, so only the front is compared. The
    // size is asserted first because the iterator range below would otherwise run past the end of
    // a shorter form.
    ASSERT_GE(stored.size(), expected.size());
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + static_cast<long>(expected.size())), expected);
}

// The setter is given 300 bytes and the cut is looked for in the stored record, whose length field
// must say 256 as well.
TEST_F(DocumentTest, CashierNameIsCutTo256BytesInTheStoredForm) {
    const std::shared_ptr<BaseWorkDocument> doc = make(7);
    doc->setCashierName(std::string(300, 'n'));
    TagRecord name;
    // The name record starts after the type byte and two records of 8 bytes each, the number and
    // the registration number: a 4-byte header and a 4-byte value. 1 + 2 * 8 = 17.
    std::size_t offset = 1 + 2 * 8;
    const Bytes stored = doc->toStored();
    ASSERT_TRUE(name.parseAt(stored.data(), stored.size(), offset));
    EXPECT_EQ(name.tag(), 11021);
    EXPECT_EQ(name.length(), 256u);
}

// The begin data are optional: a length byte followed by that many bytes of name. Without a name
// the cashier given at construction stays.
TEST_F(DocumentTest, BeginTakesTheCashierNameAndTheShift) {
    struct Case {
        Bytes data;
        std::int32_t status;
        std::string name;
    };
    // A length of 3 with two bytes behind it is refused and leaves the old name in place. A length
    // of 1 with two bytes behind it is accepted: the name is "A" and the spare byte is ignored. A
    // length of 0 counts as no name given.
    const Case cases[] = {
        {{}, StatusCode::kOk, "Ivanova"},
        {{0x00}, StatusCode::kOk, "Ivanova"},
        {{0x03, 'A', 'B'}, StatusCode::kBadCashierName, "Ivanova"},
        {{0x02, 'A', 'B'}, StatusCode::kOk, "AB"},
        {{0x01, 'A', 'B'}, StatusCode::kOk, "A"},
    };
    for (const Case& c : cases) {
        const std::shared_ptr<BaseWorkDocument> doc = make(2);
        EXPECT_EQ(doc->begin(c.data), c.status) << toHex(c.data);
        EXPECT_EQ(doc->cashier().name, c.name) << toHex(c.data);
        // Checked for the refused case too: a bad name does not disturb the shift, which for a
        // closing is the current one, 12.
        EXPECT_EQ(doc->shift(), 12);
    }
}

TEST_F(DocumentTest, AddTagTakesOnlyTheCashierName) {
    // Types 1 and 3 are left out because they accept further tags: registration values in the one,
    // items in the other.
    for (const std::uint8_t type :
         {std::uint8_t{2}, std::uint8_t{4}, std::uint8_t{5}, std::uint8_t{6}, std::uint8_t{7}}) {
        const std::shared_ptr<BaseWorkDocument> doc = make(type);
        // Starts with one byte in it, so the check for emptiness below shows that addTag clears
        // the output and does not merely leave it alone.
        Bytes printed{1};
        EXPECT_EQ(doc->addTag(TagRecord::ofText(11021, "Petrov"), printed), StatusCode::kOk);
        EXPECT_EQ(doc->cashier().name, "Petrov");
        EXPECT_TRUE(printed.empty());
        // A registration report accepts tag 11048 and a receipt accepts the item that follows, so
        // both records are well formed and are refused here only because of the document's type.
        EXPECT_EQ(doc->addTag(TagRecord::ofText(11048, "X"), printed), StatusCode::kTagNotAccepted);
        EXPECT_EQ(doc->addTag(itemRecord("Milk", 100, Decimal(1, 1)), printed),
                  StatusCode::kTagNotAccepted);
    }
}

// Each case spoils one thing in an otherwise complete document. Refusal to seal and absence of a
// sign are checked separately, because a refused document may still have been signed.
TEST_F(DocumentTest, SealRefusesIncompleteDocuments) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas can capture nothing and reach the document and
        // the records only through the parameters.
        void (*change)(BaseWorkDocument&, ModelData&, RegData&);
        // A record that does not verify leaves the document unsigned.
        bool signs;
    };
    const Case cases[] = {
        {"cashier without a name",
         [](BaseWorkDocument& d, ModelData&, RegData&) { d.setCashierName(""); }, true},
        {"cashier without rights",
         [](BaseWorkDocument& d, ModelData&, RegData&) {
             Cashier c = d.cashier();
             // The name stays, so it is the lack of rights alone that stops the seal.
             c.rights = 0;
             d.setCashier(c);
         },
         true},
        {"registration record of another key",
         [](BaseWorkDocument& d, ModelData&, RegData& r) {
             // The record keeps its valid fields; only its check value now belongs to a key other
             // than the one passed to seal.
             r.computeCheck(kTestSerial, Bytes(16, 1));
             d.setRegData(r);
         },
         false},
        {"invalid registration record",
         [](BaseWorkDocument& d, ModelData&, RegData& r) {
             // The name is emptied and the check value is not computed again.
             r.setUserName("");
             d.setRegData(r);
         },
         false},
        {"factory record of another key",
         [](BaseWorkDocument& d, ModelData& m, RegData&) {
             m.computeCheck(Bytes(16, 1));
             d.setModelData(m);
         },
         false},
    };
    for (const Case& c : cases) {
        // The cases spoil copies, so the fixture's records stay good for the next round. The
        // document is made from the good records and the case then hands it the spoiled copy.
        ModelData m = model;
        RegData r = reg;
        const std::shared_ptr<BaseWorkDocument> doc = make(7);
        c.change(*doc, m, r);
        std::shared_ptr<DocDescriptor> descriptor;
        Bytes data;
        EXPECT_FALSE(doc->seal(descriptor, data, 9, 1, key, 0)) << c.what;
        // For the two cashier cases the sign is set although seal returned false, so a sign other
        // than 0 does not prove that a document was sealed.
        EXPECT_EQ(doc->fiscalSign() != 0, c.signs) << c.what;
    }
    // One document is tried three times. A zero in either number is refused, and the refusals
    // leave it fit for the good attempt at the end. No finish is needed for a shift opening to
    // seal.
    const std::shared_ptr<BaseWorkDocument> doc = make(7);
    std::shared_ptr<DocDescriptor> descriptor;
    Bytes data;
    EXPECT_FALSE(doc->seal(descriptor, data, 0, 1, key, 0)) << "number 0";
    EXPECT_FALSE(doc->seal(descriptor, data, 9, 0, key, 0)) << "registration number 0";
    EXPECT_TRUE(doc->seal(descriptor, data, 9, 1, key, 0));
}

TEST_F(DocumentTest, StoredFormLimitIs4096Bytes) {
    // The limit is inclusive: 4096 bytes still seal and one byte more does not.
    for (const auto& [size, seals] : {std::pair{std::size_t{4096}, true}, {4097, false}}) {
        PaddedDocument doc(&model, &reg, size);
        // PaddedDocument's constructor takes no cashier. Without one seal would refuse both sizes,
        // and the 4097 case would pass for the wrong reason.
        doc.setCashier(cashier);
        std::shared_ptr<DocDescriptor> descriptor;
        Bytes data;
        EXPECT_EQ(doc.seal(descriptor, data, 9, 1, key, 0), seals) << size;
        if (seals) {
            EXPECT_EQ(data.size(), size);
        }
    }
}

TEST_F(DocumentTest, DescriptorOfASealedDocument) {
    const std::shared_ptr<BaseWorkDocument> doc = make(7);
    tag::Number missing = 0;
    ASSERT_EQ(doc->finish(kNow, key, {}, missing), StatusCode::kOk);
    std::shared_ptr<DocDescriptor> descriptor;
    Bytes data;
    // The number, the registration number and the offset are built from bytes that all differ, so
    // a swapped field or byte order shows up in the getters below.
    ASSERT_TRUE(doc->seal(descriptor, data, 0x01020304, 0x0A0B0C0D, key, 0x1122334455667788));
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(descriptor->type(), 7);
    EXPECT_EQ(descriptor->number(), 0x01020304u);
    EXPECT_EQ(descriptor->dateTime(), kNow);
    // The environment is in shift 12 and an opening belongs to the shift it starts, 13. That holds
    // here although begin was not called.
    EXPECT_EQ(descriptor->shift(), 13);
    EXPECT_EQ(descriptor->fiscalSign(), doc->fiscalSign());
    EXPECT_EQ(descriptor->cashier(), 3);
    EXPECT_EQ(descriptor->dataLength(), data.size());
    EXPECT_EQ(descriptor->dataCrc(), Crc16::of(data));
    EXPECT_EQ(descriptor->dataOffset(), 0x1122334455667788u);
    EXPECT_EQ(descriptor->registrationNumber(), 0x0A0B0C0Du);
    // These six bytes carry no field, yet they lie inside the 38 bytes under the CRC, so they must
    // stay 0 for the CRC to be repeatable.
    for (std::size_t i = 32; i < 38; ++i) {
        EXPECT_EQ(descriptor->bytes()[i], 0) << i;
    }
    // The CRC covers bytes 0 to 37 with the registration number taken as 0.
    DocDescriptor withoutNumber = *descriptor;
    withoutNumber.setRegistrationNumber(0);
    EXPECT_EQ(descriptor->descriptorCrc(), Crc16::of(withoutNumber.bytes().data(), 38));
    // The descriptor holds a registration number other than 0, so a CRC over its bytes as they
    // stand differs. A reader has to zero the number before it compares.
    EXPECT_NE(descriptor->descriptorCrc(), Crc16::of(descriptor->bytes().data(), 38));
    // After seal the document itself holds the number and the sign, so its stored form equals the
    // bytes handed out.
    EXPECT_EQ(data, doc->toStored());
}

// Uses types 4 and 1, which add nothing to the base answer. The answer is number, sign and time in
// four little-endian bytes each, 12 in all, and the state summary is the type byte alone.
TEST_F(DocumentTest, CloseAnswerAndStateSummaryOfTheBase) {
    const std::shared_ptr<BaseWorkDocument> doc = make(4);
    doc->setNumber(0x11223344);
    doc->setFiscalSign(0xAABBCCDD);
    doc->setDateTime(0x01020304);
    EXPECT_EQ(doc->closeAnswer(),
              (Bytes{0x44, 0x33, 0x22, 0x11, 0xDD, 0xCC, 0xBB, 0xAA, 0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(doc->stateSummary(), Bytes{4});
    EXPECT_EQ(make(1)->closeAnswer().size(), 12u);
    EXPECT_EQ(make(1)->stateSummary(), Bytes{1});
}

// This is the way fields come back when a document is loaded: one call for each stored record,
// with the tag choosing the field. A tag the type does not know is printed and otherwise passed
// over.
TEST_F(DocumentTest, SetStoredTagReadsTheHeaderAndLogsTheRest) {
    const std::shared_ptr<BaseWorkDocument> doc = make(2);
    doc->setStoredTag(TagRecord(11012, Bytes{1, 2, 3, 4, 9, 9, 9, 9}));
    EXPECT_EQ(doc->dateTime(), 0x04030201u) << "the low 32 bits of an 8-byte time";
    doc->setStoredTag(TagRecord::ofU16(11038, 77));
    doc->setStoredTag(TagRecord::ofU32(11040, 5));
    doc->setStoredTag(TagRecord::ofU32(12117, 2));
    doc->setStoredTag(TagRecord::ofU32(11077, 99));
    doc->setStoredTag(TagRecord::ofText(11021, "Z"));
    EXPECT_EQ(doc->shift(), 77);
    EXPECT_EQ(doc->number(), 5u);
    EXPECT_EQ(doc->registrationNumber(), 2u);
    EXPECT_EQ(doc->fiscalSign(), 99u);
    EXPECT_EQ(doc->cashier().name, "Z");
    ::testing::internal::CaptureStdout();
    // Tag 11031 holds the amount of a cash document, which a shift closing does not know. The
    // printed line gives the tag, the length in bytes and the value in hexadecimal.
    doc->setStoredTag(TagRecord(11031, Bytes{0x0A, 0x1B, 0xFF}));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "setStoredTag UNKNOWN TAG 11031 3 0A1BFF\n");
}

TEST_F(DocumentTest, CopyToAndClone) {
    const std::shared_ptr<BaseWorkDocument> open = make(7);
    // begin makes the opening take shift 13 and the drawer's contents, the two fields checked on
    // the clone that the base part does not account for.
    ASSERT_EQ(open->begin({}), StatusCode::kOk);
    open->setNumber(8);
    open->setRegistrationNumber(1);
    open->setFiscalSign(42);
    open->setDateTime(kNow);

    const std::shared_ptr<BaseWorkDocument> other = make(2);
    // copyTo returns the target it was given even when the types differ and nothing is copied, so
    // the return value does not tell whether a copy took place.
    EXPECT_EQ(open->copyTo(other), other);
    EXPECT_EQ(other->number(), 0u) << "another type is left alone";
    EXPECT_EQ(open->copyTo(nullptr), nullptr);

    // clone returns the general document type, and the cast also proves that the copy is of the
    // same class as the source.
    const auto copy = std::dynamic_pointer_cast<CycleOpenDocument>(open->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->number(), 8u);
    EXPECT_EQ(copy->registrationNumber(), 1u);
    EXPECT_EQ(copy->fiscalSign(), 42u);
    EXPECT_EQ(copy->dateTime(), kNow);
    EXPECT_EQ(copy->shift(), 13);
    EXPECT_EQ(copy->cashInDrawer(), Decimal(100, 100000));
    // Comparing the stored bytes also catches a stored field that the checks above do not name.
    EXPECT_EQ(copy->toStored(), open->toStored());
}

// Every type is made, ended, sealed, stored as bytes and loaded back as the
// archive loads it: same stored form, fields, sign and print text.
class RoundTripTest : public DocumentTest {
  protected:
    // Returns the document ended but not yet sealed. EXPECT is used throughout because the ASSERT
    // macros return without a value and so do not compile in a function that returns one.
    std::shared_ptr<BaseWorkDocument> build(std::uint8_t type) {
        std::shared_ptr<BaseWorkDocument> doc = make(type);
        Bytes printed;
        tag::Number missing = 0;
        // A receipt's begin data start with its operation type, here 0. The other types take only
        // the optional name, and empty data keep the fixture's cashier.
        EXPECT_EQ(doc->begin(type == 3 ? Bytes{0, 0} : Bytes{}), StatusCode::kOk);
        Bytes end;
        switch (type) {
            case 1: {
                EXPECT_EQ(doc->addTag(TagRecord::ofText(11048, "OOO Vasilek"), printed), 0);
                EXPECT_EQ(doc->addTag(TagRecord::ofText(11187, "Shop 2"), printed), 0);
                EXPECT_EQ(doc->addTag(TagRecord::ofText(11009, "Tver"), printed), 0);
                // The rate slots have consecutive tags starting at 13105 for slot 0, so 13106
                // fills slot 1, the slot that the tax total below belongs to.
                EXPECT_EQ(doc->addTag(TagRecord::ofList(13106, {TagRecord::ofByte(13102, 1),
                                                                TagRecord::ofU16(13103, 2000),
                                                                TagRecord::ofText(13104, "VAT")}),
                                      printed),
                          0);
                // Twelve bytes of taxpayer number and then sixteen of registration number, 28
                // together, with no separator.
                const std::string numbers = std::string("770123456789") + "0000000002012345";
                end = Bytes(numbers.begin(), numbers.end());
                CounterBlock totals;
                totals.setHead(3);
                totals.setCashBalance(5000);
                totals.setReceiptCount(2);
                totals.setCount(0, 2);
                totals.setTotal(0, 5000);
                totals.setCash(0, 5000);
                totals.setTax(0, 1, 833);
                // The cast is unchecked and relies on the factory making this class for type 1, as
                // do the casts for types 2 and 4 below.
                static_cast<FiscalizationDocument&>(*doc).setPreviousTotals(totals);
                break;
            }
            case 3:
                // 1.5 units at 1099 come to 1648.5, not a whole number of kopecks, so the loaded
                // receipt must round just as the live one did.
                EXPECT_EQ(doc->addTag(itemRecord("Milk", 1099, Decimal(1000, 1500), 1,
                                                 {TagRecord::ofByte(11301, 3),
                                                  TagRecord::ofByte(11303, 1)}),
                                      printed),
                          StatusCode::kOk);
                EXPECT_EQ(doc->addTag(itemRecord("Bread", 4500, Decimal(1, 2), 3,
                                                 {TagRecord::ofText(12108, "pc")}),
                                      printed),
                          StatusCode::kOk);
                // Paid exactly: change is not stored, so a copy could not
                // show it.
                end = Bytes(16, 0);
                break;
            case 5:
            case 6:
                // The amount is one 8-byte little-endian number, here 150.50. For the payout it
                // must not exceed the 1,000.00 in the fixture's drawer, or finish would refuse it.
                end = Bytes(8, 0);
                le::put64(end.data(), 15050);
                break;
            default:
                break;
        }
        EXPECT_EQ(doc->finish(kNow, key, end, missing), StatusCode::kOk) << int(type);
        // The totals are not an input of finish, but the stored form contains them. Attached after
        // seal, they would make the document differ from its sealed bytes.
        if (type == 2) {
            CounterBlock totals;
            totals.setHead(12);
            totals.setCashInCount(1);
            totals.setCashInTotal(100);
            totals.setReceiptCount(3);
            totals.setCashBalance(12345);
            totals.setCount(2, 1);
            totals.setTotal(2, 700);
            totals.setCashless(2, 700);
            static_cast<CloseCycleDoc&>(*doc).setShiftTotals(totals);
        }
        // The archive closing carries two sets, one since the registration and one for the
        // archive. They use different kinds and amounts, so mixing them up on loading would be
        // noticed.
        if (type == 4) {
            auto& close = static_cast<ArchiveCloseDoc&>(*doc);
            CounterBlock since;
            since.setHead(40);
            since.setCount(1, 9);
            since.setTotal(1, 90000);
            since.setCash(1, 90000);
            since.setTax(1, 2, 8182);
            close.setSinceRegistration(since);
            CounterSummary archive;
            archive.setHead(44);
            archive.setCashOutCount(2);
            archive.setCashOutTotal(300);
            archive.setCount(3, 1);
            archive.setTotal(3, 50);
            archive.setCash(3, 50);
            close.setArchiveTotals(archive);
        }
        return doc;
    }

    // The stored data as the archive writes them.
    static Bytes storedData(BaseWorkDocument& doc, const Bytes& sealed) {
        // The stored form of a receipt is only its head, and its items are in the segments, so the
        // sealed bytes alone would not bring them back. For the other types the sealed bytes are
        // the whole.
        if (auto* receipt = dynamic_cast<ReceiptDoc*>(&doc)) {
            return receipt->storedSegments();
        }
        return sealed;
    }

    // Joins the texts a document can print into one string of bytes for comparing a live document
    // with its loaded copy. The order is fixed but is not meant to be that of the paper.
    static Bytes printText(const BaseWorkDocument& doc) {
        Bytes out = doc.printHeader();
        const Bytes footer = doc.printFooter(true);
        out.insert(out.end(), footer.begin(), footer.end());
        if (const auto* close = dynamic_cast<const CloseCycleDoc*>(&doc)) {
            const Bytes totals = close->totalsText();
            out.insert(out.end(), totals.begin(), totals.end());
        }
        if (const auto* archive = dynamic_cast<const ArchiveCloseDoc*>(&doc)) {
            const Bytes totals = archive->countersText();
            out.insert(out.end(), totals.begin(), totals.end());
        }
        if (const auto* registration = dynamic_cast<const FiscalizationDocument*>(&doc)) {
            // A registration report has an empty printHeader, so its heading and totals appear
            // only in this text.
            const Bytes report = registration->reportText(FiscalizationDocument::Mark::None);
            out.insert(out.end(), report.begin(), report.end());
        }
        return out;
    }
};

TEST_F(RoundTripTest, EveryTypeReadsBackWithItsSign) {
    for (std::uint8_t type = 1; type <= 7; ++type) {
        SCOPED_TRACE("type " + std::to_string(type));
        const std::shared_ptr<BaseWorkDocument> doc = build(type);
        std::shared_ptr<DocDescriptor> descriptor;
        Bytes sealed;
        // The registration report has 30 both as its number and as its registration number. The
        // others come after it as 31 and refer back to 30.
        const std::uint32_t number = type == 1 ? 30 : 31;
        ASSERT_TRUE(doc->seal(descriptor, sealed, number, 30, key, 16777220));
        ASSERT_NE(doc->fiscalSign(), 0u);
        EXPECT_TRUE(doc->verifySign(key, kTestSerial));
        const Bytes data = storedData(*doc, sealed);

        ::testing::internal::CaptureStdout();
        // Nothing is taken from doc itself: the copy comes from the descriptor, the bytes and the
        // fixture's records, so a field missing from the stored form fails a check below.
        const std::shared_ptr<BaseWorkDocument> loaded =
            reloadDocument(*descriptor, data, model, reg, documentEnvironment());
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "every tag is known";
        ASSERT_NE(loaded, nullptr);
        if (type == 1) {
            // A loaded report has no check value: whoever prints it first
            // seals the loaded fields again.
            RegData loadedReg = loaded->regData();
            // The signed data begin with the check value of the report's registration record. With
            // that value absent the sign cannot match, and computing it again from the same
            // fields, serial and key restores the match.
            EXPECT_FALSE(loaded->verifySign(key, kTestSerial));
            loadedReg.computeCheck(kTestSerial, key);
            loaded->setRegData(loadedReg);
            EXPECT_TRUE(loadedReg.equals(doc->regData()));
        }
        EXPECT_EQ(loaded->toStored(), sealed);
        // For a receipt this compares the segments, and so the items, which the line above does
        // not cover.
        EXPECT_EQ(storedData(*loaded, loaded->toStored()), data);
        EXPECT_EQ(loaded->number(), number);
        EXPECT_EQ(loaded->registrationNumber(), 30u);
        EXPECT_EQ(loaded->shift(), doc->shift());
        EXPECT_EQ(loaded->dateTime(), kNow);
        EXPECT_EQ(loaded->fiscalSign(), doc->fiscalSign());
        EXPECT_TRUE(loaded->verifySign(key, kTestSerial));
        EXPECT_EQ(printText(*loaded), printText(*doc));

        // Any changed byte of the signed data breaks the sign.
        loaded->setDateTime(kNow + 1);
        EXPECT_FALSE(loaded->verifySign(key, kTestSerial));
        // The right time is put back first, so the failure that follows is due to the wrong key
        // alone.
        loaded->setDateTime(kNow);
        EXPECT_FALSE(loaded->verifySign(Bytes(16, 1), kTestSerial));
    }
}

// After a store that failed, a second seal must sign the same bytes: the
// signed data never carry the sign of the first attempt.
TEST_F(RoundTripTest, ResealingGivesTheSameVerifiableSign) {
    for (std::uint8_t type = 1; type <= 7; ++type) {
        SCOPED_TRACE("type " + std::to_string(type));
        const std::shared_ptr<BaseWorkDocument> doc = build(type);
        std::shared_ptr<DocDescriptor> first;
        std::shared_ptr<DocDescriptor> second;
        Bytes firstData;
        Bytes secondData;
        // Both seals get the same number, registration number and offset, so a difference could
        // come only from what the first one left in the document.
        ASSERT_TRUE(doc->seal(first, firstData, 30, 30, key, 0));
        const std::uint32_t sign = doc->fiscalSign();
        ASSERT_TRUE(doc->seal(second, secondData, 30, 30, key, 0));
        EXPECT_EQ(doc->fiscalSign(), sign);
        EXPECT_EQ(secondData, firstData);
        // The descriptors include the data's CRC and the sign, so this would also show a second
        // seal that describes other data than the first.
        EXPECT_EQ(*second, *first);
        EXPECT_TRUE(doc->verifySign(key, kTestSerial));
    }
}

// The receipt's sign covers its own stored head with a sign of 0 in it.
TEST_F(RoundTripTest, ReceiptSignCoversItsHeadWithSignZero) {
    const std::shared_ptr<BaseWorkDocument> doc = build(3);
    std::shared_ptr<DocDescriptor> descriptor;
    Bytes data;
    ASSERT_TRUE(doc->seal(descriptor, data, 31, 30, key, 0));
    const std::uint32_t sign = doc->fiscalSign();
    // Seal has written the sign into the document and so into its stored head. It is set back to 0
    // to get the head as it was when it was signed.
    doc->setFiscalSign(0);
    // The sign is the CRC-32 of the key, the serial number, the head and the four-byte check value
    // of the registration record, in this order. A CRC depends on order, so the parts cannot be
    // exchanged.
    Bytes signedText = key;
    const std::string serial = kTestSerial;
    signedText.insert(signedText.end(), serial.begin(), serial.end());
    const Bytes head = doc->toStored();
    signedText.insert(signedText.end(), head.begin(), head.end());
    le::append32(signedText, reg.checkValue());
    EXPECT_EQ(Crc32::of(signedText), sign);
}

}  // namespace
