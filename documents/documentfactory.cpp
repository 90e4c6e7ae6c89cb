#include "documents/documentfactory.h"

#include "documents/archiveclosedoc.h"
#include "documents/cashctrldocument.h"
#include "documents/closecycledoc.h"
#include "documents/cycleopendocument.h"
#include "documents/fiscalizationdocument.h"
#include "documents/receiptdoc.h"

std::shared_ptr<BaseWorkDocument> createDocument(std::uint8_t type, const ModelData* model,
                                                 const RegData* reg, const Cashier* cashier) {
    if (!isDocumentType(type)) {
        return nullptr;
    }
    switch (static_cast<DocumentType>(type)) {
        case DocumentType::Registration:
            return std::make_shared<FiscalizationDocument>(model, cashier);
        case DocumentType::ShiftClose:
            return std::make_shared<CloseCycleDoc>(model, reg, cashier);
        case DocumentType::Receipt:
            return std::make_shared<ReceiptDoc>(model, reg, cashier);
        case DocumentType::ArchiveClose:
            return std::make_shared<ArchiveCloseDoc>(model, reg, cashier);
        case DocumentType::CashIn:
        case DocumentType::CashOut:
            return std::make_shared<CashCtrlDocument>(static_cast<DocumentType>(type), model, reg,
                                                      cashier);
        case DocumentType::ShiftOpen:
            return std::make_shared<CycleOpenDocument>(model, reg, cashier);
    }
    return nullptr;
}
