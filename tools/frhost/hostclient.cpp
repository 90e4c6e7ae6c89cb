/*
 * Runs the host's side of a request and answer exchange with a register over a serial line or
 * other device. The command methods build their data, mostly behind a five-byte cashier header,
 * and pass it to call(), which frames it under an identifier, writes it and reads frames until one
 * carries that identifier. All reading goes through readExactly(), which works against a deadline
 * fixed beforehand, so neither noise nor late answers stretch a wait. Failures come back as a
 * CallError with a message; a refusal by the register is an ordinary answer with its status.
 * open() must succeed before any command.
 */
#include "tools/frhost/hostclient.h"

#include "codec/commandcode.h"
#include "codec/hostframe.h"
#include "tools/frhost/timeouts.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <random>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace frhost {
namespace {

// The request of a command made in a cashier's name: the header, then the
// command's own bytes.
Bytes withLogin(const CashierLogin& login, std::initializer_list<Bytes> parts) {
    // One byte of number and four of password, low byte first: cashier 1 with password 30 gives 01
    // 1E 00 00 00, and the parts follow from offset 5.
    Bytes data{login.number};
    le::append32(data, login.password);
    for (const Bytes& part : parts) {
        data.insert(data.end(), part.begin(), part.end());
    }
    return data;
}

// The braces matter: with parentheses the value would be taken as a length, as in readAnswerBy().
Bytes oneByte(std::uint8_t value) {
    return Bytes{value};
}

// A register that stores a document syncs the card before it reads its line
// again, and a card's sync can take longer than a second under load: only a
// line that takes nothing for much longer than that is taken for gone.
constexpr int kStalledWriteMs = 5000;

// A steady clock, so that setting the computer's time in the middle of a wait neither cuts the
// deadline short nor moves it away.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Takes the whole device with a write lock that another process's F_GETLK
// names; false with what to tell when another process holds it.
bool lockLine(int fd, const std::string& path, std::string& error) {
    // The braces zero l_start and l_len too; a length of 0 means up to the end, however far that
    // is, which makes the lock cover the whole device.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // F_SETLK returns at once when the lock is held elsewhere, where F_SETLKW would wait. The
    // kernel drops such a lock as soon as the process closes any descriptor of the same file, not
    // just this one.
    if (::fcntl(fd, F_SETLK, &lock) == 0) {
        return true;
    }
    // POSIX lets a system report a held lock with either of these two codes; anything else is a
    // real failure of the call.
    if (errno != EACCES && errno != EAGAIN) {
        error = "cannot lock " + path + ": " + std::strerror(errno);
        return false;
    }
    struct flock holder {};
    holder.l_type = F_WRLCK;
    holder.l_whence = SEEK_SET;
    // The holder may have let go since the refusal, which F_GETLK reports as F_UNLCK, and some
    // kinds of lock have no owning process and give a PID of -1. Both cases get the message
    // without a PID.
    if (::fcntl(fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK && holder.l_pid > 0) {
        error = "the register's line is in use by PID " + std::to_string(holder.l_pid);
    } else {
        error = "the register's line is in use by another program";
    }
    return false;
}

}  // namespace

HostClient::HostClient() : lastId_(static_cast<std::uint32_t>(std::random_device()())) {}

// Zero is skipped when the counter wraps, so 0xFFFFFFFF is followed by 1. call() reads a 0 from
// its caller as "choose one" and a 0 in an answer as "frame not readable", so no request may go
// out under it.
std::uint32_t HostClient::nextId() {
    ++lastId_;
    if (lastId_ == 0) {
        ++lastId_;
    }
    return lastId_;
}

// Works on a local descriptor that is closed on each early return, so a failed open leaves fd_ as
// it was. The lock comes before the terminal calls: a program that is refused must not have
// touched the settings of the line another one is using.
bool HostClient::open(const std::string& path, std::string& error) {
    // Non-blocking, so that no read or write outlives its deadline: when
    // another program reads the same line, bytes that poll saw arrive may be
    // gone by the time of the read, and a blocking read would then wait for
    // bytes that may never come.
    platform::UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.isValid()) {
        // A terminal that another program took exclusively refuses the open
        // itself to all but root.
        error = errno == EBUSY ? "the register's line is in use by another program (" + path +
                                     " is held exclusively)"
                               : "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!lockLine(fd.get(), path, error)) {
        return false;
    }
    // The terminal settings apply to terminals alone; any other file that can be opened and locked
    // is used as it is.
    if (isatty(fd.get())) {
        if (::ioctl(fd.get(), TIOCEXCL) != 0) {
            error = "cannot take " + path + " exclusively: " + std::strerror(errno);
            return false;
        }
        termios tio{};
        if (tcgetattr(fd.get(), &tio) != 0) {
            error = "cannot read the line settings of " + path + ": " + std::strerror(errno);
            return false;
        }
        // Raw mode stops the terminal layer from echoing, translating line ends or acting on
        // control characters. Frames are binary, and any byte value may occur in them.
        cfmakeraw(&tio);
        cfsetispeed(&tio, B115200);
        cfsetospeed(&tio, B115200);
        // CLOCAL ignores the modem control lines, so a cable without carrier detect works; CREAD
        // turns the receiver on.
        tio.c_cflag |= CLOCAL | CREAD;
        // With a minimum of 1, a non-blocking read of an empty line fails with EAGAIN. With 0 it
        // would return 0, which readExactly() takes for a closed line.
        tio.c_cc[VMIN] = 1;
        tio.c_cc[VTIME] = 0;
        if (tcsetattr(fd.get(), TCSANOW, &tio) != 0) {
            error = "cannot set raw mode on " + path + ": " + std::strerror(errno);
            return false;
        }
        // Flushed after the new settings are in force, so that bytes received under the old ones
        // go as well.
        tcflush(fd.get(), TCIOFLUSH);
    }
    fd_ = std::move(fd);
    return true;
}

