// A 100-item receipt driven through the fr_host library on the simulated
// board, as a point-of-sale program drives it, with a printer that takes its
// bytes at once: its wall time over the design floor of its commands (the
// begin, 100 items and the end: 102 core commands, each of one core loop
// period of 20 ms). The limit is 1.1. bench_wirespeed sets this figure
// beside the paced printer's.
//
//   build/bin/bench_receipt [--receipts N]

#include "tools/frhost/documentrunner.h"
#include "tools/frhost/hostclient.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/core/benchregister.h"
#include "bench/core/benchshop.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kItems = 100;
constexpr double kCoreCommandFloorMs = 20.0;
constexpr double kLimit = 1.1;

}  // namespace

int main(int argc, char** argv) {
    int receipts = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--receipts")
            receipts = std::atoi(argv[i + 1]);
    }
    int rc = 0;
    {
        simboard::StartOptions instantPrinter;
        instantPrinter.printerBaud = 0;
        const std::unique_ptr<BenchRegister> reg = BenchRegister::start(instantPrinter);
        if (reg == nullptr) {
            return 2;
        }
        frhost::HostClient& host = reg->host();
        if (!benchshop::openShop(host)) {
            return 1;
        }
        frhost::DocumentRunner runner(host);
        const frhost::Receipt receipt = benchshop::receiptOf(kItems);
        const double floorMs = (kItems + 2) * kCoreCommandFloorMs;
        double worst = 0;
        for (int n = 0; n < receipts; ++n) {
            const auto start = Clock::now();
            if (!benchshop::succeeded(runner.receipt(benchshop::kAdministrator, receipt),
                                      "receipt")) {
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
