// The document classes' hot paths. Each benchmark reports "of_limit": its
// CPU time per operation as a share of the limit the register allows it.

#include "codec/taglist.h"
#include "codec/tagrecord.h"
#include "documents/closecycledoc.h"
#include "documents/documentfactory.h"
#include "documents/receiptdoc.h"
#include "state/frstatus.h"
#include "state/printersettings.h"
#include "workers/documentsworker.h"

#include <ctime>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "support/documentfixtures.h"
#include "support/tempboard.h"

namespace {

using namespace testing_support;

// The limits are in seconds per operation, the unit cpuSeconds returns, so 20e-6 allows 20
// microseconds for each item and not for a whole receipt. A result of 1.0 is exactly at the limit;
// a higher one is reported but does not fail the run.
constexpr double kAddItemLimitSeconds = 20e-6;
constexpr double kSealLimitSeconds = 1e-3;
constexpr double kReadBackLimitSeconds = 1e-3;
constexpr double kShiftClosePrintLimitSeconds = 100e-6;
// Both the number of items added in one iteration and the divisor given to the timer; the two must
// agree or the share per item is wrong.
constexpr int kItemsPerReceipt = 100;

// CPU time of the whole process, all threads together. Time spent blocked, on a disk for example,
// is not in it.
double cpuSeconds() {
    std::timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Reports the CPU time per operation against limitSeconds.
class CpuLimitTimer {
  public:
    // Construct it directly before the benchmark loop, since the clock is read here and setup done
    // earlier stays out of the result.
    CpuLimitTimer(benchmark::State& state, double limitSeconds, double operationsPerIteration = 1)
        : state_(state),
          limit_(limitSeconds),
          perIteration_(operationsPerIteration),
          start_(cpuSeconds()) {}
    // Runs when the benchmark function returns, after the loop, when the iteration count is final.
    // With 1000 iterations of 100 items in 1 s of CPU time, an item takes 10 microseconds, which
    // is 0.5 of a 20 microsecond limit. Locals declared before the timer are destroyed after it,
    // so their release is not counted.
    ~CpuLimitTimer() {
        const double operations = static_cast<double>(state_.iterations()) * perIteration_;
        if (operations > 0) {
            state_.counters["of_limit"] = (cpuSeconds() - start_) / operations / limit_;
        }
    }

  private:
    benchmark::State& state_;
    double limit_;
    double perIteration_;
    double start_;
};

// The records of a registered register, as the document tests make them.
struct Records {
    ModelData model = validModel(kDocumentKey);
    RegData reg = regWithTaxRates();
    Cashier cashier = documentCashier();
    DocumentEnvironment env = documentEnvironment();
};

// Made at the first call and kept until the program ends, because the documents are given the
// addresses of its members.
const Records& records() {
    static const Records made;
    return made;
}

// The index varies the name, the section and the price, so that items differ. Sections run from 1
// to 20: index 19 gives 20 and index 20 gives 1 again.
TagRecord hostItem(int index) {
    return TagRecord::ofList(
        tag::kReceiptItem,
        TagList{TagRecord::ofText(tag::kItemName, "\x95\xAB\xA5\xA1 \xE0\xA6\xA0\xAD\xAE\xA9 " +
                                                      std::to_string(index)),
                TagRecord::ofText(tag::kItemCode, "4600001"),
                TagRecord::ofByte(tag::kSectionNumber, static_cast<std::uint8_t>(1 + index % 20)),
                TagRecord::ofByte(tag::kTaxRateIndex, 1),
                TagRecord::ofVarUInt(tag::kPrice, static_cast<std::uint64_t>(4550 + index)),
                TagRecord::ofVarDecimal(tag::kQuantity, Decimal(1000, 1500))});
}

std::unique_ptr<ReceiptDoc> openReceipt() {
    const Records& r = records();
    auto receipt = std::make_unique<ReceiptDoc>(&r.model, &r.reg, &r.cashier);
    receipt->setEnvironment(r.env);
    receipt->begin({0});
    return receipt;
}

// A receipt filled until the archive's limit refuses the next item.
std::unique_ptr<ReceiptDoc> fullReceipt() {
    std::unique_ptr<ReceiptDoc> receipt = openReceipt();
    Bytes printed;
    // The work is done in the loop's condition. There is no other bound, so it ends only when
    // addTag returns something other than 0.
    for (int i = 0; receipt->addTag(hostItem(i), printed) == 0; ++i) {
    }
    tag::Number missing = 0;
    // Finished but not yet sealed: sealing is left to the callers, one of which times it.
    receipt->finish(1700000100, kDocumentKey, Bytes(16, 0), missing);
    return receipt;
}

// One item with its print line, as the host's item command makes it; the
// receipt's own making is spread over its items.
void addItemWithPrintLine(benchmark::State& state) {
    FrStatus::setShiftNumber(3);
    std::vector<TagRecord> items;
    for (int i = 0; i < kItemsPerReceipt; ++i) {
        items.push_back(hostItem(i));
    }
    // Opening and destroying the receipt fall inside the loop, so a hundredth of their cost is
    // counted in each item.
    CpuLimitTimer timer(state, kAddItemLimitSeconds, kItemsPerReceipt);
    for (auto _ : state) {
        std::unique_ptr<ReceiptDoc> receipt = openReceipt();
        Bytes printed;
        for (const TagRecord& item : items) {
            benchmark::DoNotOptimize(receipt->addTag(item, printed));
            benchmark::DoNotOptimize(printed.data());
        }
    }
}
BENCHMARK(addItemWithPrintLine);

// The same as the documents worker adds an item: the settings that the item
// prints with are read again from their file for each one.
void addItemWithSettingsFromFile(benchmark::State& state) {
    testing_support::TempBoard board;
    // Saved before the loop, so that there is a file to read for each item. A failure returns
    // before the timer exists, and no share is reported.
    if (!savePrinterSettings(PrinterSettings{})) {
        state.SkipWithError("the printer settings could not be saved");
        return;
    }
    FrStatus::setShiftNumber(3);
    std::vector<TagRecord> items;
    for (int i = 0; i < kItemsPerReceipt; ++i) {
        items.push_back(hostItem(i));
    }
    CpuLimitTimer timer(state, kAddItemLimitSeconds, kItemsPerReceipt);
    for (auto _ : state) {
        std::unique_ptr<ReceiptDoc> receipt = openReceipt();
        Bytes printed;
        for (const TagRecord& item : items) {
            // Only the item layout comes from the settings just read; the rest stays as in
            // addItemWithPrintLine, so the two results can be compared.
            DocumentEnvironment env = records().env;
            env.itemLayout = currentDocumentEnvironment().itemLayout;
            receipt->setEnvironment(env);
            benchmark::DoNotOptimize(receipt->addTag(item, printed));
            benchmark::DoNotOptimize(printed.data());
        }
    }
}
BENCHMARK(addItemWithSettingsFromFile);

void sealAndSerialiseFullReceipt(benchmark::State& state) {
    std::unique_ptr<ReceiptDoc> receipt = fullReceipt();
    std::size_t bytes = 0;
    CpuLimitTimer timer(state, kSealLimitSeconds);
    for (auto _ : state) {
        std::shared_ptr<DocDescriptor> descriptor;
        Bytes head;
        // The one full receipt is sealed again in each iteration, with the same arguments but a
        // new descriptor and head; filling it is not timed.
        benchmark::DoNotOptimize(receipt->seal(descriptor, head, 1234, 1, kDocumentKey, 16777220));
        const Bytes written = receipt->storedSegments();
        bytes = written.size();
        benchmark::DoNotOptimize(written.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(sealAndSerialiseFullReceipt);

void readBackFullReceipt(benchmark::State& state) {
    std::unique_ptr<ReceiptDoc> receipt = fullReceipt();
    std::shared_ptr<DocDescriptor> descriptor;
    Bytes head;
    // Needed before the reload, which dereferences the descriptor that this call fills in.
    receipt->seal(descriptor, head, 1234, 1, kDocumentKey, 16777220);
    const Bytes data = receipt->storedSegments();
    const Records& r = records();
    // One trial reload outside the timing, so that the loop does not measure a quick failure.
    if (reloadDocument(*descriptor, data, r.model, r.reg, r.env) == nullptr) {
        state.SkipWithError("the stored receipt does not read back");
        return;
    }
    CpuLimitTimer timer(state, kReadBackLimitSeconds);
    for (auto _ : state) {
        // The result is a temporary, so destroying the reloaded document is timed along with
        // making it.
        benchmark::DoNotOptimize(reloadDocument(*descriptor, data, r.model, r.reg, r.env).get());
    }
    state.counters["bytes"] = static_cast<double>(data.size());
}
BENCHMARK(readBackFullReceipt);

void shiftClosePrintText(benchmark::State& state) {
    const Records& r = records();
    CloseCycleDoc doc(&r.model, &r.reg, &r.cashier);
    CounterBlock totals;
    totals.setHead(3);
    totals.setCashInCount(2);
    totals.setCashInTotal(100000);
    totals.setReceiptCount(120);
    totals.setCashBalance(5000000);
    // The figures agree with each other: 4 entries of 30 make the 120 receipts, and 1000000 in
    // cash plus 234567 cashless make each total of 1234567. Entries count from 0, tax rates from
    // 1.
    for (std::size_t entry = 0; entry < 4; ++entry) {
        totals.setCount(entry, 30);
        totals.setTotal(entry, 1234567);
        totals.setCash(entry, 1000000);
        totals.setCashless(entry, 234567);
        for (std::size_t rate = 1; rate <= 5; ++rate) {
            totals.setTax(entry, rate, 1000 * static_cast<std::int64_t>(rate));
        }
    }
    doc.setShiftTotals(totals);
    doc.setNumber(1234);
    doc.setFiscalSign(987654321);
    doc.setDateTime(1700000000);
    // The limit covers all three texts, header, totals and footer, and joining them into one
    // buffer.
    CpuLimitTimer timer(state, kShiftClosePrintLimitSeconds);
    for (auto _ : state) {
        Bytes out = doc.printHeader();
        const Bytes totalsText = doc.totalsText();
        out.insert(out.end(), totalsText.begin(), totalsText.end());
        const Bytes footer = doc.printFooter(true);
        out.insert(out.end(), footer.begin(), footer.end());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(shiftClosePrintText);

}  // namespace

BENCHMARK_MAIN();
