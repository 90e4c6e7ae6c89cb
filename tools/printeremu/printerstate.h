#pragma once

#include "tools/printeremu/emustatus.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace printeremu {

// The printer's condition as a service engineer would set it up.
enum class PrinterState : std::uint8_t {
    ready,
    paperNearEnd,
    paperOut,
    // Switched off or unplugged: it neither answers nor prints.
    silent,
};

// Paper sensor bits of the ESC v answer: each sensor sets two bits.
constexpr std::uint8_t kNearEndSensorBits = 0x03;
constexpr std::uint8_t kPaperEndSensorBits = 0x0C;

// What the printer answers to ESC v: a real state, or a raw byte a test
// wants to see the register handle.
struct PrinterCondition {
    PrinterState state = PrinterState::ready;
    std::optional<std::uint8_t> rawStatus;

    // The ESC v answer; nothing when silent.
    std::optional<std::uint8_t> statusByte() const;
    bool answers() const { return state != PrinterState::silent; }
    // Without paper nothing reaches the paper, whatever arrives.
    bool paperPresent() const;

    bool operator==(const PrinterCondition& other) const {
        return state == other.state && rawStatus == other.rawStatus;
    }
    bool operator!=(const PrinterCondition& other) const { return !(*this == other); }
};

// The words of the command line and the state file: "ready", "near-end",
// "paper-out", "silent", or a raw status byte such as "0x0E".
std::optional<PrinterCondition> parseCondition(std::string_view word);
std::string conditionWord(const PrinterCondition& condition);

// The printer's condition, changed by tests on their thread and read by the
// emulator's thread.
class PrinterConditionControl {
  public:
    void set(const PrinterCondition& condition);
    PrinterCondition get() const;

  private:
    mutable std::mutex mutex_;
    PrinterCondition condition_;
};

// The small text file through which another process (printer_emu state)
// changes the condition of a running emulator. It holds one condition word;
// it is replaced whole by a rename, so a reader never sees half of it.
class ConditionFile {
  public:
    explicit ConditionFile(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& path() const { return path_; }

    EmuStatus write(const PrinterCondition& condition) const;

    // A newly written condition since the last poll; nothing when the file is
    // missing, unchanged, or does not hold a condition word (then error tells
    // why, once per bad content).
    std::optional<PrinterCondition> pollChange(std::string& error);

  private:
    std::filesystem::path path_;
    std::optional<std::string> lastContent_;
};

}  // namespace printeremu
