#include "core/startup.h"

#include "bookkeeping/printtext.h"
#include "core/coreworker.h"
#include "platform/board.h"
#include "platform/localtime.h"
#include "state/eepromdataholder.h"
#include "state/frstatus.h"
#include "state/printdocument.h"
#include "state/printersettings.h"
#include "state/printstyle.h"
#include "stores/cashiertable.h"
#include "stores/discounttable.h"
#include "stores/eepromstore.h"
#include "stores/internalstorage.h"
#include "stores/sdarchive.h"
#include "stores/sectiontable.h"

#include <memory>

namespace StartUp {
namespace {

constexpr std::uint8_t kStartUpFont = 3;

// "ВНИМАНИЕ!" and the rest of the warning that the internal storage is being
// rebuilt from the card, which can take a while.
constexpr const char* kBannerLines[] = {
    "\x82\x8D\x88\x8C\x80\x8D\x88\x85!",
    "\x88\x84\x85\x92 \x94\x8E\x90\x8C\x88\x90\x8E\x82\x80\x8D\x88\x85 "
    "\x82\x8D\x93\x92\x90\x85\x8D\x8D\x85\x83\x8E",
    "\x88\x84\x85\x92 \x94\x8E\x90\x8C\x88\x90\x8E\x82\x80\x8D\x88\x85",
    "\x95\x90\x80\x8D\x88\x8B\x88\x99\x80!",
    "\x8D\x85 \x82\x9B\x8A\x8B\x9E\x97\x80\x89\x92\x85 \x80\x8F\x8F\x80\x90\x80\x92",
    "\x84\x8E \x8F\x85\x97\x80\x92\x88 \x97\x85\x8A\x80 "
    "\x8F\x90\x88\x82\x85\x92\x91\x92\x82\x88\x9F!",
};
// "ЗН "
constexpr const char* kSerialLabel = "\x87\x8D ";
// "НЕ УСТАНОВЛЕН ЗАВОДСКОЙ НОМЕР"
constexpr const char* kNoSerial =
    "\x8D\x85 \x93\x91\x92\x80\x8D\x8E\x82\x8B\x85\x8D "
    "\x87\x80\x82\x8E\x84\x91\x8A\x8E\x89 \x8D\x8E\x8C\x85\x90";

void printStorageBanner(PrinterPort& printer) {
    PrintDocument banner =
        PrintDocument::make(printtext::style(printtext::kCentredBoldEnlarged, kStartUpFont));
    for (const char* line : kBannerLines) {
        banner.addLine(line);
    }
    printer.ensureOpen();
    // A notice only: the rebuild goes on whether or not the paper got it.
    static_cast<void>(printer.print(banner.render(true)));
}

std::string localDateTime(std::uint32_t seconds) {
    return platform::LocalTime::text(seconds, "%d.%m.%Y %H:%M");
}

void printWelcomeReceipt(PrinterPort& printer) {
    setDefaultPaperWidth(loadPrinterSettings().paperWidth);
    printer.ensureOpen();
    // The register comes up with or without its printer; the check leaves
    // the printer flags of the status as the printer stands.
    static_cast<void>(printer.resetPrinter());
    static_cast<void>(printer.checkPrinter());

    const EepromDataHolder& holder = EepromDataHolder::instance();
    const ModelData model = holder.modelData();
    PrintDocument welcome =
        PrintDocument::make(printtext::style(printtext::kCentredBold, kStartUpFont));
    welcome.addLine(model.modelName());
    welcome.addLine(model.isValid() ? kSerialLabel + model.serialNumber() : kNoSerial);
    welcome.addLine(localDateTime(static_cast<std::uint32_t>(platform::board().nowSeconds())));

    const RegData reg = holder.regData();
    const std::optional<PrintDocument> heading = printtext::headingBlock(reg);
    const std::optional<PrintDocument> requisites = printtext::requisitesBlock(reg);
    Bytes printed;
    if (reg.isValid() && heading && requisites) {
        printed = welcome.render(false);
        const Bytes headingBytes = heading->render(false);
        const Bytes requisitesBytes = requisites->render(true);
        printed.insert(printed.end(), headingBytes.begin(), headingBytes.end());
        printed.insert(printed.end(), requisitesBytes.begin(), requisitesBytes.end());
    } else {
        printed = welcome.render(true);
    }
    // Nobody waits for the welcome receipt; a printer fault shows in the
    // status flags that the print leaves.
    static_cast<void>(printer.print(printed));
}

}  // namespace

// An archive that this register may not use is closed again and left
// exactly as it was: the internal storage is not rebuilt from a foreign
// journal, and the shift state is not taken from it.
void prepareArchive(CoreWorker& core) {
    core.setArchive(nullptr);
    // Whatever numbering or totals the start-up takes from the storage below
    // comes from its last valid record.
    static_cast<void>(InternalStorage::cutDamagedTail());
    if (!SdCard::mountSdCard()) {
        FrStatus::setFlags(FrStatus::kSdCardPresent | FrStatus::kArchiveUsable, false);
        return;
    }
    auto archive = std::make_unique<SdArchive>(SdCard::archivePath());
    FrStatus::setFlags(FrStatus::kSdCardPresent | FrStatus::kArchiveUsable, true);
    if (!archive->openOrCreate() || !archive->open()) {
        FrStatus::setFlags(FrStatus::kArchiveUsable, false);
        archive->close();
        // The card's room still shows, so that a document is refused for
        // the card it is, not for want of space.
        FrStatus::setArchiveFreeSpace(SdCard::freeSpaceUnits());
        return;
    }
    // The rebuild runs whenever the file is missing or a rebuild was cut
    // short; either way it takes a while, and the shop is told.
    if (!InternalStorage::storageExists() || InternalStorage::lockExists()) {
        printStorageBanner(core.printer());
    }
    if (archive->rebuildInternalStorage()) {
        // The card still holds every document; a failed catch-up leaves only
        // the internal storage short, and the register comes up all the same.
        // The archive remembers it and catches up again at the next report.
        static_cast<void>(archive->catchUpInternalStorage());
    }

    FrStatus::setArchiveFreeSpace(archive->freeSpaceUnits());
    FrStatus::setRegistrationCount(archive->registrationCount());
    const SdArchive::LastDocument last = archive->lastDocument();
    FrStatus::setLastDocumentNumber(last.number);
    FrStatus::setLastDocumentTime(last.dateTime);
    archive->restoreShiftState();
    core.setArchive(std::move(archive));
}

void run(CoreWorker& core) {
    FrStatus::resetStatus();
    // The start-up goes on past a table that cannot be made or read: the
    // command that needs it is refused then, and the others still run.
    static_cast<void>(prepareCashiers());
    static_cast<void>(loadSections());
    static_cast<void>(loadDiscounts());
    EepromStore::loadAtStartup();
    prepareArchive(core);
    printWelcomeReceipt(core.printer());
}

}  // namespace StartUp
