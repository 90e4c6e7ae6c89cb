/*
 * Tests what each document type other than the receipt adds to the common base: its end data,
 * close answer, stored form, signed data and printed text. Expected bytes are put together by hand
 * or with the same printtext and counter helpers and then compared whole, so order counts as much
 * as content. OtherDocumentsTest covers the cash, shift and archive closing documents, using one
 * registration record and one set of shift values. RegistrationTest extends it with a report that
 * fills its own registration record through addTag and seals that record in finish.
 */
#include "bookkeeping/counters.h"
#include "bookkeeping/printtext.h"
#include "codec/statuscode.h"
#include "documents/archiveclosedoc.h"
#include "documents/cashctrldocument.h"
#include "documents/closecycledoc.h"
#include "documents/cycleopendocument.h"
#include "documents/fiscalizationdocument.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/documentfixtures.h"

namespace {

using namespace testing_support;

constexpr std::uint32_t kNow = 1700000200;

// Builds the end data of a cash document. A negative amount is passed on as its two's complement,
// so -5 becomes 0xFFFFFFFFFFFFFFFB and finish has to read it back as signed.
Bytes amountData(std::int64_t kopecks) {
    Bytes data(8, 0);
    le::put64(data.data(), static_cast<std::uint64_t>(kopecks));
    return data;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Renders with the same false argument as the other expected texts here, so that the pieces can be
// joined and compared byte by byte.
Bytes line(const std::string& text, std::uint8_t flags, std::uint8_t font = 1) {
    return printtext::line(text, flags, font).render(false);
}

class OtherDocumentsTest : public ::testing::Test {
  protected:
    // The heading comes from the fixture's registration record. A registration report prints from
    // its own record, so ReportTextAndStoredForm builds its header separately.
    Bytes commonHeader(const std::string& title) const {
        return join({printtext::headingBlock(reg)->render(false),
                     line(title, printtext::kCentredBold),
                     line(cp("КАССИР\tIvanova"), printtext::kNormal)});
    }

    ModelData model = validModel(kDocumentKey);
    RegData reg = regWithTaxRates();
    Cashier cashier = documentCashier();
    // Shift 12 with four receipts made and 60.00 in the drawer.
    DocumentEnvironment::ShiftValues shift{12, 4, 6000};
};

// Covers the edges of both limits. Money put in may reach 100000000000 kopecks, and money paid out
// may reach the 6000 in the drawer, with one kopeck more refused in each case. Zero and negative
// amounts give the drawer status for either type. End data must be exactly 8 bytes long, so 7 and
// 9 both count as a missing amount.
TEST_F(OtherDocumentsTest, CashFinishChecksTheAmount) {
    struct Case {
        DocumentType type;
        Bytes data;
        std::int32_t status;
    };
    const Case cases[] = {
        {DocumentType::CashIn, amountData(100000000000), StatusCode::kOk},
        {DocumentType::CashIn, amountData(100000000001), StatusCode::kCashInTooLarge},
        {DocumentType::CashIn, amountData(0), StatusCode::kDrawerShort},
        {DocumentType::CashIn, amountData(-5), StatusCode::kDrawerShort},
        {DocumentType::CashOut, amountData(6000), StatusCode::kOk},
        {DocumentType::CashOut, amountData(6001), StatusCode::kDrawerShort},
        {DocumentType::CashOut, amountData(-1), StatusCode::kDrawerShort},
        {DocumentType::CashOut, Bytes(7, 1), StatusCode::kMissingTag},
        {DocumentType::CashIn, Bytes(9, 1), StatusCode::kMissingTag},
    };
    for (const Case& c : cases) {
        CashCtrlDocument doc(c.type, &model, &reg, &cashier);
        doc.setShiftValues(shift);
        tag::Number missing = 0;
        EXPECT_EQ(doc.finish(kNow, kDocumentKey, c.data, missing), c.status) << toHex(c.data);
        // The tag is filled in only for the missing-tag status. Any other refusal leaves it at 0,
        // so callers should look at the status first.
        EXPECT_EQ(missing, c.status == StatusCode::kMissingTag ? 11031 : 0) << toHex(c.data);
        // The time is taken even when the amount is refused.
        EXPECT_EQ(doc.dateTime(), kNow);
    }
    // No cashier is passed here and the amount is good, so the missing name, tag 11021, is the
    // only reason for the refusal.
    CashCtrlDocument nameless(DocumentType::CashIn, &model, &reg);
    tag::Number missing = 0;
    EXPECT_EQ(nameless.finish(kNow, kDocumentKey, amountData(5), missing), StatusCode::kMissingTag);
    EXPECT_EQ(missing, 11021);
}

// A refused finish must not leave the document stuck: until a good amount arrives it cannot be
// sealed, and then it seals with the values of the later call.
TEST_F(OtherDocumentsTest, CashDocumentEndedTwiceKeepsTheSecondEnd) {
    CashCtrlDocument doc(DocumentType::CashIn, &model, &reg, &cashier);
    doc.setShiftValues(shift);
    tag::Number missing = 0;
    ASSERT_EQ(doc.finish(kNow, kDocumentKey, amountData(0), missing), StatusCode::kDrawerShort);
    std::shared_ptr<DocDescriptor> descriptor;
    Bytes data;
    EXPECT_FALSE(doc.seal(descriptor, data, 5, 1, kDocumentKey, 0)) << "no amount yet";
    // The later time lets the descriptor show which of the two calls it was filled from.
    ASSERT_EQ(doc.finish(kNow + 9, kDocumentKey, amountData(150), missing), StatusCode::kOk);
    ASSERT_TRUE(doc.seal(descriptor, data, 5, 1, kDocumentKey, 0));
    EXPECT_EQ(descriptor->dateTime(), kNow + 9);
    EXPECT_EQ(doc.cashAmount().format(), "1.50");
}

TEST_F(OtherDocumentsTest, CashDocumentAnswerStoredFormAndPrint) {
    CashCtrlDocument doc(DocumentType::CashOut, &model, &reg, &cashier);
    doc.setShiftValues(shift);
    ASSERT_EQ(doc.begin({}), StatusCode::kOk);
    tag::Number missing = 0;
    ASSERT_EQ(doc.finish(kNow, kDocumentKey, amountData(150), missing), StatusCode::kOk);
    // Number and sign are set by hand instead of through seal, so that the expected bytes are
    // known beforehand.
    doc.setNumber(9);
    doc.setFiscalSign(0x01020304);
    // The answer gives the drawer it is handed, the one after the document.
    doc.setShiftValues({12, 4, 5850});
    Bytes answer = {9, 0, 0, 0, 4, 3, 2, 1};
    le::append32(answer, kNow);
    // The answer goes on with the shift in two bytes and the drawer in eight, little-endian: 0xDA,
    // 0x16 is 0x16DA = 5850, which is 6000 - 150.
    const Bytes tail = {12, 0, 0xDA, 0x16, 0, 0, 0, 0, 0, 0};
    answer.insert(answer.end(), tail.begin(), tail.end());
    EXPECT_EQ(doc.closeAnswer(), answer);

    // The qualified call gets the base part alone. The amount, in an integer form of variable
    // length, and then the shift must follow it in this order.
    Bytes stored = doc.BaseWorkDocument::toStored();
    TagRecord::ofVarUInt(11031, 150).appendTo(stored);
    TagRecord::ofU16(11038, 12).appendTo(stored);
    EXPECT_EQ(doc.toStored(), stored);

    // The amount goes into the signed data as the text "1.50" and not as a number. A change in how
    // Decimal formats would therefore change the signs of cash documents.
    Bytes signData;
    le::append32(signData, reg.checkValue());
    le::append16(signData, 12);
    le::append32(signData, 9);
    le::append32(signData, kNow);
    const std::string text = "1.50";
    signData.insert(signData.end(), text.begin(), text.end());
    EXPECT_EQ(doc.signData(), signData);

    EXPECT_EQ(doc.printHeader(),
              join({commonHeader(cp("Выплата")), line(cp("\nСМЕНА\t12"), printtext::kNormal)}));
    // The amount line stands before the common footer and is the only part the cash document adds
    // to it.
    EXPECT_EQ(doc.printFooter(true), join({line(cp("НАЛ.\t1.50"), printtext::kEnlarged),
                                           doc.BaseWorkDocument::printFooter(true)}));
}

TEST_F(OtherDocumentsTest, ShiftOpenTakesTheNextShiftAndTheDrawer) {
    CycleOpenDocument doc(&model, &reg, &cashier);
    doc.setShiftValues(shift);
    // begin fixes both values: the shift becomes 12 + 1 = 13 and the drawer is copied into the
    // document.
    ASSERT_EQ(doc.begin({}), StatusCode::kOk);
    EXPECT_EQ(doc.shift(), 13);
    EXPECT_EQ(doc.cashInDrawer(), Decimal(100, 6000));
    // The drawer changing afterwards does not change the report.
    doc.setShiftValues({12, 4, 1});
    tag::Number missing = 0;
    // A shift opening needs no end data, and three stray bytes are ignored without an error.
    ASSERT_EQ(doc.finish(kNow, kDocumentKey, {1, 2, 3}, missing), StatusCode::kOk);
    EXPECT_EQ(doc.cashInDrawer(), Decimal(100, 6000));
    const Bytes answer = doc.closeAnswer();
    // The 12 bytes of the base answer and the shift in two.
    ASSERT_EQ(answer.size(), 14u);
    EXPECT_EQ(Bytes(answer.end() - 2, answer.end()), (Bytes{13, 0}));

    // Both lines belong to one print document, so they are rendered together and not joined from
    // two separate renderings.
    PrintDocument lines = PrintDocument::make(printtext::style(printtext::kNormal));
    lines.addLine(cp("\nСМЕНА\t13"));
    lines.addLine(cp("НАЛ. В КАССЕ\t60.00"));
    EXPECT_EQ(doc.printHeader(), join({commonHeader(cp("Открытие смены")), lines.render(false)}));
    EXPECT_EQ(doc.printFooter(false), doc.BaseWorkDocument::printFooter(false));

    Bytes signData;
    le::append32(signData, reg.checkValue());
    le::append16(signData, 13);
    // No number has been given yet, so the signed data carry 0 in its place.
    le::append32(signData, 0);
    le::append32(signData, kNow);
    EXPECT_EQ(doc.signData(), signData);
}

// A closing can exist without totals: it then stores only the base part and the shift, and prints
// no totals. Attached totals are written as one more record at the end.
TEST_F(OtherDocumentsTest, ShiftCloseCarriesItsTotals) {
    CloseCycleDoc doc(&model, &reg, &cashier);
    doc.setShiftValues(shift);
    ASSERT_EQ(doc.begin({}), StatusCode::kOk);
    tag::Number missing = 0;
    ASSERT_EQ(doc.finish(kNow, kDocumentKey, {}, missing), StatusCode::kOk);
    EXPECT_EQ(doc.shift(), 12);
    EXPECT_EQ(doc.closeAnswer().size(), 14u);
    EXPECT_EQ(doc.printHeader(),
              join({commonHeader(cp("Z-Отчет")), line(cp("\nСМЕНА\t12"), printtext::kNormal)}));
    EXPECT_EQ(doc.totalsText(), Bytes()) << "no totals attached";
    Bytes bare = doc.BaseWorkDocument::toStored();
    TagRecord::ofU16(11038, 12).appendTo(bare);
    EXPECT_EQ(doc.toStored(), bare);

    CounterBlock totals;
    totals.setHead(12);
    totals.setReceiptCount(1);
    totals.setCount(0, 1);
    totals.setTotal(0, 100);
    doc.setShiftTotals(totals);
    EXPECT_EQ(doc.totalsText(), printtext::render(printtext::blockTotals(
                                    &totals, printtext::BlockHeading::Shift, reg)));
    Bytes withTotals = bare;
    // The totals go under tag 11194, after the shift. The archive closing and the registration
    // report follow the same pattern of optional counters at the end.
    counters::countersToTlv(totals, 11194).appendTo(withTotals);
    EXPECT_EQ(doc.toStored(), withTotals);
    // A clone comes without the totals, so code that prints or stores a copy must attach them
    // again.
    EXPECT_EQ(std::dynamic_pointer_cast<CloseCycleDoc>(doc.clone())->shiftTotals(), nullptr);

    // Here the number comes before the shift, while the cash and opening documents sign the shift
    // first. The order must stay as it is, or stored closings would no longer verify.
    Bytes signData;
    le::append32(signData, reg.checkValue());
    le::append32(signData, 0);
    le::append16(signData, 12);
    le::append32(signData, kNow);
    EXPECT_EQ(doc.signData(), signData);
}

// Tests the three types that need no end data, so the empty cashier name is the only thing finish
// can object to. The time is set before the refusal.
TEST_F(OtherDocumentsTest, ShiftDocumentsNeedACashierName) {
    CloseCycleDoc close(&model, &reg);
    CycleOpenDocument open(&model, &reg);
    ArchiveCloseDoc archive(&model, &reg);
    for (BaseWorkDocument* doc : std::vector<BaseWorkDocument*>{&close, &open, &archive}) {
        tag::Number missing = 0;
        EXPECT_EQ(doc->finish(kNow, kDocumentKey, {}, missing), StatusCode::kMissingTag);
        EXPECT_EQ(missing, 11021);
        EXPECT_EQ(doc->dateTime(), kNow);
    }
}

TEST_F(OtherDocumentsTest, ArchiveCloseCountersAndStoredForm) {
    ArchiveCloseDoc doc(&model, &reg, &cashier);
    doc.setShiftValues(shift);
    tag::Number missing = 0;
    ASSERT_EQ(doc.finish(kNow, kDocumentKey, {}, missing), StatusCode::kOk);
    Bytes bare = doc.BaseWorkDocument::toStored();
    // The archive closing stores the shift although its signed data, checked at the end of the
    // test, leave the shift out.
    TagRecord::ofU16(11038, 12).appendTo(bare);
    EXPECT_EQ(doc.toStored(), bare) << "the base part and the shift only";
    EXPECT_EQ(doc.countersText(), Bytes());

    CounterBlock since;
    since.setHead(3);
    // The balance and the further payment sum are set so that the reload below shows which values
    // survive the tag form and which do not.
    since.setCashBalance(777);
    since.setOtherPayment(0, 1, 55);
    CounterSummary archive;
    archive.setHead(9);
    archive.setCount(2, 4);
    archive.setTotal(2, 400);
    doc.setSinceRegistration(since);
    doc.setArchiveTotals(archive);
    EXPECT_EQ(doc.countersText(),
              join({printtext::render(printtext::blockTotals(
                        &since, printtext::BlockHeading::SinceRegistration, reg)),
                    printtext::render(printtext::summaryTotals(&archive))}));
    // As with the shift closing, a clone does not take the counters along.
    EXPECT_EQ(std::dynamic_pointer_cast<ArchiveCloseDoc>(doc.clone())->sinceRegistration(),
              nullptr);

    std::shared_ptr<DocDescriptor> descriptor;
    Bytes data;
    // The counters are in place by now, so the sealed bytes contain both sets and the reload can
    // bring them back.
    ASSERT_TRUE(doc.seal(descriptor, data, 50, 1, kDocumentKey, 0));
    const auto loaded =
        std::dynamic_pointer_cast<ArchiveCloseDoc>(reloadDocument(*descriptor, data, model, reg));
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->sinceRegistration(), nullptr);
    ASSERT_NE(loaded->archiveTotals(), nullptr);
    // The further payment sums are not part of the tag form.
    since.setOtherPayment(0, 1, 0);
    // Loading fills in the kind number of each of the four entries, while the blocks built here
    // left them unset. The expected values are adjusted to match what comes back.
    for (std::size_t entry = 0; entry < 4; ++entry) {
        since.setKind(entry, static_cast<std::uint8_t>(entry));
        archive.setKind(entry, static_cast<std::uint8_t>(entry));
    }
    EXPECT_EQ(*loaded->sinceRegistration(), since);
    EXPECT_EQ(*loaded->archiveTotals(), archive);

    // Three values only: check value, number and time. The number is 50 because seal has set it by
    // now.
    Bytes signData;
    le::append32(signData, reg.checkValue());
    le::append32(signData, 50);
    le::append32(signData, kNow);
    EXPECT_EQ(doc.signData(), signData);
}

// The reports are built without the fixture's registration record, since they collect a new one
// from tags.
class RegistrationTest : public OtherDocumentsTest {
  protected:
    // Gives a report with everything finish asks for except the taxpayer and registration numbers,
    // which arrive with the end data. Each call makes a new one, so a test can spoil it freely.
    std::unique_ptr<FiscalizationDocument> filled() {
        auto owned = std::make_unique<FiscalizationDocument>(&model, &cashier);
        FiscalizationDocument& doc = *owned;
        Bytes printed;
        EXPECT_EQ(doc.addTag(TagRecord::ofText(11048, "OOO Vasilek"), printed), 0);
        EXPECT_EQ(doc.addTag(TagRecord::ofText(11187, "Shop 2"), printed), 0);
        EXPECT_EQ(doc.addTag(TagRecord::ofText(11009, "Tver"), printed), 0);
        EXPECT_EQ(doc.addTag(rateRecord(13105, 1, 2000, "VAT"), printed), 0);
        return owned;
    }

