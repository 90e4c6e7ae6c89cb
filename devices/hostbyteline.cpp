/*
 * Fixes the host line at 115200 baud, 8 data bits, no parity and one stop bit, without echo; reads
 * wait without limit, so a bounded wait has to go through waitForInput first.
 */
#include "devices/hostbyteline.h"

SerialByteLine::SerialByteLine(const std::string& device)
    : port_(device, rs::SerialPort::Baud115200, rs::SerialPort::DataBits8,
            rs::SerialPort::ParityNone, rs::SerialPort::StopOne) {
    port_.setEcho(false);
    port_.setReadTimeout(rs::SerialPort::kWaitForever);
}
