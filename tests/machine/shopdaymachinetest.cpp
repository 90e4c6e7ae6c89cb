// A shop day on the emulated board, the device build under a real kernel,
// against the same day on the simulated board: the same documents, the same
// paper line for line but for the lines that carry a date, a time or a
// fiscal sign, and the journal whole after a restart in the middle of it.

#include "codec/documenttype.h"
#include "tools/frhost/reports.h"

#include <regex>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "machine/machinetestsupport.h"
#include "support/machineregister.h"
#include "support/simregister.h"
#include "support/toolrun.h"

namespace {

using namespace testing_support;

// The lines that differ between two runs of the same day: dates, times and
// the fiscal signs computed over them.
bool carriesTimeOrSign(const std::string& line) {
    // The paper's text is UTF-8; the fiscal sign's line reads "Ф П" and
    // its digits spaced out.
    static const std::regex timeOrSign(R"(\d\d\.\d\d\.\d\d|\d\d:\d\d|Ф П)");
    return std::regex_search(line, timeOrSign);
}

std::vector<std::string> comparableLines(const std::string& paper) {
    std::vector<std::string> lines;
    std::istringstream in(paper);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(carriesTimeOrSign(line) ? "<time or sign>" : line);
    }
    return lines;
}

frhost::Receipt saleWithChangeAndDiscount() {
    frhost::Receipt receipt;
    receipt.items.push_back(item("Молоко", 8990, Decimal(2, 1), 1, kVat20, kTenPercentOff));
    receipt.items.push_back(item("Хлеб", 4550, Decimal(1, 1), 2, kNoVat));
    receipt.cashKopecks = 50000;  // change is given
    return receipt;
}

// The day, the same on both boards; the outcome of each step in order.
template <typename Register>
void runShopDay(Register& reg, std::vector<std::string>& failures) {
    frhost::HostClient& client = reg.client();
    frhost::DocumentRunner runner(client);
    auto expectOk = [&failures](const std::string& step, const frhost::CallResult& result) {
        if (!result.ok() || result.answer.status != StatusCode::kOk) {
            failures.push_back(step + ": " + frhost::statusText(result.answer.status) + " " +
                               result.message);
        }
    };
    auto expectDone = [&](const std::string& step, const frhost::DocumentOutcome& outcome) {
        expectOk(step + " at " + outcome.step, outcome.result);
    };
    expectDone("registration", runner.registration(kAdministrator, shopRegistration()));
    expectDone("shift open", runner.plain(DocumentType::ShiftOpen, kAdministrator));
    expectDone("receipt", runner.receipt(kAdministrator, saleWithChangeAndDiscount()));
    expectDone("cash in", runner.cashIn(kAdministrator, 100000));
    expectDone("cash out", runner.cashOut(kAdministrator, 20000));
    expectOk("X-report", frhost::printReport(client, kAdministrator, frhost::ReportKind::X));
    expectOk("copy", frhost::printDocumentCopy(client, kAdministrator, 3));
    expectOk("control tape", frhost::printControlTape(client, kAdministrator));
    expectDone("Z-report", runner.plain(DocumentType::ShiftClose, kAdministrator));
    expectOk("shift reports", frhost::printShiftRangeReport(client, kAdministrator, 1, 1));
    expectOk("period report", frhost::printPeriodReport(client, kAdministrator, 0, 0xFFFFFFFFu));
}

template <typename Register>
std::vector<std::string> paperFrom(const Register& reg, int firstCut, int lastCut) {
    std::vector<std::string> papers;
    for (int cut = firstCut; cut <= lastCut; ++cut) {
        papers.push_back(Register::readFile(reg.paperPath(cut)));
    }
    return papers;
}

