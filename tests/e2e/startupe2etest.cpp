// The start-up of a register over its card, driven from outside: no card,
// another register's card, a missing or half-rebuilt internal storage, a
// closed archive, and the paper running out in the middle of a receipt.

#include "codec/bytes.h"
#include "codec/commandcode.h"
#include "codec/cp866.h"
#include "codec/statuscode.h"
#include "platform/buildconfig.h"
#include "state/frstatus.h"
#include "tools/frhost/documentrunner.h"
#include "tools/frhost/hostclient.h"
#include "tools/printeremu/printerstate.h"
#include "tools/simboard/boardroot.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "support/simregister.h"

namespace {

using frhost::CashierLogin;
using frhost::DocumentRunner;
using testing_support::SimRegister;
namespace fs = std::filesystem;

const CashierLogin kAdministrator{20, FISCAL_ADMIN_PASSWORD_VALUE};
// Paths as the board sees them. They are appended to the root as strings: the path operator /
// would drop the root, because they start with a slash.
constexpr const char* kArchive = "/mnt/sd/V0XD24TX";
constexpr const char* kStorage = "/nv/STORAGE.INT";
// Stands beside a storage whose rebuilding was not finished; it must be gone once the storage is
// whole.
constexpr const char* kStorageLock = "/nv/STORAGE.INT.LOCK";

// The rate of 2000 labelled 20% is in hundredths of a percent. Items made by sale() refer to tax
// rate 1, so a receipt needs this registration first.
frhost::Registration shop(const char* userName = "OOO Romashka") {
    frhost::Registration registration;
    registration.inn = "7701234567";
    registration.regNumber = "0000000001012345";
    registration.userName = userName;
    registration.settlementPlace = "Shop 1";
    registration.settlementAddress = "Moscow";
    registration.taxRates = {{1, 1, 2000, "VAT 20%"}};
    return registration;
}

// The cash is the exact total, so no change is due: two items at 4590 make 9180 kopecks.
frhost::Receipt sale(int items) {
    frhost::Receipt receipt;
    for (int i = 0; i < items; ++i) {
        frhost::ReceiptItem item;
        item.name = "Bread";
        item.priceKopecks = 4590;
        item.taxRate = 1;
        receipt.items.push_back(item);
    }
    receipt.cashKopecks = 4590 * items;
    return receipt;
}

// Starts a register over a simulated board and gives it the serial number 0012345678 before each
// test body. Derived fixtures vary the board only through the layout they hand to the constructor,
// because the register is built in the member initialiser.
class StartUpWithCard : public ::testing::Test {
  protected:
    explicit StartUpWithCard(simboard::BoardLayout layout = SimRegister::noFlash())
        : reg_({}, layout) {
        useCommandWaits();
        // The request is 15 bytes: one for the cashier number, four for the password with the low
        // byte first, then the ten digits as ASCII.
        Bytes serial{kAdministrator.number};
        le::append32(serial, kAdministrator.password);
        for (char digit : std::string("0012345678")) {
            serial.push_back(static_cast<std::uint8_t>(digit));
        }
        // An EXPECT, since the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_EQ(client().call(CommandCode::kSetSerialNumber, 0, serial).answer.status,
                  StatusCode::kOk);
    }

