#pragma once

#include "tools/simboard/ptypair.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace simboard {

// One serial line of the simulated board: the board's end is a link such as
// ROOT/dev/ttyGS0 that the register opens, the host's end a link such as
// ROOT/host/ttyGS0 that a host program opens; a thread carries the bytes
// between the two pseudo-terminals. Unplugging takes the board's end away,
// as pulling the USB cable does.
class LineRelay {
  public:
    LineRelay(std::string boardLink, std::string hostLink);
    LineRelay(const LineRelay&) = delete;
    LineRelay& operator=(const LineRelay&) = delete;
    ~LineRelay();

    bool start(std::string& error);
    void stop();

    bool unplug();
    bool replug(std::string& error);

    const std::string& hostLink() const { return hostLink_; }

  private:
    void relay();
    bool plugBoardSide(std::string& error);
    // Writes everything unless the reader stays away for a second; a line
    // with nobody listening loses its bytes, as a real one does.
    static void forward(int from, int to);

    std::string boardLink_;
    std::string hostLink_;
    std::mutex mutex_;
    PtyPair board_;
    PtyPair host_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

}  // namespace simboard
