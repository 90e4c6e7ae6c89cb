// A measured run that sets the emulated board beside the simulated board:
// the device build under qemu-system-arm and the simulated build as a PC
// process, both started in this run, the same shop on each, the printer
// emulator on each printer line at its default pace, as the tests have it.
// The samples alternate between the two boards, so that a machine loaded by
// other work stretches both alike. It prints, each with the ratio emulated /
// simulated against its target:
//
// - a status query's round trip (0x30 through the host client; the median
//   of many, after a warm-up); target 1.1;
// - a 10-item receipt (begin, the items, the end, with its paper); the
//   median of several; target 1.5.
//
// The boot to the first answer with the journal in place is
// bench_machine_card's figure, not measured again here. The ratios are
// reported against their targets, not failed: they are times, which a
// loaded machine stretches. The run fails when a board does not answer or
// refuses a receipt. It needs the device build (scripts/test.sh sets
// FISCAL_MACHINE_BIN_DIR and FISCAL_MACHINE_KEY).

#include "codec/commandcode.h"
#include "codec/statuscode.h"
#include "tools/frhost/documentrunner.h"
#include "tools/frhost/hostclient.h"
#include "tools/printeremu/wireclock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bench/core/benchshop.h"
#include "machine/machinetestsupport.h"
#include "support/machineregister.h"
#include "support/simregister.h"

namespace {

using namespace testing_support;
using Clock = std::chrono::steady_clock;

constexpr int kStatusWarmUp = 5;
// The core's turn spreads a round trip uniformly over 20 ms, so the median
// of 50 moves by about 1.4 ms from run to run, a ratio by 0.1: 200 bring
// that down to 0.7 ms, which a 1.1 target can be read against.
constexpr int kStatusRoundTrips = 200;
constexpr int kReceiptWarmUp = 1;
constexpr int kReceipts = 7;
constexpr int kReceiptItems = 10;
constexpr double kStatusRatioTarget = 1.1;
constexpr double kReceiptRatioTarget = 1.5;
// The core looks at its queue every 20 ms: a query sent right after the
// last answer would find it at the same point of its period each time. The
// pause before each is 25 ms plus a golden-ratio share of the period, so
// that the median is that of every phase, as in bench_wirespeed.
constexpr double kCorePeriodMs = 20.0;
constexpr double kPauseMs = 25.0;
constexpr double kGoldenFraction = 0.6180339887498949;

// One figure's samples on one board.
struct Samples {
    std::vector<double> ms;

    double median() const { return at(0.5); }
    double best() const { return at(0.0); }
    double worst() const { return at(1.0); }
    double at(double q) const {
        if (ms.empty()) {
            return 0;
        }
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1,
                               static_cast<std::size_t>(q * static_cast<double>(sorted.size())))];
    }
};

