/*
 * Keeps the data shared by all documents and builds the top of their printout. The constructor
 * takes copies of the records, so later changes to the originals do not reach the document, and
 * copyTo moves the same fields between documents of one type.
 */
#include "documents/basedocument.h"

#include "bookkeeping/printtext.h"
#include "state/printdocument.h"

namespace {

// "КАССИР\t"
constexpr const char* kCashierLabel = "\x8A\x80\x91\x91\x88\x90\t";

}  // namespace

BaseDocument::BaseDocument(DocumentType type, const ModelData* model, const RegData* reg)
    : type_(type) {
    if (model != nullptr) {
        modelData_ = *model;
    }
    if (reg != nullptr) {
        regData_ = *reg;
    }
}

bool BaseDocument::isComplete() const {
    // A sign of 0 means unsigned, which BaseWorkDocument::seal uses to detect that signing failed.
    return isDocumentType(typeByte()) && fiscalSign_ != 0 && cashier_.isValid();
}

Bytes BaseDocument::printHeader() const {
    Bytes out;
    if (const std::optional<PrintDocument> heading = printtext::headingBlock(regData_)) {
        out = heading->render(false);
    }
    const Bytes titleLine = printtext::line(title(), printtext::kCentredBold).render(false);
    out.insert(out.end(), titleLine.begin(), titleLine.end());
    const Bytes cashierLine =
        printtext::line(kCashierLabel + cashier_.name, printtext::kNormal).render(false);
    out.insert(out.end(), cashierLine.begin(), cashierLine.end());
    return out;
}

std::shared_ptr<BaseDocument> BaseDocument::copyTo(std::shared_ptr<BaseDocument> other) const {
    // The type check is what allows an overriding copyFieldsTo to cast other to its own class.
    if (other == nullptr || other->type_ != type_) {
        return other;
    }
    copyFieldsTo(*other);
    return other;
}

void BaseDocument::copyFieldsTo(BaseDocument& other) const {
    other.modelData_ = modelData_;
    other.regData_ = regData_;
    other.shift_ = shift_;
    other.dateTime_ = dateTime_;
    other.fiscalSign_ = fiscalSign_;
    other.cashier_ = cashier_;
}
