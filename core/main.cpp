/*
 * Starts the register in the mode that the first argument picks. With -c it clears and then dumps
 * the EEPROM, with -d it only dumps it, and with -s it runs the host link without a core worker.
 * Otherwise the core worker starts up and serves its queue on the main thread, while the host link
 * runs on a thread of its own. The board is installed before any of this, since the modes reach
 * the platform through it.
 */
#include "core/coreworker.h"
#include "devices/hostlink.h"
#include "platform/board.h"
#include "platform/buildconfig.h"
#include "platform/linuxboard.h"
#include "stores/eepromstore.h"

#include <csignal>
#include <cstring>
#include <thread>

#if FISCAL_SIM_BUILD
#include "platform/sim/simulatedboard.h"
#endif

namespace {

// The core sleeps this long after each round, busy or not, so it takes at most 1000 / 20 = 50
// transactions a second.
constexpr std::int64_t kCoreLoopPeriodMs = 20;

int runLinkOnly() {
    platform::Board& board = platform::board();
    board.seedPseudoRandom(static_cast<unsigned>(board.nowSeconds()));
    HostLink link(HostLink::kDefaultDevice, /*linkOnly=*/true);
    link.run();
    return 0;
}

[[noreturn]] void runNormally() {
    platform::Board& board = platform::board();
    board.seedPseudoRandom(static_cast<unsigned>(board.nowSeconds()));

    CoreWorker worker;
    // This must finish before the link thread starts, so that no host command meets a
    // half-prepared register.
    worker.startUp();

    std::thread([] {
        HostLink link;
        link.run();
    }).detach();

    while (true) {
        worker.serveOne();
        board.sleepMs(kCoreLoopPeriodMs);
    }
}

}  // namespace

int main(int argc, char** argv) {
#if FISCAL_SIM_BUILD
    // The simulated board in the working directory, the board root.
    platform::SimulatedBoard theBoard;
#else
    platform::DeviceBoard theBoard;
#endif
    // Declared after the board, so it is destroyed first and never outlives the board it refers
    // to.
    const platform::ScopedBoard installed(theBoard);
    // A host or printer line that goes away must fail the write, not end
    // the register.
    std::signal(SIGPIPE, SIG_IGN);
    // Without an argument the option is an empty string, so strcmp never gets a null pointer; an
    // unknown option starts the register normally.
    const char* option = argc > 1 ? argv[1] : "";
    if (std::strcmp(option, "-c") == 0) {
        EepromStore::clearEeprom();
        EepromStore::dumpEeprom();
        return 0;
    }
    if (std::strcmp(option, "-d") == 0) {
        EepromStore::dumpEeprom();
        return 0;
    }
    if (std::strcmp(option, "-s") == 0) {
        return runLinkOnly();
    }
    runNormally();
}
