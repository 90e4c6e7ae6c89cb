/*
 * Finds the function that carries out a command code. A constant table pairs codes with handlers,
 * and find scans it and gives back a plain function pointer for the caller to invoke with the core
 * worker and the transaction. The handlers come from four templates that take a worker's member
 * function as a template argument, so operations of different classes end up with the same Handler
 * signature. onCore calls the long-lived core worker directly; the other three build a worker on
 * the stack, and those for documents and reports borrow the core worker's archive and printer.
 */
#include "core/dispatchtable.h"

#include "codec/commandcode.h"
#include "core/configworker.h"
#include "core/coreworker.h"
#include "workers/documentsworker.h"
#include "workers/reportsworker.h"

#include <array>

namespace DispatchTable {
namespace {

// The member pointer is a template argument, not a stored value, so each operation gets a function
// of its own whose address fits Handler. An operation whose signature differs from the one spelled
// here does not compile.
template <CoreApiResult (CoreWorker::*operation)(const CoreTransaction&)>
CoreApiResult onCore(CoreWorker& core, const CoreTransaction& transaction) {
    return (core.*operation)(transaction);
}

// A configuration command gets a worker of its own that ends with it.
template <CoreApiResult (ConfigWorker::*operation)(const CoreTransaction&)>
CoreApiResult onConfig(CoreWorker&, const CoreTransaction& transaction) {
    // The core worker is ignored, so a configuration operation gets neither the archive nor the
    // printer from here. The result is returned by value and must not refer to anything inside the
    // worker.
    ConfigWorker worker;
    return (worker.*operation)(transaction);
}

// So does a document command; the open document itself outlives the worker
// in the open-document slot.
template <CoreApiResult (DocumentsWorker::*operation)(const CoreTransaction&)>
CoreApiResult onDocuments(CoreWorker& core, const CoreTransaction& transaction) {
    // The archive pointer is fetched anew for each command, so an archive set or removed between
    // two commands is seen by the next one. It is null while the core worker holds none, and the
    // operation has to cope with that.
    DocumentsWorker worker(core.archive(), core.printer());
    return (worker.*operation)(transaction);
}

// So does a report; it prints from the core worker's archive, absent
// without a card, and on its printer.
template <CoreApiResult (ReportsWorker::*operation)(const CoreTransaction&)>
CoreApiResult onReports(CoreWorker& core, const CoreTransaction& transaction) {
    // The report worker borrows both objects and must not keep them past the call; the core worker
    // remains their owner.
    ReportsWorker worker(core.archive(), core.printer());
    return (worker.*operation)(transaction);
}

// The code is one byte wide. Because the rows are brace-initialised, a command constant above 255
// is refused at compile time instead of being cut to its low byte.
struct Row {
    std::uint8_t code;
    Handler handler;
};

// The array length is deduced from the rows, so a new command needs just its row here. Several
// begin codes share beginDocument, and several end codes share endDocument; the handler does not
// pass on which row matched, so the operation can tell them apart only by the code in the
// transaction.
constexpr std::array kRows{
    Row{CommandCode::kReadTableRecord, &onConfig<&ConfigWorker::readTableRecord>},
    Row{CommandCode::kWriteTableRecord, &onConfig<&ConfigWorker::writeTableRecord>},
    Row{CommandCode::kReadClock, &onConfig<&ConfigWorker::readClock>},
    Row{CommandCode::kSetClock, &onConfig<&ConfigWorker::setClock>},
    Row{CommandCode::kReadSetting, &onConfig<&ConfigWorker::readSetting>},
    Row{CommandCode::kWriteSetting, &onConfig<&ConfigWorker::writeSetting>},
    Row{CommandCode::kReadPrinterSetting, &onConfig<&ConfigWorker::readPrinterSetting>},
    Row{CommandCode::kWritePrinterSetting, &onConfig<&ConfigWorker::writePrinterSetting>},
    Row{CommandCode::kCancelDocument, &onDocuments<&DocumentsWorker::cancelDocument>},
    Row{CommandCode::kAddDocumentTag, &onDocuments<&DocumentsWorker::addDocumentTag>},
    Row{CommandCode::kBeginRegistration, &onDocuments<&DocumentsWorker::beginDocument>},
    Row{CommandCode::kEndRegistration, &onDocuments<&DocumentsWorker::endDocument>},
    Row{CommandCode::kBeginShiftOpen, &onDocuments<&DocumentsWorker::beginDocument>},
    Row{CommandCode::kEndShiftOpen, &onDocuments<&DocumentsWorker::endDocument>},
    Row{CommandCode::kBeginShiftClose, &onDocuments<&DocumentsWorker::beginDocument>},
    Row{CommandCode::kEndShiftClose, &onDocuments<&DocumentsWorker::endDocument>},
    Row{CommandCode::kBeginReceipt, &onDocuments<&DocumentsWorker::beginDocument>},
    Row{CommandCode::kEndReceipt, &onDocuments<&DocumentsWorker::endDocument>},
    Row{CommandCode::kBeginArchiveClose, &onDocuments<&DocumentsWorker::beginDocument>},
    Row{CommandCode::kEndArchiveClose, &onDocuments<&DocumentsWorker::endDocument>},
    Row{CommandCode::kPreviewRegistration, &onDocuments<&DocumentsWorker::previewRegistration>},
    Row{CommandCode::kBeginCashIn, &onDocuments<&DocumentsWorker::beginDocument>},
    Row{CommandCode::kEndCashIn, &onDocuments<&DocumentsWorker::endDocument>},
    Row{CommandCode::kBeginCashOut, &onDocuments<&DocumentsWorker::beginDocument>},
    Row{CommandCode::kEndCashOut, &onDocuments<&DocumentsWorker::endDocument>},
    Row{CommandCode::kQueryOpenDocument, &onDocuments<&DocumentsWorker::queryOpenDocument>},
    Row{CommandCode::kGetShiftBlock, &onCore<&CoreWorker::getShiftBlock>},
    Row{CommandCode::kGetRegistrationBlock, &onCore<&CoreWorker::getRegistrationBlock>},
    Row{CommandCode::kGetArchiveBlock, &onCore<&CoreWorker::getArchiveBlock>},
    Row{CommandCode::kGetSectionTotals, &onCore<&CoreWorker::getSectionTotals>},
    Row{CommandCode::kPrintControlTape, &onReports<&ReportsWorker::printControlTape>},
    Row{CommandCode::kPrintReport, &onReports<&ReportsWorker::printReport>},
    Row{CommandCode::kPrintDocumentCopy, &onReports<&ReportsWorker::printDocumentCopy>},
    Row{CommandCode::kSetSerialNumber, &onCore<&CoreWorker::setSerialNumber>},
    Row{CommandCode::kPrinterStatus, &onCore<&CoreWorker::printerStatus>},
    Row{CommandCode::kPrintFormattedText, &onCore<&CoreWorker::printFormattedText>},
    Row{CommandCode::kPrintRaw, &onCore<&CoreWorker::printRaw>},
    Row{CommandCode::kCutPaper, &onCore<&CoreWorker::cutPaper>},
};

}  // namespace

// A linear scan in which the first match wins, so a second row with the same code would never be
// reached. The argument is wider than the row's byte and is compared without being narrowed: 0x141
// does not match a row for 0x41.
Handler find(std::uint32_t code) {
    for (const Row& row : kRows) {
        if (row.code == code) {
            return row.handler;
        }
    }
    return nullptr;
}

}  // namespace DispatchTable
