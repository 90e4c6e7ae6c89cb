// The reports worker against its limits, on a printer that answers every
// status query at once:
//
//   BM_ControlTape    a control tape of a shift of 3,000 five-item receipts;
//                     "of_limit" is its wall time per receipt as a share of
//                     the 0.5 ms allowed. Where the time goes: "cpu_of_limit"
//                     the core thread's own work, "queries_per_receipt" the
//                     status queries that follow every print, each waiting
//                     "query_wait_ms" beyond its own CPU time for the
//                     printer's answer (measured alone after the tape), and
//                     "query_wait_share" the part of the wall time those
//                     waits take.
//   BM_PeriodReport   a period report of the last day over an internal
//                     storage of 125,000 records; limit 10 ms.
//   BM_ShiftRange     the shift range report over all of them; limit 300 ms.
//
// CPU time is the calling thread's, where the core runs the command; the
// printer's thread is not counted. For the two reports "of_limit" is that
// CPU time and "wall_of_limit" the elapsed time, pseudo-terminal round trips
// included.

#include "codec/statuscode.h"
#include "devices/printerport.h"
#include "documents/receiptdoc.h"
#include "state/coretransaction.h"
#include "state/currentshiftvalues.h"
#include "state/eepromdataholder.h"
#include "state/frstatus.h"
#include "stores/cashiertable.h"
#include "stores/internalstorage.h"
#include "stores/sdarchive.h"
#include "workers/reportsworker.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include <time.h>

#include <benchmark/benchmark.h>

#include "support/archiveboard.h"
#include "support/documentfixtures.h"
#include "support/ptyfixture.h"

namespace {

using namespace testing_support;

constexpr double kTapeLimitSeconds = 0.5e-3;  // per receipt
constexpr double kPeriodLimitSeconds = 10e-3;
constexpr double kRangeLimitSeconds = 300e-3;
constexpr int kReceipts = 3000;
constexpr int kItemsPerReceipt = 5;
constexpr std::int64_t kRecords = 125000;
constexpr std::int64_t kFirstRecordTime = 1262332800;  // 2010-01-01
// Records come every 30 minutes: shift closes with registrations between.
constexpr std::int64_t kRecordStep = 1800;
constexpr std::int64_t kDay = 86400;

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A printer that takes everything and answers each status query with
// "paper in".
class QuickPrinter {
  public:
    QuickPrinter() : thread_([this] { serve(); }) {}
    ~QuickPrinter() {
        stop_ = true;
        thread_.join();
    }
    const PtyEnd& line() const { return pty_; }
    std::uint64_t answered() const { return answered_.load(); }

  private:
    // Answers as soon as the query is in, without waiting for the line to
    // fall quiet.
    void serve() {
        std::uint8_t previous = 0;
        std::uint8_t buffer[4096];
        while (!stop_) {
            pollfd pfd{pty_.master(), POLLIN, 0};
            if (::poll(&pfd, 1, 5) <= 0) {
                continue;
            }
            const ssize_t got = ::read(pty_.master(), buffer, sizeof buffer);
            for (ssize_t i = 0; i < got; ++i) {
                if (previous == 0x1B && buffer[i] == 0x76) {
                    pty_.write({0x00});
                    ++answered_;
                }
                previous = buffer[i];
            }
        }
    }
    PtyEnd pty_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> answered_{0};
    std::thread thread_;
};

Bytes header() {
    Bytes out(5);
    out[0] = Cashier::kAdministratorNumber;
    le::put32(out.data() + 1, 777);
    return out;
}

void addAdministrator() {
    Cashier admin;
    admin.number = Cashier::kAdministratorNumber;
    admin.rights = Rights::kAdministrator;
    admin.password = 777;
    admin.name = "Admin";
    if (!prepareCashiers() || !writeCashier(admin)) {
        std::fprintf(stderr, "no administrator\n");
        std::exit(1);
    }
}

// A register with one shift of kReceipts receipts in its archive.
struct TapeRegister {
    ArchiveBoard board;
    std::unique_ptr<SdArchive> archive;
    QuickPrinter printer;
    std::unique_ptr<PrinterPort> port;

