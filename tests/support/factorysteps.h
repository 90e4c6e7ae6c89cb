/*
 * Prepares a register so that the items and discount of expectedtotals.h can be sold on it, and
 * reads back its last document number. prepareRegister has to succeed before a test sells with the
 * discount.
 */
#pragma once

#include "codec/bytes.h"
#include "codec/commandcode.h"
#include "codec/statuscode.h"
#include "records/discount.h"
#include "tools/frhost/answers.h"
#include "tools/frhost/hostclient.h"

#include <string>

#include <gtest/gtest.h>

#include "support/expectedtotals.h"

namespace testing_support {

// The factory's steps on a new register: the serial number and a discount.
inline bool prepareRegister(frhost::HostClient& client) {
    // The request is the cashier number in one byte, the password in four, low byte first, then
    // ten serial digits: 15 bytes.
    Bytes serial{kAdministrator.number};
    le::append32(serial, kAdministrator.password);
    const std::string digits = "0012345678";
    serial.insert(serial.end(), digits.begin(), digits.end());
    const frhost::CallResult set = client.call(CommandCode::kSetSerialNumber, 0, serial);
    Discount discount;
    discount.number = kTenPercentOff;
    discount.kind = Discount::kPercentage;
    // In hundredths of a percent: 1000 is the 10 % that ExpectedTotals::lineTotal takes off.
    discount.value = 1000;
    discount.name = cp("СКИДКА 10%");
    const frhost::CallResult written = client.writeDiscount(kAdministrator, discount);
    // The discount is written even if the serial number was refused, so the message below reports
    // both steps.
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
    // The text is a placeholder when nothing was decoded, so it is converted to a number after
    // both checks.
    return result.ok() && status ? std::stol(text) : -1;
}

}  // namespace testing_support
