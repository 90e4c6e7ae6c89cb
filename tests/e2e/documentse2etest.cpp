/*
 * Drives a simulated cash register through registration, shifts, receipts, cash movements and the
 * closing of its archive, and checks answers, counters, printed paper and the stored journal.
 * Documents go in through DocumentRunner on the test's own client or through fr_host run as a
 * program, and both reach the same register. In ShopDay the receipt, cash and openShift helpers
 * send a document and enter the same amounts in expected_, which expectTotals holds against the
 * register. A document sent past these helpers leaves expected_ alone, as a refused or abandoned
 * one must. Paper is found by a cut count taken before the printing starts.
 */
#include "codec/commandcode.h"
#include "codec/cp866.h"
#include "codec/statuscode.h"
#include "platform/board.h"
#include "platform/buildconfig.h"
#include "records/counterblock.h"
#include "records/discount.h"
#include "records/sectiontotals.h"
#include "stores/internalstorage.h"
#include "stores/sdarchive.h"
#include "tools/frarchive/cli.h"
#include "tools/frhost/answers.h"
#include "tools/frhost/cli.h"
#include "tools/frhost/documentrunner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/expectedtotals.h"
#include "support/simregister.h"
#include "support/toolrun.h"

// A shop's day driven through fr_host over the simulated serial line, with
// the printer emulator on the printer line. The test keeps its own sums of
// everything it sells and compares them with what the register reports.

namespace {

using frhost::CashierLogin;
using frhost::DocumentOutcome;
using frhost::Fields;
using testing_support::cp;
using testing_support::ExpectedTotals;
using testing_support::fieldOf;
using testing_support::item;
using testing_support::kAdministrator;
using testing_support::kNoVat;
using testing_support::kTenPercentOff;
using testing_support::kVat20;
using testing_support::shopRegistration;
using testing_support::SimRegister;

// GoogleTest builds a new fixture object for each test, so every test has its own reg_ and no
// document, total or piece of paper carries over from another. The shop is not registered at this
// level; tests that need it registered derive from ShopDay.
class DocumentsEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        useCommandWaits();
        // The request is the administrator's number, the password as four bytes, then the ten
        // digits as characters. The order matters, because the bytes carry no names or separators.
        Bytes serial{kAdministrator.number};
        le::append32(serial, kAdministrator.password);
        const std::string digits = "0012345678";
        serial.insert(serial.end(), digits.begin(), digits.end());
        const frhost::CallResult set = client().call(CommandCode::kSetSerialNumber, 0, serial);
        ASSERT_TRUE(set.ok()) << set.message;
        ASSERT_EQ(set.answer.status, StatusCode::kOk);