    TapeRegister() {
        const bool mounted = SdCard::mountSdCard();
        archive = std::make_unique<SdArchive>(SdCard::archivePath());
        if (!mounted || !archive->openOrCreate() || !archive->open()) {
            std::fprintf(stderr, "no archive\n");
            std::exit(1);
        }
        FrStatus::setFlags(FrStatus::kSdCardPresent | FrStatus::kArchiveUsable, true);
        addAdministrator();
        const Cashier cashier = documentCashier();
        const Bytes key = EepromDataHolder::instance().deviceKey();
        store(registrationReport(EepromDataHolder::instance().modelData(), cashier, now(), key));
        const ModelData model = EepromDataHolder::instance().modelData();
        const RegData reg = EepromDataHolder::instance().regData();
        auto open = createDocument(toByte(DocumentType::ShiftOpen), &model, &reg, &cashier);
        open->setShiftValues(currentShiftValues());
        open->begin({});
        finish(*open, {});
        store(open);
        FrStatus::setFlags(FrStatus::kShiftOpen, true);
        FrStatus::setShiftOpenNumber(open->number());
        FrStatus::setShiftOpenTime(open->dateTime());
        FrStatus::setShiftNumber(open->shift());
        for (int n = 0; n < kReceipts; ++n) {
            auto receipt = std::make_shared<ReceiptDoc>(&model, &reg, &cashier);
            receipt->setEnvironment(
                documentEnvironment(false, Decimal::Rounding::HalfUp, currentShiftValues()));
            receipt->begin({0});
            Bytes printed;
            for (int i = 0; i < kItemsPerReceipt; ++i) {
                receipt->addTag(
                    itemRecord("Item " + std::to_string(i), 1000 + 17 * i, Decimal(1000, 1250),
                               static_cast<std::uint8_t>(1),
                               {TagRecord::ofByte(11301, static_cast<std::uint8_t>(1 + i % 3))}),
                    printed);
            }
            finish(*receipt, Bytes(16, 0));
            store(receipt);
            FrStatus::setReceiptCounter(receipt->receiptNumber());
        }
        port = std::make_unique<PrinterPort>(printer.line().slaveName());
        port->ensureOpen();
    }

    std::uint32_t now() {
        board.setNow(board.nowSeconds() + 1);
        return static_cast<std::uint32_t>(board.nowSeconds());
    }
    void finish(BaseWorkDocument& doc, const Bytes& end) {
        doc.setShiftValues(currentShiftValues());
        tag::Number missing = 0;
        doc.finish(now(), EepromDataHolder::instance().deviceKey(), end, missing);
    }
    void store(const std::shared_ptr<BaseWorkDocument>& doc) {
        if (doc == nullptr || archive->storeDocument(doc) != StatusCode::kOk) {
            std::fprintf(stderr, "store failed\n");
            std::exit(1);
        }
        FrStatus::setLastDocumentNumber(doc->number());
        FrStatus::setLastDocumentTime(doc->dateTime());
    }
};

void BM_ControlTape(benchmark::State& state) {
    static TapeRegister reg;
    ReportsWorker worker(reg.archive.get(), *reg.port);
    const CoreTransaction tape{58, 0, header()};
    double cpu = 0;
    const std::uint64_t answeredBefore = reg.printer.answered();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const double before = threadCpuSeconds();
        const CoreApiResult result = worker.printControlTape(tape);
        cpu += threadCpuSeconds() - before;
        if (result.status != StatusCode::kOk) {
            state.SkipWithError("the control tape failed");
            return;
        }
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    const double receipts = static_cast<double>(state.iterations()) * kReceipts;
    const double queries = static_cast<double>(reg.printer.answered() - answeredBefore);

    constexpr int kLoneQueries = 2000;
    const auto lone = std::chrono::steady_clock::now();
    const double loneCpuBefore = threadCpuSeconds();
    for (int i = 0; i < kLoneQueries; ++i) {
        if (reg.port->checkPrinter() != StatusCode::kOk) {
            state.SkipWithError("a lone status query was not answered");
            return;
        }
    }
    const double loneCpu = threadCpuSeconds() - loneCpuBefore;
    const std::chrono::duration<double> loneWall = std::chrono::steady_clock::now() - lone;
    // What a query waits beyond its own system calls: the printer's thread
    // waking and its answer crossing the pseudo-terminal.
    const double queryWait = (loneWall.count() - loneCpu) / kLoneQueries;

    state.counters["wall_ms_per_receipt"] = wall.count() / receipts * 1e3;
    state.counters["of_limit"] = wall.count() / receipts / kTapeLimitSeconds;
    state.counters["cpu_of_limit"] = cpu / receipts / kTapeLimitSeconds;
    state.counters["queries_per_receipt"] = queries / receipts;
    state.counters["query_wait_ms"] = queryWait * 1e3;
    state.counters["query_wait_share"] = queries * queryWait / wall.count();
}
BENCHMARK(BM_ControlTape)->Unit(benchmark::kMillisecond)->Iterations(3);

// An internal storage of kRecords records, written in one go: a
// registration every 1,000 records, shift closes between them.
struct StorageRegister {
    ArchiveBoard board;
    QuickPrinter printer;
    std::unique_ptr<PrinterPort> port;
    std::int64_t lastTime = 0;

