#include "serial/serialport.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "support/ptyfixture.h"
#include "termios2probe.h"

namespace {

using rs::SerialPort;
using testing_support::PtyEnd;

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
    EXPECT_EQ(port.read(got, 2), 1);
    EXPECT_EQ(got, Bytes{0x42});
    EXPECT_EQ(port.write({1, 2, 3}), 3);
    EXPECT_EQ(pty.read(3, 500), (Bytes{1, 2, 3}));
}

TEST(SerialPort, TimedReadGivesZeroAndLeavesOutput) {
    PtyEnd pty;
    ASSERT_TRUE(pty.ok());
    SerialPort port(pty.slaveName(), SerialPort::Baud115200);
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
    SerialPort port(pty.slaveName(), static_cast<SerialPort::BaudRate>(20));
    try {
        port.open();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "baudRate passed to bool rs::SerialPort::configureTermios() unrecognized.");
    }
}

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
        EXPECT_LE(openDescriptors(), before + 1);

        port.setParity(SerialPort::ParityNone);
        port.open();
        EXPECT_TRUE(port.isOpen());
        EXPECT_EQ(openDescriptors(), before + 1);
    }
    EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
