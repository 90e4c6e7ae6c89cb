#include "core/startup.h"

#include "core/coreworker.h"
#include "core/frstatus.h"
#include "core/printersettings.h"
#include "print/printstyle.h"
#include "storage/cashiertable.h"
#include "storage/discounttable.h"
#include "storage/eepromstore.h"
#include "storage/sectiontable.h"

namespace StartUp {
namespace {

// The paper width of the settings becomes the width of new print styles, and
// a printer that answers gets its setup, so prints reach it from the first
// command on.
void preparePrinter(PrinterPort& printer) {
    setDefaultPaperWidth(loadPrinterSettings().paperWidth);
    printer.ensureOpen();
    printer.resetPrinter();
    printer.checkPrinter();
}

}  // namespace

void run(CoreWorker& core) {
    FrStatus::resetStatus();
    prepareCashiers();
    loadSections();
    loadDiscounts();
    EepromStore::loadAtStartup();
    preparePrinter(core.printer());
}

}  // namespace StartUp
