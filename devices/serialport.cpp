/*
 * Opens a serial device, programs it for raw transfer and moves bytes through system calls on one
 * descriptor. The setters store values; on an open port most of them send the whole set to the
 * driver again through configureTermios, the same step open uses, while the read timeout is taken
 * only before opening. configureTermios first tries the interface that accepts any numeric speed,
 * then carries the same settings through the classic one. Until both the open and the
 * configuration have succeeded the port does not count as open, and apart from read the transfer
 * calls then return their failure value.
 */
#include "devices/serialport.h"

// termios2 lives in the kernel's headers, which clash with the C library's
// <termios.h>; this file is the only one that needs it.
#include <algorithm>
#include <cerrno>
#include <iterator>
#include <stdexcept>
#include <utility>

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace rs {
namespace {

// Indexed by BaudRate, so the order must match the enum exactly: Baud57600 has the value 16 and
// entry 16 is 57600. A rate added to one must be added at the same place in the other.
constexpr std::uint32_t kStandardRates[] = {0,     50,    75,    110,    134,    150,   200,
                                            300,   600,   1200,  1800,   2400,   4800,  9600,
                                            19200, 38400, 57600, 115200, 230400, 460800};

// BOTHER tells the driver to take the speed from the numeric fields, which the classic structure
// use here does not offer. It is the constant of no entry below, so it can mark a speed that was
// not found.
constexpr tcflag_t kNoSpeedConstant = BOTHER;

// The classic interface knows only these speeds, each by its own constant.
tcflag_t speedConstant(std::uint32_t speed) {
    struct Known {
        std::uint32_t speed;
        tcflag_t constant;
    };
    static constexpr Known kKnown[] = {
        {0, B0},
        {50, B50},
        {75, B75},
        {110, B110},
        {134, B134},
        {150, B150},
        {200, B200},
        {300, B300},
        {600, B600},
        {1200, B1200},
        {1800, B1800},
        {2400, B2400},
        {4800, B4800},
        {9600, B9600},
        {19200, B19200},
        {38400, B38400},
        {57600, B57600},
        {115200, B115200},
        {230400, B230400},
        {460800, B460800},
        {500000, B500000},
        {576000, B576000},
        {921600, B921600},
        {1000000, B1000000},
        {1152000, B1152000},
        {1500000, B1500000},
        {2000000, B2000000},
        {2500000, B2500000},
        {3000000, B3000000},
        {3500000, B3500000},
        {4000000, B4000000},
    };
    for (const Known& known : kKnown) {
        if (known.speed == speed) {
            return known.constant;
        }
    }
    return kNoSpeedConstant;
}

struct LineSettings {
    SerialPort::DataBits dataBits;
    SerialPort::Parity parity;
    bool twoStopBits;
    bool echo;
    int readTimeoutMs;
};

// Everything but the speed fields, the same through either interface.
void applyLineSettings(const LineSettings& line, termios2& tio) {
    // Indexed by DataBits, from DataBits5 at 0 to DataBits8 at 3; configureTermios has checked the
    // range before this runs.
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    // The size is a field of several bits, so the old value has to go first: CS5 is 0, and OR
    // alone would leave an earlier CS8 in place.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
    tio.c_cflag |= kSizes[line.dataBits];
    switch (line.parity) {
        case SerialPort::ParityNone:
            tio.c_cflag &= ~static_cast<tcflag_t>(PARENB);
            break;
        case SerialPort::ParityEven:
            tio.c_cflag |= PARENB;
            // PARODD may be left over from an earlier setting, and with it PARENB would mean odd
            // parity.
            tio.c_cflag &= ~static_cast<tcflag_t>(PARODD);
            break;
        case SerialPort::ParityOdd:
            tio.c_cflag |= PARENB | PARODD;
            break;
    }
    if (line.twoStopBits) {
        tio.c_cflag |= CSTOPB;
    } else {
        tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    }
    // The old speed code must be cleared before BOTHER is set, since both share the CBAUD bits.
    // CLOCAL makes the line ignore the modem control signals, and CREAD turns the receiver on.
    tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CBAUD);
    tio.c_cflag |= BOTHER | CREAD | CLOCAL;

    // No output processing, so a byte such as 0x0A in binary data is sent as it is, without an
    // added carriage return.
    tio.c_oflag = 0;

    // With these two values a read blocks until at least one byte has arrived.
    if (line.readTimeoutMs == SerialPort::kWaitForever) {
        tio.c_cc[VMIN] = 1;
        tio.c_cc[VTIME] = 0;
    } else if (line.readTimeoutMs >= 0) {
        // VTIME counts tenths of a second: 200 ms becomes 2, and 25500 ms becomes 255, the most
        // one byte holds. Division rounds down, so 199 ms waits 100 ms and anything below 100 ms
        // does not wait at all.
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = static_cast<cc_t>(line.readTimeoutMs / 100);
    }

    // Input must also pass unchanged: with these flags on, 0x11 and 0x13 could be taken as flow
    // control, a carriage return turned into a newline, or the eighth bit stripped.
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXANY | IXOFF);
    // VMIN and VTIME take effect only with ICANON off; with it on, a read would wait for a line
    // end. ISIG off keeps bytes such as 0x03 from raising signals.
    tio.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | ECHOE | ECHONL);
    if (line.echo) {
        tio.c_lflag |= ECHO;
    } else {
        tio.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    }
}

}  // namespace

