// The card on the emulated board, through qemu's monitor and the kernel's
// own view of it: a blank card put into a registered register, and the
// card pulled in the middle of a receipt and put back.

#include "codec/commandcode.h"
#include "codec/statuscode.h"
#include "tools/frhost/documentrunner.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "machine/machinetestsupport.h"
#include "support/machineregister.h"
#include "support/toolrun.h"

namespace {

using namespace testing_support;

// Line n is priced at 1000 * n kopecks and the cash equals the total, so no change is due: sale(3)
// adds 1000 + 2000 + 3000 and pays 6000.
frhost::Receipt sale(int items) {
    frhost::Receipt receipt;
    std::int64_t total = 0;
    for (int line = 1; line <= items; ++line) {
        receipt.items.push_back(item("Товар", 1000 * line, Decimal(1, 1), 1, kNoVat, 0));
        total += 1000 * line;
    }
    receipt.cashKopecks = total;
    return receipt;
}

// Leaves four documents in the journal before each test body: registration, shift open and two
// receipts, in that order, with the shift still open. The tests count numbers and document types
// from there.
class CardOnMachine : public ::testing::Test {
  protected:
    // A registered register in an open shift with two receipts.
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the tests need no check of
        // their own.
        if (!MachineRegister::available()) {
            GTEST_SKIP() << "no device build (scripts/test.sh sets FISCAL_MACHINE_BIN_DIR)";
        }
        ASSERT_TRUE(reg_.powerOn());
        ASSERT_TRUE(prepareRegister(reg_.client()));
        frhost::DocumentRunner runner(reg_.client());
        ASSERT_TRUE(runner.registration(kAdministrator, shopRegistration()).ok());
        ASSERT_TRUE(runner.plain(DocumentType::ShiftOpen, kAdministrator).ok());
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(runner.receipt(kAdministrator, sale(2)).ok());
        }
    }

    // fr_archive verifies the card's journal with the EEPROM's key and the
    // internal storage.
    void verifyJournal(const std::string& name) {
        const std::string files = reg_.exportFiles(name);
        const ToolRun verify = runFrArchive({"verify", files + JournalFile::kArchivePath,
                                             "--eeprom", files + "/" + simboard::kEepromPath,
                                             "--storage", files + JournalFile::kStoragePath});
        EXPECT_EQ(verify.exit, 0) << verify.all();
    }

    MachineRegister reg_;
};

TEST_F(CardOnMachine, ABlankCardGetsANewJournalThatContinuesTheNumbering) {
    // The shift is closed while the old card is still in, so the registration made later on the
    // blank card comes with no shift open. This is the fifth document.
    ASSERT_TRUE(
        frhost::DocumentRunner(reg_.client()).plain(DocumentType::ShiftClose, kAdministrator).ok());
    const long before = lastDocumentNumber(reg_.client());
    // With zero here, the equality after the boot would not show that a number was carried over.
    ASSERT_GT(before, 0);
    reg_.cutPower();
    std::string error;
    // The image is replaced only while the power is off, so the running board never sees its card
    // file change.
    std::filesystem::remove(reg_.machine().card());
    ASSERT_TRUE(simboard::CardImage(reg_.machine().card()).make(error)) << error;

    ASSERT_TRUE(reg_.powerOn());
    // Read before anything is stored on the blank card, so the number cannot have come from the
    // card's journal.
    EXPECT_EQ(lastDocumentNumber(reg_.client()), before);
    frhost::DocumentRunner runner(reg_.client());
    const frhost::DocumentOutcome again = runner.registration(kAdministrator, shopRegistration());
    ASSERT_TRUE(again.ok()) << frhost::statusText(again.result.answer.status);
    ASSERT_TRUE(runner.plain(DocumentType::ShiftOpen, kAdministrator).ok());
    ASSERT_TRUE(runner.receipt(kAdministrator, sale(1)).ok());
    // Three new documents follow the old count: 5 before the swap, 8 now.
    EXPECT_EQ(lastDocumentNumber(reg_.client()), before + 3);

    const JournalFile journal = JournalFile::read(reg_.exportFiles("blank"));
    EXPECT_TRUE(journal.problems.empty()) << journal.report();
    // The new journal holds just these three; the five documents of the old card are not copied
    // into it.
    EXPECT_EQ(journal.types(),
              (std::vector<std::uint8_t>{DocDescriptor::kRegistration, DocDescriptor::kShiftOpen,
                                         DocDescriptor::kReceipt}));
    verifyJournal("blank-verify");
}

TEST_F(CardOnMachine, PulledDuringAReceiptRefusesItAndTheRegisterGoesOnOnceItIsBack) {
    const long before = lastDocumentNumber(reg_.client());
    const JournalFile stored = JournalFile::read(reg_.exportFiles("before"));
    bool pulled = false;
    std::string error;
    // The flag limits the pull to the first tag request, when the receipt is begun but not ended;
    // later tag requests pass through.
    reg_.client().setRequestSentHook([&](std::uint8_t code) {
        if (code == CommandCode::kAddDocumentTag && !pulled) {
            pulled = true;
            EXPECT_TRUE(reg_.board().pullCard(error)) << error;
        }
    });
    frhost::DocumentRunner runner(reg_.client());
    const frhost::DocumentOutcome refused = runner.receipt(kAdministrator, sale(3));
    // The hook refers to locals of this test while the client belongs to the fixture and outlives
    // them, so it is removed here.
    reg_.client().setRequestSentHook({});
    // Without a pull, the refusal checked below would prove nothing about the card.
    ASSERT_TRUE(pulled);
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.result.answer.status, StatusCode::kArchiveFault) << refused.step;
    EXPECT_EQ(lastDocumentNumber(reg_.client()), before);

    // The card goes back before the restart, so the boot already finds it.
    ASSERT_TRUE(reg_.board().insertCard(error)) << error;
    reg_.cutPower();
    ASSERT_TRUE(reg_.powerOn());
    EXPECT_EQ(lastDocumentNumber(reg_.client()), before);
    const JournalFile after = JournalFile::read(reg_.exportFiles("after"));
    EXPECT_TRUE(after.problems.empty()) << after.report();
    // Still the four documents of SetUp: the refused receipt left no record.
    EXPECT_EQ(after.types(), stored.types());
    const frhost::DocumentOutcome next = runner.receipt(kAdministrator, sale(1));
    EXPECT_TRUE(next.ok()) << next.step << " " << frhost::statusText(next.result.answer.status);
    // The refused receipt used up no number: the last was 4, and this one gets 5.
    EXPECT_EQ(lastDocumentNumber(reg_.client()), before + 1);
    verifyJournal("after-verify");
}

}  // namespace
