// The SD archive at both ends of its life: storing a 10-item receipt in an
// archive that holds one document and in one that holds 249,999; the
// start-up's archive steps over a full archive with the internal storage in
// place; and the rebuild of the internal storage from a full archive of
// 250,000 documents of which 6,250 are shift close reports.
//
// Each benchmark reports "of_limit": its wall time per call as a share of
// its limit. The full archive is made from a few real documents: every
// further slot repeats one of them under its own number, so that the rebuild
// reads 250,000 descriptors and loads 6,250 reports, as on a full card.

#include "codec/commandcode.h"
#include "codec/statuscode.h"
#include "core/coreworker.h"
#include "core/startup.h"
#include "documents/receiptdoc.h"
#include "platform/boardfile.h"
#include "records/archivelayout.h"
#include "stores/internalstorage.h"
#include "stores/sdarchive.h"
#include "tools/frhost/hostclient.h"
#include "tools/simboard/boardroot.h"
#include "tools/simboard/simboard.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

#include <benchmark/benchmark.h>

#include "support/archiveboard.h"
#include "support/journalbuilder.h"

namespace {

using namespace testing_support;
namespace L = ArchiveLayout;
using Slot = ArchiveState::Slot;

constexpr double kStoreLimitSeconds = 2e-3;
constexpr double kStartUpLimitSeconds = 0.5;
constexpr double kRebuildLimitSeconds = 2.0;
constexpr double kResidentLimitKiB = 8 * 1024;
constexpr std::uint32_t kFullArchive = 250000;
constexpr std::uint32_t kShiftCloseEvery = 40;

// A benchmark over a journal that could not be made would time the wrong
// work: stop at once instead.
void require(bool done, const char* what) {
    if (!done) {
        std::cerr << "archivebench: " << what << " failed\n";
        std::abort();
    }
}

// The documents of a shift: registration, shift open, a receipt of ten
// lines, shift close (numbers 1 to 4).
void storeFirstDocuments(JournalBuilder& journal) {
    require(journal.ok() && journal.registration("OOO Vasilek") == StatusCode::kOk &&
                journal.shiftOpen() == StatusCode::kOk &&
                journal.receipt(0, 10, 1000000, 0) == StatusCode::kOk &&
                journal.shiftClose() == StatusCode::kOk,
            "storing the first documents");
}

// Fills the slots up to number last with copies of the receipt (3) and the
// shift close (4), each under its own number, and puts the last document's
// data on its own at the end of the data.
void fillUpTo(SdArchive& archive, std::uint32_t last) {
    DocDescriptor receiptDescriptor;
    DocDescriptor closeDescriptor;
    require(
        archive.readDescriptor(3, receiptDescriptor) && archive.readDescriptor(4, closeDescriptor),
        "reading the first descriptors");
    platform::BoardFile file =
        platform::BoardFile::open(ArchiveBoard::kArchiveFile, platform::BoardFile::Mode::Update);
    constexpr std::uint32_t kChunk = 4096;
    Bytes chunk;
    DocDescriptor d;
    for (std::uint32_t from = 5; from <= last; from += kChunk) {
        const std::uint32_t count = std::min(kChunk, last - from + 1);
        chunk.assign(static_cast<std::size_t>(count) * 64, 0);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t n = from + i;
            d = n % kShiftCloseEvery == 0 ? closeDescriptor : receiptDescriptor;
            d.setNumber(n);
            d.setShift(static_cast<std::uint16_t>(n / kShiftCloseEvery + 1));
            std::copy(d.bytes().begin(), d.bytes().end(), chunk.begin() + i * 64);
        }
        require(file.writeAt(L::slotOffset(0, from), chunk.data(), chunk.size()),
                "writing the descriptors");
    }
    // The last one gets data of its own after everything else.
    Bytes data(receiptDescriptor.dataLength());
    require(file.readAt(static_cast<std::int64_t>(receiptDescriptor.dataOffset()), data.data(),
                        data.size()),
            "reading the receipt's data");
    const std::uint64_t end = closeDescriptor.dataOffset() + closeDescriptor.dataLength();
    require(file.writeAt(static_cast<std::int64_t>(end), data.data(), data.size()),
            "writing the last data");
    d = receiptDescriptor;
    d.setNumber(last);
    d.setShift(static_cast<std::uint16_t>(last / kShiftCloseEvery + 1));
    d.setDataOffset(end);
    require(file.writeAt(L::slotOffset(0, last), d.bytes().data(), 64),
            "writing the last descriptor");
    ArchiveState state;
    require(archive.readState(state), "reading the state");
    state.setDescriptor(Slot::LastDocument, d);
    require(file.writeAt(L::kStateAt, state.bytes().data(), state.bytes().size()),
            "writing the state");
}