        // The value counts hundredths of a percent, so 1000 is 10.00%: three loaves at 45.90 make
        // 137.70 and sell for 123.93. The record is stored before any test runs, so that receipt
        // lines can name it by its number alone.
        Discount discount;
        discount.number = kTenPercentOff;
        discount.kind = Discount::kPercentage;
        discount.value = 1000;
        discount.name = cp("СКИДКА 10%");
        const frhost::CallResult written = client().writeDiscount(kAdministrator, discount);
        ASSERT_TRUE(written.ok()) << written.message;
        ASSERT_EQ(written.answer.status, StatusCode::kOk);
    }

    // The simulated register answers fast, but the ends store and print:
    // every command waits as long as fr_host gives it.
    void useCommandWaits() { reg_.client().setTimeoutMs(0); }

    // The waits are set again after the restart, so that commands before and after it run under
    // the same limits.
    void restart() {
        reg_.restart();
        useCommandWaits();
    }

    frhost::HostClient& client() { return reg_.client(); }
    // A new runner is made for each document and keeps nothing for the next one. What lasts
    // between documents is held by the register.
    frhost::DocumentRunner runner() { return frhost::DocumentRunner(reg_.client()); }

    // The close answer's fields of a document that must succeed.
    std::optional<Fields> closed(DocumentType kind, const DocumentOutcome& outcome) {
        // EXPECT is used because ASSERT works only in functions that return void. A failed
        // document is therefore recorded and the code goes on to decode its data; a caller that
        // must not continue has to test the optional or HasFailure itself.
        EXPECT_TRUE(outcome.result.ok()) << outcome.step << ": " << outcome.result.message;
        EXPECT_EQ(outcome.result.answer.status, StatusCode::kOk)
            << outcome.step << ": " << frhost::statusText(outcome.result.answer.status);
        return frhost::decodeCloseAnswer(kind, outcome.result.answer.data);
    }

    void registerShop() {
        const std::optional<Fields> answer = closed(
            DocumentType::Registration, runner().registration(kAdministrator, shopRegistration()));
        ASSERT_TRUE(answer);
    }

    // The register is asked anew at each call, so a result kept in a variable shows that moment
    // and does not follow later documents.
    std::optional<Fields> shiftStatus() {
        return frhost::decodeShiftStatus(client().call(CommandCode::kShiftStatus).answer.data);
    }
    std::optional<Fields> registerStatus() {
        return frhost::decodeRegisterStatus(
            client().call(CommandCode::kRegisterStatus).answer.data);
    }

    void expectTotals(const ExpectedTotals& expected) {
        testing_support::expectTotals(client(), expected);
    }

    // The piece of paper cut after cutsBefore pieces, once it is there.
    std::string paperAfter(int cutsBefore) {
        // Printing can finish after the command is answered, so the cut counter is polled every 20
        // ms for up to 5 s. Pieces are numbered from 1: with cutsBefore 2, the wait ends once the
        // count reaches 3, and piece 3 is read. After the 5 s the file is read anyway, and the
        // caller's text checks decide.
        for (int waited = 0; waited < 5000 && reg_.cutsSoFar() <= cutsBefore; waited += 20) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return SimRegister::readFile(reg_.paperPath(cutsBefore + 1));
    }

    // Runs fr_host on the board's own host port, so it acts on the same register as client(). What
    // the program printed replaces the old contents of out, and the exit code is returned for the
    // caller to check.
    int cli(std::vector<std::string> args, std::string& out) {
        const testing_support::ToolRun run =
            testing_support::runFrHostOn(reg_.board().hostPort(), std::move(args));
        out = run.all();
        return run.exit;
    }

    std::string writeJson(const std::string& name, const std::string& text) {
        const std::string path = reg_.root() + "/sim/" + name + ".json";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before fr_host is given its path. A second call with the same name overwrites
        // the first file.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::vector<std::string> withAdmin(std::vector<std::string> args) {
        return testing_support::withAdminLogin(std::move(args));
    }

    SimRegister reg_;
};

// ------------------------------------------------------------ registration

TEST_F(DocumentsEndToEnd, FreshBoardIsRegisteredThroughTheCommandLine) {
    std::string out;
    const std::string registration = writeJson("registration", R"({
        "inn": "7701234567", "regNumber": "0000000001012345",
        "userName": "ООО Ромашка", "settlementPlace": "Магазин у дома",
        "settlementAddress": "Москва, ул. Летняя, 1",
        "taxRates": [{"number": 1, "method": 1, "rate": "20.00", "name": "НДС 20%"}]
    })");
    const std::string withoutNumbers =
        writeJson("without-numbers", R"({"userName": "ООО Ромашка"})");

    // Without the taxpayer number the end is refused with its tag, and the
    // report is cancelled so that the next one can begin.
    EXPECT_EQ(cli(withAdmin({"--json", "register", withoutNumbers}), out), frhost::kExitRefused);
    EXPECT_NE(out.find(R"("status":37,)"), std::string::npos) << out;
    EXPECT_NE(out.find(R"("missingTag":11018,"step":"end","cancelled":true})"), std::string::npos)
        << out;
    EXPECT_EQ(client().queryOpenDocument().answer.status, StatusCode::kNoDocumentOpen);
    // A cashier that does not exist cannot begin it.
    EXPECT_EQ(cli({"register", registration, "--cashier", "7", "--password", "1"}, out),
              frhost::kExitRefused);
    EXPECT_NE(out.find("begin step failed"), std::string::npos) << out;

    // The count is taken only now, so that paper cut by the refused attempts above is not mistaken
    // for the preview.
    int cuts = reg_.cutsSoFar();
    // The preview's end data carry the numbers, as the end's do.
    EXPECT_EQ(cli(withAdmin({"preview", registration}), out), frhost::kExitOk) << out;
    const std::string preview = paperAfter(cuts);
    EXPECT_NE(preview.find("ПРЕДВАРИТЕЛЬНАЯ ПЕЧАТЬ"), std::string::npos) << preview;
    // A preview prints the report but must leave the register unregistered, so the flag may appear
    // only after the real registration below.
    EXPECT_EQ(fieldOf(registerStatus(), "flagNames").find("registered"), std::string::npos);

    // Number 1 also shows that the two refused attempts and the preview used up no document
    // number.
    ASSERT_EQ(cli(withAdmin({"--json", "register", registration}), out), frhost::kExitOk) << out;
    EXPECT_NE(out.find(R"("document":"registration","documentNumber":1,)"), std::string::npos)
        << out;
    EXPECT_NE(fieldOf(registerStatus(), "flagNames").find("registered"), std::string::npos);
    EXPECT_EQ(fieldOf(registerStatus(), "registrationCount"), "1");
    ASSERT_EQ(cli({"tag", "11037"}, out), frhost::kExitOk);
    EXPECT_NE(out.find("0000000001012345"), std::string::npos) << out;

    // The welcome receipt of the next start shows the requisites.
    restart();
    // The welcome receipt is the last piece cut during a start, so the number of start-up cuts is
    // also its piece number.
    const std::string welcome = SimRegister::readFile(reg_.paperPath(reg_.startUpCuts()));
    EXPECT_NE(welcome.find("7701234567"), std::string::npos) << welcome;
}

