/*
 * Runs the printer's side of a serial line on a thread of its own: bytes read from the line wait
 * in one queue until their due time, go through the interpreter onto paper, and the answers wait
 * in a second queue before they are written back. start() makes a pseudo-terminal for this and
 * attach() takes a line from the caller; both end in serve(), which sets everything up and starts
 * the thread last. From then on the thread owns the queues and the interpreter until stop() wakes
 * and joins it. Failures, the progress count and the printer's condition are what other threads
 * exchange with it.
 */
#include "tools/printeremu/printeremulator.h"

#include "tools/printeremu/paperstore.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace printeremu {
namespace {

// Both the size of one read and the limit on bytes waiting in arriving_; takeFromLine relies on
// the two being the same.
constexpr std::size_t kReadChunkBytes = 4096;

// Stands in when the options bring no log. The result of the write is dropped, as there is no
// further place to report it.
void logToStandardError(std::string_view line) {
    std::string whole = "printer_emu: ";
    whole.append(line);
    whole.push_back('\n');
    // One write per line, so lines from several threads never interleave.
    const ssize_t ignored = ::write(STDERR_FILENO, whole.data(), whole.size());
    static_cast<void>(ignored);
}

EmuStatus makeRaw(int fd, const char* side) {
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) {
        return EmuStatus::error(std::string("cannot read the ") + side +
                                " terminal settings: " + errnoText(errno));
    }
    ::cfmakeraw(&settings);
    if (::tcsetattr(fd, TCSANOW, &settings) != 0) {
        return EmuStatus::error(std::string("cannot make the ") + side +
                                " side raw: " + errnoText(errno));
    }
    return EmuStatus::ok();
}

// Adds the flag to those already set instead of replacing them. The service thread needs it: a
// blocking write to a full line would hold up the printing and the stop request too.
EmuStatus makeNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        return EmuStatus::error("cannot make the line non-blocking: " + errnoText(errno));
    }
    return EmuStatus::ok();
}

}  // namespace

std::string pictureless(const std::string& fontError) {
    return "no pictures of the paper, text only: " + fontError +
           " (install Debian's console-setup-linux, or give a font directory)";
}

// The paper behind the paper sensors: with the roll out, nothing printed or
// cut reaches the files, as nothing reaches paper on the real printer.
class PrinterEmulator::ConditionalPaper : public PaperSink {
  public:
    // Keeps a reference to the condition, not a copy, so a change shows at the next call. The
    // condition must outlive this object.
    ConditionalPaper(std::unique_ptr<PaperStore> store, const PrinterConditionControl& condition,
                     LogSink log)
        : store_(std::move(store)), condition_(condition), log_(std::move(log)) {}

    // Returns ok without paper, so the interpreter carries on with the bytes that follow; the
    // line's text survives only in the log.
    EmuStatus printLine(const PrintedLine& line) override {
        if (!condition_.get().paperPresent()) {
            log_("paper out, line not printed: " + std::string(line.text));
            return EmuStatus::ok();
        }
        return store_->printLine(line);
    }

    void markUnknown(std::size_t cellIndex, std::string_view hexBytes) override {
        if (condition_.get().paperPresent()) {
            store_->markUnknown(cellIndex, hexBytes);
        }
    }

    // What arrives without paper never reaches a piece, so its bytes are
    // not kept with one either.
    EmuStatus keepBytes(const std::uint8_t* data, std::size_t size) override {
        if (!condition_.get().paperPresent()) {
            return EmuStatus::ok();
        }
        return store_->keepBytes(data, size);
    }

    // A cut without paper does not reach the store, so what was printed before the roll ran out
    // stays in the piece that is still growing.
    EmuStatus cut() override {
        if (!condition_.get().paperPresent()) {
            log_("paper out, cut not made");
            return EmuStatus::ok();
        }
        return store_->cut();
    }

  private:
    std::unique_ptr<PaperStore> store_;
    const PrinterConditionControl& condition_;
    LogSink log_;
};

// Fills in a log when none is given, so log() can call it without a check. With an empty condition
// file path conditionFile_ stays empty, and the condition then changes only through setCondition.
PrinterEmulator::PrinterEmulator(PrinterEmulatorOptions options) : options_(std::move(options)) {
    if (!options_.log) {
        options_.log = logToStandardError;
    }
    if (!options_.conditionFile.empty()) {
        conditionFile_.emplace(options_.conditionFile);
    }
}

// The thread uses this object's members and must be joined first; destroying a std::thread that is
// still joinable ends the program.
PrinterEmulator::~PrinterEmulator() {
    stop();
}