void reportOfLimit(benchmark::State& state, std::chrono::duration<double> elapsed, double limit) {
    const double iterations = static_cast<double>(state.iterations());
    if (iterations > 0) {
        state.counters["of_limit"] = elapsed.count() / iterations / limit;
    }
}

void BM_StoreReceipt(benchmark::State& state) {
    JournalBuilder journal;
    storeFirstDocuments(journal);
    if (state.range(0) > 4) {
        fillUpTo(journal.archive(), static_cast<std::uint32_t>(state.range(0)));
    }
    ArchiveState before;
    require(journal.archive().readState(before), "reading the state");
    std::chrono::duration<double> timed{0};
    for (auto _ : state) {
        const std::shared_ptr<ReceiptDoc> receipt = journal.openReceipt(0, 10);
        if (receipt == nullptr ||
            journal.finish(receipt, JournalBuilder::receiptEnd(1000000, 0)) != StatusCode::kOk) {
            state.SkipWithError("the receipt was not made");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        const std::int32_t status = journal.archive().storeDocument(receipt);
        timed += std::chrono::steady_clock::now() - start;
        if (status != StatusCode::kOk) {
            state.SkipWithError("the store failed");
            break;
        }
        // The same slot again next time: the archive stays at its size.
        platform::BoardFile file = platform::BoardFile::open(ArchiveBoard::kArchiveFile,
                                                             platform::BoardFile::Mode::Update);
        require(file.writeAt(L::kStateAt, before.bytes().data(), before.bytes().size()),
                "putting the state back");
    }
    reportOfLimit(state, timed, kStoreLimitSeconds);
}
BENCHMARK(BM_StoreReceipt)->Arg(1)->Arg(kFullArchive - 1)->Unit(benchmark::kMicrosecond);

void BM_RebuildFullArchive(benchmark::State& state) {
    JournalBuilder journal;
    storeFirstDocuments(journal);
    fillUpTo(journal.archive(), kFullArchive);
    std::chrono::duration<double> timed{0};
    for (auto _ : state) {
        require(InternalStorage::removeStorage(), "removing the internal storage");
        const auto start = std::chrono::steady_clock::now();
        const bool rebuilt = journal.archive().rebuildInternalStorage();
        timed += std::chrono::steady_clock::now() - start;
        if (!rebuilt) {
            state.SkipWithError("the rebuild failed");
            break;
        }
    }
    reportOfLimit(state, timed, kRebuildLimitSeconds);
    DocDescriptor last;
    require(InternalStorage::lastDescriptor(last), "reading the rebuilt storage");
    state.counters["records"] = static_cast<double>(
        std::filesystem::file_size(platform::board().path(InternalStorage::kStoragePath)) /
        InternalStorage::kRecordSize);
    state.counters["last_record"] = last.number();
}
BENCHMARK(BM_RebuildFullArchive)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StartUpFullArchive(benchmark::State& state) {
    JournalBuilder journal;
    storeFirstDocuments(journal);
    fillUpTo(journal.archive(), kFullArchive);
    require(journal.archive().rebuildInternalStorage(), "rebuilding the internal storage");
    std::chrono::duration<double> timed{0};
    for (auto _ : state) {
        CoreWorker core;
        const auto start = std::chrono::steady_clock::now();
        StartUp::prepareArchive(core);
        timed += std::chrono::steady_clock::now() - start;
        if (core.archive() == nullptr || FrStatus::getLastDocumentNumber() != kFullArchive) {
            state.SkipWithError("the archive was not taken up");
            break;
        }
    }
    reportOfLimit(state, timed, kStartUpLimitSeconds);
}
BENCHMARK(BM_StartUpFullArchive)->Unit(benchmark::kMillisecond)->Iterations(5);

// The peak resident memory of the simulated fiscal_core once it has come up
// over a full archive (the internal storage in place) and served a command.
std::uint64_t peakResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            std::istringstream fields(line.substr(6));
            std::uint64_t kib = 0;
            fields >> kib;
            return kib;
        }
    }
    return 0;
}

// Fills the journal's archive and gives a board root for the simulated
// register with that archive, its EEPROM and the internal storage in place.
std::string registerRoot(JournalBuilder& journal) {
    storeFirstDocuments(journal);
    fillUpTo(journal.archive(), kFullArchive);
    require(journal.archive().rebuildInternalStorage(), "rebuilding the internal storage");
    const std::string root = journal.board().root() + "/register";
    std::string error;
    require(simboard::makeBoardRoot(root, simboard::BoardLayout(), error),
            "making the register's board root");
    namespace fs = std::filesystem;
    for (const char* path :
         {ArchiveBoard::kArchiveFile, ArchiveBoard::kEepromFile, InternalStorage::kStoragePath}) {
        fs::create_directories(fs::path(root + path).parent_path());
        fs::copy_file(journal.board().path(path), root + path,
                      fs::copy_options::overwrite_existing);
    }
    return root;
}

