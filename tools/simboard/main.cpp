#include "tools/simboard/boardroot.h"
#include "tools/simboard/simboard.h"

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <string>

#include <signal.h>
#include <unistd.h>

namespace {

constexpr const char* kUsage =
    "usage: sim_board make ROOT      make a new board: erased EEPROM, SD card, flash\n"
    "       sim_board run ROOT [--link-only] [--bin DIR] [--emulator COMMAND]\n"
    "                                run the register in ROOT (made first if missing)\n"
    "                                until interrupted; the host opens ROOT/host/ttyGS0;\n"
    "                                COMMAND starts programs of another machine, e.g.\n"
    "                                --emulator \"qemu-arm -L /usr/arm-linux-gnueabihf\"\n"
    "       sim_board card ROOT pull|insert\n"
    "                                take the SD card out (also while the register\n"
    "                                runs) or put it back for the next start\n"
    "       sim_board card ROOT capacity BYTES\n"
    "                                give the card a capacity; writes past it fail\n"
    "\n"
    "The register's output goes to the terminal. Exit codes: 0 success, 1 usage,\n"
    "2 the board could not be made or started.\n";

std::atomic<bool> interrupted{false};

void onSignal(int) {
    interrupted = true;
}

int cardCommand(const std::string& root, int argc, char** argv) {
    const std::string action = argc > 3 ? argv[3] : "";
    std::string error;
    bool done = false;
    if (action == "pull" && argc == 4) {
        done = simboard::pullCard(root, error);
    } else if (action == "insert" && argc == 4) {
        done = simboard::insertCard(root, error);
    } else if (action == "capacity" && argc == 5) {
        char* end = nullptr;
        const unsigned long long bytes = std::strtoull(argv[4], &end, 10);
        if (end == argv[4] || *end != '\0' || argv[4][0] == '-') {
            std::cerr << "sim_board: capacity needs a number of bytes, not " << argv[4] << "\n";
            return 1;
        }
        done = simboard::setCardCapacity(root, bytes, error);
    } else {
        std::cerr << kUsage;
        return 1;
    }
    if (!done) {
        std::cerr << "sim_board: " << error << "\n";
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << kUsage;
        return 1;
    }
    const std::string command = argv[1];
    const std::string root = argv[2];
    std::string error;
    if (command == "make") {
        if (argc != 3) {
            std::cerr << kUsage;
            return 1;
        }
        if (!simboard::makeBoardRoot(root, simboard::BoardLayout(), error)) {
            std::cerr << "sim_board: " << error << "\n";
            return 2;
        }
        std::cout << "made a new board in " << root << "\n";
        return 0;
    }
    if (command == "card") {
        return cardCommand(root, argc, argv);
    }
    if (command != "run") {
        std::cerr << kUsage;
        return 1;
    }
    simboard::StartOptions options;
    options.logToFiles = false;
    std::string binDir = simboard::ownDirectory();
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--link-only") {
            options.coreArgs = {"-s"};
        } else if (arg == "--bin" && i + 1 < argc) {
            binDir = argv[++i];
        } else if (arg == "--emulator" && i + 1 < argc) {
            options.launcher = simboard::splitLauncher(argv[++i]);
        } else {
            std::cerr << kUsage;
            return 1;
        }
    }
    if (!simboard::isBoardRoot(root) &&
        !simboard::makeBoardRoot(root, simboard::BoardLayout(), error)) {
        std::cerr << "sim_board: " << error << "\n";
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    simboard::SimBoard board(root, binDir);
    if (!board.start(options, error)) {
        std::cerr << "sim_board: " << error << "\n";
        return 2;
    }
    std::cout << "register running in " << root << "; host port " << board.hostPort()
              << (board.updaterRunning() ? "; updater port " + board.updaterPort() : "") << "\n"
              << std::flush;
    while (!interrupted && board.core().isRunning()) {
        ::usleep(100 * 1000);
    }
    board.stop();
    return 0;
}
