#pragma once

#include "codec/statuscode.h"
#include "documents/baseworkdocument.h"
#include "records/documentenvironment.h"
#include "state/coretransaction.h"
#include "workers/baseworker.h"

#include <cstdint>
#include <memory>

class PrinterPort;
class SdArchive;

// Serves the host commands that make fiscal documents, each in three steps
// the host drives: begin (the document is made and its header printed),
// tag records added to it, and end (finished, stored in the SD archive, the
// status brought up to date, the closing text printed). The dispatch makes
// one for each command; the open document itself lives in the
// OpenDocumentSlot, so that it outlives the worker.
class DocumentsWorker : public BaseWorker {
  public:
    // archive is absent when the start-up found no archive that this
    // register may use; the state checks refuse documents then.
    DocumentsWorker(SdArchive* archive, PrinterPort& printer)
        : archive_(archive), printer_(printer) {}
    ~DocumentsWorker() override = default;

    // The document type that a begin or end code makes, 0 for any other code.
    static std::uint8_t documentTypeOf(std::uint32_t code);

    // Cashier header, then the document's begin data.
    [[nodiscard]] CoreApiResult beginDocument(const CoreTransaction& transaction);
    // Exactly one serialised tag record.
    [[nodiscard]] CoreApiResult addDocumentTag(const CoreTransaction& transaction);
    // The document's end data; answers its close answer, or with 37 the
    // missing tag's number (u16 LE).
    [[nodiscard]] CoreApiResult endDocument(const CoreTransaction& transaction);
    [[nodiscard]] CoreApiResult cancelDocument(const CoreTransaction& transaction);
    // The open document's state summary.
    [[nodiscard]] CoreApiResult queryOpenDocument(const CoreTransaction& transaction);
    // The registration report's end data: prints the open report as it
    // would be stored, changing nothing.
    [[nodiscard]] CoreApiResult previewRegistration(const CoreTransaction& transaction);

  private:
    // The state checks of begin, in their order; 0 when the document may be
    // opened.
    [[nodiscard]] static Status beginChecks(std::uint8_t type, const Cashier& cashier);
    // The closing text of a stored document, after the status took it in
    // (updateStatusForStoredDocument): what its kind prints after the items,
    // then the footer. The print results are not read: the document is
    // stored whatever the paper shows.
    void printStoredDocument(const BaseWorkDocument& document);
    // Gives a document whose registration record has no archive identity
    // yet that of the card it is going to.
    void stampArchiveId(BaseWorkDocument& document);
    // Sends bytes, when there are any, as one print job, its result unread.
    void printIfAny(const Bytes& bytes);

    SdArchive* archive_;
    PrinterPort& printer_;
};

// The tables, settings and status a document reads through its environment,
// as they stand now: the sections, the discounts, the item layout flag of
// the printer settings, the rounding mode of the register settings and the
// shift and drawer values of the status.
DocumentEnvironment currentDocumentEnvironment();
