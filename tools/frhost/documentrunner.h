#pragma once

#include "codec/statuscode.h"
#include "tools/frhost/documents.h"
#include "tools/frhost/hostclient.h"

#include <functional>
#include <optional>
#include <string>

namespace frhost {

// What running a whole document came to: the answer of its end (its close
// answer), or the call that failed, named by its step ("begin", "item 2",
// "tag 11048", "end", "preview"), with the cancel that followed.
struct DocumentOutcome {
    CallResult result;
    std::string step;
    // A failure after the begin is followed by a cancel, so that the
    // register is left with no document open; its answer is kept here.
    std::optional<CallResult> cancel;
    // An end that met only a damaged frame's answer is not cancelled before
    // the register says whether a document is still open (176): when none
    // is, the end may well have been stored, and a cancel would say nothing
    // true. The register's status (its last document number) follows.
    std::optional<CallResult> openState;
    std::optional<CallResult> registerStatus;

    bool ok() const { return result.ok() && result.answer.status == 0; }
    // Whether the register answered the cancel with success.
    bool cancelled() const { return cancel && cancel->ok() && cancel->answer.status == 0; }
    // After a damaged end: the register answered that no document is open.
    bool nothingLeftOpen() const {
        return openState && openState->ok() &&
               openState->answer.status == StatusCode::kNoDocumentOpen;
    }
};

// Runs each document from begin to end over one client: begin, the items or
// tags, end. When any step after the begin fails, the document is cancelled
// (6), so that the next document can begin.
class DocumentRunner {
  public:
    explicit DocumentRunner(HostClient& client) : client_(client) {}

    // Runs just before each document's end is sent, with the document open:
    // a failed call it gives back stops the document there (it is cancelled,
    // step "before end") and the end is never sent.
    using BeforeEnd = std::function<std::optional<CallResult>()>;
    void setBeforeEnd(BeforeEnd beforeEnd) { beforeEnd_ = std::move(beforeEnd); }

    DocumentOutcome registration(const CashierLogin& login, const Registration& registration,
                                 const std::string& operatorName = {});
    // Begins a registration, gives it the tags and has the register print its
    // preview; then cancels it, whatever the preview answered. The outcome
    // is the preview's answer.
    DocumentOutcome previewRegistration(const CashierLogin& login, const Registration& registration,
                                        const std::string& operatorName = {});
    DocumentOutcome receipt(const CashierLogin& login, const Receipt& receipt,
                            const std::string& operatorName = {});
    // Shift open, shift close and archive close: begin and end.
    DocumentOutcome plain(DocumentType kind, const CashierLogin& login,
                          const std::string& operatorName = {});
    DocumentOutcome cashIn(const CashierLogin& login, std::int64_t kopecks,
                           const std::string& operatorName = {});
    DocumentOutcome cashOut(const CashierLogin& login, std::int64_t kopecks,
                            const std::string& operatorName = {});

  private:
    // The outcome of a failed step after the begin: the step and the cancel.
    DocumentOutcome failedAfterBegin(CallResult result, std::string step);
    // Begins and sends the registration's tags; an outcome when a step
    // failed.
    std::optional<DocumentOutcome> openRegistration(const CashierLogin& login,
                                                    const Registration& registration,
                                                    const std::string& operatorName);
    DocumentOutcome cash(DocumentType kind, const CashierLogin& login, std::int64_t kopecks,
                         const std::string& operatorName);
    DocumentOutcome end(CallResult result);
    // The outcome that stops the document before its end, if any.
    std::optional<DocumentOutcome> stoppedBeforeEnd();

    HostClient& client_;
    BeforeEnd beforeEnd_;
};

}  // namespace frhost
