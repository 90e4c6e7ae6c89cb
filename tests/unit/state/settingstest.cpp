#include "state/frsettings.h"
#include "state/printersettings.h"
#include "state/printstyle.h"

#include <cstdint>
#include <utility>

#include <gtest/gtest.h>

#include "support/processstate.h"
#include "support/tempboard.h"

namespace {

using testing_support::TempBoard;

// Every test starts as a freshly started register on a fresh board.
class SettingsTest : public ::testing::Test {
  protected:
    SettingsTest() { testing_support::resetProcessState(); }
    ~SettingsTest() override { testing_support::resetProcessState(); }

    TempBoard board;
};

TEST_F(SettingsTest, PrinterSettingsSaveAsFiveBytesAndLoadBack) {
    PrinterSettings settings;
    settings.paperWidth = 80;
    settings.printerFlags = 1;
    ASSERT_TRUE(savePrinterSettings(settings));

    EXPECT_EQ(board.readFile(kPrinterSettingsPath), (Bytes{0x50, 0x01, 0x00, 0x00, 0x00}));
    const PrinterSettings loaded = loadPrinterSettings();
    EXPECT_EQ(loaded.paperWidth, 80);
    EXPECT_EQ(loaded.printerFlags, 1u);
}

TEST_F(SettingsTest, SavingOverAnOlderFileReplacesBothFields) {
    board.writeFile(kPrinterSettingsPath, {0x3A, 0xFF, 0xFF, 0xFF, 0xFF});
    PrinterSettings settings;
    settings.paperWidth = 58;
    settings.printerFlags = 0x01020304;
    ASSERT_TRUE(savePrinterSettings(settings));
    EXPECT_EQ(board.readFile(kPrinterSettingsPath), (Bytes{0x3A, 0x04, 0x03, 0x02, 0x01}));
}

TEST_F(SettingsTest, MissingOrShortPrinterSettingsFileKeepsDefaultsForWhatIsMissing) {
    struct Case {
        const char* name;
        bool present;
        Bytes content;
        std::uint8_t width;
        std::uint32_t flags;
    };
    const Case cases[] = {
        {"no file", false, {}, 60, 0},
        {"empty file", true, {}, 60, 0},
        {"width only", true, {0x50}, 80, 0},
        {"flags cut short", true, {0x50, 0x01, 0x00, 0x00}, 80, 0},
        {"longer file", true, {0x50, 0x03, 0x00, 0x00, 0x80, 0x99}, 80, 0x80000003u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.present) {
            board.writeFile(kPrinterSettingsPath, c.content);
        }
        const PrinterSettings loaded = loadPrinterSettings();
        EXPECT_EQ(loaded.paperWidth, c.width);
        EXPECT_EQ(loaded.printerFlags, c.flags);
    }
}

TEST_F(SettingsTest, SaveFailsWhenTheDirectoryIsGone) {
    board.removeNvDirectory();
    EXPECT_FALSE(savePrinterSettings(PrinterSettings{}));
    EXPECT_FALSE(saveFrSettings(FrSettings{}));
}

TEST_F(SettingsTest, PrinterSettingValueBytes) {
    PrinterSettings settings;
    settings.paperWidth = 80;
    settings.printerFlags = 0x11223344;
    EXPECT_EQ(settings.printerSetting(1), Bytes{0x50});
    EXPECT_EQ(settings.printerSetting(2), (Bytes{0x44, 0x33, 0x22, 0x11}));
    EXPECT_TRUE(settings.printerSetting(0).empty());
    EXPECT_TRUE(settings.printerSetting(3).empty());
}

TEST_F(SettingsTest, SetPrinterSettingAcceptsOnlyKnownSettingsWithEnoughBytes) {
    struct Case {
        int n;
        Bytes value;
        bool accepted;
        std::uint8_t width;
        std::uint32_t flags;
    };
    const Case cases[] = {
        {1, {0x50}, true, 80, 0},
        {1, {0x50, 0x99}, true, 80, 0},
        {1, {}, false, 60, 0},
        {2, {0x01, 0x00, 0x00, 0x80}, true, 60, 0x80000001u},
        {2, {0x01, 0x00, 0x00, 0x00, 0x77}, true, 60, 1},
        {2, {0x01, 0x02}, false, 60, 0},
        {2, {}, false, 60, 0},
        {0, {0x50}, false, 60, 0},
        {3, {0x50}, false, 60, 0},
        {3, {0x50, 0, 0, 0}, false, 60, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("setting " + std::to_string(c.n) + " from " + toHex(c.value));
        PrinterSettings settings;
        EXPECT_EQ(settings.setPrinterSetting(c.n, c.value), c.accepted);
        EXPECT_EQ(settings.paperWidth, c.width);
        EXPECT_EQ(settings.printerFlags, c.flags);
    }
}

TEST_F(SettingsTest, SettingThePaperWidthLeavesTheDefaultPrintStyleToTheCaller) {
    // A width that is not saved yet must not reach the printed paper.
    PrinterSettings settings;
    ASSERT_TRUE(settings.setPrinterSetting(PrinterSettings::kPaperWidthSetting, {80}));
    EXPECT_EQ(settings.paperWidth, 80);
    EXPECT_EQ(defaultPaperWidth(), kInitialDefaultPaperWidth);
}

TEST_F(SettingsTest, FreshRegisterRoundsHalfUp) {
    const FrSettings settings = currentFrSettings();
    EXPECT_EQ(settings.frSetting(1), Bytes{0x00});
    EXPECT_FALSE(settings.roundsHalfToEven());
    EXPECT_FALSE(board.exists(kFrSettingsPath));
}

// Only the byte 1 means half to even; what amounts are rescaled with follows
// the byte as the register reads it.
TEST_F(SettingsTest, RoundingModeByteGivesTheRescaleMode) {
    const std::pair<std::uint8_t, std::int64_t> cases[] = {{1, 12}, {0, 13}, {2, 13}, {255, 13}};
    for (const auto& [mode, expected] : cases) {
        board.writeFile(kFrSettingsPath, {mode});
        reloadFrSettings();
        const Decimal result =
            Decimal::rescale(Decimal(1000, 125), 100, currentFrSettings().rounding());
        EXPECT_EQ(result.mantissa(), expected) << "mode byte " << int(mode);
    }
}

TEST_F(SettingsTest, CopyIsLoadedOnceAndReloadedOnRequest) {
    board.writeFile(kFrSettingsPath, {0x01});
    EXPECT_EQ(currentFrSettings().roundingMode, 1);

    // Changing the file behind the register's back shows only after a reload.
    board.writeFile(kFrSettingsPath, {0x05});
    EXPECT_EQ(currentFrSettings().roundingMode, 1);
    reloadFrSettings();
    EXPECT_EQ(currentFrSettings().roundingMode, 5);
}

TEST_F(SettingsTest, ReloadKeepsTheCopyWhenTheFileIsMissingOrEmpty) {
    board.writeFile(kFrSettingsPath, {0x01});
    ASSERT_EQ(currentFrSettings().roundingMode, 1);

    board.writeFile(kFrSettingsPath, {});
    reloadFrSettings();
    EXPECT_EQ(currentFrSettings().roundingMode, 1);

    std::filesystem::remove(board.path(kFrSettingsPath));
    reloadFrSettings();
    EXPECT_EQ(currentFrSettings().roundingMode, 1);
}

TEST_F(SettingsTest, SaveWritesTheByteAndReplacesTheCopy) {
    ASSERT_EQ(currentFrSettings().roundingMode, 0);
    FrSettings settings;
    settings.roundingMode = FrSettings::kRoundHalfToEven;
    ASSERT_TRUE(saveFrSettings(settings));

    EXPECT_EQ(board.readFile(kFrSettingsPath), Bytes{0x01});
    EXPECT_TRUE(currentFrSettings().roundsHalfToEven());

    // A restarted register finds the same setting.
    forgetFrSettings();
    EXPECT_TRUE(currentFrSettings().roundsHalfToEven());
}

TEST_F(SettingsTest, FailedSaveLeavesTheCopyAlone) {
    ASSERT_EQ(currentFrSettings().roundingMode, 0);
    board.removeNvDirectory();
    FrSettings settings;
    settings.roundingMode = 1;
    EXPECT_FALSE(saveFrSettings(settings));
    EXPECT_EQ(currentFrSettings().roundingMode, 0);
}

TEST_F(SettingsTest, SetFrSettingAcceptsOnlyTheRoundingModeWithAByte) {
    FrSettings settings;
    EXPECT_FALSE(settings.setFrSetting(2, {0x01}));
    EXPECT_FALSE(settings.setFrSetting(0, {0x01}));
    EXPECT_FALSE(settings.setFrSetting(1, {}));
    EXPECT_EQ(settings.roundingMode, 0);
    EXPECT_TRUE(settings.setFrSetting(1, {0x01, 0x02}));
    EXPECT_EQ(settings.roundingMode, 1);
    EXPECT_TRUE(settings.frSetting(2).empty());
}

}  // namespace