// ------------------------------------------------------------ the shop's day

class ShopDay : public DocumentsEndToEnd {
  protected:
    // An ASSERT that fails in the base SetUp leaves only that function, so the failure has to be
    // looked for here. Without the check the registration would run on a board whose serial number
    // or discount was refused.
    void SetUp() override {
        DocumentsEndToEnd::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        registerShop();
    }

    // Sells through the register, then adds the same receipt to expected_ and compares the two
    // totals. The sums are updated even when the sale failed, so one failure also shows in later
    // comparisons; tests stop on HasFailure after a day's sales for that reason.
    std::optional<Fields> receipt(const frhost::Receipt& sold) {
        const std::optional<Fields> answer =
            closed(DocumentType::Receipt, runner().receipt(kAdministrator, sold));
        const std::int64_t total = expected_.addReceipt(sold).first;
        EXPECT_EQ(fieldOf(answer, "total"), frhost::amountText(total));
        return answer;
    }

    // Every kind except CashIn is sent as a cash-out. The sum in expected_ is changed before the
    // comparison because the answer reports the drawer after the movement. A cash-out meant to be
    // refused must not come through here, or expected_ would lose money that the register still
    // holds.
    std::optional<Fields> cash(DocumentType kind, std::int64_t amount) {
        const DocumentOutcome outcome = kind == DocumentType::CashIn
                                            ? runner().cashIn(kAdministrator, amount)
                                            : runner().cashOut(kAdministrator, amount);
        expected_.addCash(kind, amount);
        const std::optional<Fields> answer = closed(kind, outcome);
        EXPECT_EQ(fieldOf(answer, "cashInDrawer"), frhost::amountText(expected_.drawer));
        return answer;
    }

    // The number is the one the register is expected to give, and it is not sent in the request.
    // expected_ starts its own new shift with it, so its totals for the shift begin again together
    // with the register's.
    std::optional<Fields> openShift(std::uint16_t number) {
        const std::optional<Fields> answer = closed(
            DocumentType::ShiftOpen, runner().plain(DocumentType::ShiftOpen, kAdministrator));
        expected_.openShift(number);
        EXPECT_EQ(fieldOf(answer, "shiftNumber"), std::to_string(number));
        return answer;
    }

