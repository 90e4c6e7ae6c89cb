/*
 * Runs the whole board as one qemu process and ties its devices to the host. start takes the
 * printer line's lock, launches qemu, writes the pid file, links the serial lines, starts the
 * printer emulator and then a thread that records clock changes; stop takes these down again. The
 * control socket is for single commands, while the event socket belongs to the clock thread. The
 * free functions know only the board root and find the machine by its pid file, so they work from
 * another process too.
 */
#include "tools/simboard/machineboard.h"

#include "codec/commandcode.h"
#include "tools/frhost/hostclient.h"
#include "tools/simboard/hostcommand.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace simboard {
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMonitorTimeoutMs = 20000;
// The board's memory: the register and the kernel need a fraction of it.
constexpr const char* kMemoryMiB = "256";
// The card's block device in qemu, for the monitor's eject and change.
constexpr const char* kCardDrive = "sd0";
// A query that every register answers, with or without a serial number.
constexpr std::uint8_t kRegisterStatusCode = CommandCode::kRegisterStatus;

std::string kernelCommandLine(const MachineStartOptions& options) {
    std::string line = "console=ttyAMA0 quiet";
    if (options.rawCardWriteMiB > 0) {
        line += " fiscal.rawcardwrite=" + std::to_string(options.rawCardWriteMiB);
    }
    return line;
}

// The host's UTC time moved by the offset: at 12:00:00 with an offset of -3600 the board starts at
// 11:00:00.
std::string clockBase(std::int64_t offsetSeconds) {
    const time_t at = ::time(nullptr) + static_cast<time_t>(offsetSeconds);
    std::tm utc{};
    gmtime_r(&at, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    return text;
}

// The host end of one of qemu's pseudo-terminals, raw: with echo on, what
// the board sends would come back to it.
platform::UniqueFd openRawLine(const std::string& path, std::string& error) {
    platform::UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.isValid()) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return fd;
    }
    termios raw{};
    if (::tcgetattr(fd.get(), &raw) == 0) {
        cfmakeraw(&raw);
        raw.c_cflag |= CLOCAL | CREAD;
        ::tcsetattr(fd.get(), TCSANOW, &raw);
    }
    return fd;
}

// The pseudo-terminal qemu made for a chardev, from query-chardev.
std::string ptyOf(const nlohmann::json& chardevs, const std::string& label) {
    // query-chardev names a line as pty:/dev/pts/5, of which /dev/pts/5 is returned. An unknown
    // label or another kind of chardev gives an empty string, which attachLines takes as failure.
    for (const nlohmann::json& chardev : chardevs) {
        if (chardev.value("label", std::string()) == label) {
            const std::string name = chardev.value("filename", std::string());
            return name.rfind("pty:", 0) == 0 ? name.substr(4) : "";
        }
    }
    return "";
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The qemu that runs the board root now, by its pid file; a pid that
// another program took since is not it.
pid_t runningQemu(const MachineRoot& machine) {
    const std::string text = readText(machine.pidFile());
    const pid_t pid = static_cast<pid_t>(std::strtol(text.c_str(), nullptr, 10));
    if (pid <= 0) {
        return -1;
    }
    // Both the emulator's name and this board's kernel path must be in the command line, so the
    // qemu of another board root does not match. A process that has ended has no command line left
    // and fails the test too.
    std::string cmdline = readText("/proc/" + std::to_string(pid) + "/cmdline");
    for (char& c : cmdline) {
        c = c == '\0' ? ' ' : c;
    }
    return cmdline.find("qemu-system-arm") != std::string::npos &&
                   cmdline.find(machine.kernel()) != std::string::npos
               ? pid
               : -1;
}

bool changeCard(QmpClient& monitor, const MachineRoot& machine, bool inserted, std::string& error) {
    if (inserted) {
        return monitor
            .execute("blockdev-change-medium",
                     {{"device", kCardDrive}, {"filename", machine.card()}, {"format", "raw"}},
                     error)
            .has_value();
    }
    return monitor.execute("eject", {{"device", kCardDrive}, {"force", true}}, error).has_value();
}

}  // namespace

MachineBoard::MachineBoard(const std::string& root) : machine_(root) {}