// The time of one step in ms, or nothing when the step failed.
double timeOf(const std::function<bool()>& step) {
    const Clock::time_point start = Clock::now();
    if (!step()) {
        return -1;
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A registered register with its shift open, its start-up paper done.
template <typename Register>
bool openShop(Register& reg) {
    if (!prepareRegister(reg.client())) {
        return false;
    }
    waitForQuietPaper(reg);
    frhost::DocumentRunner runner(reg.client());
    return benchshop::succeeded(runner.registration(kAdministrator, shopRegistration()),
                                "registration") &&
           benchshop::succeeded(runner.plain(DocumentType::ShiftOpen, kAdministrator),
                                "shift open");
}

bool answered(frhost::HostClient& client, std::uint8_t code) {
    const frhost::CallResult result = client.call(code);
    EXPECT_TRUE(result.ok()) << "command " << int(code) << ": " << result.message;
    EXPECT_EQ(result.answer.status, StatusCode::kOk)
        << "command " << int(code) << ": " << frhost::statusText(result.answer.status);
    return result.ok() && result.answer.status == StatusCode::kOk;
}

bool statusAnswered(frhost::HostClient& client) {
    return answered(client, CommandCode::kRegisterStatus);
}

bool versionAnswered(frhost::HostClient& client) {
    return answered(client, CommandCode::kVersion);
}

bool receiptTaken(frhost::HostClient& client) {
    frhost::DocumentRunner runner(client);
    const frhost::DocumentOutcome outcome =
        runner.receipt(kAdministrator, benchshop::receiptOf(kReceiptItems));
    EXPECT_TRUE(outcome.ok()) << "receipt refused at " << outcome.step << ": "
                              << frhost::statusText(outcome.result.answer.status) << " "
                              << outcome.result.message;
    return outcome.ok();
}

// The bytes that crossed a board's printer line so far, both ways.
std::uint64_t printerBytes(printeremu::PrinterEmulator* printer) {
    return printer == nullptr ? 0 : printer->bytesHandled() + printer->bytesAnswered();
}

// Both boards, one sample each in turn; false at the first failure.
struct Boards {
    frhost::HostClient& emulated;
    frhost::HostClient& simulated;
};

bool sampleInTurn(const Boards& boards, int warmUp, int count,
                  const std::function<bool(frhost::HostClient&)>& step, Samples& emulated,
                  Samples& simulated) {
    for (int i = 0; i < warmUp + count; ++i) {
        const double phase = std::fmod(kGoldenFraction * i, 1.0);
        const std::chrono::duration<double, std::milli> pause(kPauseMs + kCorePeriodMs * phase);
        std::this_thread::sleep_for(pause);
        const double onEmulated = timeOf([&] { return step(boards.emulated); });
        std::this_thread::sleep_for(pause);
        const double onSimulated = timeOf([&] { return step(boards.simulated); });
        if (onEmulated < 0 || onSimulated < 0) {
            return false;
        }
        if (i >= warmUp) {
            emulated.ms.push_back(onEmulated);
            simulated.ms.push_back(onSimulated);
        }
    }
    return true;
}

void printSide(const char* board, const Samples& samples) {
    std::printf("  %-10s median %8.1f ms  best %8.1f  worst %8.1f  (%zu samples)\n", board,
                samples.median(), samples.best(), samples.worst(), samples.ms.size());
}

void printFigure(const char* what, const Samples& emulated, const Samples& simulated,
                 double target) {
    const double ratio = emulated.median() / simulated.median();
    std::printf("%s\n", what);
    printSide("emulated", emulated);
    printSide("simulated", simulated);
    std::printf("  ratio emulated / simulated %.2f (target %.1f) %s\n", ratio, target,
                ratio <= target ? "within" : "OVER");
}

void printBreakdown(const char* what, const Samples& emulated, const Samples& simulated) {
    std::printf("%s\n", what);
    printSide("emulated", emulated);
    printSide("simulated", simulated);
    std::printf("  ratio emulated / simulated %.2f (no target)\n",
                emulated.median() / simulated.median());
}

TEST(WireOnMachine, StatusAndReceiptBesideTheSimulatedBoard) {
    SKIP_WITHOUT_MACHINE();
    MachineRegister machine;
    ASSERT_TRUE(machine.powerOn());
    ASSERT_TRUE(openShop(machine));
    SimRegister simulated;
    simulated.client().setTimeoutMs(0);
    ASSERT_TRUE(openShop(simulated));

    const Boards boards{machine.client(), simulated.client()};
    Samples statusOnEmulated;
    Samples statusOnSimulated;
    ASSERT_TRUE(sampleInTurn(boards, kStatusWarmUp, kStatusRoundTrips, statusAnswered,
                             statusOnEmulated, statusOnSimulated));
    // What the status query's ratio is made of: the same round trip with
    // an answer of the link's own, no core turn and no printer check in it.
    Samples versionOnEmulated;
    Samples versionOnSimulated;
    ASSERT_TRUE(sampleInTurn(boards, kStatusWarmUp, kStatusRoundTrips, versionAnswered,
                             versionOnEmulated, versionOnSimulated));
    Samples receiptOnEmulated;
    Samples receiptOnSimulated;
    const std::uint64_t emulatedBefore = printerBytes(machine.board().printer());
    const std::uint64_t simulatedBefore = printerBytes(simulated.board().printer());
    ASSERT_TRUE(sampleInTurn(boards, kReceiptWarmUp, kReceipts, receiptTaken, receiptOnEmulated,
                             receiptOnSimulated));
    const double emulatedPrinterBytes =
        static_cast<double>(printerBytes(machine.board().printer()) - emulatedBefore) /
        (kReceiptWarmUp + kReceipts);
    const double simulatedPrinterBytes =
        static_cast<double>(printerBytes(simulated.board().printer()) - simulatedBefore) /
        (kReceiptWarmUp + kReceipts);

    std::printf("the printer line paced at %d bit/s on both boards\n", printeremu::kDefaultBaud);
    printFigure("status query round trip (0x30)", statusOnEmulated, statusOnSimulated,
                kStatusRatioTarget);
    printBreakdown("of which the link's own answer (version 0x33, no core, no printer)",
                   versionOnEmulated, versionOnSimulated);
    printFigure("10-item receipt with its paper", receiptOnEmulated, receiptOnSimulated,
                kReceiptRatioTarget);
    // The share of a receipt that is the printer's wire time at its pace.
    const double byteMs = 1000.0 * printeremu::kBitsPerByte / printeremu::kDefaultBaud;
    std::printf(
        "  printer line a receipt: emulated %.0f bytes (%.0f ms on the wire), simulated "
        "%.0f bytes (%.0f ms)\n",
        emulatedPrinterBytes, emulatedPrinterBytes * byteMs, simulatedPrinterBytes,
        simulatedPrinterBytes * byteMs);
    std::printf("the boot to the first answer with the journal in place: bench_machine_card\n");
}

}  // namespace
