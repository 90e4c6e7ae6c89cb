/*
 * Keeps one process-wide pointer to a replacement board; while it is null, callers get the build's
 * own board, constructed on first use.
 */
#include "platform/board.h"

#include "platform/buildconfig.h"
#include "platform/linuxboard.h"

namespace platform {
namespace {

Board*& installedBoard() {
    static Board* installed = nullptr;
    return installed;
}

Board& buildBoard() {
#if FISCAL_SIM_BUILD
    static SimulatedBoard theBoard;
#else
    static DeviceBoard theBoard;
#endif
    return theBoard;
}

}  // namespace

Board& board() {
    Board* installed = installedBoard();
    return installed != nullptr ? *installed : buildBoard();
}

// Remembers the replacement it displaces, so nested scopes must end in reverse order.
ScopedBoard::ScopedBoard(Board& replacement) : previous_(installedBoard()) {
    installedBoard() = &replacement;
}

ScopedBoard::~ScopedBoard() {
    installedBoard() = previous_;
}

}  // namespace platform