    // Two sections, a discount, a weighed item, change, cash and card, a
    // sale return, cash in and out.
    void sellTheDay() {
        // The steps build on each other: the receipt numbers checked here and the sums and
        // document numbers checked by the tests hold only for this order and these amounts. The
        // shift has to be open before the cash and the receipts.
        openShift(1);
        cash(DocumentType::CashIn, 100000);

        frhost::Receipt first;
        // Decimal takes the divisor first: (1, 3) is 3 pieces and (1000, 350) is 0.350 kg. Bread
        // is 3 x 45.90 = 137.70, less 10% = 123.93; cheese is 0.350 x 450.00 = 157.50. Together
        // they make 281.43, and 300.00 in cash leaves 18.57 change.
        first.items = {item("Хлеб", 4590, Decimal(1, 3), 1, kVat20, kTenPercentOff),
                       item("Сыр", 45000, Decimal(1000, 350), 2, kNoVat)};
        first.items[1].unit = cp("кг");
        first.cashKopecks = 30000;
        // Taken before the receipt is sent, since paperAfter looks for the first piece cut after
        // this count.
        int cuts = reg_.cutsSoFar();
        const std::optional<Fields> firstAnswer = receipt(first);
        EXPECT_EQ(fieldOf(firstAnswer, "total"), "281.43");
        EXPECT_EQ(fieldOf(firstAnswer, "change"), "18.57");
        EXPECT_EQ(fieldOf(firstAnswer, "receiptNumber"), "1");
        const std::string paper = paperAfter(cuts);
        // Cash handed over, and the change in enlarged letters.
        EXPECT_NE(paper.find("НАЛИЧНЫМИ                             300.00"), std::string::npos)
            << paper;
        EXPECT_NE(paper.find("С Д А Ч А                         1 8 . 5 7"), std::string::npos)
            << paper;

        frhost::Receipt second;
        // Two at 89.00 make 178.00, paid exactly by 100.00 in cash and 78.00 by card. Only the
        // cash part enters the drawer.
        second.items = {item("Молоко", 8900, Decimal(1, 2), 2, kVat20)};
        second.cashKopecks = 10000;
        second.cardKopecks = 7800;
        EXPECT_EQ(fieldOf(receipt(second), "change"), "0.00");

        frhost::Receipt refund;
        // A return pays 45.90 out of the drawer, yet it takes the next receipt number, 3, from the
        // same counter as the sales.
        refund.operation = tag::OperationType::SaleReturn;
        refund.items = {item("Хлеб", 4590, Decimal(1, 1), 1, kVat20)};
        refund.cashKopecks = 4590;
        EXPECT_EQ(fieldOf(receipt(refund), "receiptNumber"), "3");

        cash(DocumentType::CashOut, 20000);
    }

    ExpectedTotals expected_;
};

TEST_F(ShopDay, TotalsAndStatusAgreeWithTheTestsOwnSums) {
    sellTheDay();
    // The helpers record failures without stopping the test, so it ends here if any step of the
    // day went wrong. The checks below would only repeat that failure with wrong sums.
    ASSERT_FALSE(HasFailure());

    // In roubles: 1000.00 put in, 281.43 and 100.00 from the sales, 45.90 returned and 200.00
    // taken out leave 1135.53. The literal also checks the test's own arithmetic, which the
    // comparison with the register alone would not.
    EXPECT_EQ(expected_.drawer, 113553);
    expectTotals(expected_);
    const std::optional<Fields> shift = shiftStatus();
    EXPECT_EQ(fieldOf(shift, "shiftOpen"), "yes");
    EXPECT_EQ(fieldOf(shift, "shiftNumber"), "1");
    EXPECT_EQ(fieldOf(shift, "receiptCounter"), "3");
    EXPECT_EQ(fieldOf(shift, "cashInDrawer"), "1135.53");
    const std::optional<Fields> status = registerStatus();
    // Registration, shift open, cash in, three receipts, cash out.
    EXPECT_EQ(fieldOf(status, "lastDocumentNumber"), "7");
    EXPECT_EQ(fieldOf(status, "receiptCounter"), "3");
    // Type 0 is what the status reports while no document is open.
    EXPECT_EQ(fieldOf(status, "openDocumentType"), "0");

    // The command line decodes the same blocks.
    std::string out;
    ASSERT_EQ(cli({"counters", "shift"}, out), frhost::kExitOk) << out;
    EXPECT_NE(out.find("cashBalance: 1135.53\n"), std::string::npos) << out;
    // The sale total is 281.43 + 178.00 = 459.43, and the return is counted apart from it. Its tax
    // is contained in the price: 45.90 x 20 / 120 = 7.65.
    EXPECT_NE(out.find("sale.total: 459.43\n"), std::string::npos) << out;
    EXPECT_NE(out.find("saleReturn.tax1: 7.65\n"), std::string::npos) << out;
}

