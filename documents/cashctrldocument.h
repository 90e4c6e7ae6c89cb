#pragma once

#include "codec/decimal.h"
#include "documents/baseworkdocument.h"

// Cash put into the drawer (type 5) or taken out of it (type 6).
class CashCtrlDocument : public BaseWorkDocument {
  public:
    static constexpr std::int64_t kMaxCashIn = 100000000000;
    static constexpr std::size_t kAmountBytes = 8;

    // type is CashIn or CashOut.
    CashCtrlDocument(DocumentType type, const ModelData* model, const RegData* reg,
                     const Cashier* cashier = nullptr);

    bool isComplete() const override;
    std::shared_ptr<BaseDocument> clone() const override;
    std::string title() const override;
    Bytes printHeader() const override;
    Bytes printFooter(bool cut) const override;
    // hostData: the amount, a signed 64-bit kopeck count.
    std::int32_t finish(std::uint32_t now, const Bytes& deviceKey, const Bytes& hostData,
                        tag::Number& missingTag) override;
    // The common answer, the shift and the drawer's cash as last handed in
    // the environment: once the status took this document in, it is the
    // drawer after it.
    Bytes closeAnswer() const override;
    void setStoredTag(const TagRecord& record) override;
    Bytes toStored() const override;
    Bytes signData() const override;

    bool isCashIn() const { return type() == DocumentType::CashIn; }
    const Decimal& cashAmount() const { return cashAmount_; }
    void setCashAmount(const Decimal& value) { cashAmount_ = value; }

  private:
    void copyFieldsTo(BaseDocument& other) const override;

    Decimal cashAmount_;
};
