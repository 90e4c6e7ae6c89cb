/*
 * Drives a receipt printer over one serial port set to 57600 baud and 8N1. Every byte goes out
 * through one write helper, and each status query reads back a single byte that becomes printer
 * flags in the register status and a result code. Nothing here opens the port except ensureOpen,
 * so callers run it before they print or check.
 */
#include "print/printerport.h"

#include "core/frstatus.h"
#include "platform/board.h"
#include "print/printdocument.h"

namespace {

const Bytes kStatusQuery = {0x1B, 0x76};
const Bytes kReset = {0x1B, 0x40};
// Three separate writes; the last selects code table 7, code page 866.
const Bytes kSetup[] = {{0x1D, 0x64, 0x00}, {0x1D, 0x50, 0x00, 0x00}, {0x1B, 0x74, 0x07}};

constexpr std::int64_t kAfterSilentRoundMs = 100;
constexpr std::int64_t kAfterResetMs = 500;
constexpr std::int64_t kBetweenResetChecksMs = 200;
constexpr int kResetChecks = 10;

constexpr int kNotResponding = 53;
constexpr int kPaperOut = 54;

bool bothSet(std::uint8_t byte, std::uint8_t bits) {
    return (byte & bits) == bits;
}

}  // namespace

PrinterPort::PrinterPort(const std::string& device)
    : port_(platform::board().path(device), rs::SerialPort::Baud57600, rs::SerialPort::DataBits8,
            rs::SerialPort::ParityNone, rs::SerialPort::StopOne) {
    port_.setEcho(false);
    // Has to come before the port is opened: the port ignores a new read timeout while it is open.
    port_.setReadTimeout(kReadTimeoutMs);
}

void PrinterPort::ensureOpen() {
    if (!port_.isOpen()) {
        port_.open();
    }
}

void PrinterPort::send(const Bytes& bytes) {
    port_.write(bytes);
}

void PrinterPort::sendSetup() {
    for (const Bytes& step : kSetup) {
        send(step);
    }
}

int PrinterPort::checkPrinter() {
    // With no answer at all, a round costs the 200 ms read timeout plus a 100 ms pause, so five
    // rounds take about 1.5 seconds before 53 is returned.
    for (int round = 0; round < kStatusRounds; ++round) {
        send(kStatusQuery);
        Bytes answer;
        const int got = port_.read(answer, 1);
        if (got == 0) {
            platform::board().sleepMs(kAfterSilentRoundMs);
            continue;
        }
        if (got < 0) {
            // A line that cannot be read will not answer in a later round.
            FrStatus::setFlags(FrStatus::kPrinterNotResponding, true);
            return kNotResponding;
        }
        const std::uint8_t status = answer[0];
        FrStatus::setFlags(FrStatus::kPrinterNotResponding, false);
        // Both bits of a pair must be set: 0x0C means paper out and gives 54, while 0x04 alone
        // leaves the flag clear and gives 0.
        FrStatus::setFlags(FrStatus::kPaperNearEnd, bothSet(status, 0x03));
        const bool paperOut = bothSet(status, 0x0C);
        FrStatus::setFlags(FrStatus::kPaperOut, paperOut);
        return paperOut ? kPaperOut : 0;
    }
    FrStatus::setFlags(FrStatus::kPrinterNotResponding, true);
    return kNotResponding;
}

int PrinterPort::resetPrinter() {
    send(kReset);
    platform::board().sleepMs(kAfterResetMs);
    int result = checkPrinter();
    // Counts the check above as the first of ten. Paper out keeps the loop going just as silence
    // does.
    for (int checks = 1; result != 0 && checks < kResetChecks; ++checks) {
        platform::board().sleepMs(kBetweenResetChecksMs);
        result = checkPrinter();
    }
    if (result == 0) {
        // The reset puts the printer back to its defaults, code table included, so the setup is
        // sent again once it answers.
        sendSetup();
    }
    return result;
}

int PrinterPort::print(const Bytes& bytes) {
    sendSetup();
    send(bytes);
    return checkPrinter();
}

int PrinterPort::sendRaw(const Bytes& bytes) {
    if (!bytes.empty()) {
        send(bytes);
    }
    return 0;
}

int PrinterPort::feedAndCut() {
    send(kFeedAndCut);
    return 0;
}
