// The SD card fails under a running register: it fills up, or it is pulled
// in the middle of a shift, of a store or of a report. Every command that
// needs the card says so with 5 and keeps nothing half done, the others
// answer as before, and once the card is back the journal verifies and the
// register goes on with the right numbers.

#include "codec/commandcode.h"
#include "codec/statuscode.h"
#include "tools/simboard/boardroot.h"

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "support/soakshop.h"

namespace {

using testing_support::fieldOf;
using testing_support::kAdministrator;
using testing_support::SoakShop;
using Kind = SoakShop::Kind;

// What the card's files take, as the simulated card of a set capacity
// counts it: their full sizes.
std::uint64_t cardUsedBytes(const std::string& root) {
    std::uint64_t used = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root + "/mnt/sd")) {
        if (entry.is_regular_file()) {
            used += entry.file_size();
        }
    }
    return used;
}

Bytes withLogin(const Bytes& rest) {
    Bytes data{kAdministrator.number};
    le::append32(data, kAdministrator.password);
    data.insert(data.end(), rest.begin(), rest.end());
    return data;
}

Bytes u32(std::uint32_t value) {
    Bytes out(4);
    le::put32(out.data(), value);
    return out;
}

class CardFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(shop_.prepare());
        for (const Kind kind : {Kind::Registration, Kind::ShiftOpen}) {
            store({kind, {}, 0});
        }
    }

    void store(const SoakShop::Planned& planned) {
        const frhost::DocumentOutcome outcome = shop_.run(planned);
        ASSERT_TRUE(outcome.ok()) << outcome.step << ": "
                                  << frhost::statusText(outcome.result.answer.status);
        shop_.stored(planned);
    }

    SoakShop::Planned sale(int lines) {
        SoakShop::Planned planned{Kind::Receipt, {}, 0};
        for (int i = 0; i < lines; ++i) {
            planned.receipt.items.push_back(
                testing_support::item("Молоко пастеризованное 3,2% 930 мл", 8990, Decimal(1, 1), 1,
                                      testing_support::kNoVat));
        }
        planned.receipt.cashKopecks = 8990 * lines;
        return planned;
    }

    // Begins a sale and gives it its lines; the end is the test's.
    void beginSale(const SoakShop::Planned& planned) {
        ASSERT_EQ(client().beginReceipt(kAdministrator, planned.receipt.operation).answer.status,
                  StatusCode::kOk);
        for (const frhost::ReceiptItem& line : planned.receipt.items) {
            ASSERT_EQ(client().addReceiptItem(line).answer.status, StatusCode::kOk);
        }
    }

    std::int32_t endSale(const SoakShop::Planned& planned) {
        const frhost::CallResult end =
            client().endReceipt(planned.receipt.cashKopecks, planned.receipt.cardKopecks);
        EXPECT_TRUE(end.ok()) << end.message;
        return end.answer.status;
    }

    std::string registerField(const char* name) {
        return fieldOf(
            frhost::decodeRegisterStatus(client().call(CommandCode::kRegisterStatus).answer.data),
            name);
    }
    long freeSpace() { return std::stol(registerField("archiveFreeSpace32KiB")); }

    void setCapacity(std::uint64_t bytes) {
        std::string error;
        ASSERT_TRUE(simboard::setCardCapacity(shop_.reg().root(), bytes, error)) << error;
    }
    void pull() {
        std::string error;
        ASSERT_TRUE(simboard::pullCard(shop_.reg().root(), error)) << error;
    }
    void insert() {
        std::string error;
        ASSERT_TRUE(simboard::insertCard(shop_.reg().root(), error)) << error;
    }
    void restart() {
        ASSERT_TRUE(shop_.reg().powerOn());
        client().setTimeoutMs(0);
    }

    frhost::HostClient& client() { return shop_.client(); }

    SoakShop shop_{7};
};

// 80 % of the room counts, in units of 32 KiB: 10 units need 409600 bytes.
constexpr std::uint64_t kTenUnitsBytes = 409600;

