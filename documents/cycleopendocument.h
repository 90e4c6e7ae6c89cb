#pragma once

#include "codec/decimal.h"
#include "documents/baseworkdocument.h"

// The shift open report (type 7): the new shift's number and the cash in
// the drawer when it opened.
class CycleOpenDocument : public BaseWorkDocument {
  public:
    CycleOpenDocument(const ModelData* model, const RegData* reg, const Cashier* cashier = nullptr);

    std::shared_ptr<BaseDocument> clone() const override;
    std::string title() const override;
    Bytes printHeader() const override;
    // The base begin, then the next shift's number and the drawer's cash.
    std::int32_t begin(const Bytes& hostData) override;
    std::int32_t finish(std::uint32_t now, const Bytes& deviceKey, const Bytes& hostData,
                        tag::Number& missingTag) override;
    Bytes closeAnswer() const override;
    void setStoredTag(const TagRecord& record) override;
    Bytes toStored() const override;
    Bytes signData() const override;

    const Decimal& cashInDrawer() const { return cashInDrawer_; }
    void setCashInDrawer(const Decimal& value) { cashInDrawer_ = value; }

  private:
    void copyFieldsTo(BaseDocument& other) const override;

    Decimal cashInDrawer_;
};
