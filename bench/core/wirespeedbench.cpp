// The times a point-of-sale program waits for, side by side in one run, each
// with its ratio to its limit:
//
//   core command round trip from idle (no printer work): the median of the
//     answers to a command the core answers at once, each sent after a
//     pause, so that it finds the core loop anywhere in its 20 ms sleep.
//     Limit 22 ms: the 10 ms pause before each answer plus half a period.
//   10- and 100-item receipts with a printer that takes its bytes at once:
//     limit 1.1 x 20 ms per command (the begin, the items, the end).
//   100-item receipt, X-report and shift close with the printer line paced
//     at 57600 bit/s: limit 1.1 x the floor of the commands, each its 20 ms
//     plus its printer bytes on the wire, both ways, 10 bits a byte, as the
//     emulator counted them in the same run.
//
// Given the programs of the simulated ARM build and their emulator, the
// receipt figures are measured once more under it, with the ratio native /
// emulated: the emulator is no timing model, but a figure that falls out of
// its limit there points at work, not waits.
//
//   build/bin/bench_wirespeed [--rounds N] [--round-trips N]
//                             [--arm-bin DIR [--emulator COMMAND]]
//   e.g. --arm-bin build-arm-sim/bin --emulator "qemu-arm -L /usr/arm-linux-gnueabihf"

#include "codec/commandcode.h"
#include "tools/frhost/documentrunner.h"
#include "tools/frhost/hostclient.h"
#include "tools/frhost/reports.h"
#include "tools/printeremu/wireclock.h"
#include "tools/simboard/childprocess.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/core/benchregister.h"
#include "bench/core/benchshop.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kCorePeriodMs = 20.0;
constexpr double kIdleRoundTripLimitMs = 22.0;
// Longer than a core loop period, so that each command finds the core idle.
constexpr double kIdlePauseMs = 25.0;
constexpr double kFloorMargin = 1.1;
constexpr int kPacedBaud = printeremu::kDefaultBaud;
constexpr double kByteOnWireMs = 1000.0 * printeremu::kBitsPerByte / kPacedBaud;

// One figure: its samples and the limit each is held to.
struct Figure {
    std::string name;
    std::vector<double> ms;
    std::vector<double> limitMs;

    double median() const { return at(ms, 0.5); }
    double medianRatio() const {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < ms.size(); ++i) {
            ratios.push_back(ms[i] / limitMs[i]);
        }
        return at(ratios, 0.5);
    }
    double best() const { return ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()); }
    double worst() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
    double medianLimit() const { return at(limitMs, 0.5); }
    bool within() const { return !ms.empty() && medianRatio() <= 1.0; }

    static double at(std::vector<double> values, double q) {
        if (values.empty()) {
            return 0;
        }
        std::sort(values.begin(), values.end());
        return values[std::min(values.size() - 1,
                               static_cast<std::size_t>(q * static_cast<double>(values.size())))];
    }
};

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A register of its own for each printer; its shift is open.
class Shop {
  public:
    static std::unique_ptr<Shop> open(int printerBaud, const std::string& binDir,
                                      const std::vector<std::string>& launcher) {
        simboard::StartOptions options;
        options.printerBaud = printerBaud;
        options.launcher = launcher;
        std::unique_ptr<BenchRegister> reg = BenchRegister::start(options, binDir);
        if (reg == nullptr) {
            return nullptr;
        }
        reg->host().setTimeoutMs(60000);
        if (!benchshop::openShop(reg->host())) {
            return nullptr;
        }
        return std::unique_ptr<Shop>(new Shop(std::move(reg)));
    }

    frhost::HostClient& host() { return reg_->host(); }
    frhost::DocumentRunner& runner() { return runner_; }

    // Bytes that crossed the printer line so far, both ways.
    std::uint64_t printerBytes() {
        printeremu::PrinterEmulator* printer = reg_->board().printer();
        return printer->bytesHandled() + printer->bytesAnswered();
    }

    // Runs one step of commands commands and adds its time and the floor of
    // its commands to figure; false when the step failed.
    bool time(Figure& figure, int commands, const std::function<bool()>& step) {
        const std::uint64_t bytesBefore = printerBytes();
        const Clock::time_point start = Clock::now();
        if (!step()) {
            return false;
        }
        const double ms = msSince(start);
        const double wireMs = static_cast<double>(printerBytes() - bytesBefore) * kByteOnWireMs;
        figure.ms.push_back(ms);
        figure.limitMs.push_back(kFloorMargin * (commands * kCorePeriodMs + wireMs * paced_));
        return true;
    }

    void setPaced(bool paced) { paced_ = paced ? 1.0 : 0.0; }

  private:
    explicit Shop(std::unique_ptr<BenchRegister> reg)
        : reg_(std::move(reg)), runner_(reg_->host()) {}

    std::unique_ptr<BenchRegister> reg_;
    frhost::DocumentRunner runner_;
    double paced_ = 0.0;
};

bool receipt(Shop& shop, Figure& figure, int items) {
    const frhost::Receipt r = benchshop::receiptOf(items);
    return shop.time(figure, items + 2, [&] {
        return benchshop::succeeded(shop.runner().receipt(benchshop::kAdministrator, r), "receipt");
    });
}

void print(const Figure& f) {
    std::printf("%-42s median %7.1f ms  best %7.1f  worst %7.1f  limit %7.1f ms  ratio %.3f  %s\n",
                f.name.c_str(), f.median(), f.best(), f.worst(), f.medianLimit(), f.medianRatio(),
                f.within() ? "within" : "OVER");
}