bool MachineBoard::start(const MachineStartOptions& options, std::string& error) {
    logPrinterToFile_ = options.logPrinterToFile;
    printerBaud_ = options.printerBaud;
    printerLock_ = printeremu::PrinterLineLock::take(machine_.root(), error);
    if (!printerLock_) {
        error = "cannot start the board: " + error;
        return false;
    }
    const std::string qemu = findHostProgram("qemu-system-arm");
    if (qemu.empty()) {
        error = "qemu-system-arm is not installed (scripts/install-deps.sh installs it)";
        return false;
    }
    std::error_code ec;
    // qemu is ended with SIGKILL and so leaves its sockets behind; with the old ones gone, a
    // connection below can only reach the new qemu.
    fs::remove(machine_.controlSocket(), ec);
    fs::remove(machine_.eventSocket(), ec);
    bootRtcOffset_ = machine_.rtcOffsetSeconds();
    // A pulled card leaves the drive in place without a medium, so that insertCard has a device to
    // put it back into.
    const std::string card = machine_.cardPulled()
                                 ? std::string("if=sd,index=0")
                                 : "if=sd,index=0,format=raw,file=" + machine_.card();
    // The order of the -serial options picks the UART: gs0 is ttyAMA1, the printer ttyAMA2, gs1
    // ttyAMA3. There are two monitor sockets because qemu serves one client at a time on each, and
    // the clock thread keeps its own for the whole run. wait=off lets the board boot before a
    // client connects.
    std::vector<std::string> args = {
        "-M", "vexpress-a9", "-m", kMemoryMiB, "-display", "none", "-monitor", "none", "-kernel",
        machine_.kernel(), "-dtb", machine_.deviceTree(), "-initrd", machine_.initramfs(),
        "-append", kernelCommandLine(options),
        // ttyAMA0 is the console, 1 to 3 the register's lines.
        "-chardev", "file,id=console,append=on,path=" + machine_.consoleLog(), "-serial",
        "chardev:console", "-chardev", "pty,id=gs0", "-serial", "chardev:gs0", "-chardev",
        "pty,id=printer", "-serial", "chardev:printer", "-chardev", "pty,id=gs1", "-serial",
        "chardev:gs1", "-drive", card, "-drive",
        "if=none,id=nv,format=raw,file=" + machine_.nvDisk(), "-device",
        "virtio-blk-device,drive=nv",
        // A board's hardware random source: without one the kernel's
        // generator waits seconds for entropy at the first key.
        "-device", "virtio-rng-device", "-drive",
        "if=none,id=eeprom,format=raw,file=" + machine_.eeprom(), "-device",
        "at24c-eeprom,bus=i2c,address=0x50,drive=eeprom,rom-size=4096",
        // The board's clock goes on from where the register set it.
        "-rtc", "base=" + clockBase(bootRtcOffset_), "-qmp",
        "unix:" + machine_.controlSocket() + ",server=on,wait=off", "-qmp",
        "unix:" + machine_.eventSocket() + ",server=on,wait=off"};
    if (options.traceCardWrites) {
        const std::string trace = machine_.root() + "/sim/card-trace.log";
        // The old trace goes first, so that cardWrites counts this run only.
        fs::remove(trace, ec);
        args.insert(args.end(), {"-D", trace, "-trace", "enable=sdcard_write_block", "-trace",
                                 "enable=sdcard_normal_command"});
    }
    const Clock::time_point started = Clock::now();
    if (!qemu_.start(qemu, args, machine_.root(), machine_.root() + "/sim/qemu.log", error)) {
        return false;
    }
    {
        // Written before the lines are attached, so cutMachinePower and setMachineCard find the
        // board while it still boots.
        std::ofstream pid(machine_.pidFile(), std::ios::trunc);
        pid << qemu_.pid() << "\n";
    }
    if (!attachLines(error)) {
        stop();
        return false;
    }
    if (!events_.connect(machine_.eventSocket(), kMonitorTimeoutMs, error)) {
        stop();
        return false;
    }
    // Set before the thread starts, as followClock would otherwise leave its loop at once.
    following_ = true;
    clockThread_ = std::thread([this] { followClock(); });
    if (options.waitUntilReady) {
        if (!waitUntilReady(options.readyTimeoutMs, error)) {
            stop();
            return false;
        }
        secondsToReady_ = std::chrono::duration<double>(Clock::now() - started).count();
    }
    return true;
}