TEST_F(ShopDay, CashOutAboveTheDrawerIsRefusedAndCancelled) {
    openShift(1);
    cash(DocumentType::CashIn, 5000);

    // One kopeck more than the drawer holds. The runner is called directly, so expected_ keeps the
    // 50.00 that must still be there after the refusal.
    const DocumentOutcome outcome = runner().cashOut(kAdministrator, 5001);

    EXPECT_EQ(outcome.result.answer.status, StatusCode::kDrawerShort);
    // The shortage is found only when the document is ended, by which time it is already open. It
    // has to be cancelled, or it would stand in the way of the next document.
    EXPECT_EQ(outcome.step, "end");
    EXPECT_TRUE(outcome.cancelled());
    EXPECT_EQ(fieldOf(shiftStatus(), "cashInDrawer"), "50.00");
    expectTotals(expected_);
}

TEST_F(ShopDay, ZReportAndTheNextShiftKeepTheDrawer) {
    sellTheDay();
    ASSERT_FALSE(HasFailure());

    const std::optional<Fields> z =
        closed(DocumentType::ShiftClose, runner().plain(DocumentType::ShiftClose, kAdministrator));
    EXPECT_EQ(fieldOf(z, "shiftNumber"), "1");
    EXPECT_EQ(fieldOf(shiftStatus(), "shiftOpen"), "no");
    // The closed shift's totals stand until the next shift opens.
    expectTotals(expected_);

    // Opening the shift starts the shift's sums and the receipt counter again, while the drawer
    // keeps its 1135.53. The first receipt of shift 2 is therefore number 1 again.
    openShift(2);
    expectTotals(expected_);
    const std::optional<Fields> shift = shiftStatus();
    EXPECT_EQ(fieldOf(shift, "shiftNumber"), "2");
    EXPECT_EQ(fieldOf(shift, "receiptCounter"), "0");
    EXPECT_EQ(fieldOf(shift, "cashInDrawer"), "1135.53");

    frhost::Receipt next;
    next.items = {item("Чай", 12000, Decimal(1, 1), 1, kVat20)};
    const std::optional<Fields> answer = receipt(next);
    EXPECT_EQ(fieldOf(answer, "receiptNumber"), "1");
    EXPECT_EQ(fieldOf(answer, "shiftNumber"), "2");
    expectTotals(expected_);
}

TEST_F(ShopDay, RestartInTheShiftKeepsDrawerCounterAndNumbers) {
    sellTheDay();
    ASSERT_FALSE(HasFailure());
    // Read before the restart, so that the numbers afterwards are compared with what the register
    // itself last reported.
    const std::string lastNumber = fieldOf(registerStatus(), "lastDocumentNumber");

    restart();

    const std::optional<Fields> shift = shiftStatus();
    EXPECT_EQ(fieldOf(shift, "shiftOpen"), "yes");
    EXPECT_EQ(fieldOf(shift, "shiftNumber"), "1");
    EXPECT_EQ(fieldOf(shift, "receiptCounter"), "3");
    EXPECT_EQ(fieldOf(shift, "cashInDrawer"), "1135.53");
    EXPECT_EQ(fieldOf(registerStatus(), "lastDocumentNumber"), lastNumber);
    expectTotals(expected_);

    frhost::Receipt next;
    next.items = {item("Чай", 12000, Decimal(1, 1), 1, kVat20)};
    const std::optional<Fields> answer = receipt(next);
    // The shift goes on after the restart, so the receipt counter continues from 3 to 4. The
    // document number follows the day's last one as well, 7 to 8, with no gap and no repeat.
    EXPECT_EQ(fieldOf(answer, "receiptNumber"), "4");
    EXPECT_EQ(fieldOf(answer, "documentNumber"), std::to_string(std::stoul(lastNumber) + 1));
    expectTotals(expected_);
}

