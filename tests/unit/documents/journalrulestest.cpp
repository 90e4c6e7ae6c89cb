/*
 * Compares what a receipt does to the archive's totals when it is applied live with what it does
 * after being read back from its stored segments. The fixture ends a receipt from a table row. The
 * test reloads it, applies both versions through journalrules to equal starting states and
 * compares the resulting bytes. It then checks the section totals against the table, since two
 * equal states could both be wrong. The shift status is set outside the fixture's own members and
 * has to be reset after each test.
 */
#include "codec/statuscode.h"
#include "documents/journalrules.h"
#include "documents/receiptdoc.h"
#include "records/archivelayout.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/documentfixtures.h"

namespace {

using namespace testing_support;

constexpr std::uint32_t kNow = 1700000100;

// One line of a receipt. It is always sold in a quantity of 1, so the price is also the line total
// before any discount.
struct Item {
    std::int64_t priceKopecks;
    std::uint8_t section;   // 0: none given, the receipt takes section 1
    std::uint8_t discount;  // 0: none
};

struct ReceiptCase {
    const char* what;
    // Serves twice: as the single byte of begin data and as the index of the section totals the
    // receipt adds to.
    std::uint8_t operationType;
    std::vector<Item> items;
    bool byCard;
    // The line totals the receipt adds to its kind's section totals.
    std::map<std::size_t, std::int64_t> sectionSums;
};

class JournalRulesReceiptTest : public ::testing::Test {
  protected:
    // The shift status is shared state that outlives the fixture, so the destructor resets it.
    // Otherwise shift 12 would still be set for later tests in the same program.
    JournalRulesReceiptTest() { setShiftStatus(12, 4, 500000); }
    ~JournalRulesReceiptTest() override { FrStatus::resetStatus(); }

    // Takes a table row through begin, addTag and finish but does not seal it; the test fills in
    // the descriptor by hand.
    std::unique_ptr<ReceiptDoc> finished(const ReceiptCase& c) {
        auto receipt = std::make_unique<ReceiptDoc>(&model, &reg, &cashier);
        receipt->setEnvironment(env);
        EXPECT_EQ(receipt->begin({c.operationType}), StatusCode::kOk);
        Bytes printed;
        for (const Item& item : c.items) {
            TagList more;
            // A value of 0 in the table leaves the tag out altogether, which tests the receipt's
            // own default and is not the same as sending a 0.
            if (item.section != 0) {
                more.append(TagRecord::ofByte(tag::kSectionNumber, item.section));
            }
            if (item.discount != 0) {
                more.append(TagRecord::ofByte(tag::kDiscountNumber, item.discount));
            }
            EXPECT_EQ(receipt->addTag(itemRecord("Item", item.priceKopecks, Decimal(1, 1), 1, more),
                                      printed),
                      StatusCode::kOk);
        }
        // Paying exactly the receipt's own total means the table need not repeat it and no change
        // arises.
        const std::int64_t total = receipt->total().mantissa();
        Bytes paid(16, 0);
        // The end data are two 8-byte sums, cash at offset 0 and card at offset 8; the one not
        // used stays 0.
        le::put64(paid.data() + (c.byCard ? 8 : 0), static_cast<std::uint64_t>(total));
        tag::Number missing = 0;
        EXPECT_EQ(receipt->finish(kNow, kDocumentKey, paid, missing), StatusCode::kOk);
        return receipt;
    }

    // A shift under way: cash in the drawer, and earlier receipts in the
    // section totals of every kind.
    static ArchiveState shiftUnderWay() {
        ArchiveState state;
        CounterBlock shift;
        shift.setCashBalance(200000);
        state.setShiftBlock(shift);
        state.setRegistrationBlock(shift);
        for (std::size_t kind = 0; kind < OperationKind::kCount; ++kind) {
            SectionTotals totals;
            // Section 1 of every kind starts at 700, so a receipt that overwrote a total instead
            // of adding to it would be noticed.
            totals.setSum(1, 700);
            state.setSectionTotals(kind, totals);
        }
        return state;
    }

    ModelData model = validModel(kDocumentKey);
    RegData reg = regWithTaxRates();
    Cashier cashier = documentCashier();
    DocumentEnvironment env = documentEnvironment();
};

// The archive's totals count a receipt once when it is stored and again
// when fr_archive reads the journal back: both counts must be the same, or
// a sound journal fails its check and a broken one may pass.
TEST_F(JournalRulesReceiptTest, ReceiptReadBackChangesTheStateAsTheLiveOne) {
    // The expected sums are after discounts: 5000 with discount 1 counts as 4500, and 2000 with
    // discount 2 as 1500. Lines of one section are added up, as with 200 + 300 = 500 in section 3.
    const ReceiptCase cases[] = {
        {"sale", 0, {{10000, 0, 0}}, false, {{1, 10000}}},
        {"sale return", 2, {{3000, 2, 0}}, false, {{2, 3000}}},
        {"several sections by card",
         0,
         {{1000, 1, 0}, {200, 3, 0}, {300, 3, 0}, {450, 20, 0}},
         true,
         {{1, 1000}, {3, 500}, {20, 450}}},
        {"discounts", 0, {{5000, 4, 1}, {2000, 5, 2}}, false, {{4, 4500}, {5, 1500}}},
    };
    for (const ReceiptCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<ReceiptDoc> live = finished(c);
        DocDescriptor descriptor;
        descriptor.setType(DocDescriptor::kReceipt);
        descriptor.setNumber(40);
        descriptor.setShift(12);
        const std::shared_ptr<BaseWorkDocument> readBack =
            reloadDocument(descriptor, live->storedSegments(), model, reg, env);
        ASSERT_NE(readBack, nullptr);

        // Each version gets a state of its own, built the same way, so the second does not count
        // on top of the first.
        ArchiveState afterLive = shiftUnderWay();
        journalrules::applyToState(*live, descriptor, afterLive);
        ArchiveState afterReadBack = shiftUnderWay();
        journalrules::applyToState(*readBack, descriptor, afterReadBack);

        EXPECT_EQ(afterReadBack.bytes(), afterLive.bytes());
        const SectionTotals sections = afterReadBack.sectionTotals(c.operationType);
        for (std::size_t section = 1; section <= SectionTotals::kSections; ++section) {
            const auto expected = c.sectionSums.find(section);
            const std::int64_t added = expected == c.sectionSums.end() ? 0 : expected->second;
            // Sections are numbered from 1. A plain sale of 10000 gives 700 + 10000 = 10700 in
            // section 1, and a section the receipt does not touch must stay as it was.
            EXPECT_EQ(sections.sum(section), (section == 1 ? 700 : 0) + added)
                << "section " << section;
        }
    }
}

}  // namespace
