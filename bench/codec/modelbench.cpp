// The data model's hot paths at receipt size. Each benchmark reports
// "of_limit": its time per iteration as a share of the 0.2 ms allowed.

#include "codec/decimal.h"
#include "codec/taglist.h"
#include "codec/tagrecord.h"
#include "codec/tags.h"
#include "state/printdocument.h"
#include "state/printstyle.h"

#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

// Times the tag list, print document and decimal code with Google Benchmark on fixed, made-up
// receipt data. The builder functions prepare that data before the clock starts; each benchmark
// then creates a LimitTimer right before its loop and hands the result of every pass to
// DoNotOptimize, so that the compiler cannot drop the work. When the benchmark function returns,
// the timer's destructor turns the elapsed time into the of_limit counter, where 1.0 means the
// whole allowance is used. The two tag benchmarks also report their throughput in bytes.
constexpr double kLimitSeconds = 0.2e-3;
constexpr std::size_t kReceiptTagBytes = 32 * 1024;
constexpr int kReceiptItems = 100;

// Measures wall time from its construction to its destruction. It has to be declared after the
// benchmark's input and right before the loop: building the input then stays out of the figure
// and, as locals are destroyed in reverse order, so does freeing it.
class LimitTimer {
  public:
    explicit LimitTimer(benchmark::State& state)
        : state_(state), start_(std::chrono::steady_clock::now()) {}
    // Runs as the benchmark function returns, when the iteration count is final. For example, 1000
    // passes in 0.1 s are 0.1 ms each, which gives 0.5. With no iterations the counter is left
    // unset instead of dividing by zero.
    ~LimitTimer() {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
        const double iterations = static_cast<double>(state_.iterations());
        if (iterations > 0) {
            state_.counters["of_limit"] = elapsed.count() / iterations / kLimitSeconds;
        }
    }

  private:
    // Held by reference, so the timer must not outlive the state it writes its counter to.
    benchmark::State& state_;
    std::chrono::steady_clock::time_point start_;
};

// Price and total both shift with the index, so the records differ, but the total is not computed
// from the price: item 0 has 4550 and 6825, item 1 has 4551 and 6826.
TagRecord receiptItem(int index) {
    const std::string name = "\x95\xAB\xA5\xA1 \xE0\xA6\xA0\xAD\xAE\xA9 " + std::to_string(index);
    return TagRecord::ofList(
        tag::kReceiptItem,
        TagList{TagRecord::ofText(tag::kItemName, name),
                TagRecord::ofText(tag::kItemCode, "4600001"),
                TagRecord::ofByte(tag::kSectionNumber, 1), TagRecord::ofByte(tag::kTaxRateIndex, 1),
                TagRecord::ofVarUInt(tag::kPrice, static_cast<std::uint64_t>(4550 + index)),
                TagRecord::ofVarDecimal(tag::kQuantity, Decimal(1000, 1500)),
                TagRecord::ofVarUInt(tag::kDiscountAmount, 0),
                TagRecord::ofVarUInt(tag::kItemTotal, static_cast<std::uint64_t>(6825 + index)),
                TagRecord::ofVarUInt(tag::kTaxAmount, 1137)});
}

// A receipt as it is stored: header, items up to about 32 KB, totals.
TagList receiptTags() {
    TagList list{TagRecord::ofU32(tag::kDocumentNumber, 1234),
                 TagRecord::ofText(tag::kCashierName, "\x8A\xA0\xE1\xE1\xA8\xE0"),
                 TagRecord::ofTime(tag::kDocumentDateTime, 1700000000),
                 TagRecord::ofU16(tag::kReceiptNumber, 17),
                 TagRecord::ofByte(tag::kOperationType, 0)};
    // The size is tested before each append, so the last item may carry the list past 32768 bytes,
    // and the two totals come on top of that.
    for (int i = 0; list.serialisedSize() < kReceiptTagBytes; ++i) {
        list.append(receiptItem(i));
    }
    // Fixed amounts, not sums over the items, whose number depends on their serialised size.
    list.append(TagRecord::ofVarUInt(tag::kReceiptTotal, 682500));
    list.append(TagRecord::ofVarUInt(tag::kCashPaid, 700000));
    return list;
}