// The day's journal read back: as copies the register prints from its card,
// and offline by fr_archive from the card's file, which is the same file
// whatever word size the register was built for.
TEST_F(ShopDay, JournalIsReadBackAsCopiesAndOffline) {
    sellTheDay();
    ASSERT_FALSE(HasFailure());
    // Registration, shift open, cash in, then the first receipt.
    constexpr std::uint32_t kFirstReceipt = 4;
    // Builds the request by hand: administrator's number, password as four bytes, then the
    // document number as four bytes.
    const auto copyOf = [&](std::uint32_t number) {
        Bytes request{kAdministrator.number};
        le::append32(request, kAdministrator.password);
        le::append32(request, number);
        return client().call(CommandCode::kPrintDocumentCopy, 0, request);
    };
    const int cuts = reg_.cutsSoFar();
    const frhost::CallResult copy = copyOf(kFirstReceipt);
    ASSERT_TRUE(copy.ok()) << copy.message;
    ASSERT_EQ(copy.answer.status, StatusCode::kOk);
    const std::string paper = paperAfter(cuts);
    EXPECT_NE(paper.find("КОПИЯ"), std::string::npos) << paper;
    EXPECT_NE(paper.find("Хлеб"), std::string::npos) << paper;
    EXPECT_NE(paper.find("Сыр"), std::string::npos) << paper;
    EXPECT_NE(paper.find("281.43"), std::string::npos) << paper;
    // The day has 7 documents, so 8 is the first number that does not exist. It also shows that
    // printing a copy stored no document of its own.
    EXPECT_EQ(copyOf(8).answer.status, StatusCode::kNotFound) << "beyond the last document";

    // The register is switched off first, so that it no longer writes to the files fr_archive is
    // about to read.
    reg_.powerOff();
    const std::string archive =
        reg_.root() + std::string(platform::kCardMountPath) + SdCard::kArchiveName;
    const auto fr_archive = [](const std::vector<std::string>& args, std::string& out) {
        const testing_support::ToolRun run = testing_support::runFrArchive(args);
        out = run.all();
        return run.exit;
    };
    std::string out;
    EXPECT_EQ(fr_archive({"verify", archive, "--eeprom", reg_.root() + "/" + simboard::kEepromPath,
                          "--storage", reg_.root() + InternalStorage::kStoragePath},
                         out),
              frarchive::kExitOk)
        << out;
    ASSERT_EQ(fr_archive({"list", archive}, out), frarchive::kExitOk) << out;
    // One line for each of the 7 documents and one line more.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1 + 7) << out;
    ASSERT_EQ(fr_archive({"show", archive, std::to_string(kFirstReceipt)}, out), frarchive::kExitOk)
        << out;
    EXPECT_NE(out.find("281.43"), std::string::npos) << out;
}

TEST_F(ShopDay, DocumentOpenWhenKilledIsGoneAndItsNumberIsUsedAgain) {
    openShift(1);
    const std::string lastNumber = fieldOf(registerStatus(), "lastDocumentNumber");
    // The receipt is begun and given an item straight through the client and never ended.
    // expected_ does not hear of it, so the totals must be unchanged after the restart.
    ASSERT_EQ(client().beginReceipt(kAdministrator, tag::OperationType::Sale).answer.status,
              StatusCode::kOk);
    ASSERT_EQ(client().addReceiptItem(item("Чай", 12000, Decimal(1, 1), 1, kVat20)).answer.status,
              StatusCode::kOk);
    ASSERT_TRUE(frhost::decodeStateSummary(client().queryOpenDocument().answer.data));

    restart();

    EXPECT_EQ(client().queryOpenDocument().answer.status, StatusCode::kNoDocumentOpen);
    EXPECT_EQ(fieldOf(registerStatus(), "openDocumentType"), "0");
    EXPECT_EQ(fieldOf(registerStatus(), "lastDocumentNumber"), lastNumber);
    expectTotals(expected_);
    frhost::Receipt sold;
    sold.items = {item("Кофе", 25000, Decimal(1, 1), 2, kNoVat)};
    const std::optional<Fields> answer = receipt(sold);
    // Registration and shift open are documents 1 and 2. The lost receipt would have been 3, and
    // the sale made after the restart gets that number.
    EXPECT_EQ(fieldOf(answer, "documentNumber"), std::to_string(std::stoul(lastNumber) + 1));
    EXPECT_EQ(fieldOf(answer, "receiptNumber"), "1");
    expectTotals(expected_);
}