SerialPort::SerialPort(std::string device, BaudRate baudRate)
    : device_(std::move(device)), baudRate_(baudRate) {}

SerialPort::SerialPort(std::string device, std::uint32_t customBaudRate)
    : device_(std::move(device)), customMode_(true), customBaudRate_(customBaudRate) {}

SerialPort::SerialPort(std::string device, BaudRate baudRate, DataBits dataBits, Parity parity,
                       StopBits stopBits)
    : device_(std::move(device)),
      baudRate_(baudRate),
      dataBits_(dataBits),
      parity_(parity),
      stopBits_(stopBits) {}

SerialPort::~SerialPort() {
    // Nobody is left to tell of a failed close.
    static_cast<void>(close());
}

// Reports nothing itself: the caller learns the outcome from isOpen. An empty device name returns
// before any state changes, so a port that was open stays open.
void SerialPort::open() {
    if (device_.empty()) {
        return;
    }
    // Cleared first, so that a failed open, refused settings or an exception from configureTermios
    // all leave the port counted as not open.
    open_ = false;
    // O_NOCTTY keeps the device from becoming the controlling terminal of the process, and
    // O_CLOEXEC keeps programs started later from inheriting the descriptor.
    descriptor_.reset(::open(device_.c_str(), O_RDWR | O_NOCTTY | O_SYNC | O_CLOEXEC));
    if (!descriptor_.isValid()) {
        return;
    }
    if (configureTermios()) {
        open_ = true;
    }
}

// Returns false only for data bits, parity or stop bits outside their enums, checked before any
// request so that the line is left untouched. A BaudRate outside its enum throws instead, unless a
// custom speed is in use.
bool SerialPort::configureTermios() {
    if (dataBits_ < DataBits5 || dataBits_ > DataBits8 || parity_ < ParityNone ||
        parity_ > ParityOdd || stopBits_ < StopOne || stopBits_ > StopTwo) {
        return false;
    }
    termios2 tio{};
    const bool readNew = settingsRequest(TCGETS2, &tio) == 0;

    std::uint32_t speed = customBaudRate_;
    if (!customMode_) {
        if (baudRate_ < Baud0 || baudRate_ > Baud460800) {
            throw std::runtime_error(std::string("baudRate passed to ") +
                                     "bool rs::SerialPort::configureTermios()" + " unrecognized.");
        }
        speed = kStandardRates[baudRate_];
    }
    const LineSettings line{dataBits_, parity_, stopBits_ == StopTwo, echo_, readTimeout_};
    applyLineSettings(line, tio);
    // BOTHER makes the driver read these numbers, so a custom speed such as 250000 needs no
    // constant of its own.
    tio.c_ispeed = speed;
    tio.c_ospeed = speed;
    // Written only on top of settings that were read, so that the bits applyLineSettings does not
    // touch keep the driver's values.
    if (readNew && settingsRequest(TCSETS2, &tio) == 0) {
        return true;
    }

    // Without termios2 the classic requests still carry raw mode and the read
    // wait; left as the other end set them, a timed read could wait for ever.
    const tcflag_t constant = speedConstant(speed);
    termios classic{};
    // A speed without a constant, such as 250000, cannot be expressed here and skips the classic
    // path.
    if (constant != kNoSpeedConstant && settingsRequest(TCGETS, &classic) == 0) {
        // The two structures are different types, so the fields travel through a termios2 and
        // back; that way applyLineSettings holds the rules for both interfaces.
        termios2 fromClassic{};
        fromClassic.c_iflag = classic.c_iflag;
        fromClassic.c_oflag = classic.c_oflag;
        fromClassic.c_cflag = classic.c_cflag;
        fromClassic.c_lflag = classic.c_lflag;
        fromClassic.c_line = classic.c_line;
        std::copy(std::begin(classic.c_cc), std::end(classic.c_cc), std::begin(fromClassic.c_cc));
        applyLineSettings(line, fromClassic);
        classic.c_iflag = fromClassic.c_iflag;
        classic.c_oflag = fromClassic.c_oflag;
        // Input speed bits 0: the input runs at the output speed.
        classic.c_cflag = (fromClassic.c_cflag & ~static_cast<tcflag_t>(CBAUD | CIBAUD)) | constant;
        classic.c_lflag = fromClassic.c_lflag;
        std::copy(std::begin(fromClassic.c_cc), std::end(fromClassic.c_cc),
                  std::begin(classic.c_cc));
        if (settingsRequest(TCSETS, &classic) == 0) {
            return true;
        }
    }
    // Settings that the driver rejects are not detected.
    if (!readNew) {
        settingsRequest(TCSETS2, &tio);
    }
    return true;
}

int SerialPort::settingsRequest(unsigned long request, void* settings) const {
    if (settingsRequest_ != nullptr) {
        return settingsRequest_(descriptor_.get(), request, settings);
    }
    return ioctl(descriptor_.get(), request, settings);
}

