#pragma once

#include "codec/bytes.h"
#include "devices/serialport.h"

#include <cstddef>
#include <string>

// The byte stream the host's frames travel on. The register's own is its
// serial line; tests and fuzz targets put scripted streams in its place.
class HostByteLine {
  public:
    virtual ~HostByteLine() = default;

    virtual void open() = 0;
    virtual void close() = 0;
    // One read of up to count bytes: the number read (output replaced), 0 on
    // timeout or end of file, -1 on failure.
    [[nodiscard]] virtual int read(Bytes& output, std::size_t count) = 0;
    // 1 when input (or a hangup) is there within timeoutMs, 0 on timeout, -1
    // when the line is not usable; nothing is consumed.
    [[nodiscard]] virtual int waitForInput(int timeoutMs) = 0;
    // One write of all bytes: the number written or -1.
    [[nodiscard]] virtual int write(const Bytes& data) = 0;
};

// The host line of the board: a raw serial line that waits for the host for
// as long as it takes.
class SerialByteLine final : public HostByteLine {
  public:
    explicit SerialByteLine(const std::string& device);

    void open() override { port_.open(); }
    // How the line closed is moot: it is either gone or opened afresh.
    void close() override { static_cast<void>(port_.close()); }
    int read(Bytes& output, std::size_t count) override { return port_.read(output, count); }
    int waitForInput(int timeoutMs) override { return port_.waitForInput(timeoutMs); }
    int write(const Bytes& data) override { return port_.write(data); }

  private:
    rs::SerialPort port_;
};
