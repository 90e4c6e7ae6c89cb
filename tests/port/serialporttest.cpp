/*
 * Drives rs::SerialPort over a pseudo-terminal and checks what reaches the kernel. A typical test
 * makes a PtyEnd, builds a port on its slave name, opens it, and reads the line settings back from
 * the port's own descriptor. Data tests instead pass bytes between the port and the other end. The
 * fallback tests install a substitute settings request before open(), while the read-back keeps
 * using the real ioctl, so it shows what the port managed to program.
 */
#include "devices/serialport.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "support/ptyfixture.h"
#include "termios2probe.h"

namespace {

using rs::SerialPort;
using testing_support::PtyEnd;

// A failed read is recorded but does not stop the test; the view then keeps its zero defaults, so
// the comparisons that follow run against zeros.
Termios2View settingsOf(int fd) {
    Termios2View view;
    EXPECT_TRUE(readTermios2(fd, view));
    return view;
}

struct SpeedCase {
    SerialPort::BaudRate index;
    unsigned speed;
};

class SerialPortSpeedTest : public ::testing::TestWithParam<SpeedCase> {};

// With BOTHER in the CBAUD bits the kernel takes the rate from the numeric speed fields, so the
// test checks the mask as well as both numbers: 115200 must appear as 115200 in ispeed and ospeed,
// not as a B115200 code in cflag.
TEST_P(SerialPortSpeedTest, ProgramsTheRateInBothDirectionsWithBother) {
    PtyEnd pty;
    ASSERT_TRUE(pty.ok());
    SerialPort port(pty.slaveName(), GetParam().index);
    port.open();
    ASSERT_TRUE(port.isOpen());
    const Termios2View tio = settingsOf(port.descriptor());
    EXPECT_EQ(tio.ispeed, GetParam().speed);
    EXPECT_EQ(tio.ospeed, GetParam().speed);
    EXPECT_EQ(tio.cflag & kCbaud, kBother);
}

INSTANTIATE_TEST_SUITE_P(Rates, SerialPortSpeedTest,
                         ::testing::Values(SpeedCase{SerialPort::Baud115200, 115200},
                                           SpeedCase{SerialPort::Baud57600, 57600},
                                           SpeedCase{SerialPort::Baud9600, 9600}));

TEST(SerialPort, RawEightNoneOneWithoutEchoOrFlowControl) {
    PtyEnd pty;
    ASSERT_TRUE(pty.ok());
    // Start from a cooked line, as a fresh terminal is.
    ASSERT_TRUE(cookLine(pty.slave()));

    SerialPort port(pty.slaveName(), SerialPort::Baud115200, SerialPort::DataBits8,
                    SerialPort::ParityNone, SerialPort::StopOne);
    port.open();
    ASSERT_TRUE(port.isOpen());
    const Termios2View tio = settingsOf(port.descriptor());
    EXPECT_EQ(tio.cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.cflag & (PARENB | CSTOPB), 0u);
    EXPECT_NE(tio.cflag & CREAD, 0u);
    EXPECT_NE(tio.cflag & CLOCAL, 0u);
    EXPECT_EQ(tio.oflag, 0u);
    EXPECT_EQ(tio.lflag & (ICANON | ECHO | ISIG | ECHOE | ECHONL), 0u);
    EXPECT_EQ(tio.iflag & (ICRNL | IXON | INLCR | IGNCR | ISTRIP), 0u);
    // VMIN 1 with VTIME 0 makes a read wait without limit for the first byte; it is the pair for a
    // read timeout of -1, which this port was left with.
    EXPECT_EQ(tio.vmin, 1u);
    EXPECT_EQ(tio.vtime, 0u);
}

// A pseudo-terminal forces eight bits without parity enable, so only the
// bits it keeps are read back here: odd parity and the stop bits.
TEST(SerialPort, FramingBitsThatALineKeeps) {
    PtyEnd pty;
    ASSERT_TRUE(pty.ok());
    SerialPort port(pty.slaveName(), SerialPort::Baud9600, SerialPort::DataBits7,
                    SerialPort::ParityOdd, SerialPort::StopTwo);
    port.open();
    Termios2View tio = settingsOf(port.descriptor());
    EXPECT_EQ(tio.cflag & (PARODD | CSTOPB), static_cast<std::uint32_t>(PARODD | CSTOPB));
    port.setParity(SerialPort::ParityEven);
    port.setStopBits(SerialPort::StopOne);
    tio = settingsOf(port.descriptor());
    EXPECT_EQ(tio.cflag & (PARODD | CSTOPB), 0u);
}

// A timeout in milliseconds and the VMIN and VTIME bytes it must turn into. VTIME counts tenths of
// a second, so 200 ms gives 2 and 25500 ms gives 255, the most one byte holds; 50 ms is less than
// a tenth and gives 0, the same non-waiting read as a timeout of 0.
struct TimeoutCase {
    int ms;
    int vmin;
    int vtime;
};

class SerialPortTimeoutTest : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(SerialPortTimeoutTest, ReadTimeoutBecomesVminVtime) {
    PtyEnd pty;
    ASSERT_TRUE(pty.ok());
    SerialPort port(pty.slaveName(), SerialPort::Baud57600);
    port.setReadTimeout(GetParam().ms);
    port.open();
    const Termios2View tio = settingsOf(port.descriptor());
    EXPECT_EQ(tio.vmin, static_cast<unsigned>(GetParam().vmin));
    EXPECT_EQ(tio.vtime, static_cast<unsigned>(GetParam().vtime));
}

INSTANTIATE_TEST_SUITE_P(Timeouts, SerialPortTimeoutTest,
                         ::testing::Values(TimeoutCase{-1, 1, 0}, TimeoutCase{0, 0, 0},
                                           TimeoutCase{50, 0, 0}, TimeoutCase{200, 0, 2},
                                           TimeoutCase{25500, 0, 255}));

TEST(SerialPort, ReadTimeoutChangesOnlyWhileClosedAndInRange) {
    PtyEnd pty;
    ASSERT_TRUE(pty.ok());
    SerialPort port(pty.slaveName(), SerialPort::Baud57600);
    // 25501 is one past the largest timeout that fits VTIME (255 tenths), and -2 is one below the
    // -1 that means no limit. Both are refused and the initial -1 stays.
    port.setReadTimeout(25501);
    EXPECT_EQ(port.readTimeout(), -1);
    port.setReadTimeout(-2);
    EXPECT_EQ(port.readTimeout(), -1);
    port.setReadTimeout(200);
    port.open();
    port.setReadTimeout(500);
    EXPECT_EQ(port.readTimeout(), 200);
}

TEST(SerialPort, EchoOfAClosedPortAppliesAtOpen) {
    PtyEnd pty;
    ASSERT_TRUE(pty.ok());
    SerialPort port(pty.slaveName(), SerialPort::Baud57600);
    port.setEcho(true);
    port.open();
    EXPECT_NE(settingsOf(port.descriptor()).lflag & ECHO, 0u);
    port.setEcho(false);
    EXPECT_EQ(settingsOf(port.descriptor()).lflag & ECHO, 0u);
}

TEST(SerialPort, ShortReadGivesWhatArrived) {
    PtyEnd pty;
    ASSERT_TRUE(pty.ok());
    SerialPort port(pty.slaveName(), SerialPort::Baud115200);
    port.open();
    pty.write({0x42});
    Bytes got;
    // Two bytes are asked for and one is there. With VMIN 1 the read returns as soon as it has a
    // byte, so the count is 1 and there is no wait for the second.
    EXPECT_EQ(port.read(got, 2), 1);
    EXPECT_EQ(got, Bytes{0x42});
    EXPECT_EQ(port.write({1, 2, 3}), 3);
    EXPECT_EQ(pty.read(3, 500), (Bytes{1, 2, 3}));
}

TEST(SerialPort, TimedReadGivesZeroAndLeavesOutput) {
    PtyEnd pty;
    ASSERT_TRUE(pty.ok());
    SerialPort port(pty.slaveName(), SerialPort::Baud115200);
    // 100 ms becomes VTIME 1 with VMIN 0, so a silent line ends the read after a tenth of a second
    // with 0 bytes. The 9 placed in got shows that such a read leaves the caller's buffer as it
    // was.
    port.setReadTimeout(100);
    port.open();
    Bytes got = {9};
    EXPECT_EQ(port.read(got, 1), 0);
    EXPECT_EQ(got, Bytes{9});
}

TEST(SerialPort, MissingDeviceStaysClosedAndFailsAtOnce) {
    SerialPort port("/nonexistent/ttyX", SerialPort::Baud115200);
    port.open();
    EXPECT_FALSE(port.isOpen());
    Bytes got;
    EXPECT_EQ(port.read(got, 1), -1);
    EXPECT_EQ(port.write({1}), -1);
    EXPECT_EQ(port.bytesAvailable(), -1);

    SerialPort unnamed("", SerialPort::Baud115200);
    unnamed.open();
    EXPECT_FALSE(unnamed.isOpen());
}

TEST(SerialPort, BadBaudIndexThrowsTheDocumentedMessage) {
    PtyEnd pty;
    ASSERT_TRUE(pty.ok());
    // The constructor accepts the index and the error comes from open(); the port is built outside
    // the try block, so a throw from here would fail the test.
    SerialPort port(pty.slaveName(), static_cast<SerialPort::BaudRate>(20));
    try {
        port.open();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "baudRate passed to bool rs::SerialPort::configureTermios() unrecognized.");
    }
}

