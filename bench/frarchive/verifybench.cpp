// fr_archive verify over a full archive: 250,000 documents stored by the
// register's own archive on a temporary board (the fixed region sparse, the
// data written), in shifts of 40 documents: a shift open, 38 receipts of two
// lines, one paid by card, and a shift close. Verify runs with the device
// key, the EEPROM and the internal storage, so every check is made. It
// reports "of_limit": the wall time of one verify as a share of the 5 s
// allowed, and fails when the journal does not verify.

#include "tools/frarchive/journal.h"
#include "tools/frarchive/verifier.h"

#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>

#include <benchmark/benchmark.h>

#include "support/journalbuilder.h"

namespace {

constexpr double kLimitSeconds = 5.0;
constexpr std::uint32_t kDocuments = 250000;
constexpr int kReceiptsPerShift = 38;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

testing_support::JournalBuilder& fullJournal() {
    static std::unique_ptr<testing_support::JournalBuilder> journal = [] {
        const auto start = std::chrono::steady_clock::now();
        auto made = std::make_unique<testing_support::JournalBuilder>();
        bool stored = made->ok() && made->registration("OOO Vasilek") == 0;
        std::uint32_t count = 1;
        while (stored && count < kDocuments) {
            stored = made->shiftOpen() == 0;
            ++count;
            for (int r = 0; stored && r < kReceiptsPerShift && count < kDocuments - 1; ++r) {
                stored = r % 2 == 0 ? made->receipt(0, 2, 20000, 0) == 0
                                    : made->receipt(0, 2, 0, 10001) == 0;
                ++count;
            }
            if (stored && count < kDocuments) {
                stored = made->shiftClose() == 0;
                ++count;
            }
        }
        if (!stored) {
            std::cerr << "verifybench: the full archive could not be made after " << count
                      << " documents\n";
            std::abort();
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::cerr << "verifybench: " << count << " documents stored in " << took.count() << " s\n";
        return made;
    }();
    return *journal;
}

void BM_VerifyFullArchive(benchmark::State& state) {
    testing_support::JournalBuilder& journal = fullJournal();
    std::string error;
    frarchive::VerifyOptions options;
    std::string eeprom = readFile(journal.eepromPath());
    options.eeprom = frarchive::EepromImage::parse(eeprom, error);
    options.storage = frarchive::StorageImage::parse(readFile(journal.storagePath()));
    double seconds = 0;
    std::uint32_t checked = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Opening is part of a run: the fixed region and the intent record.
        const std::optional<frarchive::Journal> opened =
            frarchive::Journal::open(journal.archivePath(), error);
        if (!opened) {
            state.SkipWithError(error.c_str());
            return;
        }
        const frarchive::VerifyReport report = frarchive::verifyJournal(*opened, options);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        seconds += took.count();
        if (!report.passed()) {
            state.SkipWithError(("verify found " + std::to_string(report.discrepancies.size()) +
                                 " discrepancies, the first: " + report.discrepancies[0].text)
                                    .c_str());
            return;
        }
        checked = report.documentsChecked;
    }
    state.counters["documents"] = checked;
    state.counters["of_limit"] = seconds / static_cast<double>(state.iterations()) / kLimitSeconds;
}
BENCHMARK(BM_VerifyFullArchive)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