    StorageRegister() {
        std::ofstream out(board.path(InternalStorage::kStoragePath), std::ios::binary);
        std::uint16_t shift = 0;
        for (std::int64_t n = 0; n < kRecords; ++n) {
            DocDescriptor descriptor;
            CounterBlock block;
            const bool registration = n % 1000 == 0;
            descriptor.setType(registration ? DocDescriptor::kRegistration
                                            : DocDescriptor::kShiftClose);
            descriptor.setNumber(static_cast<std::uint32_t>(1 + n * 40));
            if (!registration) {
                ++shift;
                block.setHead(shift);
                block.setReceiptCount(38);
                for (std::size_t kind = 0; kind < OperationKind::kCount; ++kind) {
                    block.setCount(kind, 10);
                    block.setTotal(kind, 123456);
                    block.setCash(kind, 100000);
                }
            }
            descriptor.setShift(shift);
            lastTime = kFirstRecordTime + n * kRecordStep;
            descriptor.setDateTime(static_cast<std::uint32_t>(lastTime));
            descriptor.setDescriptorCrc(descriptor.computeDescriptorCrc());
            out.write(reinterpret_cast<const char*>(descriptor.bytes().data()),
                      static_cast<std::streamsize>(DocDescriptor::kSize));
            out.write(reinterpret_cast<const char*>(block.bytes().data()),
                      static_cast<std::streamsize>(CounterBlock::kSize));
        }
        out.close();
        addAdministrator();
        FrStatus::setFlags(FrStatus::kSdCardPresent | FrStatus::kArchiveUsable, true);
        FrStatus::setShiftNumber(shift);
        port = std::make_unique<PrinterPort>(printer.line().slaveName());
        port->ensureOpen();
    }
};

StorageRegister& storageRegister() {
    static StorageRegister reg;
    return reg;
}

void runReport(benchmark::State& state, const Bytes& request, double limitSeconds) {
    StorageRegister& reg = storageRegister();
    ReportsWorker worker(nullptr, *reg.port);
    const CoreTransaction report{177, 0, request};
    double cpu = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const double before = threadCpuSeconds();
        const CoreApiResult result = worker.printReport(report);
        cpu += threadCpuSeconds() - before;
        if (result.status != StatusCode::kOk) {
            state.SkipWithError("the report failed");
            return;
        }
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    const double runs = static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = cpu / runs * 1e3;
    state.counters["of_limit"] = cpu / runs / limitSeconds;
    state.counters["wall_of_limit"] = wall.count() / runs / limitSeconds;
}

void BM_PeriodReport(benchmark::State& state) {
    const std::int64_t last = storageRegister().lastTime;
    Bytes request = header();
    request.push_back(ReportsWorker::kPeriod);
    request.resize(request.size() + 8);
    le::put32(request.data() + 6, static_cast<std::uint32_t>(last - kDay + 1));
    le::put32(request.data() + 10, static_cast<std::uint32_t>(last));
    runReport(state, request, kPeriodLimitSeconds);
}
BENCHMARK(BM_PeriodReport)->Unit(benchmark::kMillisecond);

void BM_ShiftRange(benchmark::State& state) {
    storageRegister();
    Bytes request = header();
    request.push_back(ReportsWorker::kShiftRange);
    request.resize(request.size() + 4);
    le::put16(request.data() + 6, 1);
    le::put16(request.data() + 8, 0xFFFF);
    runReport(state, request, kRangeLimitSeconds);
}
BENCHMARK(BM_ShiftRange)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