EmuStatus PrinterEmulator::start() {
    if (isRunning()) {
        return EmuStatus::error("the printer emulator is already running");
    }
    int master = -1;
    int slave = -1;
    std::array<char, 256> name{};
    if (::openpty(&master, &slave, name.data(), nullptr, nullptr) != 0) {
        return EmuStatus::error("cannot open a pseudo-terminal: " + errnoText(errno));
    }
    // Owned from here on, so each early return below closes both ends.
    platform::UniqueFd masterFd(master);
    platform::UniqueFd slaveFd(slave);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    // The register sets its own speed and framing on its side; raw on both
    // sides keeps every byte as it was sent, in both directions.
    for (EmuStatus status : {makeRaw(master, "master"), makeRaw(slave, "slave")}) {
        if (!status) {
            return status;
        }
    }
    EmuStatus served = serve(std::move(masterFd));
    if (!served) {
        return served;
    }
    // The emulator keeps the register's end open as well. Otherwise the master would report a
    // hang-up whenever the register closed the device, and the loop would take that for the end of
    // the line.
    keptSlave_ = std::move(slaveFd);
    devicePath_ = name.data();
    return EmuStatus::ok();
}

// Takes over the line and closes it if it is refused or setup fails. It opens no terminal, so it
// sets no device path, and the line's terminal settings are left as the caller made them.
EmuStatus PrinterEmulator::attach(platform::UniqueFd line) {
    if (isRunning()) {
        return EmuStatus::error("the printer emulator is already running");
    }
    if (!line.isValid()) {
        return EmuStatus::error("no line to attach to");
    }
    return serve(std::move(line));
}

// Checks and opens whatever can fail before the thread exists, so an error return leaves no thread
// behind.
EmuStatus PrinterEmulator::serve(platform::UniqueFd line) {
    if (options_.paperWidthMm < 1 || options_.paperWidthMm > kMaxPaperWidthMm) {
        return EmuStatus::error("paper width must be 1 to " + std::to_string(kMaxPaperWidthMm) +
                                " mm, not " + std::to_string(options_.paperWidthMm));
    }
    if (options_.baud < 0) {
        return EmuStatus::error("the line's baud rate must be 0 or more, not " +
                                std::to_string(options_.baud));
    }
    std::string error;
    PaperStore::Options paperOptions;
    paperOptions.paperWidthMm = options_.paperWidthMm;
    paperOptions.log = options_.log;
    paperOptions.fonts = PaperFonts::find(options_.fontDirectory, error);
    // Missing fonts are no reason to fail: the paper is then kept as text and bytes, and the log
    // says why.
    if (!paperOptions.fonts) {
        log(pictureless(error));
    }
    std::unique_ptr<PaperStore> store =
        PaperStore::open(options_.paperDirectory, std::move(paperOptions), error);
    if (!store) {
        return EmuStatus::error(error);
    }
    EmuStatus nonBlocking = makeNonBlocking(line.get());
    if (!nonBlocking) {
        return nonBlocking;
    }
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0) {
        return EmuStatus::error("cannot make the stop pipe: " + errnoText(errno));
    }
    wakeRead_.reset(wake[0]);
    wakeWrite_.reset(wake[1]);

    // Read before the interpreter and wasSilent_ are set up, so that a condition already in the
    // file holds from the first byte.
    refreshConditionFromFile();
    paper_ = std::make_unique<ConditionalPaper>(std::move(store), condition_, options_.log);
    // The interpreter gets a function instead of a fixed status byte. Each call looks at the
    // condition file again, so an answer gives the condition at the time of asking.
    interpreter_ = std::make_unique<EscPosInterpreter>(
        EscPosInterpreter::Options{options_.paperWidthMm, options_.strictness, options_.paperWidth},
        *paper_,
        [this]() {
            refreshConditionFromFile();
            return condition_.get().statusByte();
        },
        options_.log);
    // Starting in a silent condition counts as switched off, so the first bytes after the printer
    // begins to answer are preceded by a power cycle.
    wasSilent_ = !condition_.get().answers();
    line_ = std::move(line);
    {
        std::lock_guard<std::mutex> lock(failureMutex_);
        failure_.reset();
    }
    bytesHandled_ = 0;
    bytesAnswered_ = 0;
    toPrinter_ = WireClock(options_.baud);
    toRegister_ = WireClock(options_.baud);
    arriving_.clear();
    answering_.clear();
    // Comes last because serveLoop uses the members set above without a lock.
    thread_ = std::thread([this] { serveLoop(); });
    return EmuStatus::ok();
}

