#pragma once

#include "documents/baseworkdocument.h"
#include "records/counterblock.h"

#include <optional>

// The shift close report (type 2), carrying the shift's totals as they
// stood when it was stored.
class CloseCycleDoc : public BaseWorkDocument {
  public:
    CloseCycleDoc(const ModelData* model, const RegData* reg, const Cashier* cashier = nullptr);

    std::shared_ptr<BaseDocument> clone() const override;
    std::string title() const override;
    Bytes printHeader() const override;
    std::int32_t finish(std::uint32_t now, const Bytes& deviceKey, const Bytes& hostData,
                        tag::Number& missingTag) override;
    Bytes closeAnswer() const override;
    void setStoredTag(const TagRecord& record) override;
    Bytes toStored() const override;
    Bytes signData() const override;

    // The shift totals between the header and the footer; nothing without
    // them.
    Bytes totalsText() const;

    const CounterBlock* shiftTotals() const { return shiftTotals_ ? &*shiftTotals_ : nullptr; }
    void setShiftTotals(const CounterBlock& totals) { shiftTotals_ = totals; }

  private:
    std::optional<CounterBlock> shiftTotals_;
};
