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
#include "support/journalfile.h"

namespace testing_support {

#define SKIP_WITHOUT_MACHINE()                                                          \
    if (!MachineRegister::available()) {                                                \
        GTEST_SKIP() << "FISCAL_MACHINE_BIN_DIR and FISCAL_MACHINE_KEY name no device " \
                        "build (scripts/test.sh sets them)";                            \
    }

// The factory's steps on a new register: the serial number and a discount.
inline bool prepareRegister(frhost::HostClient& client) {
    Bytes serial{kAdministrator.number};
    le::append32(serial, kAdministrator.password);
    const std::string digits = "0012345678";
    serial.insert(serial.end(), digits.begin(), digits.end());
    const frhost::CallResult set = client.call(CommandCode::kSetSerialNumber, 0, serial);
    Discount discount;
    discount.number = kTenPercentOff;
    discount.kind = Discount::kPercentage;
    discount.value = 1000;
    discount.name = cp("СКИДКА 10%");
    const frhost::CallResult written = client.writeDiscount(kAdministrator, discount);
    const bool done = set.ok() && set.answer.status == StatusCode::kOk && written.ok() &&
                      written.answer.status == StatusCode::kOk;
    EXPECT_TRUE(done) << "serial number: " << frhost::statusText(set.answer.status) << " "
                      << set.message << "; discount: " << frhost::statusText(written.answer.status)
                      << " " << written.message;
    return done;
}

// The number of the register's last document, as 0x30 gives it; -1 when it
// does not answer.
inline long lastDocumentNumber(frhost::HostClient& client) {
    const frhost::CallResult result = client.call(CommandCode::kRegisterStatus);
    const std::optional<frhost::Fields> status = frhost::decodeRegisterStatus(result.answer.data);
    const std::string text = fieldOf(status, "lastDocumentNumber");
    return result.ok() && status ? std::stol(text) : -1;
}

// Waits until the printer has been quiet for a second: the start-up's
// banner and welcome receipt come after the link answers.
template <typename Register>
int waitForQuietPaper(Register& reg, int timeoutMs = 30000) {
    int cuts = reg.cutsSoFar();
    for (int quiet = 0, waited = 0; waited < timeoutMs && quiet < 1500; waited += 100) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int now = reg.cutsSoFar();
        quiet = now == cuts ? quiet + 100 : 0;
        cuts = now;
    }
    return cuts;
}

}  // namespace testing_support
