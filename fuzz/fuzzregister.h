#pragma once

// A register for the fuzz targets that drive the core: a fresh simulated
// board with an SD card and a valid EEPROM, a printer that is always ready,
// and the core started on it, then brought into the state an input asks
// for through the same commands a host sends.

#include "codec/commandcode.h"
#include "codec/statuscode.h"
#include "codec/tagrecord.h"
#include "core/coreworker.h"
#include "platform/buildconfig.h"
#include "platform/uniquefd.h"
#include "records/cashier.h"
#include "workers/opendocumentslot.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include "support/archiveboard.h"
#include "support/processstate.h"

namespace fuzzing {

[[noreturn]] inline void fail(const char* target, const char* what) {
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
}

// A receipt printer on a pseudo-terminal that takes every byte and answers
// each status query (ESC v) with "paper present". One serves the whole
// process: the printer is not what these targets search.
class ReadyPrinter {
  public:
    static ReadyPrinter& instance() {
        static ReadyPrinter printer;
        return printer;
    }
    const std::string& devicePath() const { return devicePath_; }

  private:
    ReadyPrinter() {
        master_ = platform::UniqueFd(::posix_openpt(O_RDWR | O_NOCTTY));
        if (master_.get() < 0 || ::grantpt(master_.get()) != 0 || ::unlockpt(master_.get()) != 0) {
            fail("fuzz printer", "no pseudo-terminal");
        }
        devicePath_ = ::ptsname(master_.get());
        // Held open, so that the register's closing and reopening of the
        // line never hangs it up.
        slave_ = platform::UniqueFd(::open(devicePath_.c_str(), O_RDWR | O_NOCTTY));
        termios raw{};
        if (slave_.get() < 0 || ::tcgetattr(slave_.get(), &raw) != 0) {
            fail("fuzz printer", "cannot open the printer's line");
        }
        ::cfmakeraw(&raw);
        static_cast<void>(::tcsetattr(slave_.get(), TCSANOW, &raw));
        std::thread([this] { serve(); }).detach();
    }

    void serve() {
        std::uint8_t previous = 0;
        while (true) {
            std::uint8_t buffer[512];
            const ssize_t got = ::read(master_.get(), buffer, sizeof buffer);
            if (got <= 0) {
                pollfd wait{master_.get(), POLLIN, 0};
                static_cast<void>(::poll(&wait, 1, 10));
                continue;
            }
            for (ssize_t i = 0; i < got; ++i) {
                if (previous == 0x1B && buffer[i] == 0x76) {
                    const std::uint8_t ready = 0x00;
                    static_cast<void>(::write(master_.get(), &ready, 1));
                }
                previous = buffer[i];
            }
        }
    }

    platform::UniqueFd master_;
    platform::UniqueFd slave_;
    std::string devicePath_;
};

// The archive board with its printer line on the ready printer, and no
// waits: the link's and the printer's pauses only slow the search down.
class FuzzBoard : public testing_support::ArchiveBoard {
  public:
    FuzzBoard() {
        std::filesystem::create_symlink(ReadyPrinter::instance().devicePath(), path("/dev/ttyS0"));
    }
    void sleepMs(std::int64_t) const override {}
};

// Clears the process-wide state when a register comes and when it goes.
struct ProcessStateReset {
    ProcessStateReset() { testing_support::resetProcessState(); }
    ~ProcessStateReset() { testing_support::resetProcessState(); }
};

enum class RegisterState { Fresh, Registered, ShiftOpen, DocumentOpen, kCount };

inline RegisterState registerStateOf(std::uint8_t selector) {
    return static_cast<RegisterState>(selector % static_cast<int>(RegisterState::kCount));
}

// The administrator's cashier header, which every document and report
// request begins with.
inline Bytes adminHeader() {
    Bytes header{static_cast<std::uint8_t>(Cashier::kAdministratorNumber)};
    le::append32(header, FISCAL_ADMIN_PASSWORD_VALUE);
    return header;
}

inline Bytes withAdmin(const Bytes& rest) {
    Bytes data = adminHeader();
    data.insert(data.end(), rest.begin(), rest.end());
    return data;
}

class FuzzRegister {
  public:
    explicit FuzzRegister(RegisterState state) {
        core_.startUp();
        if (state >= RegisterState::Registered) {
            registerShop();
        }
        if (state >= RegisterState::ShiftOpen) {
            expectOk(CommandCode::kBeginShiftOpen, adminHeader(), "shift open begin");
            expectOk(CommandCode::kEndShiftOpen, {}, "shift open end");
        }
        if (state >= RegisterState::DocumentOpen) {
            expectOk(CommandCode::kBeginReceipt, withAdmin({0}), "receipt begin");
        }
    }

    CoreWorker& core() { return core_; }

    CoreApiResult run(std::uint8_t code, const Bytes& data) {
        CoreTransaction transaction;
        transaction.code = code;
        transaction.id = ++lastId_;
        transaction.data = data;
        return core_.dispatchCommand(transaction);
    }

  private:
    void expectOk(std::uint8_t code, const Bytes& data, const char* what) {
        if (run(code, data).status != StatusCode::kOk) {
            fail("fuzz register", what);
        }
    }

    void registerShop() {
        expectOk(CommandCode::kBeginRegistration, adminHeader(), "registration begin");
        const TagRecord tags[] = {
            TagRecord::ofText(11048, "OOO Vasilek"),
            TagRecord::ofText(11187, "Shop 1"),
            TagRecord::ofText(11009, "Tver"),
            TagRecord::ofList(13105, {TagRecord::ofByte(13102, 1), TagRecord::ofU16(13103, 2000),
                                      TagRecord::ofText(13104, "VAT 20")}),
            TagRecord::ofList(13108, {TagRecord::ofByte(13102, 0), TagRecord::ofU16(13103, 0),
                                      TagRecord::ofText(13104, "NO VAT")}),
        };
        for (const TagRecord& record : tags) {
            expectOk(CommandCode::kAddDocumentTag, record.serialise(), "registration tag");
        }
        Bytes end(28, 0);
        const std::string inn = "7701234567";
        const std::string number = "0000000001012345";
        std::copy(inn.begin(), inn.end(), end.begin());
        std::copy(number.begin(), number.end(), end.begin() + 12);
        expectOk(CommandCode::kEndRegistration, end, "registration end");
    }

    ProcessStateReset reset_;
    FuzzBoard board_;
    CoreWorker core_;
    std::uint32_t lastId_ = 0;
};

}  // namespace fuzzing
