#include "tools/frhost/documentrunner.h"

#include "codec/commandcode.h"

#include <utility>

namespace frhost {
namespace {

bool succeeded(const CallResult& result) {
    return result.ok() && result.answer.status == 0;
}

DocumentOutcome outcome(CallResult result, std::string step) {
    DocumentOutcome done;
    done.result = std::move(result);
    done.step = std::move(step);
    return done;
}

}  // namespace

DocumentOutcome DocumentRunner::failedAfterBegin(CallResult result, std::string step) {
    DocumentOutcome failed = outcome(std::move(result), std::move(step));
    failed.cancel = client_.cancelDocument();
    return failed;
}

DocumentOutcome DocumentRunner::end(CallResult result) {
    if (result.error == CallError::Damaged) {
        DocumentOutcome damaged = outcome(std::move(result), "end");
        damaged.openState = client_.queryOpenDocument();
        damaged.registerStatus = client_.call(CommandCode::kRegisterStatus);
        if (!damaged.nothingLeftOpen()) {
            damaged.cancel = client_.cancelDocument();
        }
        return damaged;
    }
    if (!succeeded(result)) {
        return failedAfterBegin(std::move(result), "end");
    }
    return outcome(std::move(result), "end");
}

std::optional<DocumentOutcome> DocumentRunner::stoppedBeforeEnd() {
    if (!beforeEnd_) {
        return std::nullopt;
    }
    std::optional<CallResult> failed = beforeEnd_();
    if (!failed) {
        return std::nullopt;
    }
    return failedAfterBegin(std::move(*failed), "before end");
}

std::optional<DocumentOutcome> DocumentRunner::openRegistration(const CashierLogin& login,
                                                                const Registration& registration,
                                                                const std::string& operatorName) {
    CallResult begun = client_.beginDocument(DocumentType::Registration, login, operatorName);
    if (!succeeded(begun)) {
        return outcome(std::move(begun), "begin");
    }
    for (const TagRecord& record : registrationTags(registration)) {
        CallResult added = client_.addDocumentTag(record);
        if (!succeeded(added)) {
            return failedAfterBegin(std::move(added), "tag " + std::to_string(record.tag()));
        }
    }
    return std::nullopt;
}

DocumentOutcome DocumentRunner::registration(const CashierLogin& login,
                                             const Registration& registration,
                                             const std::string& operatorName) {
    if (std::optional<DocumentOutcome> failed =
            openRegistration(login, registration, operatorName)) {
        return std::move(*failed);
    }
    if (std::optional<DocumentOutcome> stopped = stoppedBeforeEnd()) {
        return std::move(*stopped);
    }
    return end(client_.endRegistration(registration.inn, registration.regNumber));
}

DocumentOutcome DocumentRunner::previewRegistration(const CashierLogin& login,
                                                    const Registration& registration,
                                                    const std::string& operatorName) {
    if (std::optional<DocumentOutcome> failed =
            openRegistration(login, registration, operatorName)) {
        return std::move(*failed);
    }
    DocumentOutcome previewed =
        outcome(client_.previewRegistration(registration.inn, registration.regNumber), "preview");
    previewed.cancel = client_.cancelDocument();
    return previewed;
}

DocumentOutcome DocumentRunner::receipt(const CashierLogin& login, const Receipt& receipt,
                                        const std::string& operatorName) {
    CallResult begun = client_.beginReceipt(login, receipt.operation, operatorName);
    if (!succeeded(begun)) {
        return outcome(std::move(begun), "begin");
    }
    for (std::size_t i = 0; i < receipt.items.size(); ++i) {
        CallResult added = client_.addReceiptItem(receipt.items[i]);
        if (!succeeded(added)) {
            return failedAfterBegin(std::move(added), "item " + std::to_string(i + 1));
        }
    }
    if (std::optional<DocumentOutcome> stopped = stoppedBeforeEnd()) {
        return std::move(*stopped);
    }
    return end(client_.endReceipt(receipt.cashKopecks, receipt.cardKopecks));
}

DocumentOutcome DocumentRunner::plain(DocumentType kind, const CashierLogin& login,
                                      const std::string& operatorName) {
    CallResult begun = client_.beginDocument(kind, login, operatorName);
    if (!succeeded(begun)) {
        return outcome(std::move(begun), "begin");
    }
    if (std::optional<DocumentOutcome> stopped = stoppedBeforeEnd()) {
        return std::move(*stopped);
    }
    return end(client_.endDocument(kind));
}

DocumentOutcome DocumentRunner::cash(DocumentType kind, const CashierLogin& login,
                                     std::int64_t kopecks, const std::string& operatorName) {
    CallResult begun = client_.beginDocument(kind, login, operatorName);
    if (!succeeded(begun)) {
        return outcome(std::move(begun), "begin");
    }
    if (std::optional<DocumentOutcome> stopped = stoppedBeforeEnd()) {
        return std::move(*stopped);
    }
    return end(kind == DocumentType::CashIn ? client_.endCashIn(kopecks)
                                            : client_.endCashOut(kopecks));
}

DocumentOutcome DocumentRunner::cashIn(const CashierLogin& login, std::int64_t kopecks,
                                       const std::string& operatorName) {
    return cash(DocumentType::CashIn, login, kopecks, operatorName);
}

DocumentOutcome DocumentRunner::cashOut(const CashierLogin& login, std::int64_t kopecks,
                                        const std::string& operatorName) {
    return cash(DocumentType::CashOut, login, kopecks, operatorName);
}

}  // namespace frhost