int SerialPort::close() {
    open_ = false;
    return descriptor_.reset();
}

int SerialPort::read(Bytes& output, std::size_t count) {
    if (descriptor_.get() == 0) {
        return -1;
    }
    Bytes buffer(count);
    ssize_t got = ::read(descriptor_.get(), buffer.data(), count);
    if (got < 0) {
        return -1;
    }
    // On 0 the output keeps the caller's old content, so the result must be looked at before the
    // bytes. Otherwise it shrinks to what arrived: 3 bytes for a count of 10 give a size of 3.
    if (got > 0) {
        buffer.resize(static_cast<std::size_t>(got));
        output = std::move(buffer);
    }
    return static_cast<int>(got);
}

int SerialPort::write(const Bytes& data) {
    if (!isOpen()) {
        return -1;
    }
    return static_cast<int>(::write(descriptor_.get(), data.data(), data.size()));
}

// Writes until the driver takes no more, polls for room and tries again. The limit applies to each
// wait, not to the whole call: with 3000 ms, a device that takes some bytes every 2 seconds is
// served to the end. PrinterPort::send treats a short count as a stalled printer, so a stall must
// not be turned into -1.
int SerialPort::writeWithin(const Bytes& data, int stallMs) {
    if (!isOpen()) {
        return -1;
    }
    const int flags = ::fcntl(descriptor_.get(), F_GETFL);
    // Non-blocking for this call only: reads keep their VMIN/VTIME wait.
    if (flags < 0 || ::fcntl(descriptor_.get(), F_SETFL, flags | O_NONBLOCK) < 0) {
        return -1;
    }
    std::size_t done = 0;
    bool failed = false;
    while (done < data.size()) {
        const ssize_t n = ::write(descriptor_.get(), data.data() + done, data.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        // Ending here with a short count keeps the loop from spinning on a line that accepts
        // nothing and reports no error.
        if (n == 0) {
            break;
        }
        // The signal came before any byte was taken, so done still points at the right place for
        // the repeat.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            failed = true;
            break;
        }
        pollfd pfd{descriptor_.get(), POLLOUT, 0};
        int ready;
        do {
            ready = ::poll(&pfd, 1, stallMs);
        } while (ready < 0 && errno == EINTR);
        // Nothing became writable within the limit. A positive result may also mean an error or a
        // hangup, which is left to the next write to report.
        if (ready == 0) {
            break;
        }
        if (ready < 0) {
            failed = true;
            break;
        }
    }
    ::fcntl(descriptor_.get(), F_SETFL, flags);
    // A failure hides earlier progress: an error after 100 of 300 bytes gives -1, not 100.
    return failed ? -1 : static_cast<int>(done);
}

// TCIFLUSH drops received bytes only; output still queued for the device is kept.
bool SerialPort::discardInput() {
    return isOpen() && ioctl(descriptor_.get(), TCFLSH, TCIFLUSH) == 0;
}

int SerialPort::bytesAvailable() const {
    if (!isOpen()) {
        return -1;
    }
    int count = 0;
    if (ioctl(descriptor_.get(), FIONREAD, &count) < 0) {
        return -1;
    }
    return count;
}

// As poll defines it, a timeout of 0 only asks and returns at once, and a negative one waits
// without limit.
int SerialPort::waitForInput(int timeoutMs) const {
    if (!isOpen()) {
        return -1;
    }
    pollfd pfd{descriptor_.get(), POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&pfd, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        return -1;
    }
    return ready > 0 ? 1 : 0;
}

// Setters called before open, as in the PrinterPort constructor, only store their value; open then
// sends them all together.
void SerialPort::reconfigureIfOpen() {
    if (isOpen()) {
        // It refuses only values outside the enums; the line then keeps the
        // settings it had, and the next open refuses the values again.
        static_cast<void>(configureTermios());
    }
}

// The mode must change before the line is reconfigured, because configureTermios uses it to choose
// between the two stored speeds.
void SerialPort::setBaudRate(BaudRate rate) {
    baudRate_ = rate;
    customMode_ = false;
    reconfigureIfOpen();
}

void SerialPort::setCustomBaudRate(std::uint32_t rate) {
    customBaudRate_ = rate;
    customMode_ = true;
    reconfigureIfOpen();
}

void SerialPort::setDataBits(DataBits bits) {
    dataBits_ = bits;
    reconfigureIfOpen();
}

void SerialPort::setParity(Parity parity) {
    parity_ = parity;
    reconfigureIfOpen();
}

void SerialPort::setStopBits(StopBits bits) {
    stopBits_ = bits;
    reconfigureIfOpen();
}

void SerialPort::setEcho(bool echo) {
    echo_ = echo;
    reconfigureIfOpen();
}

// A refused value leaves the old timeout without any report; readTimeout shows which one holds.
// The upper limit follows from VTIME, where 25500 / 100 is 255.
void SerialPort::setReadTimeout(int milliseconds) {
    if (open_ || milliseconds < kWaitForever || milliseconds > kMaxReadTimeoutMs) {
        return;
    }
    readTimeout_ = milliseconds;
}

}  // namespace rs