// The day's commands through the command line, as a shop's script would
// run them: each prints its close answer.
TEST_F(ShopDay, CommandLineRunsTheDay) {
    std::string out;
    ASSERT_EQ(cli(withAdmin({"open-shift", "--operator", "Иванова"}), out), frhost::kExitOk) << out;
    EXPECT_NE(out.find("shiftNumber: 1\n"), std::string::npos) << out;
    ASSERT_EQ(cli(withAdmin({"cash-in", "500"}), out), frhost::kExitOk) << out;
    EXPECT_NE(out.find("cashInDrawer: 500.00\n"), std::string::npos) << out;

    // The same goods as the first receipt of sellTheDay in the other order, with prices as decimal
    // strings. The payments are 200.00 in cash and 100.00 by card against 281.43, and the 18.57
    // change comes out of the cash. This test leaves expected_ unused and compares with
    // written-out amounts.
    const std::string receipt = writeJson("receipt", R"({
        "operation": "sale",
        "items": [
            {"name": "Сыр", "price": "450.00", "quantity": "0.350", "unit": "кг",
             "section": 2, "taxRate": 2},
            {"name": "Хлеб", "price": "45.90", "quantity": 3, "section": 1, "taxRate": 1,
             "discount": 1}
        ],
        "payments": {"cash": "200.00", "card": "100.00"}
    })");
    ASSERT_EQ(cli(withAdmin({"--json", "receipt", receipt}), out), frhost::kExitOk) << out;
    EXPECT_NE(out.find(R"("receiptNumber":1,"total":"281.43","change":"18.57"})"),
              std::string::npos)
        << out;
    // The refusal shows that the receipt command left no document open behind it.
    ASSERT_EQ(cli({"open-document"}, out), frhost::kExitRefused);
    ASSERT_EQ(cli(withAdmin({"cash-out", "100.50"}), out), frhost::kExitOk) << out;
    // 500 + 200 - 18.57 change - 100.50.
    EXPECT_NE(out.find("cashInDrawer: 580.93\n"), std::string::npos) << out;
    ASSERT_EQ(cli({"counters", "sections"}, out), frhost::kExitOk) << out;
    // The whole output is compared, so a section without sales must not be listed.
    EXPECT_EQ(out, "sale.section1: 123.93\nsale.section2: 157.50\n");
    ASSERT_EQ(cli(withAdmin({"close-shift"}), out), frhost::kExitOk) << out;
    EXPECT_EQ(fieldOf(shiftStatus(), "shiftOpen"), "no");
}

TEST_F(ShopDay, CancelAndTheOpenDocument) {
    openShift(1);
    std::string out;
    EXPECT_EQ(cli({"cancel"}, out), frhost::kExitRefused);
    EXPECT_NE(out.find("no document is open"), std::string::npos) << out;
    // Begun by the test's client but shown and cancelled by fr_host: the open document belongs to
    // the register, not to the program that began it.
    ASSERT_EQ(client().beginReceipt(kAdministrator, tag::OperationType::SaleReturn).answer.status,
              StatusCode::kOk);
    ASSERT_EQ(cli({"open-document"}, out), frhost::kExitOk) << out;
    EXPECT_NE(out.find("operation: sale-return\n"), std::string::npos) << out;

    // Counted before the cancel, whose slip is the next piece cut.
    const int cuts = reg_.cutsSoFar();
    ASSERT_EQ(cli({"cancel"}, out), frhost::kExitOk) << out;
    const std::string paper = paperAfter(cuts);
    EXPECT_NE(paper.find("О Т М Е Н Е Н"), std::string::npos) << paper;
    EXPECT_EQ(client().queryOpenDocument().answer.status, StatusCode::kNoDocumentOpen);
}

TEST_F(ShopDay, ArchiveCloseEndsTheArchive) {
    std::string out;
    ASSERT_EQ(cli(withAdmin({"close-archive"}), out), frhost::kExitOk) << out;
    EXPECT_NE(out.find("document: archive-close\n"), std::string::npos) << out;
    EXPECT_NE(fieldOf(registerStatus(), "flagNames").find("archive-closed"), std::string::npos);
    // After the archive is closed the register must refuse a new shift, and it names the closed
    // archive as the reason.
    EXPECT_EQ(runner().plain(DocumentType::ShiftOpen, kAdministrator).result.answer.status,
              StatusCode::kArchiveClosed);
}

}  // namespace
