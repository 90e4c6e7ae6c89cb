// fr_host serve measured on the simulated board:
//
// 1. a 10-item receipt through the service against the same receipt
//    through the fr_host library: the service's overhead as a share of the
//    round trip (the limit is 5 %);
// 2. 100 clients, each from a loopback address of its own, making receipts
//    at once: every request answered (served or 503), every acknowledged
//    receipt in the journal once, no number twice (fr_archive verify, and
//    the acknowledged numbers held against the journal's list);
// 3. a receipt under an Idempotency-Key against one without, alternated, on
//    a keys file on the disk: what the key's synchronous writes add (the
//    limit is 5 %);
// 4. the start of a service that finds 1,000 keys left "end sent" in its
//    file, half of them stored and half not: it settles them all before it
//    serves (the limit is 1 s);
// 5. the keys file's size per 100,000 answered keys, each as the service
//    leaves it, against a budget of our own (64 MiB, a state file no PC
//    minds): printed, not judged, since no limit was asked of it.
//
//   build/bin/bench_serve [--receipts N] [--clients N] [--each N]
//                         [--keyed N] [--left-keys N] [--file-keys N]

#include "platform/board.h"
#include "stores/sdarchive.h"
#include "tools/frarchive/cli.h"
#include "tools/frhost/jsoninput.h"
#include "tools/frhost/serve/idempotencyjournal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

constexpr double kResolveLimitMs = 1000;
constexpr double kKeysFileLimitBytes = 64.0 * 1024 * 1024;

frhost::serve::ServeOptions keyedOptions(const std::string& keysPath) {
    frhost::serve::ServeOptions options;
    options.statePath = keysPath;
    return options;
}

// What a keyed receipt leaves in the keys file, taken from a real one: the
// rows the later measures write are of the same size. The file forgets the
// status before the end once the key is answered, so the sample's is the
// register's status read just before that receipt, as the service reads it.
struct KeySample {
    frhost::serve::KeyRecord record;
    std::int64_t lastNumber = -1;  // the register's, after that receipt
};

// 3. Keyed against unkeyed receipts, alternated; the sample of the last
// keyed one, or empty on a failure.
std::optional<KeySample> keyedOverhead(testing_support::ServedRegister& served,
                                       const std::string& keysPath, int runs, bool& ok) {
    auto http = served.client();
    const json tenItems = adminBody({{"receipt", receiptJson(10)}});
    std::vector<double> plain;
    std::vector<double> keyed;
    std::string lastKey;
    std::int64_t lastNumber = -1;
    std::string statusBefore;
    for (int i = 0; i < runs; ++i) {
        Clock::time_point start = Clock::now();
        const testing_support::HttpAnswer unkeyed = http.post("/api/receipt", tenItems);
        plain.push_back(msSince(start));
        if (i + 1 == runs) {
            statusBefore = http.get("/api/status").body.dump();
        }
        lastKey = "bench/" + std::to_string(i);
        start = Clock::now();
        const testing_support::HttpAnswer made = http.postKeyed("/api/receipt", tenItems, lastKey);
        keyed.push_back(msSince(start));
        if (unkeyed.status != 200 || made.status != 200) {
            std::fprintf(stderr, "keyed run %d: %d %s / %d %s\n", i, unkeyed.status,
                         unkeyed.text.c_str(), made.status, made.text.c_str());
            ok = false;
            return std::nullopt;
        }
        lastNumber = made.body.value("documentNumber", std::int64_t{-1});
    }
    const double plainMs = median(plain);
    const double keyedMs = median(keyed);
    const double overhead = (keyedMs - plainMs) / plainMs;
    std::printf(
        "keyed 10-item receipt, median of %d alternated: unkeyed %.1f ms, keyed %.1f ms, "
        "overhead %.2f %% (limit %.0f %%, ratio %.2f) %s\n",
        runs, plainMs, keyedMs, overhead * 100, kOverheadLimit * 100, overhead / kOverheadLimit,
        overhead < kOverheadLimit ? "ok" : "OVER");
    ok = ok && overhead < kOverheadLimit;
    served.startService({});  // lets go of the keys file
    std::string error;
    auto journal = frhost::serve::IdempotencyJournal::open(keysPath, error);
    std::optional<frhost::serve::KeyRecord> record =
        journal ? journal->find(lastKey) : std::nullopt;
    if (!record) {
        std::fprintf(stderr, "the keys file has no %s: %s\n", lastKey.c_str(), error.c_str());
        ok = false;
        return std::nullopt;
    }
    record->statusBefore = statusBefore;
    return KeySample{*record, lastNumber};
}

