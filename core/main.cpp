#include "core/coreworker.h"
#include "platform/board.h"
#include "serial/hostlink.h"
#include "storage/eepromstore.h"

#include <csignal>
#include <cstring>
#include <thread>

namespace {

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
    // A host or printer line that goes away must fail the write, not end
    // the register.
    std::signal(SIGPIPE, SIG_IGN);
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