TEST(ShopDayOnMachine, PaperEqualsTheSimulatedBoardsAndTheJournalSurvivesARestart) {
    SKIP_WITHOUT_MACHINE();
    MachineRegister machine;
    ASSERT_TRUE(machine.powerOn());
    ASSERT_TRUE(prepareRegister(machine.client()));
    const int machineStart = waitForQuietPaper(machine);
    std::vector<std::string> machineFailures;
    runShopDay(machine, machineFailures);
    EXPECT_TRUE(machineFailures.empty()) << ::testing::PrintToString(machineFailures);
    const int machineEnd = waitForQuietPaper(machine);

    SimRegister simulated;
    simulated.client().setTimeoutMs(0);
    ASSERT_TRUE(prepareRegister(simulated.client()));
    const int simulatedStart = waitForQuietPaper(simulated);
    std::vector<std::string> simulatedFailures;
    runShopDay(simulated, simulatedFailures);
    ASSERT_TRUE(simulatedFailures.empty()) << ::testing::PrintToString(simulatedFailures);
    const int simulatedEnd = waitForQuietPaper(simulated);

    const std::vector<std::string> onMachine = paperFrom(machine, machineStart + 1, machineEnd);
    const std::vector<std::string> onSimulated =
        paperFrom(simulated, simulatedStart + 1, simulatedEnd);
    // Nine documents and reports, each cut off; the control tape and the
    // reports may take more than one piece.
    EXPECT_GE(onMachine.size(), 9u);
    ASSERT_EQ(onMachine.size(), onSimulated.size());
    for (std::size_t piece = 0; piece < onMachine.size(); ++piece) {
        EXPECT_EQ(comparableLines(onMachine[piece]), comparableLines(onSimulated[piece]))
            << "piece " << piece + 1 << " of the day";
    }

    // A restart: the same journal, the start-up's paper again, and the
    // register goes on numbering.
    const int beforeRestart = machine.cutsSoFar();
    machine.cutPower();
    ASSERT_TRUE(machine.powerOn());
    EXPECT_GT(waitForQuietPaper(machine), beforeRestart) << "no start-up paper after the restart";
    EXPECT_EQ(lastDocumentNumber(machine.client()), 6);
    frhost::DocumentRunner runner(machine.client());
    EXPECT_TRUE(runner.plain(DocumentType::ShiftOpen, kAdministrator).ok());
    const JournalFile journal = JournalFile::read(machine.exportFiles("after-restart"));
    EXPECT_TRUE(journal.problems.empty()) << journal.report();
    EXPECT_EQ(journal.types(),
              (std::vector<std::uint8_t>{DocDescriptor::kRegistration, DocDescriptor::kShiftOpen,
                                         DocDescriptor::kReceipt, DocDescriptor::kCashIn,
                                         DocDescriptor::kCashOut, DocDescriptor::kShiftClose,
                                         DocDescriptor::kShiftOpen}));
}

// The clock set through the register (its date and hwclock) is the board's
// RTC: it survives a power cut, carried over by sim_board.
TEST(ShopDayOnMachine, TheClockSetThroughTheRegisterSurvivesAPowerCut) {
    SKIP_WITHOUT_MACHINE();
    MachineRegister machine;
    ASSERT_TRUE(machine.powerOn());
    ASSERT_TRUE(prepareRegister(machine.client()));
    constexpr std::uint32_t kSetTo = 1903867200;  // 2030-05-01 12:00:00 UTC
    const frhost::CallResult set = machine.client().setClock(kAdministrator, kSetTo);
    ASSERT_TRUE(set.ok() && set.answer.status == StatusCode::kOk)
        << frhost::statusText(set.answer.status) << " " << set.message;
    // qemu's event of the RTC write reaches sim_board a moment later.
    for (int waited = 0; waited < 5000 && machine.machine().rtcOffsetSeconds() == 0; waited += 50) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    machine.cutPower();
    ASSERT_TRUE(machine.powerOn());
    const frhost::CallResult clock = machine.client().readClock();
    ASSERT_TRUE(clock.ok() && clock.answer.data.size() >= 4);
    const std::uint32_t now = le::get32(clock.answer.data.data());
    // The boot took seconds, not the years between the build machine's
    // clock and the one set.
    EXPECT_GE(now, kSetTo);
    EXPECT_LT(now, kSetTo + 600);
}

