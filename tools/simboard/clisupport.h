#pragma once

#include "tools/simboard/simboardcli.h"

#include <atomic>
#include <ostream>
#include <string>

#include <signal.h>

namespace simboard {

// While it lives, SIGINT and SIGTERM end a board's run instead of the
// process, so that the board is stopped and its lines and children are
// cleaned up; the handlers before it come back when it goes.
class InterruptWatch {
  public:
    InterruptWatch() {
        flag() = false;
        struct sigaction action {};
        action.sa_handler = [](int) { flag() = true; };
        sigaction(SIGINT, &action, &previousInt_);
        sigaction(SIGTERM, &action, &previousTerm_);
    }
    ~InterruptWatch() {
        sigaction(SIGINT, &previousInt_, nullptr);
        sigaction(SIGTERM, &previousTerm_, nullptr);
    }
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    bool interrupted() const { return flag(); }

  private:
    static std::atomic<bool>& flag() {
        static std::atomic<bool> interrupted{false};
        return interrupted;
    }

    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
};

// The message of a board that could not be made, started or changed; the
// exit code that says so.
inline int boardFailure(std::ostream& err, const std::string& error) {
    err << "sim_board: " << error << "\n";
    return kExitBoard;
}

}  // namespace simboard
