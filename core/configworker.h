#pragma once

#include "state/coretransaction.h"
#include "workers/baseworker.h"

// Serves the host commands that read and change the register's
// configuration: the records of the cashier, section and discount tables, the
// clock, the register settings and the printer settings. The dispatch makes
// one for each command; everything it changes is process-wide or on file.
class ConfigWorker : public BaseWorker {
  public:
    // The byte after the cashier header that names the table of commands 1
    // and 2.
    static constexpr std::uint8_t kCashierTable = 1;
    static constexpr std::uint8_t kSectionTable = 2;
    static constexpr std::uint8_t kDiscountTable = 3;

    ConfigWorker() = default;
    ~ConfigWorker() override = default;

    // Header, kind, record number: the record's image. Any cashier but the
    // administrator reads the administrator's record without its password.
    [[nodiscard]] CoreApiResult readTableRecord(const CoreTransaction& transaction);
    // Header, kind, record image. The answer echoes the image as sent.
    [[nodiscard]] CoreApiResult writeTableRecord(const CoreTransaction& transaction);
    // No header: the board's clock, u32 LE.
    [[nodiscard]] CoreApiResult readClock(const CoreTransaction& transaction);
    // Header, the new time u32 LE: sets the system and hardware clocks.
    [[nodiscard]] CoreApiResult setClock(const CoreTransaction& transaction);
    // Header, setting number: its value bytes.
    [[nodiscard]] CoreApiResult readSetting(const CoreTransaction& transaction);
    // Header, setting number, value bytes.
    [[nodiscard]] CoreApiResult writeSetting(const CoreTransaction& transaction);
    [[nodiscard]] CoreApiResult readPrinterSetting(const CoreTransaction& transaction);
    [[nodiscard]] CoreApiResult writePrinterSetting(const CoreTransaction& transaction);
};
