// The printer emulator's picture of a 100-item receipt. Each benchmark
// reports "of_limit": its time per receipt as a share of the 20 ms allowed.

#include "state/printdocument.h"
#include "state/printstyle.h"
#include "tools/printeremu/escposinterpreter.h"
#include "tools/printeremu/paperfonts.h"
#include "tools/printeremu/paperpicture.h"
#include "tools/printeremu/paperstore.h"
#include "tools/printeremu/pngwriter.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <benchmark/benchmark.h>

#include "printeremu/tempdir.h"

namespace {

using namespace printeremu;

constexpr double kLimitSeconds = 20e-3;
constexpr int kReceiptItems = 100;

class LimitTimer {
  public:
    explicit LimitTimer(benchmark::State& state)
        : state_(state), start_(std::chrono::steady_clock::now()) {}
    ~LimitTimer() {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
        const double iterations = static_cast<double>(state_.iterations());
        if (iterations > 0) {
            state_.counters["of_limit"] = elapsed.count() / iterations / kLimitSeconds;
        }
    }

  private:
    benchmark::State& state_;
    std::chrono::steady_clock::time_point start_;
};

// What the register sends for a receipt: its setup, then a centred bold
// header, 100 items of name, quantity and tax lines, bold totals, and the
// feed and cut.
std::string receiptBytes(int paperWidthMm) {
    const PrintStyle base =
        PrintStyle().setPaperWidth(static_cast<std::uint16_t>(paperWidthMm)).setFont(1);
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
        items.addLine(
            "\x95\xAB\xA5\xA1 \xE0\xA6\xA0\xAD\xAE\xA9 \xE1 \xAE\xE2\xE0\xE3\xA1\xEF\xAC\xA8 "
            "\xA8 \xE1\xA5\xAC\xA5\xAD\xA0\xAC\xA8 \xA2\xA5\xE1\xAE\xAC 500 \xA3 \xB9" +
            std::to_string(i));
        items.addLine("1.500 \xE8\xE2 x 45.50\t=68.25");
        items.addLine("\x8D\x84\x91 20%\t11.37");
    }
    documents.push_back(items);
    PrintDocument total = PrintDocument::make(
        PrintStyle(base).setFont(3).setFlags(PrintStyle::kBold | PrintStyle::kEnlarged));
    total.addLine("\x88\x92\x8E\x83\x8E\t6825.00");
    documents.push_back(total);

    // The printer port's setup: GS d 0, GS P 0 0, ESC t 7.
    std::string bytes("\x1d\x64\x00\x1dP\x00\x00\x1bt\x07", 10);
    for (std::size_t i = 0; i < documents.size(); ++i) {
        const Bytes part = documents[i].render(i + 1 == documents.size());
        bytes.append(part.begin(), part.end());
    }
    return bytes;
}

std::shared_ptr<const PaperFonts> benchFonts(benchmark::State& state) {
    std::string error;
    std::shared_ptr<const PaperFonts> fonts = PaperFonts::find("", error);
    if (!fonts) {
        state.SkipWithError(error.c_str());
    }
    return fonts;
}

// The emulator's whole way from the register's bytes to receipt-NNNN.png
// (with its .txt and .bin beside it), as at every cut.
void printReceiptToPng(benchmark::State& state) {
    const int paperWidthMm = static_cast<int>(state.range(0));
    const std::string bytes = receiptBytes(paperWidthMm);
    std::shared_ptr<const PaperFonts> fonts = benchFonts(state);
    if (!fonts) {
        return;
    }
    // A fresh directory for the pictures, removed afterwards.
    printeremu::testing::TempDir scratch;
    PaperStore::Options options;
    options.paperWidthMm = paperWidthMm;
    options.fonts = fonts;
    std::string error;
    std::unique_ptr<PaperStore> store = PaperStore::open(scratch.path(), options, error);
    if (!store) {
        state.SkipWithError(error.c_str());
        return;
    }
    EscPosInterpreter interpreter(
        {paperWidthMm, Strictness::lenient, {}}, *store, [] { return 0; }, [](std::string_view) {});
    std::vector<std::uint8_t> replies;
    {
        LimitTimer timer(state);
        for (auto _ : state) {
            if (!interpreter.feed(bytes, replies)) {
                state.SkipWithError("the receipt did not print");
                break;
            }
        }
    }
    std::error_code ignored;
    state.counters["png_bytes"] = static_cast<double>(
        std::filesystem::file_size(scratch.path() / "receipt-0001.png", ignored));
}
BENCHMARK(printReceiptToPng)->Arg(58)->Arg(80)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
