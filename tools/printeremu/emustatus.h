#pragma once

#include <string>
#include <utility>

namespace printeremu {

// Outcome of an operation that can fail for a reason worth telling a person.
class [[nodiscard]] EmuStatus {
  public:
    static EmuStatus ok() { return EmuStatus(); }
    static EmuStatus error(std::string message) { return EmuStatus(std::move(message)); }

    bool isOk() const { return !failed_; }
    explicit operator bool() const { return isOk(); }
    const std::string& message() const { return message_; }

  private:
    EmuStatus() = default;
    explicit EmuStatus(std::string message) : failed_(true), message_(std::move(message)) {}

    bool failed_ = false;
    std::string message_;
};

// errno as text, for messages that name the failed call.
std::string errnoText(int error);

}  // namespace printeremu