bool MachineBoard::attachLines(std::string& error) {
    QmpClient monitor;
    if (!monitor.connect(machine_.controlSocket(), kMonitorTimeoutMs, error)) {
        return false;
    }
    const std::optional<nlohmann::json> chardevs =
        monitor.execute("query-chardev", nlohmann::json::object(), error);
    if (!chardevs) {
        return false;
    }
    const std::string gs0 = ptyOf(*chardevs, "gs0");
    const std::string gs1 = ptyOf(*chardevs, "gs1");
    const std::string printer = ptyOf(*chardevs, "printer");
    if (gs0.empty() || gs1.empty() || printer.empty()) {
        error = "qemu gave no pseudo-terminals for the board's lines";
        return false;
    }
    std::error_code ec;
    fs::create_directories(machine_.root() + "/host", ec);
    for (const auto& [link, pty] :
         {std::pair{machine_.hostPort(), gs0}, std::pair{machine_.updaterPort(), gs1}}) {
        // qemu's pseudo-terminals may have other names at each start, so host programs use these
        // fixed links. The old link must go first, since create_symlink fails on a name that
        // exists; ec then holds the result of create_symlink, not of remove.
        fs::remove(link, ec);
        fs::create_symlink(pty, link, ec);
        if (ec) {
            error = "cannot link " + link + ": " + ec.message();
            return false;
        }
    }
    // Held open until stop, so the line keeps an open end and its raw settings when a host program
    // closes its own.
    hostLine_ = openRawLine(gs0, error);
    updaterLine_ = openRawLine(gs1, error);
    if (!hostLine_.isValid() || !updaterLine_.isValid()) {
        return false;
    }
    platform::UniqueFd printerLine = openRawLine(printer, error);
    return printerLine.isValid() && startPrinter(std::move(printerLine), error);
}

bool MachineBoard::startPrinter(platform::UniqueFd line, std::string& error) {
    printeremu::PrinterEmulatorOptions printer;
    printer.paperDirectory = machine_.paperDirectory();
    printer.conditionFile = machine_.root() + "/sim/printer.state";
    printer.baud = printerBaud_;
    if (logPrinterToFile_) {
        // The callback shares ownership of the stream and the mutex, so both live as long as it
        // does, past the end of this method; the mutex keeps lines whole should several threads
        // log.
        auto log = std::make_shared<std::ofstream>(machine_.root() + "/sim/printer_emu.log",
                                                   std::ios::app);
        auto mutex = std::make_shared<std::mutex>();
        printer.log = [log, mutex](std::string_view text) {
            std::lock_guard<std::mutex> lock(*mutex);
            *log << text << std::endl;
        };
    }
    // Stored before attach, so that after a failure stop, called by start, finds the emulator and
    // ends it.
    printer_ = std::make_unique<printeremu::PrinterEmulator>(printer);
    const printeremu::EmuStatus status = printer_->attach(std::move(line));
    if (!status) {
        error = "cannot start the printer emulator: " + status.message();
        return false;
    }
    return true;
}

bool MachineBoard::waitUntilReady(int timeoutMs, std::string& error) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    frhost::HostClient client;
    if (!client.open(machine_.hostPort(), error)) {
        return false;
    }
    client.setTimeoutMs(1000);
    while (Clock::now() < deadline) {
        if (!isRunning()) {
            error = "the emulated board stopped before the register answered (see " +
                    machine_.consoleLog() + ")";
            return false;
        }
        // A good answer here shows only that the register is up; it may belong to an earlier
        // request, hence the probes below.
        if (client.resend().ok()) {
            // The requests sent while the board booted may wait in its UART
            // and be answered only now: once a request of our own with its
            // own identifier is answered, every earlier one was, since the
            // register answers in order, and the line is the host's.
            // The identifiers go on across waits: a board that reboots in
            // the same machine (the updater's reboot) may still have answers
            // to an earlier wait's probes on its line.
            for (int probe = 1; probe <= 20 && Clock::now() < deadline; ++probe) {
                // With three probes sent before, this one carries 0x5B000004. An answer with
                // another identifier is passed over; after 20 probes without a match the outer
                // loop begins again with resend.
                const std::uint32_t id = 0x5B000000u + ++probesSent_;
                const frhost::CallResult status = client.call(kRegisterStatusCode, id);
                if (status.ok() && status.answer.id == id) {
                    return true;
                }
            }
        }
    }
    error = "the register did not answer within " + std::to_string(timeoutMs / 1000) + " s";
    return false;
}

void MachineBoard::followClock() {
    while (following_ && events_.isOpen()) {
        // An empty result leads back to the loop's test, which is how a cleared following_ ends
        // the thread for stop to join.
        const std::optional<nlohmann::json> event = events_.nextEvent(200);
        if (!event || event->value("event", std::string()) != "RTC_CHANGE") {
            continue;
        }
        // The offset is from the clock qemu was started with.
        const nlohmann::json data = event->value("data", nlohmann::json::object());
        if (data.contains("offset") && data["offset"].is_number_integer()) {
            // The sum uses the offset at the start, never the last stored one. With 100 at the
            // start, an event of 3600 stores 3700 and a later one of 3500 stores 3600. The next
            // start reads the stored offset, so the board's clock outlasts a power cut.
            machine_.setRtcOffsetSeconds(bootRtcOffset_ + data["offset"].get<std::int64_t>());
        }
    }
}

