// Round trips, idle CPU and memory of the simulated fiscal_core, driven over
// its host line as a point-of-sale program drives it.
//
//   build/bin/bench_hostlink [--commands N] [--round-trips N] [--idle-seconds S]

#include "tools/frhost/hostclient.h"
#include "tools/simboard/boardroot.h"
#include "tools/simboard/simboard.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include "bench/core/benchregister.h"

namespace {

using Clock = std::chrono::steady_clock;

// Starts one simulated register and takes three measurements from it in turn: command round trips,
// CPU use while idle, and memory over a long run of commands. Commands go through roundTrip, whose
// times are reduced by percentiles and printed by report against a floor; the CPU and memory
// figures are read from /proc for the core's process id. The exit code is 2 when the register does
// not start and 1 when a command failed. Figures that miss their targets are only printed and do
// not change it.
constexpr double kLocalFloorMs = 10.0;
// 10 ms before the answer plus a whole core loop period: sent right after
// the answer to a local command, which came 10 ms after the core's round,
// each command just misses the core's look and waits for its next one.
// bench_wirespeed measures the round trip from idle.
constexpr double kCoreFloorMs = 30.0;

// Both values are in milliseconds, as roundTrip measures them.
struct Figures {
    double median;
    double p95;
};

// Takes the samples by value, so sorting leaves the caller's order alone. The index is q times the
// count, rounded down and capped at the last element: 300 samples give elements 150 and 285. At
// least one sample is needed.
Figures percentiles(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) {
        return samples[std::min(samples.size() - 1,
                                static_cast<std::size_t>(q * static_cast<double>(samples.size())))];
    };
    return {at(0.5), at(0.95)};
}

// Sets ms even when the call fails. The result is the call's own ok(); the status in the answer is
// not looked at, so a command the core does not know can still count as a success.
bool roundTrip(frhost::HostClient& host, std::uint8_t code, double& ms) {
    const auto start = Clock::now();
    frhost::CallResult r = host.call(code, 0);
    ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return r.ok();
}

// utime + stime of a process, in clock ticks.
long long cpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The second field is the program name in parentheses and may itself contain spaces or
    // parentheses, so the text is cut after the last closing one. Skipping two characters leaves
    // the stream at field 3.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long long utime = 0;
    long long stime = 0;
    // Here i is the field's number in the stat line, counted from 1: utime is field 14 and stime
    // field 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoll(field);
        if (i == 15)
            stime = std::stoll(field);
    }
    return utime + stime;
}

// Finds the line that starts with the key and its colon; std::stol skips the blanks before the
// number and stops at the unit after it. Returns -1 when there is no such line or the file cannot
// be read.
long statusKiB(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + ":", 0) == 0)
            return std::stol(line.substr(key.size() + 1));
    }
    return -1;
}

// A ratio of 1 means the floor itself: a median of 12 ms over a floor of 10 ms prints as 1.200.
void report(const char* what, const Figures& f, double floor) {
    std::printf("%-28s median %7.2f ms (ratio %.3f)   p95 %7.2f ms (ratio %.3f)   floor %.0f ms\n",
                what, f.median, f.median / floor, f.p95, f.p95 / floor, floor);
}

}  // namespace

int main(int argc, char** argv) {
    int roundTrips = 300;
    int commands = 10000;
    int idleSeconds = 10;
    // Options are read in pairs of name and value, so a last name without a value is ignored, as
    // is a pair with an unknown name.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--round-trips")
            roundTrips = std::atoi(argv[i + 1]);
        if (arg == "--commands")
            commands = std::atoi(argv[i + 1]);
        if (arg == "--idle-seconds")
            idleSeconds = std::atoi(argv[i + 1]);
    }

    int rc = 0;
    {
        // Lives only inside this block, so the register is stopped and its root removed before the
        // closing message and the return.
        const std::unique_ptr<BenchRegister> reg = BenchRegister::start();
        if (reg == nullptr) {
            return 2;
        }
        simboard::SimBoard& board = reg->board();
        frhost::HostClient& host = reg->host();
        const pid_t pid = board.core().pid();
        double ms = 0;
        for (int i = 0; i < 10; ++i)
            roundTrip(host, 0x33, ms);  // warm up

        std::vector<double> local;
        std::vector<double> core;
        // The two kinds must alternate: kCoreFloorMs assumes that a core command is sent right
        // after the answer to a local one. A failed command still adds its sample, and the run
        // goes on.
        for (int i = 0; i < roundTrips; ++i) {
            if (!roundTrip(host, 0x33, ms))
                rc = 1;
            local.push_back(ms);
            if (!roundTrip(host, 0x01, ms))
                rc = 1;  // unknown to the core: answered there
            core.push_back(ms);
        }
        std::printf("round trips over %d commands each\n", roundTrips);
        report("local command 0x33", percentiles(local), kLocalFloorMs);
        report("core command", percentiles(core), kCoreFloorMs);

        // Nothing is sent during the sleep, so the difference is what the core spends on its own.
        // At 100 ticks per second, 5 ticks over 10 s are 0.5 %, and a single tick is 0.1 %.
        const long long before = cpuTicks(pid);
        std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
        const long long spent = cpuTicks(pid) - before;
        const double percent = 100.0 * static_cast<double>(spent) /
                               static_cast<double>(sysconf(_SC_CLK_TCK)) / idleSeconds;
        std::printf("idle CPU over %d s: %lld ticks = %.3f %% of one core (target < 0.5 %%)\n",
                    idleSeconds, spent, percent);

        long rssAfterFirst = 0;
        for (int i = 1; i <= commands; ++i) {
            // Every fourth command goes to the core, 2500 of the default 10000. The time is
            // overwritten on each pass and not used here.
            if (!roundTrip(host, i % 4 == 0 ? 0x01 : 0x33, ms))
                rc = 1;
            // The baseline for the growth figure, which therefore needs a run of at least 1000
            // commands and leaves out memory taken before this point.
            if (i == 1000)
                rssAfterFirst = statusKiB(pid, "VmRSS");
        }
        const long rssAfterLast = statusKiB(pid, "VmRSS");
        // The kernel's high-water mark for the process, so it also covers start-up and the earlier
        // measurements.
        const long peak = statusKiB(pid, "VmHWM");
        std::printf(
            "memory over %d commands: peak %ld KiB (target < 8192 KiB), resident after "
            "the first thousand %ld KiB, after the last %ld KiB (growth %ld KiB)\n",
            commands, peak, rssAfterFirst, rssAfterLast, rssAfterLast - rssAfterFirst);
    }
    if (rc != 0)
        std::fprintf(stderr, "some commands failed\n");
    return rc;
}
