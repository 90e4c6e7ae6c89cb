// How long the simulated fiscal_core takes to answer the printer check (core
// command 192) with 53 when the printer gives no answer: natively, and, given
// the programs of the simulated ARM build and their emulator, under qemu-arm.
// The 32-bit register must give up on a silent printer as soon as the native
// one does, so the run ends with the ratio of the two medians.
//
//   build/bin/bench_silentprinter [--checks N] [--arm-bin DIR --emulator COMMAND]
//   e.g. --arm-bin build-arm-sim/bin --emulator "qemu-arm -L /usr/arm-linux-gnueabihf"

#include "codec/commandcode.h"
#include "codec/statuscode.h"
#include "tools/frhost/hostclient.h"
#include "tools/simboard/boardroot.h"
#include "tools/simboard/childprocess.h"
#include "tools/simboard/simboard.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <stdlib.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    bool ran = false;
    int wrongAnswers = 0;
    double median = 0;
    double p95 = 0;
    double max = 0;
};

// A board of its own for one run of checks; its root goes afterwards.
Figures measure(const std::string& binDir, const std::vector<std::string>& launcher, int checks) {
    Figures figures;
    char pattern[] = "/tmp/fiscal-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return figures;
    const std::string root = pattern;
    std::filesystem::remove(root);
    simboard::BoardLayout layout;
    layout.flashPartitions.clear();
    std::string error;
    if (!simboard::makeBoardRoot(root, layout, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return figures;
    }
    {
        simboard::SimBoard board(root, binDir);
        simboard::StartOptions options;
        options.runUpdater = false;
        options.launcher = launcher;
        frhost::HostClient host;
        if (!board.start(options, error) || !host.open(board.hostPort(), error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::error_code ec;
            std::filesystem::remove_all(root, ec);
            return figures;
        }
        host.setTimeoutMs(10000);
        // The link answers once the start-up, with its printing, is over.
        for (int i = 0; i < 5; ++i)
            host.call(CommandCode::kVersion);
        board.printer()->setState(printeremu::PrinterState::silent);
        host.call(CommandCode::kPrinterStatus);  // warm up

        std::vector<double> samples;
        for (int i = 0; i < checks; ++i) {
            const auto start = Clock::now();
            const frhost::CallResult r = host.call(CommandCode::kPrinterStatus);
            samples.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (!r.ok() || r.answer.status != StatusCode::kPrinterNotResponding)
                ++figures.wrongAnswers;
        }
        std::sort(samples.begin(), samples.end());
        const auto at = [&](double q) {
            return samples[std::min(
                samples.size() - 1,
                static_cast<std::size_t>(q * static_cast<double>(samples.size())))];
        };
        figures.ran = !samples.empty();
        figures.median = at(0.5);
        figures.p95 = at(0.95);
        figures.max = samples.empty() ? 0 : samples.back();
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return figures;
}

void report(const char* what, const Figures& f, int checks) {
    std::printf("%-28s median %7.1f ms   p95 %7.1f ms   max %7.1f ms   %d of %d not 53\n", what,
                f.median, f.p95, f.max, f.wrongAnswers, checks);
}

}  // namespace

int main(int argc, char** argv) {
    int checks = 20;
    std::string armBin;
    std::string emulator = "qemu-arm -L /usr/arm-linux-gnueabihf";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--checks")
            checks = std::max(1, std::atoi(argv[i + 1]));
        else if (arg == "--arm-bin")
            armBin = argv[i + 1];
        else if (arg == "--emulator")
            emulator = argv[i + 1];
    }
    const Figures native = measure(FISCAL_BIN_DIR, {}, checks);
    if (!native.ran)
        return 2;
    std::printf("printer check of a silent printer, %d checks each\n", checks);
    report("native fiscal_core", native, checks);
    int rc = native.wrongAnswers == 0 ? 0 : 1;
    if (!armBin.empty()) {
        const Figures arm = measure(armBin, simboard::splitLauncher(emulator), checks);
        if (!arm.ran)
            return 2;
        report("ARM fiscal_core (emulated)", arm, checks);
        std::printf("ratio ARM / native: median %.3f   p95 %.3f\n", arm.median / native.median,
                    arm.p95 / native.p95);
        if (arm.wrongAnswers != 0)
            rc = 1;
    }
    return rc;
}
