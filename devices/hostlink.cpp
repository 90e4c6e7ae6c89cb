/*
 * Serves the host line one frame at a time. A round hunts for a start byte, reads the length,
 * payload and checksum, and turns them into a transaction; dispatch then answers it from the
 * status and EEPROM data or passes it to the core's queue, and the answer goes back with the
 * transaction's identifier. The last answer is kept so that a resend byte can repeat it without
 * running the command again. A failed read only sets a flag, and the line is reopened at the start
 * of the next round.
 */
#include "devices/hostlink.h"

#include "codec/commandcode.h"
#include "codec/crc.h"
#include "codec/hostframe.h"
#include "codec/statuscode.h"
#include "platform/board.h"
#include "platform/logline.h"
#include "state/eepromdataholder.h"
#include "state/frstatus.h"

#include <cstdio>

namespace {

// Also paces the loop while the line is gone: a read that fails at once is retried about every 20
// ms instead of spinning.
constexpr std::int64_t kAfterErrorSleepMs = 20;
constexpr std::int64_t kBeforeAnswerSleepMs = 10;

const Bytes kFirmwareVersion = {0x00, 0x00, 0x06};
const Bytes kKeyPrefix = {0x00, 0x00, 0x06, 0x3E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

std::string lowerHex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// The serialised tag record of one registration field; nothing for a tag
// the registration data does not hold.
Bytes registrationTagRecord(const RegData& reg, std::uint16_t tag) {
    const RegData::TagValue value = reg.tagValue(tag);
    if (value.status != RegData::TagValue::kOk) {
        return {};
    }
    return value.record.serialise();
}

}  // namespace

// ownLine_ is declared before line_ in the class and so is initialised first; swapping the two
// declarations would bind line_ through a null pointer.
HostLink::HostLink(const std::string& device, bool linkOnly)
    : ownLine_(std::make_unique<SerialByteLine>(platform::board().path(device))),
      line_(*ownLine_),
      queue_(ownQueue_),
      linkOnly_(linkOnly) {}

// ownLine_ stays null here, and the link's own queue is left idle.
HostLink::HostLink(HostByteLine& line, IProcessingQueue& core)
    : line_(line), queue_(core), linkOnly_(false) {}

void HostLink::run() {
    // A resend that comes before any command has been answered gets this status.
    lastAnswer_ = CoreApiResult(StatusCode::kNotFound);
    line_.open();
    // The stop flag is looked at only between frames, so a link waiting for a start byte ends
    // after that read returns and the round is over.
    while (!stop_) {
        serveFrame();
    }
    line_.close();
}

void HostLink::serveFrame() {
    CoreTransaction transaction;
    CoreApiResult result;
    const Status status = readFrame(transaction);
    if (status != 0) {
        platform::board().sleepMs(kAfterErrorSleepMs);
        sendAnswer(CoreApiResult(status));
        return;
    }
    if (!dispatch(transaction, result)) {
        // The request was read whole: its 8 carries its identifier, so
        // that a host does not take it for the answer to a damaged frame.
        result = CoreApiResult(StatusCode::kNotExecuted);
        result.id = transaction.id;
    }
    platform::board().sleepMs(kBeforeAnswerSleepMs);
    sendAnswer(result);
}

std::string HostLink::lastReadDump() const {
    return lastRead_.empty() ? std::string("EMPTY BUF") : toHex(lastRead_);
}

void HostLink::noteFailedRead() {
    reopen_ = true;
}

// A failed read or end of file means the host closed the line or the cable
// went; a fresh open is what lets the register answer once it is back.
void HostLink::reopenIfNeeded() {
    if (!reopen_) {
        return;
    }
    // Cleared before the reopening, so that a later failed read can set it again and the next
    // round makes another attempt.
    reopen_ = false;
    // The line is opened afresh at once.
    line_.close();
    line_.open();
}

bool HostLink::readByte(std::uint8_t& byte) {
    Bytes got;
    // Zero counts as a failure here, not as a quiet line: the serial line reads without a timeout,
    // so an empty read means its end.
    if (line_.read(got, 1) <= 0) {
        noteFailedRead();
        return false;
    }
    lastRead_ = got;
    byte = got[0];
    return true;
}

bool HostLink::readExactly(std::size_t count, Bytes& out) {
    out.clear();
    while (out.size() < count) {
        // The limit starts afresh for each piece. Three bytes that arrive 400 ms apart are
        // accepted although they take 1200 ms in all, whereas a single gap above 500 ms ends the
        // frame. A plain timeout leaves the line open; only an unusable line is marked for
        // reopening.
        int ready = line_.waitForInput(kInterByteTimeoutMs);
        if (ready <= 0) {
            if (ready < 0) {
                noteFailedRead();
            }
            return false;
        }
        Bytes piece;
        // A hangup also counts as input for waitForInput, so a read of 0 bytes here means a lost
        // line. Asking only for what is still missing keeps the bytes of a following frame on the
        // line: with 6 of 10 bytes here, at most 4 more are taken.
        if (line_.read(piece, count - out.size()) <= 0) {
            noteFailedRead();
            return false;
        }
        out.insert(out.end(), piece.begin(), piece.end());
        lastRead_ = out;
    }
    return true;
}

Status HostLink::readFrame(CoreTransaction& transaction) {
    transaction.id = 0;
    lastRead_.clear();
    reopenIfNeeded();

    std::uint8_t byte = 0;
    bool got = readByte(byte);
    // Bytes before the start byte are logged and dropped, which brings the link back in step after
    // a damaged frame. A resend byte is answered on the spot and the hunt goes on, so it never
    // becomes a transaction.
    while (got && byte != hostframe::kStart) {
        platform::logLine("<< " + lowerHex(byte) + " " +
                          std::to_string(platform::board().nowSeconds()));
        if (byte == hostframe::kResend) {
            sendAnswer(lastAnswer_);
        }
        got = readByte(byte);
    }
    if (!got) {
        platform::logLine("read 104 " + lastReadDump());
        return StatusCode::kNoStartByte;
    }

    Bytes lengthBytes;
    if (!readExactly(2, lengthBytes)) {
        platform::logLine("read 110 " + lastReadDump());
        return StatusCode::kMalformedFrame;
    }
    const std::size_t length = le::get16(lengthBytes.data());
    // Checked before the payload is read, so a garbled length cannot make the link wait for or
    // store more than the limit. The rest of a refused frame stays on the line, and the next round
    // hunts through it for a start byte.
    if (length > hostframe::kMaxRequestPayload) {
        platform::logLine("read 117 " + lastReadDump() + " " + std::to_string(length));
        return StatusCode::kMalformedFrame;
    }

    // The length counts the command byte, the identifier and the data, but not the checksum. For a
    // length of 7, rest[0] is the command, rest[1] to rest[4] the identifier, rest[5] and rest[6]
    // the data, and the checksum starts at rest[7].
    Bytes rest;
    if (!readExactly(length + hostframe::kCrcSize, rest)) {
        platform::logLine("read 124  " + std::to_string(length) + " " + lastReadDump());
        return StatusCode::kMalformedFrame;
    }
    const std::uint16_t sent = le::get16(rest.data() + length);
    if (hostframe::crcOf(lengthBytes.data(), rest.data(), length) != sent) {
        return StatusCode::kCrcMismatch;
    }
    // A frame without a command byte is nothing a host sends on purpose.
    if (length == 0) {
        return StatusCode::kMalformedFrame;
    }

    transaction.code = rest[0];
    // The length is at least 1 here, so the unsigned subtraction cannot wrap. A payload of 5 bytes
    // gives an identifier and empty data; a shorter one has no room for an identifier and leaves
    // it 0.
    if (length - 1 >= 4) {
        transaction.id = le::get32(rest.data() + 1);
        transaction.data.assign(rest.begin() + 5,
                                rest.begin() + static_cast<std::ptrdiff_t>(length));
    } else {
        transaction.data.clear();
    }
    // An identifier of 0 sent by the host is replaced too, and the answer then carries the
    // generated one.
    if (transaction.id == 0) {
        transaction.id =
            makeIdentifier(static_cast<std::uint8_t>(transaction.code), transaction.data);
    }
    return StatusCode::kOk;
}

// Identifier 0 would never complete in the queue, so a draw that happens to
// give 0 is drawn again.
std::uint32_t HostLink::makeIdentifier(std::uint8_t code, const Bytes& data) {
    platform::Board& board = platform::board();
    std::uint32_t id = 0;
    while (id == 0) {
        Bytes seed;
        seed.push_back(code);
        le::append32(seed, static_cast<std::uint32_t>(board.nowSeconds()));
        seed.insert(seed.end(), data.begin(), data.end());
        // The two random bytes let the same command repeated within one second get a different
        // identifier, and they give a redraw a new seed.
        seed.push_back(static_cast<std::uint8_t>(board.pseudoRandom() & 0xFF));
        seed.push_back(static_cast<std::uint8_t>(board.pseudoRandom() & 0xFF));
        id = Crc32::of(seed);
    }
    return id;
}

bool HostLink::dispatch(const CoreTransaction& transaction, CoreApiResult& result) {
    // The link's own commands come first, so they are answered even when no core runs. answerLocal
    // leaves the identifier unset, hence the assignment. A false return makes serveFrame answer
    // kNotExecuted.
    if (answerLocal(transaction, result)) {
        result.id = transaction.id;
        return true;
    }
    if (linkOnly_) {
        return false;
    }
    return queue_.exec(transaction, result);
}

void HostLink::runPrinterCheck() {
    if (linkOnly_) {
        return;
    }
    CoreTransaction check;
    check.code = CommandCode::kPrinterStatus;
    check.id = makeIdentifier(CommandCode::kPrinterStatus, {});
    CoreApiResult ignored;
    // The check goes through the queue like a host command, so the printer is used by the core and
    // not by this thread. Its result is dropped, as the caller reports the shared status instead.
    queue_.exec(check, ignored);
}

// True means that the code belongs to the link, even if the answer is an error status; false
// leaves result untouched and sends the command on to the core.
bool HostLink::answerLocal(const CoreTransaction& transaction, CoreApiResult& result) {
    EepromDataHolder& holder = EepromDataHolder::instance();
    switch (transaction.code) {
        case CommandCode::kShiftStatus: {
            if (!holder.modelData().isValid()) {
                result = CoreApiResult(StatusCode::kModelDataInvalid);
                return true;
            }
            // The answer is one byte for the open shift, two for the shift number and two for the
            // receipt counter, so the cycle status starts at offset 5.
            Bytes data;
            data.push_back(FrStatus::testFlags(FrStatus::kShiftOpen) ? 1 : 0);
            le::append16(data, FrStatus::getShiftNumber());
            le::append16(data, FrStatus::getReceiptCounter());
            const FrStatus::CycleStatus cycle = FrStatus::copyCycleStatus();
            data.insert(data.end(), cycle.begin(), cycle.end());
            result = CoreApiResult(StatusCode::kOk, std::move(data));
            return true;
        }
        case CommandCode::kRegisterStatus: {
            // This must come before copyStatus, so that whatever the check changes in the status
            // is already in this answer.
            runPrinterCheck();
            const ModelData model = holder.modelData();
            if (!model.isValid()) {
                result = CoreApiResult(StatusCode::kModelDataInvalid);
                return true;
            }
            Bytes data = toBytes(model.serialNumber());
            const FrStatus::StatusStruct status = FrStatus::copyStatus();
            data.insert(data.end(), status.begin(), status.end());
            result = CoreApiResult(StatusCode::kOk, std::move(data));
            return true;
        }
        case CommandCode::kModelData: {
            const ModelData model = holder.modelData();
            if (!model.isValid()) {
                result = CoreApiResult(StatusCode::kModelDataInvalid);
                return true;
            }
            result =
                CoreApiResult(StatusCode::kOk, Bytes(model.bytes().begin(), model.bytes().end()));
            return true;
        }
        case CommandCode::kDeviceKey: {
            const Bytes key = holder.deviceKey();
            if (key.empty()) {
                result = CoreApiResult(StatusCode::kEepromFault);
                return true;
            }
            // The key follows the 11 prefix bytes and so starts at offset 11.
            Bytes data = kKeyPrefix;
            data.insert(data.end(), key.begin(), key.end());
            result = CoreApiResult(StatusCode::kOk, std::move(data));
            return true;
        }
        case CommandCode::kVersion:
            result = CoreApiResult(StatusCode::kOk, kFirmwareVersion);
            return true;
        case CommandCode::kRegistrationTag: {
            if (transaction.data.size() != 2) {
                result = CoreApiResult(StatusCode::kBadRequest);
                return true;
            }
            const RegData reg = holder.regData();
            if (!reg.isValid()) {
                result = CoreApiResult(StatusCode::kRegDataInvalid);
                return true;
            }
            // A tag that the registration data does not hold is still answered kOk, with empty
            // data; only invalid registration data as a whole is an error.
            result = CoreApiResult(StatusCode::kOk,
                                   registrationTagRecord(reg, le::get16(transaction.data.data())));
            return true;
        }
        default:
            return false;
    }
}

void HostLink::sendAnswer(const CoreApiResult& result) {
    // Stored whatever the write's outcome, refusals included, so a resend repeats the latest
    // answer. On a resend, result is lastAnswer_ itself, so CoreApiResult must stand assignment to
    // itself.
    lastAnswer_ = result;
    // An answer that does not go out is not sent again from here: the host
    // sees none and asks for it again with a resend.
    static_cast<void>(line_.write(
        hostframe::answer(static_cast<std::uint8_t>(result.status), result.id, result.data)));
}