    void useCommandWaits() { reg_.client().setTimeoutMs(0); }
    // Tests restart through this and not through reg_ directly, so that the client's timeout is
    // set again after every start.
    void restart() {
        reg_.restart();
        useCommandWaits();
    }
    frhost::HostClient& client() { return reg_.client(); }
    DocumentRunner runner() { return DocumentRunner(reg_.client()); }
    std::string file(const char* boardPath) const {
        return SimRegister::readFile(reg_.root() + boardPath);
    }
    // The flags are the 16 bits at offset 10, right after the ten digits of the serial number. An
    // answer of another size fails the test and gives 0, so nothing is read past its end.
    std::uint16_t flags() {
        const frhost::CallResult status = client().call(CommandCode::kRegisterStatus);
        EXPECT_EQ(status.answer.data.size(), 31u);
        return status.answer.data.size() == 31u ? le::get16(status.answer.data.data() + 10) : 0;
    }
    // Tells whether a document of this kind could be opened now. One that does open is cancelled
    // at once, or the next probe would meet it still open.
    std::int32_t beginStatus(DocumentType kind) {
        const frhost::CallResult begun = client().beginDocument(kind, kAdministrator, {});
        if (begun.answer.status == StatusCode::kOk) {
            client().cancelDocument();
        }
        return begun.answer.status;
    }
    // A registered register with a closed shift behind it and a second one
    // open, with receipts in both.
    void aDayAndAHalf() {
        // The order matters: a shift needs the registration and a receipt needs an open shift. Two
        // of these documents reach the internal storage, the registration and the shift close; the
        // second shift stays open for the checks after a restart.
        ASSERT_TRUE(runner().registration(kAdministrator, shop()).ok());
        ASSERT_TRUE(runner().plain(DocumentType::ShiftOpen, kAdministrator).ok());
        ASSERT_TRUE(runner().receipt(kAdministrator, sale(2)).ok());
        ASSERT_TRUE(runner().plain(DocumentType::ShiftClose, kAdministrator).ok());
        ASSERT_TRUE(runner().plain(DocumentType::ShiftOpen, kAdministrator).ok());
        ASSERT_TRUE(runner().receipt(kAdministrator, sale(1)).ok());
    }

    SimRegister reg_;
};

class StartUpWithoutCard : public StartUpWithCard {
  protected:
    // The base constructor still sets the serial number and expects kOk, so that command has to
    // work without a card. noCard() is static because it runs before the base is built.
    StartUpWithoutCard() : StartUpWithCard(noCard()) {}
    static simboard::BoardLayout noCard() {
        simboard::BoardLayout layout = SimRegister::noFlash();
        layout.sdCardInserted = false;
        return layout;
    }
};

TEST_F(StartUpWithoutCard, EachDocumentIsRefusedByItsOwnRulesFirst) {
    EXPECT_EQ(flags() & (FrStatus::kSdCardPresent | FrStatus::kArchiveUsable), 0);
    struct Case {
        DocumentType kind;
        std::int32_t status;
    };
    // The one missing card gives three different answers. Only closing the archive names the card;
    // registration and shift opening report a full archive, and the rest stop earlier, at the
    // shift that is not open.
    for (const Case& c : {Case{DocumentType::ArchiveClose, StatusCode::kNoCard},
                          Case{DocumentType::Registration, StatusCode::kArchiveFull},
                          Case{DocumentType::ShiftOpen, StatusCode::kArchiveFull},
                          Case{DocumentType::Receipt, StatusCode::kShiftNotOpen},
                          Case{DocumentType::CashIn, StatusCode::kShiftNotOpen},
                          Case{DocumentType::CashOut, StatusCode::kShiftNotOpen},
                          Case{DocumentType::ShiftClose, StatusCode::kShiftNotOpen}}) {
        EXPECT_EQ(beginStatus(c.kind), c.status) << static_cast<int>(c.kind);
    }
    for (std::uint8_t code : {CommandCode::kGetShiftBlock, CommandCode::kGetRegistrationBlock,
                              CommandCode::kGetArchiveBlock, CommandCode::kGetSectionTotals}) {
        EXPECT_EQ(client().call(code).answer.status, StatusCode::kArchiveFault) << int(code);
    }
    EXPECT_EQ(reg_.startUpCuts(), 1) << "the welcome receipt and no storage banner";
    EXPECT_FALSE(fs::exists(reg_.root() + kStorage));
}

