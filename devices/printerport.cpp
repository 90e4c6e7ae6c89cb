#include "devices/printerport.h"

#include "codec/statuscode.h"
#include "platform/board.h"
#include "state/frstatus.h"
#include "state/printdocument.h"

namespace {

const Bytes kStatusQuery = {0x1B, 0x76};
const Bytes kReset = {0x1B, 0x40};
// Three separate writes; the last selects code table 7, code page 866.
const Bytes kSetup[] = {{0x1D, 0x64, 0x00}, {0x1D, 0x50, 0x00, 0x00}, {0x1B, 0x74, 0x07}};

constexpr std::int64_t kAfterSilentRoundMs = 100;
constexpr std::int64_t kAfterResetMs = 500;
constexpr std::int64_t kBetweenResetChecksMs = 200;
constexpr int kResetChecks = 10;

bool bothSet(std::uint8_t byte, std::uint8_t bits) {
    return (byte & bits) == bits;
}

}  // namespace

PrinterPort::PrinterPort(const std::string& device)
    : port_(platform::board().path(device), rs::SerialPort::Baud57600, rs::SerialPort::DataBits8,
            rs::SerialPort::ParityNone, rs::SerialPort::StopOne) {
    port_.setEcho(false);
    port_.setReadTimeout(kReadTimeoutMs);
}

void PrinterPort::ensureOpen() {
    if (!port_.isOpen()) {
        port_.open();
    }
}

bool PrinterPort::send(const Bytes& bytes) {
    const int written = port_.writeWithin(bytes, kWriteStallMs);
    if (written >= 0 && static_cast<std::size_t>(written) < bytes.size()) {
        FrStatus::setFlags(FrStatus::kPrinterNotResponding, true);
        return false;
    }
    return true;
}

bool PrinterPort::sendSetup() {
    for (const Bytes& step : kSetup) {
        if (!send(step)) {
            return false;
        }
    }
    return true;
}

Status PrinterPort::checkPrinter() {
    for (int round = 0; round < kStatusRounds; ++round) {
        // A printer that answered after the wait of an earlier round or check
        // left that answer on the line; it says nothing about the paper now.
        // Should the line refuse to drop it, the answer read below may be an
        // old one: the paper as it stood a moment ago, no worse than not asking.
        static_cast<void>(port_.discardInput());
        if (!send(kStatusQuery)) {
            return StatusCode::kPrinterNotResponding;
        }
        Bytes answer;
        const int got = port_.read(answer, 1);
        if (got == 0) {
            platform::board().sleepMs(kAfterSilentRoundMs);
            continue;
        }
        if (got < 0) {
            // A line that cannot be read will not answer in a later round.
            FrStatus::setFlags(FrStatus::kPrinterNotResponding, true);
            return StatusCode::kPrinterNotResponding;
        }
        const std::uint8_t status = answer[0];
        FrStatus::setFlags(FrStatus::kPrinterNotResponding, false);
        FrStatus::setFlags(FrStatus::kPaperNearEnd, bothSet(status, 0x03));
        const bool paperOut = bothSet(status, 0x0C);
        FrStatus::setFlags(FrStatus::kPaperOut, paperOut);
        return paperOut ? StatusCode::kPaperOut : StatusCode::kOk;
    }
    FrStatus::setFlags(FrStatus::kPrinterNotResponding, true);
    return StatusCode::kPrinterNotResponding;
}

Status PrinterPort::resetPrinter() {
    if (!send(kReset)) {
        return StatusCode::kPrinterNotResponding;
    }
    platform::board().sleepMs(kAfterResetMs);
    Status result = checkPrinter();
    for (int checks = 1; result != 0 && checks < kResetChecks; ++checks) {
        platform::board().sleepMs(kBetweenResetChecksMs);
        result = checkPrinter();
    }
    if (result == StatusCode::kOk && !sendSetup()) {
        return StatusCode::kPrinterNotResponding;
    }
    return result;
}

Status PrinterPort::print(const Bytes& bytes) {
    if (!sendSetup() || !send(bytes)) {
        return StatusCode::kPrinterNotResponding;
    }
    return checkPrinter();
}

Status PrinterPort::sendRaw(const Bytes& bytes) {
    if (!bytes.empty() && !send(bytes)) {
        return StatusCode::kPrinterNotResponding;
    }
    return StatusCode::kOk;
}

Status PrinterPort::feedAndCut() {
    return send(kFeedAndCut) ? StatusCode::kOk : StatusCode::kPrinterNotResponding;
}
