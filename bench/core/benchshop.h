#pragma once

#include "codec/bytes.h"
#include "codec/commandcode.h"
#include "platform/buildconfig.h"
#include "tools/frhost/documentrunner.h"
#include "tools/frhost/hostclient.h"

#include <cstdio>
#include <string>

// The shop of the measured runs: a registered register with its shift open,
// and receipts of as many items as a run needs.
namespace benchshop {

inline const frhost::CashierLogin kAdministrator{20, FISCAL_ADMIN_PASSWORD_VALUE};

inline bool succeeded(const frhost::DocumentOutcome& outcome, const char* what) {
    if (!outcome.ok()) {
        std::fprintf(stderr, "%s failed at %s: %s (status %d)\n", what, outcome.step.c_str(),
                     outcome.result.message.c_str(), outcome.result.answer.status);
    }
    return outcome.ok();
}

inline frhost::Registration registration() {
    frhost::Registration registration;
    registration.inn = "7701234567";
    registration.regNumber = "0000000001012345";
    registration.userName = "OOO Romashka";
    registration.settlementPlace = "Shop 1";
    registration.settlementAddress = "Moscow";
    registration.taxRates = {{1, 1, 2000, "VAT 20%"}};
    return registration;
}

// Gives a fresh register its serial number and registration and opens the
// shift; false, said on standard error, when a step failed.
inline bool openShop(frhost::HostClient& host) {
    Bytes serial{kAdministrator.number};
    le::append32(serial, kAdministrator.password);
    for (char digit : std::string("0012345678")) {
        serial.push_back(static_cast<std::uint8_t>(digit));
    }
    host.call(CommandCode::kSetSerialNumber, 0, serial);
    frhost::DocumentRunner runner(host);
    return succeeded(runner.registration(kAdministrator, registration()), "registration") &&
           succeeded(runner.plain(DocumentType::ShiftOpen, kAdministrator), "shift open");
}

inline frhost::Receipt receiptOf(int items) {
    frhost::Receipt receipt;
    for (int i = 0; i < items; ++i) {
        frhost::ReceiptItem item;
        item.name = "Item " + std::to_string(i + 1);
        item.priceKopecks = 1000 + i;
        item.section = static_cast<std::uint8_t>(1 + i % 4);
        item.taxRate = 1;
        receipt.items.push_back(item);
    }
    receipt.cashKopecks = 10000000;
    return receipt;
}

}  // namespace benchshop