TEST_F(CardFaults, FullCardRefusesTheStoreThatDoesNotFitAndBeginsBeforeIt) {
    // The store that does not fit: the card fills up between the begin and
    // the end.
    const SoakShop::Planned big = sale(3);
    beginSale(big);
    const long lastBefore = shop_.lastDocumentNumber();
    const std::uint64_t usedBefore = cardUsedBytes(shop_.reg().root());
    setCapacity(usedBefore);
    EXPECT_EQ(endSale(big), StatusCode::kArchiveFault);
    EXPECT_EQ(shop_.lastDocumentNumber(), lastBefore);
    EXPECT_EQ(cardUsedBytes(shop_.reg().root()), usedBefore);
    const testing_support::JournalFile journal =
        testing_support::JournalFile::read(shop_.reg().root());
    EXPECT_TRUE(journal.problems.empty()) << journal.report();
    EXPECT_EQ(journal.types(), shop_.types);
    // With room again the same receipt is stored, with the next number.
    setCapacity(usedBefore + (64u << 20));
    ASSERT_EQ(endSale(big), StatusCode::kOk);
    shop_.stored(big);
    EXPECT_EQ(shop_.lastDocumentNumber(), lastBefore + 1);

    // The room in the status shrinks with every document, and the begins
    // that need room refuse before the card is full.
    setCapacity(cardUsedBytes(shop_.reg().root()) + kTenUnitsBytes + 3000);
    store({Kind::CashIn, {}, 50000});
    EXPECT_EQ(freeSpace(), 10);
    long room = freeSpace();
    for (int receipts = 0; room > 9 && receipts < 10; ++receipts) {
        store(sale(40));
        const long now = freeSpace();
        EXPECT_LE(now, room);
        room = now;
    }
    ASSERT_EQ(room, 9);
    EXPECT_EQ(client().beginReceipt(kAdministrator, tag::OperationType::Sale).answer.status,
              StatusCode::kArchiveFull);
    EXPECT_EQ(client().beginDocument(DocumentType::CashIn, kAdministrator).answer.status,
              StatusCode::kArchiveFull);
    // A cash out keeps a smaller reserve, and a shift close none.
    EXPECT_EQ(client().beginDocument(DocumentType::CashOut, kAdministrator).answer.status,
              StatusCode::kOk);
    EXPECT_EQ(client().cancelDocument().answer.status, StatusCode::kOk);
    store({Kind::ShiftClose, {}, 0});
    shop_.verify();

    restart();
    EXPECT_LE(freeSpace(), 9);
    EXPECT_EQ(client().beginDocument(DocumentType::ShiftOpen, kAdministrator).answer.status,
              StatusCode::kArchiveFull);
    shop_.verify();
}

