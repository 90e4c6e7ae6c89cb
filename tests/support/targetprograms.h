#pragma once

#include "tools/simboard/childprocess.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace testing_support {

// The programs that the end-to-end tests start are those built beside them,
// unless FISCAL_E2E_BIN_DIR names the programs of another build (the ARM
// one), which FISCAL_E2E_EMULATOR then runs (e.g. "qemu-arm -L
// /usr/arm-linux-gnueabihf"): the tests stay native, the register does not.
inline std::string programDirectory(const std::string& builtBeside) {
    const char* dir = std::getenv("FISCAL_E2E_BIN_DIR");
    return dir != nullptr && *dir != '\0' ? std::string(dir) : builtBeside;
}

inline std::string programPath(const std::string& name, const std::string& builtBeside) {
    const char* dir = std::getenv("FISCAL_E2E_BIN_DIR");
    return dir != nullptr && *dir != '\0' ? std::string(dir) + "/" + name : builtBeside;
}

inline std::vector<std::string> programLauncher() {
    const char* launcher = std::getenv("FISCAL_E2E_EMULATOR");
    return simboard::splitLauncher(launcher != nullptr ? launcher : "");
}

// True when the programs run under an emulator, where a few things of the
// board cannot be had (each test that needs one says which).
inline bool programsEmulated() {
    return !programLauncher().empty();
}

}  // namespace testing_support
