// A measured run on the emulated board: what the card costs the register.
// It prints, each beside the card's raw synchronous write speed measured on
// the same card in the same run:
//
// - the journal's creation on a fresh card mounted -o sync (the first boot
//   to the first answer less the boot to the first answer with the journal
//   in place, so the first start's device key and tables are in it too),
//   against the time the raw speed needs for the same bytes (the limit is
//   1.5 times);
// - a store (a 2-item receipt, the printer without delay) and a shift
//   close, with their card writes as qemu counts them;
// - the boot to the first answer with an existing journal (the limit is
//   15 s, reported: it is a time, which a loaded machine stretches).
//
// The figures are reported against their limits, not failed: they are
// times, which a loaded machine stretches. The run fails only when a step
// fails or a store writes nothing to the card. It needs
// the device build (scripts/test.sh sets FISCAL_MACHINE_BIN_DIR and
// FISCAL_MACHINE_KEY).

#include "records/archivelayout.h"
#include "tools/frhost/documentrunner.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "machine/machinetestsupport.h"
#include "support/machineregister.h"

namespace {

using namespace testing_support;
using Clock = std::chrono::steady_clock;

constexpr double kCreationRatioLimit = 1.5;
constexpr double kBootLimitSeconds = 15.0;
constexpr int kStores = 5;

frhost::Receipt twoItems() {
    frhost::Receipt receipt;
    receipt.items.push_back(item("Хлеб", 4500, Decimal(1, 1), 1, kNoVat, 0));
    receipt.items.push_back(item("Молоко", 8900, Decimal(1, 1), 1, kNoVat, 0));
    receipt.cashKopecks = 13400;
    return receipt;
}

// The card writes and the time of one step on the running board.
struct StepCost {
    double seconds = 0;
    simboard::CardWrites writes;
};

template <typename Step>
std::optional<StepCost> measure(MachineRegister& reg, Step step) {
    std::string error;
    const std::optional<simboard::CardWrites> before = reg.board().cardWrites(error);
    EXPECT_TRUE(before) << error;
    const Clock::time_point started = Clock::now();
    if (!step()) {
        return std::nullopt;
    }
    StepCost cost;
    cost.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const std::optional<simboard::CardWrites> after = reg.board().cardWrites(error);
    EXPECT_TRUE(after) << error;
    if (!before || !after) {
        return std::nullopt;
    }
    cost.writes.blocks = after->blocks - before->blocks;
    cost.writes.commands = after->commands - before->commands;
    return cost;
}

void printWrites(const char* what, const simboard::CardWrites& writes) {
    std::printf("%s: %llu write commands, %llu blocks of 512 bytes (%.1f KiB)\n", what,
                static_cast<unsigned long long>(writes.commands),
                static_cast<unsigned long long>(writes.blocks),
                static_cast<double>(writes.blocks) / 2.0);
}

TEST(CardCostOnMachine, CreationStoreAndShiftCloseBesideTheCardsRawSpeed) {
    SKIP_WITHOUT_MACHINE();
    MachineRegister reg;
    simboard::MachineStartOptions start;
    // The printer takes no wire time, so that the figures are the card's.
    start.printerBaud = 0;
    start.traceCardWrites = true;

    // A fresh card: the first start creates the journal.
    ASSERT_TRUE(reg.powerOn(start));
    const double firstBoot = reg.board().secondsToReady();
    std::string error;
    const std::optional<simboard::CardWrites> creationWrites = reg.board().cardWrites(error);
    ASSERT_TRUE(creationWrites) << error;

    ASSERT_TRUE(prepareRegister(reg.client()));
    frhost::DocumentRunner runner(reg.client());
    ASSERT_TRUE(runner.registration(kAdministrator, shopRegistration()).ok());
    ASSERT_TRUE(runner.plain(DocumentType::ShiftOpen, kAdministrator).ok());
    StepCost stores;
    for (int i = 0; i < kStores; ++i) {
        const std::optional<StepCost> one =
            measure(reg, [&] { return runner.receipt(kAdministrator, twoItems()).ok(); });
        ASSERT_TRUE(one) << "receipt " << i + 1;
        stores.seconds += one->seconds;
        stores.writes.blocks += one->writes.blocks;
        stores.writes.commands += one->writes.commands;
    }
    const std::optional<StepCost> close =
        measure(reg, [&] { return runner.plain(DocumentType::ShiftClose, kAdministrator).ok(); });
    ASSERT_TRUE(close);

    // The journal in place: the boot to the first answer.
    reg.cutPower();
    ASSERT_TRUE(reg.powerOn(start));
    const double existingBoot = reg.board().secondsToReady();

    // The raw speed: the journal's bytes written straight to the card.
    const int journalMiB =
        static_cast<int>((ArchiveLayout::kFixedRegionSize + (1 << 20) - 1) >> 20);
    reg.cutPower();
    start.rawCardWriteMiB = journalMiB;
    ASSERT_TRUE(reg.powerOn(start));
    const std::optional<simboard::RawCardWrite> raw = reg.board().lastRawCardWrite();
    ASSERT_TRUE(raw) << "the console reports no raw write:\n" << reg.consoleTail();
    ASSERT_GT(raw->seconds, 0);
    reg.cutPower();

    const double rawMiBPerSecond = raw->mebibytes / raw->seconds;
    const double creation = firstBoot - existingBoot;
    const double rawForJournal =
        static_cast<double>(ArchiveLayout::kFixedRegionSize) / (1 << 20) / rawMiBPerSecond;
    const double ratio = creation / rawForJournal;
    std::printf("card raw synchronous write (dd conv=fsync): %d MiB in %.2f s, %.2f MiB/s\n",
                raw->mebibytes, raw->seconds, rawMiBPerSecond);
    std::printf(
        "journal's creation (%lld bytes): %.2f s (first boot %.2f s less boot with the "
        "journal %.2f s); raw speed needs %.2f s; ratio %.2f (limit %.1f) %s\n",
        static_cast<long long>(ArchiveLayout::kFixedRegionSize), creation, firstBoot, existingBoot,
        rawForJournal, ratio, kCreationRatioLimit,
        ratio <= kCreationRatioLimit ? "within" : "OVER");
    printWrites("the first boot, creation included", *creationWrites);
    std::printf("a store (2-item receipt, %d of them): %.3f s each\n", kStores,
                stores.seconds / kStores);
    simboard::CardWrites each;
    each.blocks = stores.writes.blocks / kStores;
    each.commands = stores.writes.commands / kStores;
    printWrites("a store, on average", each);
    std::printf("the raw speed writes a store's bytes in %.3f s\n",
                static_cast<double>(each.blocks) / 2048.0 / rawMiBPerSecond);
    std::printf("a shift close: %.3f s\n", close->seconds);
    printWrites("a shift close", close->writes);
    std::printf("boot to the first answer with an existing journal: %.2f s (limit %.0f s) %s\n",
                existingBoot, kBootLimitSeconds,
                existingBoot <= kBootLimitSeconds ? "within" : "OVER");

    EXPECT_GT(each.commands, 0u) << "a store that writes nothing to the card";
}

}  // namespace