// 4. keys left with their end sent, as a service killed with that many ends
// in flight would leave them (more than one register's worth, so that the
// measure bounds any real start): those before the last document count as
// stored, those after it as not.
void settleAtStart(testing_support::ServedRegister& served, const std::string& keysPath,
                   const KeySample& sample, int count, bool& ok) {
    {
        std::string error;
        auto journal = frhost::serve::IdempotencyJournal::open(keysPath, error);
        if (!journal) {
            std::fprintf(stderr, "%s\n", error.c_str());
            ok = false;
            return;
        }
        for (int i = 0; i < count; ++i) {
            frhost::serve::KeyRecord left = sample.record;
            left.key = "left/" + std::to_string(i);
            left.state = frhost::serve::KeyState::Running;
            const bool stored = i % 2 == 0;
            if (!journal->take(left) ||
                !journal->markEndSent(left.key, left.serialNumber,
                                      stored ? sample.record.lastNumberBefore : sample.lastNumber,
                                      left.statusBefore)) {
                std::fprintf(stderr, "cannot leave key %d: %s\n", i, journal->lastError().c_str());
                ok = false;
                return;
            }
        }
    }
    const Clock::time_point start = Clock::now();
    served.startService(keyedOptions(keysPath));
    const double startMs = msSince(start);
    served.startService({});
    std::string error;
    auto journal = frhost::serve::IdempotencyJournal::open(keysPath, error);
    const std::size_t stillSent = journal
                                      ? journal->inState(frhost::serve::KeyState::EndSent).size()
                                      : static_cast<std::size_t>(count);
    int recovered = 0;
    int forgotten = 0;
    for (int i = 0; journal && i < count; ++i) {
        const std::optional<frhost::serve::KeyRecord> left =
            journal->find("left/" + std::to_string(i));
        recovered +=
            left && left->state == frhost::serve::KeyState::Answered && left->answerStatus == 200
                ? 1
                : 0;
        forgotten += left ? 0 : 1;
    }
    const bool settled = stillSent == 0 && recovered == (count + 1) / 2 && forgotten == count / 2;
    std::printf(
        "start with %d keys left \"end sent\": %.0f ms (limit %.0f ms, ratio %.2f), %d recovered, "
        "%d run again as new, %zu left unsettled %s\n",
        count, startMs, kResolveLimitMs, startMs / kResolveLimitMs, recovered, forgotten, stillSent,
        startMs < kResolveLimitMs && settled ? "ok" : "FAULT");
    ok = ok && startMs < kResolveLimitMs && settled;
}

// 5. The file on tmpfs, so that 100,000 keys' synchronous writes take
// seconds rather than minutes; the size is the same on any disk.
void keysFileSize(const KeySample& sample, int count, bool& ok) {
    char pattern[] = "/dev/shm/fr-keys-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) {
        std::fprintf(stderr, "cannot make a directory for the keys file\n");
        ok = false;
        return;
    }
    const std::string directory = made;
    const std::string path = directory + "/keys.sqlite";
    const std::string answer = sample.record.answerBody;
    const Clock::time_point start = Clock::now();
    {
        std::string error;
        auto journal = frhost::serve::IdempotencyJournal::open(path, error);
        for (int i = 0; journal && i < count; ++i) {
            frhost::serve::KeyRecord key = sample.record;
            // As long as a point-of-sale program's keys: a till and a UUID.
            char name[64];
            std::snprintf(name, sizeof name, "till-01/%08x-4c1e-4f0a-9b7d-%012d", i, i);
            key.key = name;
            key.state = frhost::serve::KeyState::Running;
            if (!journal->take(key) ||
                !journal->markEndSent(key.key, key.serialNumber, key.lastNumberBefore,
                                      key.statusBefore) ||
                !journal->answer(key.key, 200, answer)) {
                std::fprintf(stderr, "key %d: %s\n", i, journal->lastError().c_str());
                ok = false;
                break;
            }
        }
        if (!journal || journal->count() != static_cast<std::size_t>(count)) {
            std::fprintf(stderr, "the keys file does not hold %d keys: %s\n", count, error.c_str());
            ok = false;
        }
    }
    // Closed: the last connection folds the WAL into the file.
    std::uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        bytes += entry.file_size();
    }
    std::filesystem::remove_all(directory);
    const double per100k = static_cast<double>(bytes) * 100000.0 / count;
    std::printf(
        "keys file: %d keys in %.1f s, %.1f MiB per 100,000 keys (%zu bytes of answer each; "
        "limit %.0f MiB, ratio %.2f) %s\n",
        count, msSince(start) / 1000, per100k / 1048576, answer.size(),
        kKeysFileLimitBytes / 1048576, per100k / kKeysFileLimitBytes,
        per100k < kKeysFileLimitBytes ? "ok" : "OVER");
}

}  // namespace

int main(int argc, char** argv) {
    const int receipts = argument(argc, argv, "--receipts", 20);
    const int clients = argument(argc, argv, "--clients", 100);
    const int each = argument(argc, argv, "--each", 2);
    const int keyedRuns = argument(argc, argv, "--keyed", 20);
    const int leftKeys = argument(argc, argv, "--left-keys", 1000);
    const int fileKeys = argument(argc, argv, "--file-keys", 100000);

    bool keyedOk = true;
    {
        testing_support::ServedRegister keyed({}, true,
                                              testing_support::ServedRegister::Service::None);
        const std::string keysPath = keyed.reg().root() + "/keys.sqlite";
        keyed.startService(keyedOptions(keysPath));
        const std::optional<KeySample> sample = keyedOverhead(keyed, keysPath, keyedRuns, keyedOk);
        if (sample) {
            settleAtStart(keyed, keysPath, *sample, leftKeys, keyedOk);
            keysFileSize(*sample, fileKeys, keyedOk);
        }
    }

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
        threads.emplace_back([&, c] {
            auto own = served.client();
            // Each from an address of its own, as the tills of a shop are:
            // one address would meet the service's limit per peer.
            own.connectFrom("127.0." + std::to_string(1 + c / 250) + "." +
                            std::to_string(1 + c % 250));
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
         overhead < kOverheadLimit && keyedOk;
    return ok ? 0 : 1;
}