    static TagRecord rateRecord(tag::Number slot, std::uint8_t method, std::uint16_t rate,
                                const std::string& name) {
        return TagRecord::ofList(slot,
                                 {TagRecord::ofByte(13102, method), TagRecord::ofU16(13103, rate),
                                  TagRecord::ofText(13104, name)});
    }

    // Lays the two numbers out in fixed fields of 12 and 16 bytes, 28 in all, padded with zero
    // bytes. A longer value would be cut by the resize, so the tests pass no more than the field
    // holds.
    static Bytes endData(const std::string& inn, const std::string& regNumber) {
        Bytes data(inn.begin(), inn.end());
        data.resize(12, 0);
        data.insert(data.end(), regNumber.begin(), regNumber.end());
        data.resize(28, 0);
        return data;
    }
};

TEST_F(RegistrationTest, AddTagTakesTextsAndTaxRates) {
    const auto owned = filled();
    FiscalizationDocument& doc = *owned;
    Bytes printed;
    // A tag sent twice replaces the earlier value and is not an error.
    EXPECT_EQ(doc.addTag(TagRecord::ofText(11048, "Second"), printed), 0);
    EXPECT_EQ(doc.regData().userName(), "Second");
    struct Case {
        const char* what;
        TagRecord record;
        std::int32_t status;
    };
    // The refused values share one status; only a tag the report does not know gets another. A tax
    // rate must be a list, must have a name and must have no child outside its own three.
    const Case cases[] = {
        {"empty name", TagRecord::ofText(11048, ""), StatusCode::kBadRegistrationValue},
        {"name of 256 bytes", TagRecord::ofText(11048, std::string(256, 'n')),
         StatusCode::kBadRegistrationValue},
        {"empty place", TagRecord::ofText(11187, ""), StatusCode::kBadRegistrationValue},
        {"address of 256 bytes", TagRecord::ofText(11009, std::string(256, 'a')),
         StatusCode::kBadRegistrationValue},
        {"rate name of 31 bytes", rateRecord(13105, 0, 100, std::string(31, 'r')),
         StatusCode::kBadRegistrationValue},
        // The slot keeps 29 bytes: a longer name is refused, not cut.
        {"rate name of 30 bytes", rateRecord(13105, 0, 100, std::string(30, 'r')),
         StatusCode::kBadRegistrationValue},
        {"rate without a name", TagRecord::ofList(13105, {TagRecord::ofU16(13103, 100)}),
         StatusCode::kBadRegistrationValue},
        {"rate with another child",
         TagRecord::ofList(13105, {TagRecord::ofText(13104, "X"), TagRecord::ofByte(11301, 1)}),
         StatusCode::kBadRegistrationValue},
        {"rate that is no list", TagRecord(13105, Bytes{1, 2, 3}),
         StatusCode::kBadRegistrationValue},
        {"another tag", TagRecord::ofText(11037, "123"), StatusCode::kTagNotAccepted},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(doc.addTag(c.record, printed), c.status) << c.what;
    }
    // All the cases ran against one document, so these checks show that none of the refusals
    // changed what had been accepted before.
    EXPECT_EQ(doc.regData().userName(), "Second");
    EXPECT_EQ(doc.regData().settlementPlace(), "Shop 2");
    EXPECT_EQ(doc.regData().settlementAddress(), "Tver");
    EXPECT_EQ(doc.regData().taxRate(0).name(), "VAT") << "a refused record leaves the slot";
    EXPECT_EQ(doc.regData().taxRate(0).rate(), 2000);

    // Slot 13109 - 13105 = 4 gets the longest name that fits, 29 bytes. The rate 0x7FFF has 15
    // bits set and keeps 14 of them, which gives 0x3FFF, while the method remains intact.
    EXPECT_EQ(doc.addTag(rateRecord(13109, 2, 0x7FFF, std::string(29, 'r')), printed), 0);
    EXPECT_EQ(doc.regData().taxRate(4).name(), std::string(29, 'r'));
    EXPECT_EQ(doc.regData().taxRate(4).rate(), 0x3FFF) << "the low 14 bits";
    EXPECT_EQ(doc.regData().taxRate(4).method(), 2);
    EXPECT_EQ(doc.addTag(TagRecord::ofText(11021, "Petrov"), printed), 0);
    EXPECT_EQ(doc.cashier().name, "Petrov");
}

TEST_F(RegistrationTest, FinishChecksInOrder) {
    struct Case {
        const char* what;
        Bytes end;
        tag::Number missing;
    };
    // A taxpayer number of 10 or 12 digits passes and one of 9 does not; zero bytes end a shorter
    // number, and what follows them is not looked at. The literal with the zero byte needs its
    // length given, and it is split in two because "\05" would be read as a single octal escape.
    const Case cases[] = {
        {"no end data and no earlier numbers", {}, 11018},
        {"inn with a space", endData("7701 34567", "0000000002012345"), 11018},
        {"inn of nine digits", endData("770123456", "0000000002012345"), 11018},
        {"inn digit after a zero byte",
         endData(std::string("7701234567\0"
                             "5",
                             12),
                 "0000000002012345"),
         0},
        {"registration number of nine digits", endData("7701234567", "000000000"), 11037},
        {"registration number with a letter", endData("7701234567", "00000000020123X5"), 11037},
        {"ten digits and zero bytes", endData("7701234567", "0000000002"), 0},
        {"sixteen digits", endData("770123456789", "0000000002012345"), 0},
    };
    for (const Case& c : cases) {
        const auto owned = filled();
        FiscalizationDocument& doc = *owned;
        tag::Number missing = 0;
        const std::int32_t status = doc.finish(kNow, kDocumentKey, c.end, missing);
        // A tag of 0 in the table stands for a finish that succeeds.
        EXPECT_EQ(status, c.missing == 0 ? StatusCode::kOk : StatusCode::kMissingTag) << c.what;
        EXPECT_EQ(missing, c.missing) << c.what;
    }

    // Both numbers are good from here on, so each case below fails only on the field it changes.
    const Bytes good = endData("7701234567", "0000000002012345");
    struct Missing {
        tag::Number tag;
        void (*change)(FiscalizationDocument&);
    };
    const Missing missingFields[] = {
        {11021, [](FiscalizationDocument& d) { d.setCashierName(""); }},
        {11048,
         [](FiscalizationDocument& d) {
             // The record is copied, changed and put back as a whole, so the other fields keep
             // their values.
             RegData r = d.regData();
             r.setUserName("");
             d.setRegData(r);
         }},
        {11187,
         [](FiscalizationDocument& d) {
             RegData r = d.regData();
             r.setSettlementPlace("");
             d.setRegData(r);
         }},
        {11009,
         [](FiscalizationDocument& d) {
             RegData r = d.regData();
             r.setSettlementAddress("");
             d.setRegData(r);
         }},
        {13105,
         [](FiscalizationDocument& d) {
             RegData r = d.regData();
             // Here nothing is removed: slot 0 holds a rate that finish does not accept, and it
             // reports the tag of that slot, 13105.
             r.setTaxRate(0, taxRate(100, 3, "M3"));
             d.setRegData(r);
         }},
    };
    for (const Missing& m : missingFields) {
        const auto owned = filled();
        FiscalizationDocument& doc = *owned;
        m.change(doc);
        tag::Number missing = 0;
        EXPECT_EQ(doc.finish(kNow, kDocumentKey, good, missing), StatusCode::kMissingTag);
        EXPECT_EQ(missing, m.tag);
    }
}

// finish computes the check value of the report's own record, with the end time as the
// registration time. Each further call computes it again, so the record verifies after every
// successful end.
TEST_F(RegistrationTest, FinishSealsTheNewRecordAndKeepsEarlierNumbers) {
    const auto owned = filled();
    FiscalizationDocument& doc = *owned;
    tag::Number missing = 0;
    ASSERT_EQ(doc.finish(kNow, kDocumentKey, endData("7701234567", "0000000002012345"), missing),
              StatusCode::kOk);
    EXPECT_TRUE(doc.regData().verifyCheck(kTestSerial, kDocumentKey));
    EXPECT_EQ(doc.regData().regDateTime(), kNow);
    // A later end without data keeps the numbers of the first.
    ASSERT_EQ(doc.finish(kNow + 1, kDocumentKey, {}, missing), StatusCode::kOk);
    EXPECT_EQ(doc.regData().inn(), "7701234567");
    EXPECT_EQ(doc.regData().regDateTime(), kNow + 1);

    // A registration after January 2038 seals a valid record; time 0 cannot.
    ASSERT_EQ(doc.finish(0x80000000u, kDocumentKey, {}, missing), StatusCode::kOk);
    EXPECT_TRUE(doc.regData().verifyCheck(kTestSerial, kDocumentKey));
    EXPECT_EQ(doc.regData().regDateTime(), 0x80000000u);
    EXPECT_EQ(doc.finish(0, kDocumentKey, {}, missing), StatusCode::kRegistrationInvalid);
}

TEST_F(RegistrationTest, ReportTextAndStoredForm) {
    const auto owned = filled();
    FiscalizationDocument& doc = *owned;
    // The base header would normally start the print; a registration report leaves it empty and
    // puts all its text into reportText.
    EXPECT_EQ(doc.printHeader(), Bytes());
    tag::Number missing = 0;
    ASSERT_EQ(doc.finish(kNow, kDocumentKey, endData("7701234567", "0000000002012345"), missing),
              0);
    // Built from the report's own record and not from the fixture's, which holds other values.
    const Bytes header =
        join({printtext::headingBlock(doc.regData())->render(false),
              line(cp("Отчет о фискализации/перерегистрации"), printtext::kCentredBold),
              line(cp("КАССИР\tIvanova"), printtext::kNormal)});
    EXPECT_EQ(doc.reportText(FiscalizationDocument::Mark::None),
              join({header, doc.printFooter(true)}))
        << "the first registration prints no totals";
    CounterBlock totals;
    totals.setHead(7);
    doc.setPreviousTotals(totals);
    const Bytes totalsText = printtext::render(
        printtext::blockTotals(&totals, printtext::BlockHeading::SinceRegistration, doc.regData()));
    // The mark stands between the header and the totals for a preview and for a copy alike. Only
    // the line itself differs.
    EXPECT_EQ(doc.reportText(FiscalizationDocument::Mark::Preview),
              join({header, line(cp("ПРЕДВАРИТЕЛЬНАЯ ПЕЧАТЬ"), printtext::kCentredBold), totalsText,
                    doc.printFooter(true)}));
    EXPECT_EQ(
        doc.reportText(FiscalizationDocument::Mark::Copy),
        join({header, printtext::copyLine().render(false), totalsText, doc.printFooter(true)}));

    // The whole registration record follows the base part, and the earlier totals come last under
    // tag 11158. No shift is stored, unlike in the other types here.
    Bytes stored = doc.BaseWorkDocument::toStored();
    doc.regData().toTagList().appendTo(stored);
    counters::countersToTlv(totals, 11158).appendTo(stored);
    EXPECT_EQ(doc.toStored(), stored);

    // The check value is that of the new record, so the sign depends on the registration data
    // through it. The number is still 0.
    Bytes signData;
    le::append32(signData, doc.regData().checkValue());
    le::append32(signData, 0);
    le::append32(signData, kNow);
    EXPECT_EQ(doc.signData(), signData);
    // The report's own record is sealed by finish; only the factory record
    // must verify for the sign.
    EXPECT_TRUE(doc.computeSign(kDocumentKey, kTestSerial));
    ModelData foreign = model;
    // The factory record keeps its fields but is sealed with another key, so it no longer verifies
    // against the one passed to computeSign.
    foreign.computeCheck(Bytes(16, 1));
    doc.setModelData(foreign);
    EXPECT_FALSE(doc.computeSign(kDocumentKey, kTestSerial));
}

TEST_F(RegistrationTest, SetStoredTagFillsTheRecord) {
    FiscalizationDocument doc(&model);
    doc.setStoredTag(TagRecord::ofU32(11041, 0xA1B2C3D4));
    // One stored time fills two fields: the document's own and the registration time in its
    // record.
    doc.setStoredTag(TagRecord::ofU32(11012, kNow));
    doc.setStoredTag(TagRecord::ofText(11018, "7701234567"));
    doc.setStoredTag(rateRecord(13107, 1, 1000, "R"));
    // The name has 30 bytes and a slot keeps 29. On loading there is no status to return, so the
    // record is dropped and slot 3 stays unused.
    doc.setStoredTag(rateRecord(13108, 1, 1000, std::string(30, 'x')));
    EXPECT_EQ(doc.regData().archiveId(), 0xA1B2C3D4u);
    EXPECT_EQ(doc.dateTime(), kNow);
    EXPECT_EQ(doc.regData().regDateTime(), kNow);
    EXPECT_EQ(doc.regData().inn(), "7701234567");
    EXPECT_EQ(doc.regData().taxRate(2).name(), "R");
    EXPECT_FALSE(doc.regData().taxRate(3).inUse()) << "a record that does not read is passed over";
    // Null until a counter record is read, which is how a first registration is told from a later
    // one.
    EXPECT_EQ(doc.previousTotals(), nullptr);
    CounterBlock totals;
    totals.setHead(2);
    doc.setStoredTag(counters::countersToTlv(totals, 11158));
    ASSERT_NE(doc.previousTotals(), nullptr);
    EXPECT_EQ(doc.previousTotals()->head(), 2);
}

}  // namespace