// Does nothing when there is no thread to join, so it can be called twice. A thread that ended by
// itself is still joinable, and its remains are cleared up here too. Bytes still waiting for their
// due time are not printed.
void PrinterEmulator::stop() {
    if (!thread_.joinable()) {
        return;
    }
    const char stopByte = 0;
    // The byte's value does not matter; its arrival makes the pipe readable and ends the wait in
    // serveLoop.
    const ssize_t ignored = ::write(wakeWrite_.get(), &stopByte, 1);
    static_cast<void>(ignored);
    thread_.join();
    // Must follow the join: until then the interpreter belongs to the service thread.
    EmuStatus finished = interpreter_->finish();
    if (!finished) {
        recordFailure(finished.message());
    }
    // The interpreter holds a reference to the paper, so it has to go first.
    interpreter_.reset();
    paper_.reset();
    line_.reset();
    keptSlave_.reset();
    wakeRead_.reset();
    wakeWrite_.reset();
    devicePath_.clear();
}

void PrinterEmulator::setCondition(const PrinterCondition& condition) {
    condition_.set(condition);
}

// Returns a copy made under the lock, since the service thread may be writing. The message
// outlives stop() and is cleared by the next successful setup.
std::optional<std::string> PrinterEmulator::failure() const {
    std::lock_guard<std::mutex> lock(failureMutex_);
    return failure_;
}

// True once at least count bytes have been dealt with since the start, false on timeout. Bytes
// swallowed while the printer is silent count too, so a caller does not hang on them.
bool PrinterEmulator::waitForBytes(std::uint64_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(progressMutex_);
    return progress_.wait_for(lock, timeout, [&] { return bytesHandled_.load() >= count; });
}

// Bytes are read from the line as soon as they are there but dealt with only
// when the wire would have brought them; answers go back the same way. With
// a printer line of baud 0 both happen at once.
void PrinterEmulator::serveLoop() {
    std::vector<std::uint8_t> due;
    bool lineOpen = true;
    for (;;) {
        // Taken once a turn, so both queues are measured against the same moment.
        const WireClock::Clock::time_point now = WireClock::Clock::now();
        due.clear();
        while (!arriving_.empty() && arriving_.front().due <= now) {
            due.push_back(arriving_.front().byte);
            arriving_.pop_front();
        }
        if (!due.empty()) {
            handle(due.data(), due.size());
        }
        due.clear();
        while (!answering_.empty() && answering_.front().due <= now) {
            due.push_back(answering_.front().byte);
            answering_.pop_front();
        }
        if (!due.empty()) {
            writeReplies(due);
        }
        // After the line has closed the loop goes on until both queues are empty, so bytes already
        // read are still printed at their time.
        const std::optional<WireClock::Clock::time_point> next = nextDue();
        if (!lineOpen && !next) {
            return;
        }
        // Reading stops while a buffer's worth is on its way, so a register
        // that writes faster than the wire finds its line full, as on the
        // board.
        const bool room = lineOpen && arriving_.size() < kReadChunkBytes;
        // poll ignores an entry whose descriptor is -1 and reports no events for it. With 4096
        // bytes waiting the line is left out this way, while the stop pipe is still watched.
        pollfd waits[2] = {{room ? line_.get() : -1, POLLIN, 0}, {wakeRead_.get(), POLLIN, 0}};
        timespec timeout{};
        if (next) {
            // Held at zero or above, because the time may have passed since now was taken and
            // ppoll refuses a negative timeout.
            const auto left =
                std::max(*next - WireClock::Clock::now(), WireClock::Clock::duration{});
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            // Split because tv_nsec must stay below one second: 1,500,000,000 ns becomes 1 s and
            // 500,000,000 ns.
            timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        }
        // With nothing queued there is no timeout, and the thread sleeps until the line or the
        // stop pipe wakes it.
        if (::ppoll(waits, 2, next ? &timeout : nullptr, nullptr) < 0) {
            if (errno == EINTR) {
                continue;
            }
            recordFailure("cannot wait for the line: " + errnoText(errno));
            return;
        }
        if (waits[1].revents != 0) {
            return;
        }
        // Hang-ups and errors arrive here as well as data; the read in takeFromLine tells them
        // apart.
        if (waits[0].revents != 0) {
            lineOpen = takeFromLine();
        }
    }
}