// The whole start-up of the simulated fiscal_core over a full archive, from
// its start to its first answer, with the printer line paced as on the
// board. Its parts are read off the printer line: "load_ms" until the first
// printer byte (the program's start, tables, EEPROM, card and archive),
// "reset_pause_ms" from the printer reset to the first status query (the
// register's fixed 500 ms), "welcome_ms" the status checks and the welcome
// receipt until the last printer byte, "answer_ms" from there to the first
// answer (the host link starts only then). "of_limit" holds what is not the
// fixed pause to the start-up limit.
void BM_StartUpToFirstAnswer(benchmark::State& state) {
    JournalBuilder journal;
    const std::string root = registerRoot(journal);
    using Clock = std::chrono::steady_clock;
    using Ms = std::chrono::duration<double, std::milli>;
    // The reset's two bytes; the status query that follows the pause is next.
    constexpr std::uint64_t kResetBytes = 2;
    constexpr double kResetPauseMs = 500;
    Ms whole{0};
    Ms load{0};
    Ms pause{0};
    Ms welcome{0};
    Ms answer{0};
    for (auto _ : state) {
        simboard::SimBoard board(root, simboard::ownDirectory());
        simboard::StartOptions options;
        options.runUpdater = false;
        std::string error;
        frhost::HostClient client;
        const Clock::time_point start = Clock::now();
        if (!board.start(options, error) || !client.open(board.hostPort(), error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        client.setTimeoutMs(30000);
        printeremu::PrinterEmulator& printer = *board.printer();
        std::atomic<bool> answered{false};
        Clock::time_point firstByte{};
        Clock::time_point firstQuery{};
        Clock::time_point lastByte{};
        std::thread watcher([&] {
            std::uint64_t seen = 0;
            while (!answered) {
                if (!printer.waitForBytes(seen + 1, std::chrono::milliseconds(5))) {
                    continue;
                }
                const Clock::time_point now = Clock::now();
                const std::uint64_t handled = printer.bytesHandled();
                if (seen == 0) {
                    firstByte = now;
                }
                if (seen <= kResetBytes && handled > kResetBytes) {
                    firstQuery = now;
                }
                lastByte = now;
                seen = handled;
            }
        });
        const frhost::CallResult status = client.call(CommandCode::kShiftStatus);
        const Clock::time_point end = Clock::now();
        answered = true;
        watcher.join();
        if (!status.ok()) {
            state.SkipWithError("the register did not answer");
            break;
        }
        whole += end - start;
        load += firstByte - start;
        pause += firstQuery - firstByte;
        welcome += lastByte - firstQuery;
        answer += end - lastByte;
        client.close();
    }
    const double runs = static_cast<double>(state.iterations());
    if (runs > 0) {
        state.counters["whole_ms"] = whole.count() / runs;
        state.counters["load_ms"] = load.count() / runs;
        state.counters["reset_pause_ms"] = pause.count() / runs;
        state.counters["welcome_ms"] = welcome.count() / runs;
        state.counters["answer_ms"] = answer.count() / runs;
        state.counters["of_limit"] =
            (whole.count() / runs - kResetPauseMs) / (kStartUpLimitSeconds * 1e3);
    }
}
BENCHMARK(BM_StartUpToFirstAnswer)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ResidentMemoryFullArchive(benchmark::State& state) {
    JournalBuilder journal;
    const std::string root = registerRoot(journal);
    std::string error;
    double peak = 0;
    for (auto _ : state) {
        simboard::SimBoard board(root, simboard::ownDirectory());
        simboard::StartOptions options;
        options.runUpdater = false;
        frhost::HostClient client;
        if (!board.start(options, error) || !client.open(board.hostPort(), error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        client.setTimeoutMs(30000);
        const frhost::CallResult status = client.call(CommandCode::kShiftStatus);
        if (!status.ok()) {
            state.SkipWithError("the register did not answer");
            break;
        }
        peak = static_cast<double>(peakResidentKiB(board.core().pid()));
        client.close();
    }
    state.counters["peak_rss_kib"] = peak;
    state.counters["of_limit"] = peak / kResidentLimitKiB;
}
BENCHMARK(BM_ResidentMemoryFullArchive)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