// A write may take part of the bytes, so the rest is offered again from where it stopped. The
// stall limit counts from the last refusal, not from the start, so a slow line that keeps moving
// is not given up. On false, part of the frame may already be out, and callers read errno for
// their message.
bool HostClient::writeRaw(const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // A line that takes nothing for this long is as good as gone.
            pollfd pfd{fd_.get(), POLLOUT, 0};
            if (errno == EAGAIN && ::poll(&pfd, 1, kStalledWriteMs) > 0)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Bytes may come in pieces: of 4 wanted, a first read may bring 3, and the next then asks for 1.
// waitMs serves the message alone; the limit itself is deadlineMs.
bool HostClient::readExactly(std::uint8_t* out, std::size_t count, std::int64_t deadlineMs,
                             int waitMs, CallResult& result) {
    std::size_t got = 0;
    while (got < count) {
        // Worked out anew on each pass, so that signals, partial reads and bytes lost to another
        // reader use up the same wait instead of restarting it.
        std::int64_t left = deadlineMs - nowMs();
        if (left <= 0) {
            result.error = CallError::Timeout;
            result.message = "no answer from the register within " + std::to_string(waitMs) + " ms";
            return false;
        }
        pollfd pfd{fd_.get(), POLLIN, 0};
        int ready = ::poll(&pfd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            result.error = CallError::Port;
            result.message = std::string("cannot wait on the line: ") + std::strerror(errno);
            return false;
        }
        // The timeout is reported in one place, at the top of the loop, once the time left has run
        // out.
        if (ready == 0)
            continue;
        ssize_t n = ::read(fd_.get(), out + got, count - got);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // At least one byte was asked for, so 0 here means end of file and not an empty request.
        if (n <= 0) {
            result.error = CallError::Port;
            result.message = n == 0 ? "the line was closed"
                                    : std::string("cannot read the line: ") + std::strerror(errno);
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// The wait set for all commands wins over the command's own.
int HostClient::waitFor(std::uint8_t code) const {
    return timeoutMs_ > 0 ? timeoutMs_ : commandTimeoutMs(code);
}

CallResult HostClient::readAnswer() {
    // No command code is known here to look a wait up by, so the start-up wait stands in for it.
    const int waitMs = timeoutMs_ > 0 ? timeoutMs_ : timeouts::kStartUpMs;
    return readAnswerBy(nowMs() + waitMs, waitMs);
}

// Reads one frame: a start byte, a two-byte length, that many bytes of payload, then the CRC. One
// deadline covers all the pieces, so a frame that stops halfway ends in a timeout.
CallResult HostClient::readAnswerBy(std::int64_t deadline, int waitMs) {
    CallResult result;
    if (!fd_.isValid()) {
        result.error = CallError::Port;
        result.message = "the line is not open";
        return result;
    }
    std::uint8_t start = 0;
    // Bytes before a start byte are dropped, which brings the reader back in step after noise or
    // the tail of a broken frame.
    do {
        if (!readExactly(&start, 1, deadline, waitMs, result))
            return result;
    } while (start != hostframe::kStart);

    std::uint8_t length[2];
    if (!readExactly(length, 2, deadline, waitMs, result))
        return result;
    const std::size_t size = le::get16(length);
    // Checked before the length sizes a buffer or a read. The 5 are the status byte and the
    // four-byte identifier in front of the body; a length of 0 would not even hold a status.
    if (size == 0 || size > 5 + hostframe::kMaxAnswerBody) {
        result.error = CallError::Malformed;
        result.message = "answer frame with impossible length " + std::to_string(size);
        return result;
    }
    Bytes rest(size + hostframe::kCrcSize);
    if (!readExactly(rest.data(), rest.size(), deadline, waitMs, result))
        return result;
    // The length bytes are covered as well, and nothing of the payload is used until this check
    // has passed.
    if (hostframe::crcOf(length, rest.data(), size) != le::get16(rest.data() + size)) {
        result.error = CallError::Crc;
        result.message = "CRC mismatch in the answer frame";
        return result;
    }
    result.answer.status = rest[0];
    // A length of 7 gives the status, the identifier from bytes 1 to 4 and two bytes of data. A
    // length of 1 is a status alone: its identifier stays 0, which call() treats as a report of an
    // unreadable frame. Lengths 2 to 4 would cut the identifier short.
    if (size >= 5) {
        result.answer.id = le::get32(rest.data() + 1);
        result.answer.data.assign(rest.begin() + 5,
                                  rest.begin() + static_cast<std::ptrdiff_t>(size));
    } else if (size != 1) {
        result.error = CallError::Malformed;
        result.message = "answer frame of " + std::to_string(size) + " bytes has no identifier";
    }
    return result;
}

CallResult HostClient::call(std::uint8_t code, std::uint32_t id, const Bytes& data) {
    // Refused before anything is drained or sent, so the line and the identifier counter stay
    // untouched.
    if (data.size() + 5 > hostframe::kMaxRequestPayload) {
        CallResult result;
        result.error = CallError::Malformed;
        result.message = "command data too long: at most " +
                         std::to_string(hostframe::kMaxRequestPayload - 5) + " bytes";
        return result;
    }
    const std::uint32_t requestId = id != 0 ? id : nextId();
    drain(0);
    if (!writeRaw(hostframe::request(code, requestId, data))) {
        CallResult result;
        result.error = CallError::Port;
        result.message = std::string("cannot write the line: ") + std::strerror(errno);
        return result;
    }
    if (requestSent_) {
        requestSent_(code);
    }
    const int waitMs = waitFor(code);
    // Set once for the whole loop: an answer passed over does not earn the request more time.
    const std::int64_t deadline = nowMs() + waitMs;
    bool damagedFrameSeen = false;
    while (true) {
        CallResult result = readAnswerBy(deadline, waitMs);
        if (result.ok() && result.answer.id == 0) {
            damagedFrameSeen = true;
            continue;
        }
        // Only a timeout turns into Damaged. A port, CRC or length error after such a frame is
        // reported as itself.
        if (result.error == CallError::Timeout && damagedFrameSeen) {
            result.error = CallError::Damaged;
            result.message =
                "the register saw a damaged frame and sent no answer to the request "
                "within " +
                std::to_string(waitMs) + " ms";
        }
        // Falling through means a late answer: with request 42 waiting, a frame for 41 sends the
        // loop round again. A frame with a bad CRC or length ends the call, since it cannot be
        // told whose answer it was.
        if (!result.ok() || result.answer.id == requestId) {
            return result;
        }
    }
}

// Sends a single bare byte, not a frame, so it carries no identifier. The answer's identifier is
// not compared with anything here; a caller that needs to know which request it belongs to must
// look at it.
CallResult HostClient::resend() {
    if (!writeRaw({hostframe::kResend})) {
        CallResult result;
        result.error = CallError::Port;
        result.message = std::string("cannot write the line: ") + std::strerror(errno);
        return result;
    }
    return readAnswer();
}

// The quiet time starts again after each read: with 50 ms, bytes arriving every 20 ms keep it
// going. With 0 it takes what is already there and returns.
void HostClient::drain(int quietMs) {
    std::uint8_t buffer[256];
    while (true) {
        pollfd pfd{fd_.get(), POLLIN, 0};
        if (::poll(&pfd, 1, quietMs) <= 0)
            return;
        if (::read(fd_.get(), buffer, sizeof buffer) <= 0)
            return;
    }
}

}  // namespace frhost

namespace frhost {

// The kind and the number follow the login: section 3 is asked for with 02 03, seven bytes of data
// in all.
CallResult HostClient::readTableRecord(const CashierLogin& login, TableKind kind,
                                       std::uint8_t number) {
    return call(CommandCode::kReadTableRecord, 0,
                withLogin(login, {oneByte(static_cast<std::uint8_t>(kind)), oneByte(number)}));
}

// No record number is sent beside the image, and its size is not compared with the kind's here.
CallResult HostClient::writeTableRecord(const CashierLogin& login, TableKind kind,
                                        const Bytes& image) {
    return call(CommandCode::kWriteTableRecord, 0,
                withLogin(login, {oneByte(static_cast<std::uint8_t>(kind)), image}));
}

// The kind and the image builder must belong together, as nothing further down compares them.
CallResult HostClient::writeCashier(const CashierLogin& login, const Cashier& cashier) {
    return writeTableRecord(login, TableKind::Cashiers, cashierImage(cashier));
}

CallResult HostClient::writeSection(const CashierLogin& login, const Section& section) {
    return writeTableRecord(login, TableKind::Sections, sectionImage(section));
}

CallResult HostClient::writeDiscount(const CashierLogin& login, const Discount& discount) {
    return writeTableRecord(login, TableKind::Discounts, discountImage(discount));
}

CallResult HostClient::readClock() {
    return call(CommandCode::kReadClock);
}

// The time goes low byte first: 256 seconds is sent as 00 01 00 00.
CallResult HostClient::setClock(const CashierLogin& login, std::uint32_t seconds) {
    Bytes time;
    le::append32(time, seconds);
    return call(CommandCode::kSetClock, 0, withLogin(login, {time}));
}

CallResult HostClient::readSetting(const CashierLogin& login, std::uint8_t number) {
    return call(CommandCode::kReadSetting, 0, withLogin(login, {oneByte(number)}));
}

// The value has no length in front of it; it runs to the end of the command's data.
CallResult HostClient::writeSetting(const CashierLogin& login, std::uint8_t number,
                                    const Bytes& value) {
    return call(CommandCode::kWriteSetting, 0, withLogin(login, {oneByte(number), value}));
}

CallResult HostClient::readPrinterSetting(const CashierLogin& login, std::uint8_t number) {
    return call(CommandCode::kReadPrinterSetting, 0, withLogin(login, {oneByte(number)}));
}

CallResult HostClient::writePrinterSetting(const CashierLogin& login, std::uint8_t number,
                                           const Bytes& value) {
    return call(CommandCode::kWritePrinterSetting, 0, withLogin(login, {oneByte(number), value}));
}

CallResult HostClient::begin(std::uint8_t code, const CashierLogin& login, const Bytes& beginData) {
    return call(code, 0, withLogin(login, {beginData}));
}

namespace {

// A refusal made on the host, shaped like a failed call so that callers handle both alike.
CallResult nameTooLong() {
    CallResult result;
    result.error = CallError::Malformed;
    result.message =
        "the operator name is longer than " + std::to_string(kMaxOperatorNameBytes) + " bytes";
    return result;
}

}  // namespace

CallResult HostClient::beginDocument(DocumentType kind, const CashierLogin& login,
                                     const std::string& operatorName) {
    // A receipt's begin data also carry its operation, so it has its own path, with a sale as the
    // default. Other operations have to go through beginReceipt().
    if (kind == DocumentType::Receipt) {
        return beginReceipt(login, tag::OperationType::Sale, operatorName);
    }
    if (operatorName.size() > kMaxOperatorNameBytes) {
        return nameTooLong();
    }
    return begin(documentKind(kind).beginCode, login, operatorNameData(operatorName));
}

CallResult HostClient::beginReceipt(const CashierLogin& login, tag::OperationType operation,
                                    const std::string& operatorName) {
    // The limit counts bytes, not characters: 128 Cyrillic letters in UTF-8 are 256 bytes and are
    // refused.
    if (operatorName.size() > kMaxOperatorNameBytes) {
        return nameTooLong();
    }
    return begin(CommandCode::kBeginReceipt, login, receiptBeginData(operation, operatorName));
}

// No login is sent: the cashier was named when the document was begun.
CallResult HostClient::addDocumentTag(const TagRecord& record) {
    return call(CommandCode::kAddDocumentTag, 0, record.serialise());
}

CallResult HostClient::endDocument(DocumentType kind) {
    return call(documentKind(kind).endCode);
}

CallResult HostClient::endRegistration(const std::string& inn, const std::string& regNumber) {
    return call(CommandCode::kEndRegistration, 0, registrationEndData(inn, regNumber));
}

// Both amounts are whole kopecks: 150.50 in cash is 15050.
CallResult HostClient::endReceipt(std::int64_t cashKopecks, std::int64_t cardKopecks) {
    return call(CommandCode::kEndReceipt, 0, receiptEndData(cashKopecks, cardKopecks));
}

CallResult HostClient::endCashIn(std::int64_t kopecks) {
    return call(CommandCode::kEndCashIn, 0, cashEndData(kopecks));
}

// Encoded just as for cash in; the command code alone tells the direction, so the amount is not
// negated here.
CallResult HostClient::endCashOut(std::int64_t kopecks) {
    return call(CommandCode::kEndCashOut, 0, cashEndData(kopecks));
}

CallResult HostClient::cancelDocument() {
    return call(CommandCode::kCancelDocument);
}

CallResult HostClient::queryOpenDocument() {
    return call(CommandCode::kQueryOpenDocument);
}

// Takes the same data as endRegistration(), so a preview and the end that follows it can be given
// the same arguments.
CallResult HostClient::previewRegistration(const std::string& inn, const std::string& regNumber) {
    return call(CommandCode::kPreviewRegistration, 0, registrationEndData(inn, regNumber));
}

CallResult HostClient::readShiftBlock() {
    return call(CommandCode::kGetShiftBlock);
}

CallResult HostClient::readRegistrationBlock() {
    return call(CommandCode::kGetRegistrationBlock);
}

CallResult HostClient::readArchiveBlock() {
    return call(CommandCode::kGetArchiveBlock);
}

// The block comes back undecoded, as the others do: 640 bytes for four groups of twenty sections
// make 8 bytes a total.
CallResult HostClient::readSectionTotals() {
    return call(CommandCode::kGetSectionTotals);
}

}  // namespace frhost