// The device build's time is 64-bit on the board's 32-bit kernel ABI, and so
// are the board's date and hwclock: the clock runs on past 2038-01-19
// 03:14:07, a receipt after it is stored with its time, a clock set past it
// through the register holds, and the board's init takes it back from the
// RTC after a power cut (the kernel's own hctosys refuses it there).
TEST(ShopDayOnMachine, TheClockRunsAndIsSetPast2038AndSurvivesAPowerCut) {
    SKIP_WITHOUT_MACHINE();
    constexpr std::uint32_t kLimit = 0x80000000u;  // 2038-01-19 03:14:08 UTC
    constexpr std::uint32_t kSetTo = kLimit + 86400;
    MachineRegister machine;
    ASSERT_TRUE(machine.powerOn());
    ASSERT_TRUE(prepareRegister(machine.client()));
    frhost::HostClient& client = machine.client();
    const frhost::CallResult set = client.setClock(kAdministrator, kLimit - 5);
    ASSERT_TRUE(set.ok() && set.answer.status == StatusCode::kOk)
        << frhost::statusText(set.answer.status) << " " << set.message;
    frhost::DocumentRunner runner(client);
    ASSERT_TRUE(runner.registration(kAdministrator, shopRegistration()).ok());
    ASSERT_TRUE(runner.plain(DocumentType::ShiftOpen, kAdministrator).ok());

    auto boardClock = [&client]() -> std::int64_t {
        const frhost::CallResult clock = client.readClock();
        if (!clock.ok() || clock.answer.data.size() < 4) {
            return -1;
        }
        return static_cast<std::int64_t>(le::get32(clock.answer.data.data()));
    };
    for (int waited = 0; waited < 20000 && boardClock() < kLimit; waited += 250) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    ASSERT_GE(boardClock(), kLimit);
    ASSERT_TRUE(runner.receipt(kAdministrator, saleWithChangeAndDiscount()).ok());
    const frhost::CallResult status = client.call(CommandCode::kRegisterStatus);
    const std::optional<frhost::Fields> fields = frhost::decodeRegisterStatus(status.answer.data);
    ASSERT_TRUE(status.ok() && fields);
    EXPECT_GE(std::stoll(fieldOf(fields, "lastDocumentTime")), kLimit);

    const std::int64_t offsetBefore = machine.machine().rtcOffsetSeconds();
    const frhost::CallResult setPast = client.setClock(kAdministrator, kSetTo);
    ASSERT_TRUE(setPast.ok() && setPast.answer.status == StatusCode::kOk)
        << frhost::statusText(setPast.answer.status) << " " << setPast.message;
    const std::int64_t afterSet = boardClock();
    EXPECT_GE(afterSet, kSetTo);
    EXPECT_LT(afterSet, kSetTo + 600);
    // qemu's event of the RTC write reaches sim_board a moment later.
    for (int waited = 0;
         waited < 5000 && machine.machine().rtcOffsetSeconds() < offsetBefore + 86000;
         waited += 50) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    machine.cutPower();
    ASSERT_TRUE(machine.powerOn());
    const std::int64_t afterCut = boardClock();
    EXPECT_GE(afterCut, kSetTo);
    EXPECT_LT(afterCut, kSetTo + 600);
    // The boot past the limit mounted the card: the journal takes the shift's
    // close (the shift is past its 24 hours now, and takes no receipt).
    EXPECT_TRUE(runner.plain(DocumentType::ShiftClose, kAdministrator).ok());
    const std::string files = machine.exportFiles("past-2038");
    const ToolRun verify = runFrArchive({"verify", files + JournalFile::kArchivePath, "--eeprom",
                                         files + "/" + simboard::kEepromPath, "--storage",
                                         files + JournalFile::kStoragePath});
    EXPECT_EQ(verify.exit, 0) << verify.all();
}

}  // namespace