bool MachineBoard::isRunning() {
    return qemu_.isRunning();
}

void MachineBoard::cutPower() {
    if (qemu_.pid() > 0) {
        ::kill(qemu_.pid(), SIGKILL);
        qemu_.wait();
    }
    stop();
}

// May be called on a board half started or already stopped: the process, the thread and the
// printer are each looked for first, and removing a file that is not there does no harm.
void MachineBoard::stop() {
    if (qemu_.pid() > 0) {
        ::kill(qemu_.pid(), SIGKILL);
        // wait clears the pid, so a second call sends no signal to a number the system may have
        // reused.
        qemu_.wait();
    }
    // First the flag, then the join, then close: the thread uses events_ until it ends, so closing
    // sooner would take the connection from under it.
    following_ = false;
    if (clockThread_.joinable()) {
        clockThread_.join();
    }
    events_.close();
    if (printer_) {
        printer_->stop();
        printer_.reset();
    }
    // Released after the emulator has stopped, so the next holder does not meet it on the
    // printer's line.
    printerLock_.reset();
    hostLine_.reset();
    updaterLine_.reset();
    std::error_code ec;
    fs::remove(machine_.pidFile(), ec);
    fs::remove(machine_.hostPort(), ec);
    fs::remove(machine_.updaterPort(), ec);
}

bool MachineBoard::pullCard(std::string& error) {
    return setMachineCard(machine_.root(), false, error);
}

bool MachineBoard::insertCard(std::string& error) {
    return setMachineCard(machine_.root(), true, error);
}

std::optional<CardWrites> MachineBoard::cardWrites(std::string& error) const {
    // The SD card model keeps no block statistics for the monitor; its
    // trace names each block written, and each command with its number
    // (CMD24 writes one block, CMD25 several).
    std::ifstream trace(machine_.root() + "/sim/card-trace.log");
    if (!trace) {
        error = "no trace of the card's writes (start the board with traceCardWrites)";
        return std::nullopt;
    }
    CardWrites writes;
    for (std::string line; std::getline(trace, line);) {
        // A CMD25 that writes 8 blocks adds 8 to blocks and 1 to commands.
        if (line.find("sdcard_write_block") != std::string::npos) {
            ++writes.blocks;
        } else if (line.find("sdcard_normal_command") != std::string::npos &&
                   (line.find("CMD24") != std::string::npos ||
                    line.find("CMD25") != std::string::npos)) {
            ++writes.commands;
        }
    }
    return writes;
}

std::optional<RawCardWrite> MachineBoard::lastRawCardWrite() const {
    // The board's init writes "RAW CARD WRITE: N MiB FROM T0 TO T1 S", the
    // times being the guest's uptime.
    std::ifstream console(machine_.consoleLog());
    // The console log is appended to across starts, so the last matching line is the one that
    // counts. A line with 16 MiB FROM 3.5 TO 5.5 S gives 16 MiB in 2 seconds; one that breaks off
    // before its third number is skipped.
    std::optional<RawCardWrite> last;
    for (std::string line; std::getline(console, line);) {
        int mebibytes = 0;
        double from = 0;
        double to = 0;
        const std::size_t at = line.find("RAW CARD WRITE: ");
        if (at != std::string::npos &&
            std::sscanf(line.c_str() + at, "RAW CARD WRITE: %d MiB FROM %lf TO %lf S", &mebibytes,
                        &from, &to) == 3) {
            last = RawCardWrite{mebibytes, to - from};
        }
    }
    return last;
}

// Only kills: the pid file and the links are left to stop in the process that started the board,
// and until then runningQemu rejects the dead pid.
bool cutMachinePower(const std::string& root, std::string& error) {
    const MachineRoot machine(root);
    const pid_t pid = runningQemu(machine);
    if (pid <= 0) {
        error = "no emulated board runs in " + root;
        return false;
    }
    if (::kill(pid, SIGKILL) != 0) {
        error = "cannot cut the power: " + std::string(std::strerror(errno));
        return false;
    }
    return true;
}

bool setMachineCard(const std::string& root, bool inserted, std::string& error) {
    const MachineRoot machine(root);
    // A running board is changed first and the mark set after, so a refused change leaves the mark
    // as it was. When no board runs the mark alone is set, and the next start reads it.
    if (runningQemu(machine) > 0) {
        QmpClient monitor;
        if (!monitor.connect(machine.controlSocket(), kMonitorTimeoutMs, error) ||
            !changeCard(monitor, machine, inserted, error)) {
            return false;
        }
    }
    machine.setCardPulled(!inserted);
    return true;
}

}  // namespace simboard
