#pragma once

#include "codec/bytes.h"
#include "codec/statuscode.h"
#include "devices/serialport.h"

#include <string>

// The register's only way to its receipt printer: sends rendered bytes with
// the setup before them, and asks the printer for its paper sensors after
// them, keeping the printer flags of the register status current.
class PrinterPort {
  public:
    static constexpr const char* kDefaultDevice = "/dev/ttyS0";
    static constexpr int kReadTimeoutMs = 200;
    static constexpr int kStatusRounds = 5;
    // A printer line that takes no byte for this long counts as a printer
    // that does not respond, so a stuck line cannot hold the core.
    static constexpr int kWriteStallMs = 3000;

    // device is a board path; the port is configured but not opened.
    explicit PrinterPort(const std::string& device = kDefaultDevice);

    void ensureOpen();
    // 0, 53 (not answering) or 54 (paper out). Input already waiting is an
    // answer to an earlier query and is dropped before each query.
    [[nodiscard]] Status checkPrinter();
    [[nodiscard]] Status resetPrinter();
    [[nodiscard]] Status print(const Bytes& bytes);
    [[nodiscard]] Status sendRaw(const Bytes& bytes);
    [[nodiscard]] Status feedAndCut();

    bool isOpen() const { return port_.isOpen(); }

  private:
    // False when the line stalled; flag 4096 is then set. Other write
    // failures show in the next status query.
    [[nodiscard]] bool send(const Bytes& bytes);
    [[nodiscard]] bool sendSetup();

    rs::SerialPort port_;
};
