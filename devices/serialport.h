#pragma once

#include "codec/bytes.h"
#include "platform/uniquefd.h"

#include <cstdint>
#include <string>

namespace rs {

// One serial character device in raw mode, programmed through termios2 so
// that any numeric speed can be set. A driver without termios2 (qemu-user
// gives ENOSYS) gets the classic requests with the speed's own constant, so
// raw mode and the read wait hold there too. Single-call reads and writes:
// callers decide what a short read means. Not thread-safe; one thread per port.
class SerialPort {
  public:
    enum BaudRate {
        Baud0,
        Baud50,
        Baud75,
        Baud110,
        Baud134,
        Baud150,
        Baud200,
        Baud300,
        Baud600,
        Baud1200,
        Baud1800,
        Baud2400,
        Baud4800,
        Baud9600,
        Baud19200,
        Baud38400,
        Baud57600,
        Baud115200,
        Baud230400,
        Baud460800,
    };
    enum DataBits { DataBits5, DataBits6, DataBits7, DataBits8 };
    enum Parity { ParityNone, ParityEven, ParityOdd };
    enum StopBits { StopOne, StopTwo };

    // The request through which the line's settings are read and written:
    // ioctl itself unless a test stands in a driver of its own.
    using SettingsRequest = int (*)(int fd, unsigned long request, void* settings);

    static constexpr int kWaitForever = -1;
    static constexpr int kMaxReadTimeoutMs = 25500;

    SerialPort(std::string device, BaudRate baudRate);
    SerialPort(std::string device, std::uint32_t customBaudRate);
    SerialPort(std::string device, BaudRate baudRate, DataBits dataBits, Parity parity,
               StopBits stopBits);
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;
    virtual ~SerialPort();

    void open();
    [[nodiscard]] bool configureTermios();
    [[nodiscard]] int close();

    // One read call of up to count bytes: the number read (output replaced),
    // 0 on timeout or end of file, -1 on failure (output unchanged).
    [[nodiscard]] int read(Bytes& output, std::size_t count);
    // One write call with all bytes: the number written or -1.
    [[nodiscard]] int write(const Bytes& data);
    // Writes all bytes without blocking, waiting at most stallMs for the line
    // to take more whenever it takes nothing: the number written (short when
    // the line stalled) or -1 when the port is not open or a write failed.
    [[nodiscard]] int writeWithin(const Bytes& data, int stallMs);
    // Drops whatever input has arrived and not been read; false on failure.
    [[nodiscard]] bool discardInput();
    [[nodiscard]] int bytesAvailable() const;
    bool isOpen() const { return open_ && descriptor_.get() > 0; }

    // Waits up to timeoutMs for input without consuming it: 1 when input (or
    // a hangup) is there, 0 on timeout, -1 when the port is not usable.
    [[nodiscard]] int waitForInput(int timeoutMs) const;

    void setBaudRate(BaudRate rate);
    void setCustomBaudRate(std::uint32_t rate);
    void setDataBits(DataBits bits);
    void setParity(Parity parity);
    void setStopBits(StopBits bits);
    void setEcho(bool echo);
    void setDevice(std::string device) { device_ = std::move(device); }
    // Ignored while open and for values outside -1 to 25500.
    void setReadTimeout(int milliseconds);
    // For tests that play a driver which rejects some requests.
    void setSettingsRequestForTest(SettingsRequest request) { settingsRequest_ = request; }

    const std::string& device() const { return device_; }
    int readTimeout() const { return readTimeout_; }
    bool echo() const { return echo_; }
    int descriptor() const { return descriptor_.get(); }

  private:
    void reconfigureIfOpen();
    int settingsRequest(unsigned long request, void* settings) const;

    std::string device_;
    bool open_ = false;
    bool customMode_ = false;
    BaudRate baudRate_ = Baud57600;
    std::uint32_t customBaudRate_ = 0;
    DataBits dataBits_ = DataBits8;
    Parity parity_ = ParityNone;
    StopBits stopBits_ = StopOne;
    bool echo_ = false;
    int readTimeout_ = kWaitForever;
    SettingsRequest settingsRequest_ = nullptr;
    // Held also when configureTermios failed, until close or the next open.
    platform::UniqueFd descriptor_;
};

}  // namespace rs