// Reads what the line holds onto the wire; false when the line has ended.
bool PrinterEmulator::takeFromLine() {
    std::array<std::uint8_t, kReadChunkBytes> buffer;
    // With 4000 bytes waiting this leaves 96. serveLoop calls only while fewer than 4096 wait, so
    // at least one byte is asked for and a result of 0 can only mean the end of the line.
    const std::size_t room = kReadChunkBytes - std::min(arriving_.size(), kReadChunkBytes);
    const ssize_t got = ::read(line_.get(), buffer.data(), room);
    if (got > 0) {
        const WireClock::Clock::time_point sent = WireClock::Clock::now();
        for (ssize_t i = 0; i < got; ++i) {
            arriving_.push_back({buffer[static_cast<std::size_t>(i)], toPrinter_.carry(sent)});
        }
        return true;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return true;
    }
    // A closed line is a normal end and is only logged; other errors count as failures of the run.
    if (got == 0) {
        log("the line was closed by the other side");
    } else {
        recordFailure("cannot read the line: " + errnoText(errno));
    }
    return false;
}

// Compares just the two fronts, which relies on due times not going backwards within a queue.
std::optional<WireClock::Clock::time_point> PrinterEmulator::nextDue() const {
    std::optional<WireClock::Clock::time_point> next;
    if (!arriving_.empty()) {
        next = arriving_.front().due;
    }
    if (!answering_.empty() && (!next || answering_.front().due < *next)) {
        next = answering_.front().due;
    }
    return next;
}

void PrinterEmulator::handle(const std::uint8_t* data, std::size_t size) {
    refreshConditionFromFile();
    if (!condition_.get().answers()) {
        // Switched off: the bytes go nowhere, and the printer comes back in
        // its power-on state.
        interpreter_->powerCycle(size);
        wasSilent_ = true;
    } else {
        // The first bytes after a silent spell meet a freshly started printer. The 0 says that no
        // bytes are lost here, whereas the silent branch passes the size of what it swallowed.
        if (wasSilent_) {
            interpreter_->powerCycle(0);
            wasSilent_ = false;
        }
        std::vector<std::uint8_t> replies;
        EmuStatus fed = interpreter_->feed(data, size, replies);
        // Scheduled before the status is looked at, so answers made ahead of a failure are still
        // sent. The loop itself goes on after the failure is recorded.
        scheduleReplies(replies);
        if (!fed) {
            recordFailure(fed.message());
        }
    }
    {
        // The count is atomic, yet it is raised under the mutex: otherwise a waiter could check
        // it, miss the notification and sleep until its timeout.
        std::lock_guard<std::mutex> lock(progressMutex_);
        bytesHandled_ += size;
    }
    progress_.notify_all();
}

void PrinterEmulator::scheduleReplies(const std::vector<std::uint8_t>& replies) {
    const WireClock::Clock::time_point sent = WireClock::Clock::now();
    for (std::uint8_t reply : replies) {
        answering_.push_back({reply, toRegister_.carry(sent)});
    }
}

// A write may take only part of the data, so done marks where the next one continues. On an error
// the remaining bytes are dropped and logged, not recorded as a failure.
void PrinterEmulator::writeReplies(const std::vector<std::uint8_t>& replies) {
    std::size_t done = 0;
    while (done < replies.size()) {
        const ssize_t written = ::write(line_.get(), replies.data() + done, replies.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            // A register that never reads its answers fills the line; the
            // printer does not wait for it.
            log("cannot send " + std::to_string(replies.size() - done) +
                " status byte(s): " + errnoText(errno));
            return;
        }
        done += static_cast<std::size_t>(written);
        bytesAnswered_ += static_cast<std::uint64_t>(written);
    }
}

// Runs for each batch of bytes and each status request, so a change takes effect without a
// restart. If the file gives an error, the condition stays as it was.
void PrinterEmulator::refreshConditionFromFile() {
    if (!conditionFile_) {
        return;
    }
    std::string error;
    if (std::optional<PrinterCondition> changed = conditionFile_->pollChange(error)) {
        // A file written again with the same condition is not worth a log line.
        if (*changed != condition_.get()) {
            log("printer state now " + conditionWord(*changed));
        }
        condition_.set(*changed);
    } else if (!error.empty()) {
        log(error);
    }
}

// Keeps the first failure, so later ones that may merely follow from it do not hide it.
void PrinterEmulator::recordFailure(const std::string& message) {
    std::lock_guard<std::mutex> lock(failureMutex_);
    if (!failure_) {
        failure_ = message;
    }
}

void PrinterEmulator::log(std::string_view line) const {
    options_.log(line);
}

}  // namespace printeremu