TEST_F(CardFaults, PulledInTheShiftEveryCardCommandAnswers5TheOthersAsBefore) {
    store(sale(2));
    const std::string lastNumber = registerField("lastDocumentNumber");
    const frhost::CallResult shiftBefore = client().call(CommandCode::kShiftStatus);
    pull();

    struct CardCommand {
        const char* what;
        std::uint8_t code;
        Bytes data;
    };
    const CardCommand cardCommands[] = {
        {"shift block", CommandCode::kGetShiftBlock, {}},
        {"registration block", CommandCode::kGetRegistrationBlock, {}},
        {"archive block", CommandCode::kGetArchiveBlock, {}},
        {"section totals", CommandCode::kGetSectionTotals, {}},
        {"X report", CommandCode::kPrintReport, withLogin({1})},
        {"archive totals", CommandCode::kPrintReport, withLogin({3})},
        {"copy", CommandCode::kPrintDocumentCopy, withLogin(u32(3))},
        {"control tape", CommandCode::kPrintControlTape, withLogin({})},
    };
    for (const CardCommand& command : cardCommands) {
        SCOPED_TRACE(command.what);
        const frhost::CallResult result = client().call(command.code, 0, command.data);
        ASSERT_TRUE(result.ok()) << result.message;
        EXPECT_EQ(result.answer.status, StatusCode::kArchiveFault);
    }
    // A receipt begins and takes its lines; its end needs the card, and the
    // receipt stays open for another end.
    const SoakShop::Planned planned = sale(1);
    beginSale(planned);
    EXPECT_EQ(endSale(planned), StatusCode::kArchiveFault);
    EXPECT_EQ(client().queryOpenDocument().answer.status, StatusCode::kOk);
    EXPECT_EQ(client().cancelDocument().answer.status, StatusCode::kOk);
    // What lives in the status is answered as before.
    EXPECT_EQ(registerField("lastDocumentNumber"), lastNumber);
    const frhost::CallResult shiftAfter = client().call(CommandCode::kShiftStatus);
    EXPECT_EQ(shiftAfter.answer.status, StatusCode::kOk);
    EXPECT_EQ(shiftAfter.answer.data, shiftBefore.answer.data);

    // Started without the card, the register has neither the card nor the
    // shift that the card's journal holds.
    restart();
    EXPECT_EQ(registerField("flagNames").find("sd-card-present"), std::string::npos);
    EXPECT_EQ(client().beginReceipt(kAdministrator, tag::OperationType::Sale).answer.status,
              StatusCode::kShiftNotOpen);
    EXPECT_EQ(client().readShiftBlock().answer.status, StatusCode::kArchiveFault);

    // With the card back nothing was lost, and the shift goes on.
    insert();
    restart();
    shop_.verify();
    store(sale(1));
    shop_.verify();
}

// Pulled at a moment of the end of a receipt: stored whole and answered 0,
// or not stored and answered 5, never anything between.
TEST_F(CardFaults, PulledDuringAStoreKeepsTheReceiptWholeOrNotAtAll) {
    int stored = 0;
    int refused = 0;
    for (int delayUs = 0; delayUs <= 22000; delayUs += 2000) {
        SCOPED_TRACE("pulled " + std::to_string(delayUs) + " us after the end was sent");
        const SoakShop::Planned planned = sale(3);
        beginSale(planned);
        client().setRequestSentHook([&](std::uint8_t code) {
            if (code == CommandCode::kEndReceipt) {
                std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
                pull();
            }
        });
        const std::int32_t answer = endSale(planned);
        client().setRequestSentHook({});
        EXPECT_TRUE(answer == StatusCode::kOk || answer == StatusCode::kArchiveFault) << answer;
        EXPECT_TRUE(shop_.reg().board().core().isRunning());
        if (answer == StatusCode::kOk) {
            shop_.stored(planned);
            ++stored;
        } else {
            ++refused;
        }
        insert();
        restart();
        shop_.verify();
        if (HasFailure()) {
            return;
        }
    }
    std::cout << "pulled during a store: " << stored << " stored, " << refused << " refused"
              << std::endl;
}

// Pulled while a report reads the journal: 5 or a whole report, the journal
// untouched.
TEST_F(CardFaults, PulledDuringAReportAnswers5AndTheJournalStays) {
    for (int i = 0; i < 6; ++i) {
        store(sale(2));
    }
    struct Report {
        const char* what;
        std::uint8_t code;
        Bytes data;
    };
    const Report reports[] = {
        {"control tape", CommandCode::kPrintControlTape, withLogin({})},
        {"X report", CommandCode::kPrintReport, withLogin({1})},
        {"copy", CommandCode::kPrintDocumentCopy, withLogin(u32(4))},
    };
    for (const Report& report : reports) {
        for (const int delayMs : {0, 5, 30}) {
            SCOPED_TRACE(std::string(report.what) + ", pulled after " + std::to_string(delayMs) +
                         " ms");
            client().setRequestSentHook([&](std::uint8_t) {
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                pull();
            });
            const frhost::CallResult result = client().call(report.code, 0, report.data);
            client().setRequestSentHook({});
            ASSERT_TRUE(result.ok()) << result.message;
            EXPECT_TRUE(result.answer.status == StatusCode::kOk ||
                        result.answer.status == StatusCode::kArchiveFault)
                << result.answer.status;
            insert();
            restart();
            shop_.verify();
        }
    }
}

}  // namespace
