#include "core/coreworker.h"
#include "platform/board.h"
#include "serial/hostlink.h"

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
    if (argc > 1 && std::strcmp(argv[1], "-s") == 0) {
        return runLinkOnly();
    }
    runNormally();
}
