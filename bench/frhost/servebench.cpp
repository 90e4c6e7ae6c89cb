// fr_host serve measured on the simulated board:
//
// 1. a 10-item receipt through the service against the same receipt
//    through the fr_host library: the service's overhead as a share of the
//    round trip (the limit is 5 %);
// 2. 100 clients each making receipts at once: every request answered
//    (served or 503), every acknowledged receipt in the journal once, no
//    number twice (fr_archive verify, and the acknowledged numbers held
//    against the journal's list).
//
//   build/bin/bench_serve [--receipts N] [--clients N] [--each N]

#include "platform/board.h"
#include "stores/sdarchive.h"
#include "tools/frarchive/cli.h"
#include "tools/frhost/jsoninput.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/servedregister.h"
#include "support/toolrun.h"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;
using testing_support::adminBody;
using testing_support::receiptJson;

constexpr double kOverheadLimit = 0.05;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

int argument(int argc, char** argv, const std::string& name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (argv[i] == name) {
            return std::atoi(argv[i + 1]);
        }
    }
    return fallback;
}

// Runs fr_archive on the card's journal; its output in out.
int frArchive(const std::vector<std::string>& args, std::string& out) {
    const testing_support::ToolRun run = testing_support::runFrArchive(args);
    out = run.all();
    return run.exit;
}

}  // namespace

int main(int argc, char** argv) {
    const int receipts = argument(argc, argv, "--receipts", 20);
    const int clients = argument(argc, argv, "--clients", 100);
    const int each = argument(argc, argv, "--each", 2);

    testing_support::ServedRegister served;
    auto http = served.client();
    const json tenItems = adminBody({{"receipt", receiptJson(10)}});

    // The same receipt through the library, on a line of its own while the
    // service is idle (the service opens the line again for each check).
    std::optional<frhost::Receipt> parsed;
    {
        std::string error;
        parsed = frhost::readReceiptJson(receiptJson(10), "", error);
        if (!parsed) {
            std::fprintf(stderr, "receipt: %s\n", error.c_str());
            return 1;
        }
    }
    std::vector<double> library;
    std::vector<double> service;
    for (int i = 0; i < receipts; ++i) {
        // Alternated, so that a slow spell of the machine hits both alike.
        {
            frhost::HostClient client;
            std::string error;
            if (!client.open(served.reg().board().hostPort(), error)) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 1;
            }
            frhost::DocumentRunner runner(client);
            const Clock::time_point start = Clock::now();
            const frhost::DocumentOutcome made =
                runner.receipt(testing_support::kAdministrator, *parsed);
            library.push_back(msSince(start));
            if (!made.ok()) {
                std::fprintf(stderr, "library receipt failed at %s\n", made.step.c_str());
                return 1;
            }
        }
        const Clock::time_point start = Clock::now();
        const testing_support::HttpAnswer made = http.post("/api/receipt", tenItems);
        service.push_back(msSince(start));
        if (made.status != 200) {
            std::fprintf(stderr, "service receipt: %d %s\n", made.status, made.text.c_str());
            return 1;
        }
    }
    const double libraryMs = median(library);
    const double serviceMs = median(service);
    const double overhead = (serviceMs - libraryMs) / libraryMs;
    std::printf(
        "10-item receipt, median of %d: library %.1f ms, service %.1f ms, overhead %.2f %% "
        "(limit %.0f %%) %s\n",
        receipts, libraryMs, serviceMs, overhead * 100, kOverheadLimit * 100,
        overhead < kOverheadLimit ? "ok" : "OVER");

    // 100 clients at once, each making receipts one after the other.
    std::mutex mutex;
    std::map<int, int> statuses;
    std::vector<std::int64_t> acknowledged;
    int unanswered = 0;
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            auto own = served.client();
            for (int i = 0; i < each; ++i) {
                const testing_support::HttpAnswer made =
                    own.post("/api/receipt", adminBody({{"receipt", receiptJson(1)}}));
                std::lock_guard<std::mutex> lock(mutex);
                ++statuses[made.status];
                unanswered += made.status == 0 ? 1 : 0;
                if (made.status == 200) {
                    acknowledged.push_back(made.body["documentNumber"].get<std::int64_t>());
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const double allMs = msSince(start);
    std::printf("%d clients x %d receipts in %.1f s:", clients, each, allMs / 1000);
    for (const auto& [status, count] : statuses) {
        std::printf(" %d x HTTP %d", count, status);
    }
    std::printf("\n");
    bool ok = unanswered == 0;
    for (const auto& [status, count] : statuses) {
        ok = ok && (status == 200 || status == 503);
    }
    std::set<std::int64_t> distinct(acknowledged.begin(), acknowledged.end());
    const bool noNumberTwice = distinct.size() == acknowledged.size();
    std::printf("acknowledged receipts: %zu, distinct numbers: %zu %s\n", acknowledged.size(),
                distinct.size(), noNumberTwice ? "ok" : "A NUMBER TWICE");

    // The journal: verified, and every acknowledged number in it once.
    served.reg().powerOff();
    const std::string archive =
        served.reg().root() + std::string(platform::kCardMountPath) + SdCard::kArchiveName;
    std::string out;
    const int verified = frArchive({"verify", archive}, out);
    std::printf("fr_archive verify: exit %d %s\n", verified,
                verified == frarchive::kExitOk ? "ok" : out.c_str());
    frArchive({"list", archive}, out);
    std::map<std::int64_t, int> listed;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        char* end = nullptr;
        const long long number = std::strtoll(line.c_str(), &end, 10);
        if (end != line.c_str()) {
            ++listed[number];
        }
    }
    int missing = 0;
    int twice = 0;
    for (std::int64_t number : acknowledged) {
        missing += listed.count(number) == 0 ? 1 : 0;
        twice += listed.count(number) != 0 && listed[number] > 1 ? 1 : 0;
    }
    std::printf("acknowledged numbers missing from the journal: %d, listed twice: %d %s\n", missing,
                twice, missing == 0 && twice == 0 ? "ok" : "FAULT");
    ok = ok && noNumberTwice && verified == frarchive::kExitOk && missing == 0 && twice == 0 &&
         overhead < kOverheadLimit;
    return ok ? 0 : 1;
}