struct Figures {
    bool ran = false;
    Figure idle{"core command round trip from idle", {}, {}};
    Figure ten{"10-item receipt, instant printer", {}, {}};
    Figure hundred{"100-item receipt, instant printer", {}, {}};
    Figure pacedHundred{"100-item receipt, printer paced at 57600", {}, {}};
    Figure xReport{"X-report, printer paced at 57600", {}, {}};
    Figure shiftClose{"shift close, printer paced at 57600", {}, {}};
};

bool measureInstant(Figures& out, const std::string& binDir,
                    const std::vector<std::string>& launcher, int rounds, int roundTrips) {
    std::unique_ptr<Shop> shop = Shop::open(0, binDir, launcher);
    if (shop == nullptr) {
        return false;
    }
    // The pauses spread the arrivals evenly over the core loop's period (a
    // golden-ratio sequence over 20 ms), so that the median is that of every
    // phase and not of a few random draws.
    constexpr double kGoldenFraction = 0.6180339887498949;
    for (int i = 0; i < roundTrips; ++i) {
        const double phase = std::fmod(kGoldenFraction * i, 1.0);
        std::this_thread::sleep_for(
            std::chrono::duration<double, std::milli>(kIdlePauseMs + kCorePeriodMs * phase));
        const Clock::time_point start = Clock::now();
        // Unknown to the core: answered by its dispatch, with no other work.
        if (!shop->host().call(0x01, 0).ok()) {
            return false;
        }
        out.idle.ms.push_back(msSince(start));
        out.idle.limitMs.push_back(kIdleRoundTripLimitMs);
    }
    for (int n = 0; n < rounds; ++n) {
        if (!receipt(*shop, out.ten, 10) || !receipt(*shop, out.hundred, 100)) {
            return false;
        }
    }
    return true;
}

bool measurePaced(Figures& out, const std::string& binDir, const std::vector<std::string>& launcher,
                  int rounds, bool reports) {
    std::unique_ptr<Shop> shop = Shop::open(kPacedBaud, binDir, launcher);
    if (shop == nullptr) {
        return false;
    }
    shop->setPaced(true);
    frhost::DocumentRunner& runner = shop->runner();
    for (int n = 0; n < rounds; ++n) {
        // The shift was closed at the end of the round before.
        if (n > 0 && reports &&
            !benchshop::succeeded(runner.plain(DocumentType::ShiftOpen, benchshop::kAdministrator),
                                  "shift open")) {
            return false;
        }
        if (!receipt(*shop, out.pacedHundred, 100)) {
            return false;
        }
        if (!reports) {
            continue;
        }
        const bool reported = shop->time(out.xReport, 1, [&] {
            const frhost::CallResult r =
                frhost::printReport(shop->host(), benchshop::kAdministrator, frhost::ReportKind::X);
            return r.ok() && r.answer.status == 0;
        });
        const bool closed = shop->time(out.shiftClose, 2, [&] {
            return benchshop::succeeded(
                runner.plain(DocumentType::ShiftClose, benchshop::kAdministrator), "shift close");
        });
        if (!reported || !closed) {
            return false;
        }
    }
    return true;
}

Figures measure(const std::string& binDir, const std::vector<std::string>& launcher, int rounds,
                int roundTrips, bool everything) {
    Figures figures;
    figures.ran = measureInstant(figures, binDir, launcher, rounds, roundTrips) &&
                  measurePaced(figures, binDir, launcher, rounds, everything);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    int roundTrips = 120;
    std::string armBin;
    std::string emulator = "qemu-arm -L /usr/arm-linux-gnueabihf";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--rounds")
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (arg == "--round-trips")
            roundTrips = std::max(100, std::atoi(argv[i + 1]));
        else if (arg == "--arm-bin")
            armBin = argv[i + 1];
        else if (arg == "--emulator")
            emulator = argv[i + 1];
    }
    const Figures native = measure(FISCAL_BIN_DIR, {}, rounds, roundTrips, true);
    if (!native.ran) {
        std::fprintf(stderr, "the native run failed\n");
        return 2;
    }
    std::printf("native fiscal_core: %d round trips, %d rounds of receipts and reports\n",
                roundTrips, rounds);
    const Figure* all[] = {&native.idle,         &native.ten,     &native.hundred,
                           &native.pacedHundred, &native.xReport, &native.shiftClose};
    int rc = 0;
    for (const Figure* f : all) {
        print(*f);
        rc = f->within() ? rc : 1;
    }
    if (!armBin.empty()) {
        const Figures arm =
            measure(armBin, simboard::splitLauncher(emulator), rounds, roundTrips, false);
        if (!arm.ran) {
            std::fprintf(stderr, "the emulated run failed\n");
            return 2;
        }
        std::printf("ARM fiscal_core under %s: the receipts\n", emulator.c_str());
        const std::pair<const Figure*, const Figure*> pairs[] = {
            {&native.ten, &arm.ten},
            {&native.hundred, &arm.hundred},
            {&native.pacedHundred, &arm.pacedHundred}};
        for (const auto& [mine, theirs] : pairs) {
            print(*theirs);
            std::printf("%-44s native / emulated %.3f\n", "", mine->median() / theirs->median());
        }
    }
    return rc;
}
