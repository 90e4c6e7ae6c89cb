// The internal storage's sums and walks over a file of 10,000 shift close
// records after one registration: some 27 years of daily shifts. Each
// benchmark reports "of_limit": its time per call as a share of the 50 ms
// allowed, and "kib_read": what one call read from the file system, in KiB,
// as the kernel counts it.

#include "stores/internalstorage.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "support/tempboard.h"

namespace {

namespace is = InternalStorage;

constexpr double kLimitSeconds = 50e-3;
constexpr int kShifts = 10000;
constexpr std::int64_t kFirstShiftTime = 1262332800;  // 2010-01-01
constexpr std::int64_t kDay = 86400;

// Bytes this process has read through read(2) and its kin so far.
double bytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    double value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    return 0;
}

class LimitTimer {
  public:
    explicit LimitTimer(benchmark::State& state)
        : state_(state), start_(std::chrono::steady_clock::now()), startBytes_(bytesReadSoFar()) {}
    ~LimitTimer() {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
        const double read = bytesReadSoFar() - startBytes_;
        const double iterations = static_cast<double>(state_.iterations());
        if (iterations > 0) {
            state_.counters["of_limit"] = elapsed.count() / iterations / kLimitSeconds;
            state_.counters["kib_read"] = read / iterations / 1024;
        }
    }

  private:
    benchmark::State& state_;
    std::chrono::steady_clock::time_point start_;
    double startBytes_;
};

// A benchmark over a storage file that lacks records would time the wrong
// walk: stop at once instead.
void appendOrAbort(const DocDescriptor& descriptor, const std::optional<CounterBlock>& block) {
    if (!is::appendRecord(descriptor, block)) {
        std::cerr << "storagebench: record " << descriptor.number() << " could not be appended\n";
        std::abort();
    }
}

// The board with its storage file, made once for all benchmarks.
testing_support::TempBoard& storageBoard() {
    static std::unique_ptr<testing_support::TempBoard> board = [] {
        auto made = std::make_unique<testing_support::TempBoard>();
        DocDescriptor registration;
        registration.setType(DocDescriptor::kRegistration);
        registration.setNumber(1);
        registration.setDateTime(static_cast<std::uint32_t>(kFirstShiftTime - kDay));
        appendOrAbort(registration, std::nullopt);
        for (int shift = 1; shift <= kShifts; ++shift) {
            DocDescriptor close;
            close.setType(DocDescriptor::kShiftClose);
            close.setNumber(static_cast<std::uint32_t>(1 + shift * 40));
            close.setShift(static_cast<std::uint16_t>(shift));
            close.setDateTime(static_cast<std::uint32_t>(kFirstShiftTime + shift * kDay));
            CounterBlock block;
            block.setHead(static_cast<std::uint16_t>(shift));
            block.setReceiptCount(38);
            block.setCashBalance(shift * 100);
            for (std::size_t kind = 0; kind < OperationKind::kCount; ++kind) {
                block.setCount(kind, 10);
                block.setTotal(kind, 123456);
                block.setCash(kind, 100000);
                block.setCashless(kind, 23456);
                block.setTax(kind, 1, 20576);
            }
            appendOrAbort(close, block);
        }
        return made;
    }();
    return *board;
}

void BM_SumSinceLastReset(benchmark::State& state) {
    storageBoard();
    LimitTimer timer(state);
    for (auto _ : state) {
        CounterBlock sum;
        benchmark::DoNotOptimize(is::sumSinceLastReset(sum));
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SumSinceLastReset)->Unit(benchmark::kMillisecond);

void BM_SumSinceArchiveClose(benchmark::State& state) {
    storageBoard();
    LimitTimer timer(state);
    for (auto _ : state) {
        CounterSummary sum;
        benchmark::DoNotOptimize(is::sumSinceArchiveClose(sum));
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SumSinceArchiveClose)->Unit(benchmark::kMillisecond);

void BM_LastShiftCloseDescriptor(benchmark::State& state) {
    storageBoard();
    LimitTimer timer(state);
    for (auto _ : state) {
        DocDescriptor last;
        benchmark::DoNotOptimize(is::lastShiftCloseDescriptor(last));
        benchmark::DoNotOptimize(last);
    }
}
BENCHMARK(BM_LastShiftCloseDescriptor)->Unit(benchmark::kMillisecond);

void BM_LastDocumentNumber(benchmark::State& state) {
    storageBoard();
    LimitTimer timer(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(is::lastDocumentNumber());
    }
}
BENCHMARK(BM_LastDocumentNumber)->Unit(benchmark::kMillisecond);

// A range of range(1) shifts ending range(0) shifts from the start: the walk
// reads every descriptor up to the range's end and the blocks of the range.
void BM_SumShiftRange(benchmark::State& state) {
    storageBoard();
    const auto last = static_cast<std::uint16_t>(state.range(0));
    const auto first = static_cast<std::uint16_t>(last - state.range(1) + 1);
    LimitTimer timer(state);
    for (auto _ : state) {
        DocDescriptor firstOut;
        DocDescriptor lastOut;
        CounterSummary sum;
        benchmark::DoNotOptimize(is::sumShiftRange(first, last, firstOut, lastOut, sum));
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SumShiftRange)
    ->Args({kShifts, kShifts})
    ->Args({kShifts, 30})
    ->Args({5000, 365})
    ->Args({30, 30})
    ->Unit(benchmark::kMillisecond);

void BM_SumPeriod(benchmark::State& state) {
    storageBoard();
    const std::int64_t last = kFirstShiftTime + state.range(0) * kDay;
    const std::int64_t first = last - (state.range(1) - 1) * kDay;
    LimitTimer timer(state);
    for (auto _ : state) {
        DocDescriptor firstOut;
        DocDescriptor lastOut;
        CounterSummary sum;
        benchmark::DoNotOptimize(is::sumPeriod(first, last, firstOut, lastOut, sum));
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SumPeriod)
    ->Args({kShifts, kShifts})
    ->Args({kShifts, 365})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