TEST_F(StartUpWithCard, AnotherRegistersCardIsLeftAsItWas) {
    aDayAndAHalf();
    reg_.powerOff();
    // The same card in a register with another serial number.
    const std::string eeprom = reg_.root() + "/" + simboard::kEepromPath;
    // The copy lies in the root and not under /mnt/sd, so it is not on the card while the register
    // runs.
    fs::copy_file(reg_.root() + kArchive, reg_.root() + "/card-copy");
    // Done with the power off. After this the register takes a second serial number, while the
    // archive on the card was written under the first.
    std::ofstream(eeprom, std::ios::binary | std::ios::trunc) << std::string(4096, '\xFF');
    restart();
    Bytes serial{kAdministrator.number};
    le::append32(serial, kAdministrator.password);
    for (char digit : std::string("0099999999")) {
        serial.push_back(static_cast<std::uint8_t>(digit));
    }
    ASSERT_EQ(client().call(CommandCode::kSetSerialNumber, 0, serial).answer.status,
              StatusCode::kOk);
    // The new number was set after the last start, so the register is started once more to meet
    // the card with that number already in place.
    restart();

    EXPECT_NE(flags() & FrStatus::kForeignArchive, 0);
    for (DocumentType kind :
         {DocumentType::Registration, DocumentType::ShiftOpen, DocumentType::ArchiveClose}) {
        EXPECT_EQ(beginStatus(kind), StatusCode::kForeignArchive) << static_cast<int>(kind);
    }
    EXPECT_EQ(client().call(CommandCode::kGetShiftBlock).answer.status, StatusCode::kArchiveFault);
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both binary files on a failure.
    EXPECT_TRUE(file(kArchive) == file("/card-copy")) << "the archive is unchanged byte for byte";
}

TEST_F(StartUpWithCard, AMissingOrHalfRebuiltStorageIsRebuiltAsItWasBuiltLive) {
    aDayAndAHalf();
    const std::string live = file(kStorage);
    // Each record takes 470 bytes, 940 in all. The shift still open and the receipts add none.
    ASSERT_EQ(live.size(), 2u * 470u) << "the registration and the shift close";

    // The second pass damages the storage that the first pass rebuilt, so it relies on that one
    // being equal to live.
    for (const char* damage : {"deleted", "truncated with its marker left"}) {
        SCOPED_TRACE(damage);
        reg_.powerOff();
        if (std::string(damage) == "deleted") {
            fs::remove(reg_.root() + kStorage);
        } else {
            // Leaves 570 bytes: the first record whole and 100 bytes of the second. The empty
            // marker file beside it shows that a rebuild was under way.
            fs::resize_file(reg_.root() + kStorage, 470 + 100);
            std::ofstream(reg_.root() + kStorageLock) << "";
        }
        // Read with the power off, so the difference counts only the cuts of the next start.
        const int before = reg_.cutsSoFar();
        restart();
        EXPECT_EQ(reg_.cutsSoFar() - before, 2) << "the storage banner, then the welcome receipt";
        // Enlarged, so spaced out on the emulator's text.
        EXPECT_NE(reg_.paperAfterStart(-1).find("В Н И М А Н И Е !"), std::string::npos)
            << reg_.paperAfterStart(-1);
        EXPECT_TRUE(file(kStorage) == live) << "rebuilt byte for byte";
        EXPECT_FALSE(fs::exists(reg_.root() + kStorageLock));
        // The shift goes on where it was.
        EXPECT_NE(flags() & FrStatus::kShiftOpen, 0);
    }
}

// Cards past 2 and 4 GiB: the room that the register reports, and keeps
// documents by, is worked out in 64 bits on the 32-bit board too, where a
// card of 4 GiB and 1 MiB would otherwise look like one of 1 MiB.
class StartUpOnALargeCard : public StartUpWithCard,
                            public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(StartUpOnALargeCard, ReportsItsRoomAndTakesDocuments) {
    const std::uint64_t capacity = GetParam();
    std::string error;
    // The capacity is set before the restart, so the register starts up over the card in its new
    // size.
    ASSERT_TRUE(simboard::setCardCapacity(reg_.root(), capacity, error)) << error;
    restart();

    // What already lies on the card is taken off its capacity, as the register's figure counts
    // only what is left.
    std::uint64_t used = 0;
    for (const fs::directory_entry& entry :
         fs::recursive_directory_iterator(reg_.root() + "/mnt/sd")) {
        if (entry.is_regular_file()) {
            used += entry.file_size();
        }
    }
    // 80 % of the room in units of 32 KiB, no more than the slots left and
    // what the archive file can still grow by below 4 GiB.
    constexpr std::uint64_t kUnitBytes = 32768;
    constexpr std::uint64_t kSlots = 250000;
    // Comes to 130559 units, below kSlots, so of the two caps this is the one that can bind here.
    constexpr std::uint64_t kFileGrowthUnits = (0xFFFFFFFFull - 16777220ull) / kUnitBytes;
    // Dividing by 10 before multiplying by 8 fixes the rounding. An empty card of 3 GiB would give
    // 78643 units; one of 64 GiB would give 1677721 and is held to 130559.
    const std::uint64_t expected =
        std::min({(capacity - used) / 10 * 8 / kUnitBytes, kSlots, kFileGrowthUnits});

    const frhost::CallResult status = client().call(CommandCode::kRegisterStatus);
    ASSERT_EQ(status.answer.data.size(), 31u);
    // Offset 27, so the four bytes read are the last of the 31.
    constexpr std::size_t kFreeSpaceAt = 10 + 17;  // after the serial number
    EXPECT_EQ(le::get32(status.answer.data.data() + kFreeSpaceAt), expected);
    EXPECT_TRUE(runner().registration(kAdministrator, shop()).ok());
    EXPECT_TRUE(runner().plain(DocumentType::ShiftOpen, kAdministrator).ok());
}

