#pragma once

#include "model/bytes.h"
#include "serial/serialport.h"

#include <string>

// The register's only way to its receipt printer: sends rendered bytes with
// the setup before them, and asks the printer for its paper sensors after
// them, keeping the printer flags of the register status current.
class PrinterPort {
  public:
    static constexpr const char* kDefaultDevice = "/dev/ttyS0";
    static constexpr int kReadTimeoutMs = 200;
    static constexpr int kStatusRounds = 5;

    // device is a board path; the port is configured but not opened.
    explicit PrinterPort(const std::string& device = kDefaultDevice);

    void ensureOpen();
    // 0, 53 (not answering) or 54 (paper out).
    int checkPrinter();
    int resetPrinter();
    int print(const Bytes& bytes);
    int sendRaw(const Bytes& bytes);
    int feedAndCut();

    bool isOpen() const { return port_.isOpen(); }

  private:
    void send(const Bytes& bytes);
    void sendSetup();

    rs::SerialPort port_;
};
