#pragma once

#include "platform/uniquefd.h"
#include "tools/printeremu/emustatus.h"
#include "tools/printeremu/escposinterpreter.h"
#include "tools/printeremu/paperfonts.h"
#include "tools/printeremu/printerstate.h"
#include "tools/printeremu/wireclock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace printeremu {

struct PrinterEmulatorOptions {
    // Where the paper files go (receipt-NNNN.txt, .png and .bin; current.txt
    // and current.bin).
    std::filesystem::path paperDirectory;
    int paperWidthMm = kDefaultPaperWidthMm;
    // The width of the paper as each piece begins (the register's setting,
    // which may change while the emulator runs); none keeps paperWidthMm.
    PaperWidthSource paperWidth;
    // Where the console fonts for the pictures are; empty for
    // kDefaultFontDirectory. Without them the paper is kept as text.
    std::filesystem::path fontDirectory;
    Strictness strictness = Strictness::lenient;
    // The line's speed: each byte is taken, and each answer byte reaches the
    // register, no sooner than a wire of this many bits a second carries it
    // at 10 bits a byte. 0 for a printer that takes everything at once.
    int baud = kDefaultBaud;
    // A condition file that another process may write while the emulator
    // runs; empty for none. Read at every status query and every arrival of
    // bytes.
    std::filesystem::path conditionFile;
    // Diagnostic lines; standard error when empty.
    LogSink log;
};

// The log line that says why there are no pictures and how to get them.
std::string pictureless(const std::string& fontError);

// The receipt printer on a serial line: serves the line on a thread of its
// own, prints to the paper files and answers the status query from its
// condition, which tests and other processes change while it runs.
class PrinterEmulator {
  public:
    explicit PrinterEmulator(PrinterEmulatorOptions options);
    PrinterEmulator(const PrinterEmulator&) = delete;
    PrinterEmulator& operator=(const PrinterEmulator&) = delete;
    ~PrinterEmulator();

    // Makes a pseudo-terminal pair and serves its master side; the register
    // opens devicePath(). The emulator keeps the slave side open too, so the
    // register may close and reopen the line without hanging it up.
    EmuStatus start();
    // Serves a line that the caller already has (a terminal or a socket).
    EmuStatus attach(platform::UniqueFd line);
    // Stops serving and prints a line still waiting for its line feed.
    void stop();

    bool isRunning() const { return thread_.joinable(); }
    // The slave side's name, such as /dev/pts/7; empty after attach.
    const std::string& devicePath() const { return devicePath_; }
    const std::filesystem::path& paperDirectory() const { return options_.paperDirectory; }

    void setCondition(const PrinterCondition& condition);
    void setState(PrinterState state) { setCondition(PrinterCondition{state, std::nullopt}); }
    void setRawStatus(std::uint8_t status) {
        setCondition(PrinterCondition{PrinterState::ready, status});
    }
    PrinterCondition condition() const { return condition_.get(); }

    // The first failure while serving: a paper file that could not be
    // written, a broken line, or in strict mode an unknown command.
    std::optional<std::string> failure() const;

    // Bytes taken from the line and dealt with, answers included.
    std::uint64_t bytesHandled() const { return bytesHandled_.load(); }
    // Answer bytes sent back to the register.
    std::uint64_t bytesAnswered() const { return bytesAnswered_.load(); }
    // Waits until at least count bytes have been handled; false on timeout.
    bool waitForBytes(std::uint64_t count, std::chrono::milliseconds timeout) const;

  private:
    EmuStatus serve(platform::UniqueFd line);
    void serveLoop();
    void handle(const std::uint8_t* data, std::size_t size);
    void refreshConditionFromFile();
    void recordFailure(const std::string& message);
    bool takeFromLine();
    void scheduleReplies(const std::vector<std::uint8_t>& replies);
    void writeReplies(const std::vector<std::uint8_t>& replies);
    std::optional<WireClock::Clock::time_point> nextDue() const;
    void log(std::string_view line) const;

    class ConditionalPaper;

    PrinterEmulatorOptions options_;
    PrinterConditionControl condition_;
    std::optional<ConditionFile> conditionFile_;

    platform::UniqueFd line_;
    platform::UniqueFd keptSlave_;
    platform::UniqueFd wakeRead_;
    platform::UniqueFd wakeWrite_;
    std::string devicePath_;
    std::thread thread_;

    // A byte on its way along the wire and when it reaches the other end.
    struct WireByte {
        std::uint8_t byte;
        WireClock::Clock::time_point due;
    };
    WireClock toPrinter_{0};
    WireClock toRegister_{0};
    std::deque<WireByte> arriving_;
    std::deque<WireByte> answering_;

    std::unique_ptr<ConditionalPaper> paper_;
    std::unique_ptr<EscPosInterpreter> interpreter_;
    bool wasSilent_ = false;

    mutable std::mutex failureMutex_;
    std::optional<std::string> failure_;

    std::atomic<std::uint64_t> bytesHandled_{0};
    std::atomic<std::uint64_t> bytesAnswered_{0};
    mutable std::mutex progressMutex_;
    mutable std::condition_variable progress_;
};

}  // namespace printeremu