void serialiseReceiptTags(benchmark::State& state) {
    const TagList list = receiptTags();
    LimitTimer timer(state);
    for (auto _ : state) {
        // A new object on every pass, so creating and freeing the image counts towards the time.
        Bytes image = list.serialise();
        benchmark::DoNotOptimize(image.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(list.serialisedSize()));
}
BENCHMARK(serialiseReceiptTags);

// The whole list and every item's children, as a document reader takes
// them back.
void parseReceiptTags(benchmark::State& state) {
    // Built once, ahead of the timer, so that only reading it back is measured.
    const Bytes image = receiptTags().serialise();
    LimitTimer timer(state);
    for (auto _ : state) {
        bool ok = false;
        const TagList list = TagList::parse(image, &ok);
        std::size_t children = 0;
        for (const TagRecord& record : list) {
            // Only the item records were built from a list; the header and totals hold single
            // values and have no children to read.
            if (record.tag() == tag::kReceiptItem) {
                children += record.readList().size();
            }
        }
        // Using the sum keeps the readList calls above from being optimised away.
        benchmark::DoNotOptimize(children);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(image.size()));
}
BENCHMARK(parseReceiptTags);

// Header, 100 items of name, quantity and amount lines, totals, on narrow
// paper where the builder does the layout.
std::vector<PrintDocument> receiptDocuments() {
    // The header and total styles start as copies of this one and change only font or flags, so
    // the paper width is set in one place.
    const PrintStyle base = PrintStyle().setPaperWidth(58).setFont(1);
    std::vector<PrintDocument> documents;
    PrintDocument header = PrintDocument::make(
        PrintStyle(base).setFont(3).setFlags(PrintStyle::kCentered | PrintStyle::kBold));
    header.addLine(
        "\x8E\x8E\x8E \x90\xAE\xAC\xA0\xE8\xAA\xA0\n\xA3. \x8C\xAE\xE1\xAA\xA2\xA0, "
        "\xE3\xAB. \x8B\xA5\xAD\xA8\xAD\xA0, 1\n\x8A\x80\x91\x91\x8E\x82\x9B\x89 "
        "\x97\x85\x8A \xB9 17");
    documents.push_back(header);
    PrintDocument items = PrintDocument::make(base);
    for (int i = 0; i < kReceiptItems; ++i) {
        // Three calls per item make 300 for the whole document; the index keeps the name lines
        // from being identical.
        items.addLine(
            "\x95\xAB\xA5\xA1 \xE0\xA6\xA0\xAD\xAE\xA9 \xE1 \xAE\xE2\xE0\xE3\xA1\xEF\xAC\xA8 "
            "\xA8 \xE1\xA5\xAC\xA5\xAD\xA0\xAC\xA8 \xA2\xA5\xE1\xAE\xAC 500 \xA3 \xB9" +
            std::to_string(i));
        items.addLine("1.500 \xE8\xE2 x 45.50\t=68.25");
        items.addLine("\x8D\x84\x91 20%\t11.37");
    }
    documents.push_back(items);
    PrintDocument total = PrintDocument::make(PrintStyle(base).setFlags(PrintStyle::kBold));
    total.addLine("\x88\x92\x8E\x83\x8E\t6825.00\n\x8D\x80\x8B\x88\x97\x8D\x9B\x8C\x88\t7000.00");
    documents.push_back(total);
    return documents;
}

void renderReceiptDocuments(benchmark::State& state) {
    const std::vector<PrintDocument> documents = receiptDocuments();
    LimitTimer timer(state);
    for (auto _ : state) {
        Bytes out;
        for (std::size_t i = 0; i < documents.size(); ++i) {
            // The argument is true for the last document only. The parts are joined in order into
            // a buffer that starts empty on every pass, so its growth is timed too.
            const Bytes part = documents[i].render(i + 1 == documents.size());
            out.insert(out.end(), part.begin(), part.end());
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(renderReceiptDocuments);

// With the mode a receipt is handed by its caller.
void rescaleDecimal(benchmark::State& state) {
    // Not const, so that DoNotOptimize in the loop can make the compiler treat the value as
    // changed on each pass; otherwise the rescaling could be computed once and reused.
    Decimal quantity(1000, 1245);
    LimitTimer timer(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(quantity);
        Decimal amount =
            Decimal::rescale(quantity, Decimal::kAmountScale, Decimal::Rounding::HalfUp);
        benchmark::DoNotOptimize(amount);
    }
}
BENCHMARK(rescaleDecimal);

}  // namespace

// Supplies the main function, which runs the benchmarks registered above and accepts the library's
// own command-line flags.
BENCHMARK_MAIN();
