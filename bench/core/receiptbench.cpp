// A 100-item receipt driven through the fr_host library on the simulated
// board, as a point-of-sale program drives it: its wall time over the design
// floor of its commands (the begin, 100 items and the end: 102 core
// commands of about 30 ms each). The limit is 1.2.
//
//   build/bin/bench_receipt [--receipts N]

#include "codec/bytes.h"
#include "codec/commandcode.h"
#include "platform/buildconfig.h"
#include "tools/frhost/documentrunner.h"
#include "tools/frhost/hostclient.h"
#include "tools/simboard/boardroot.h"
#include "tools/simboard/simboard.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <stdlib.h>

#include "bench/core/benchregister.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kItems = 100;
constexpr double kCoreCommandFloorMs = 30.0;
constexpr double kLimit = 1.2;
const frhost::CashierLogin kAdministrator{20, FISCAL_ADMIN_PASSWORD_VALUE};

frhost::Registration shop() {
    frhost::Registration registration;
    registration.inn = "7701234567";
    registration.regNumber = "0000000001012345";
    registration.userName = "OOO Romashka";
    registration.settlementPlace = "Shop 1";
    registration.settlementAddress = "Moscow";
    registration.taxRates = {{1, 1, 2000, "VAT 20%"}};
    return registration;
}

frhost::Receipt hundredItems() {
    frhost::Receipt receipt;
    for (int i = 0; i < kItems; ++i) {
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

bool succeeded(const frhost::DocumentOutcome& outcome, const char* what) {
    if (!outcome.ok()) {
        std::fprintf(stderr, "%s failed at %s: %s (status %d)\n", what, outcome.step.c_str(),
                     outcome.result.message.c_str(), outcome.result.answer.status);
    }
    return outcome.ok();
}

}  // namespace

int main(int argc, char** argv) {
    int receipts = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--receipts")
            receipts = std::atoi(argv[i + 1]);
    }
    int rc = 0;
    {
        const std::unique_ptr<BenchRegister> reg = BenchRegister::start();
        if (reg == nullptr) {
            return 2;
        }
        frhost::HostClient& host = reg->host();
        Bytes serial{kAdministrator.number};
        le::append32(serial, kAdministrator.password);
        for (char digit : std::string("0012345678"))
            serial.push_back(static_cast<std::uint8_t>(digit));
        host.call(CommandCode::kSetSerialNumber, 0, serial);
        frhost::DocumentRunner runner(host);
        if (!succeeded(runner.registration(kAdministrator, shop()), "registration") ||
            !succeeded(runner.plain(DocumentType::ShiftOpen, kAdministrator), "shift open")) {
            return 1;
        }
        const frhost::Receipt receipt = hundredItems();
        const double floorMs = (kItems + 2) * kCoreCommandFloorMs;
        double worst = 0;
        for (int n = 0; n < receipts; ++n) {
            const auto start = Clock::now();
            if (!succeeded(runner.receipt(kAdministrator, receipt), "receipt")) {
                rc = 1;
                break;
            }
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            worst = ms > worst ? ms : worst;
            std::printf("receipt %d of %d items: %.0f ms, %.2f of the floor of %.0f ms\n", n + 1,
                        kItems, ms, ms / floorMs, floorMs);
        }
        std::printf("worst: %.2f of the floor (limit %.1f): %s\n", worst / floorMs, kLimit,
                    worst / floorMs <= kLimit ? "within" : "OVER");
    }
    return rc;
}