// The first two sizes are bound by the card's room and the last by the growth of the file. The
// middle one, cut to 32 bits, would leave 1 MiB, or 25 units.
INSTANTIATE_TEST_SUITE_P(Capacities, StartUpOnALargeCard,
                         ::testing::Values(3ull << 30, (4ull << 30) + (1ull << 20), 64ull << 30));

// The closing has to outlast the power: after the restart neither a new shift nor another
// registration is accepted.
TEST_F(StartUpWithCard, AClosedArchiveStaysClosedAfterARestart) {
    ASSERT_TRUE(runner().registration(kAdministrator, shop()).ok());
    ASSERT_TRUE(runner().plain(DocumentType::ArchiveClose, kAdministrator).ok());
    restart();
    EXPECT_NE(flags() & FrStatus::kArchiveClosed, 0);
    EXPECT_EQ(beginStatus(DocumentType::Registration), StatusCode::kArchiveClosed);
    EXPECT_EQ(beginStatus(DocumentType::ShiftOpen), StatusCode::kArchiveClosed);
}

TEST_F(StartUpWithCard, PaperOutInTheMiddleOfAReceiptStoresNothing) {
    ASSERT_TRUE(runner().registration(kAdministrator, shop()).ok());
    ASSERT_TRUE(runner().plain(DocumentType::ShiftOpen, kAdministrator).ok());
    const frhost::Receipt receipt = sale(1);
    // The receipt is sent command by command, since a runner would send it whole and leave no
    // moment to take the paper away between two items.
    ASSERT_EQ(client().beginReceipt(kAdministrator, receipt.operation, {}).answer.status,
              StatusCode::kOk);
    ASSERT_EQ(client().addReceiptItem(receipt.items[0]).answer.status, StatusCode::kOk);
    reg_.board().printer()->setState(printeremu::PrinterState::paperOut);
    EXPECT_EQ(client().addReceiptItem(receipt.items[0]).answer.status, StatusCode::kPaperOut);
    // The end is refused too, so the receipt cannot be completed with the one item that was
    // accepted.
    EXPECT_EQ(client().endReceipt(receipt.cashKopecks, 0).answer.status, StatusCode::kPaperOut);
    reg_.board().printer()->setState(printeremu::PrinterState::ready);
    // The paper flag holds until the printer is asked again, as the host
    // does when the shop says the paper is in.
    EXPECT_EQ(client().call(CommandCode::kPrinterStatus).answer.status, StatusCode::kOk);
    // Nothing of the receipt was stored: the next document takes its number.
    client().cancelDocument();
    // The answer to the cancelling is not looked at; this query shows that no document is left
    // open.
    EXPECT_EQ(client().queryOpenDocument().answer.status, StatusCode::kNoDocumentOpen);
    const frhost::DocumentOutcome next = runner().receipt(kAdministrator, receipt);
    ASSERT_TRUE(next.ok()) << next.step;
    // The registration is document 1 and the shift opening 2. Had the broken receipt been stored,
    // this one would be 4.
    EXPECT_EQ(le::get32(next.result.answer.data.data()), 3u);
}

}  // namespace
