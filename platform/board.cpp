#include "platform/board.h"

#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

Board*& installedBoard() {
    static Board* installed = nullptr;
    return installed;
}

}  // namespace

Board& board() {
    Board* installed = installedBoard();
    if (installed == nullptr) {
        // Which board a program runs on is its entry point's choice; code
        // that reaches the board before one is chosen is a fault, and on a
        // PC the device board's shell commands must never run by default.
        std::fputs("no board installed before the board was used\n", stderr);
        std::abort();
    }
    return *installed;
}

// Remembers the replacement it displaces, so nested scopes must end in reverse order.
ScopedBoard::ScopedBoard(Board& replacement) : previous_(installedBoard()) {
    installedBoard() = &replacement;
}

ScopedBoard::~ScopedBoard() {
    installedBoard() = previous_;
}

}  // namespace platform
