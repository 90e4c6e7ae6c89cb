/*
 * Gives the machine tests a common way to skip when there is no device build, and a wait that
 * tells when the printer has stopped by polling the count of paper cuts.
 */
#pragma once

#include "codec/commandcode.h"
#include "codec/statuscode.h"
#include "records/discount.h"
#include "tools/frhost/answers.h"
#include "tools/frhost/documentrunner.h"
#include "tools/frhost/hostclient.h"

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/expectedtotals.h"
#include "support/factorysteps.h"
#include "support/journalfile.h"

namespace testing_support {

// GTEST_SKIP returns from the enclosing function, so this belongs directly in a test body, with
// MachineRegister in scope there.
#define SKIP_WITHOUT_MACHINE()                                                          \
    if (!MachineRegister::available()) {                                                \
        GTEST_SKIP() << "FISCAL_MACHINE_BIN_DIR and FISCAL_MACHINE_KEY name no device " \
                        "build (scripts/test.sh sets them)";                            \
    }

// Waits until the printer has been quiet for a second: the start-up's
// banner and welcome receipt come after the link answers.
template <typename Register>
int waitForQuietPaper(Register& reg, int timeoutMs = 30000) {
    int cuts = reg.cutsSoFar();
    for (int quiet = 0, waited = 0; waited < timeoutMs && quiet < 1500; waited += 100) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int now = reg.cutsSoFar();
        // A new cut starts the count again; 15 unchanged polls of 100 ms end the wait.
        quiet = now == cuts ? quiet + 100 : 0;
        cuts = now;
    }
    // The same count is returned when time runs out, so callers cannot tell the two apart.
    return cuts;
}

}  // namespace testing_support
