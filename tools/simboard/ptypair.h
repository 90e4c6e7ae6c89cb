#pragma once

#include "platform/uniquefd.h"

#include <string>

namespace simboard {

// A pseudo-terminal pair in raw mode. The slave side stays open here as well,
// so the master never reads a hangup while the program on the slave side
// closes and reopens its line.
class PtyPair {
  public:
    bool open(std::string& error);
    void close();
    bool isOpen() const { return master_.isValid(); }

    int master() const { return master_.get(); }
    const std::string& slaveName() const { return slaveName_; }

  private:
    platform::UniqueFd master_;
    platform::UniqueFd slave_;
    std::string slaveName_;
};

}  // namespace simboard