// A driver without termios2 still gets raw mode, the read wait and the speed
// through the classic requests, whichever termios2 request fails.
struct ClassicCase {
    const char* name;
    SerialPort::SettingsRequest driver;
    // Chooses the constructor: true builds the port from customRate, false from index, and the
    // other value is then ignored.
    bool custom;
    SerialPort::BaudRate index;
    std::uint32_t customRate;
    int timeoutMs;
    std::uint32_t constant;
    unsigned speed;
    unsigned vmin;
    unsigned vtime;
};

void PrintTo(const ClassicCase& c, std::ostream* out) {
    *out << c.name;
}

class SerialPortClassicTest : public ::testing::TestWithParam<ClassicCase> {};

TEST_P(SerialPortClassicTest, LineIsProgrammedThroughTheClassicRequests) {
    const ClassicCase& c = GetParam();
    PtyEnd pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(cookLine(pty.slave()));
    SerialPort port =
        c.custom ? SerialPort(pty.slaveName(), c.customRate) : SerialPort(pty.slaveName(), c.index);
    port.setSettingsRequestForTest(c.driver);
    port.setReadTimeout(c.timeoutMs);
    port.open();
    ASSERT_TRUE(port.isOpen());

    // The read-back issues its own ioctl on the descriptor and bypasses the installed driver, so
    // termios2 values can be seen even where the port was denied them.
    const Termios2View tio = settingsOf(port.descriptor());
    EXPECT_EQ(tio.cflag & kCbaud, c.constant);
    EXPECT_EQ(tio.ospeed, c.speed);
    EXPECT_EQ(tio.ispeed, c.speed);
    EXPECT_EQ(tio.cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.oflag, 0u);
    EXPECT_EQ(tio.lflag & (ICANON | ECHO | ISIG | ECHOE | ECHONL), 0u);
    EXPECT_EQ(tio.iflag & (ICRNL | IXON | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(tio.vmin, c.vmin);
    EXPECT_EQ(tio.vtime, c.vtime);

    // Later changes go the same way.
    port.setEcho(true);
    EXPECT_NE(settingsOf(port.descriptor()).lflag & ECHO, 0u);
}

// The first three cases refuse termios2 altogether; the last lets the read succeed and refuses the
// write, so the fallback must also follow a late failure. The custom rate 921600 has the constant
// B921600 and is therefore expected to work like a listed rate.
INSTANTIATE_TEST_SUITE_P(
    Drivers, SerialPortClassicTest,
    ::testing::Values(ClassicCase{"NoTermios2HostLink", rejectTermios2, false,
                                  SerialPort::Baud115200, 0, -1, B115200, 115200, 1, 0},
                      ClassicCase{"NoTermios2Printer", rejectTermios2, false, SerialPort::Baud9600,
                                  0, 200, B9600, 9600, 0, 2},
                      ClassicCase{"NoTermios2CustomRateWithAConstant", rejectTermios2, true,
                                  SerialPort::Baud0, 921600, 0, B921600, 921600, 0, 0},
                      ClassicCase{"Termios2ReadOnly", rejectTermios2Writes, false,
                                  SerialPort::Baud57600, 0, 500, B57600, 57600, 0, 5}),
    [](const ::testing::TestParamInfo<ClassicCase>& param) { return param.param.name; });

// The classic requests cannot carry a speed without a constant: the line is
// left as it was, as before.
TEST(SerialPort, CustomRateWithoutAConstantLeavesALineWithoutTermios2Alone) {
    PtyEnd pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(cookLine(pty.slave()));
    const Termios2View before = settingsOf(pty.slave());
    SerialPort port(pty.slaveName(), std::uint32_t{250000});
    port.setSettingsRequestForTest(rejectTermios2);
    port.open();
    // The port still counts as open, although its settings, raw mode included, did not reach the
    // line.
    EXPECT_TRUE(port.isOpen());
    const Termios2View after = settingsOf(port.descriptor());
    EXPECT_EQ(after.lflag, before.lflag);
    EXPECT_EQ(after.cflag, before.cflag);
    EXPECT_EQ(after.ospeed, before.ospeed);
}

// What the printer check met under qemu-user: the other end left the line
// raw with VMIN 1, and a 200 ms read must still come back empty in time.
TEST(SerialPort, TimedReadWithoutTermios2ComesBackEmpty) {
    PtyEnd pty;
    ASSERT_TRUE(pty.ok());
    SerialPort port(pty.slaveName(), SerialPort::Baud115200);
    port.setSettingsRequestForTest(rejectTermios2);
    port.setReadTimeout(200);
    port.open();
    ASSERT_TRUE(port.isOpen());

    // Should the read wait for a byte, one comes after 3 s, so a failure
    // shows as a count of 1 instead of a hung test.
    std::atomic<bool> returned{false};
    std::thread rescue([&] {
        // Polls in 10 ms steps, up to 300 of them, so that a read that returns in time releases
        // the thread early.
        for (int waited = 0; waited < 3000 && !returned; waited += 10) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!returned) {
            pty.write({0x7E});
        }
    });
    Bytes got = {9};
    const int count = port.read(got, 1);
    // Has to precede join(): the thread leaves its loop on this flag, and would otherwise run its
    // full 3 s and write the byte.
    returned = true;
    rescue.join();
    EXPECT_EQ(count, 0);
    EXPECT_EQ(got, Bytes{9});
}

// Counts the entries of /proc/self/fd. The iterator holds a descriptor of its own that is listed
// too, so the number is meant for comparing two calls, where that extra one cancels out.
std::size_t openDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// A port whose settings cannot be applied keeps its descriptor until it is
// closed or opened again; opening again must not leave the old one behind.
TEST(SerialPort, FailedConfigureThenOpenAgainLeaksNothing) {
    PtyEnd pty;
    ASSERT_TRUE(pty.ok());
    const std::size_t before = openDescriptors();
    {
        // A parity the enumeration does not name: the settings cannot be applied.
        constexpr int kNoSuchParity = SerialPort::ParityOdd + 1;
        SerialPort port(pty.slaveName(), SerialPort::Baud115200, SerialPort::DataBits8,
                        static_cast<SerialPort::Parity>(kNoSuchParity), SerialPort::StopOne);
        for (int attempt = 0; attempt < 5; ++attempt) {
            port.open();
            EXPECT_FALSE(port.isOpen());
        }
        // The failed port may hold one descriptor. Were each open() to leave the previous one
        // behind, five attempts would end at before + 5.
        EXPECT_LE(openDescriptors(), before + 1);

        port.setParity(SerialPort::ParityNone);
        port.open();
        EXPECT_TRUE(port.isOpen());
        EXPECT_EQ(openDescriptors(), before + 1);
    }
    EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
