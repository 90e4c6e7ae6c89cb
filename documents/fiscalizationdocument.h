#pragma once

#include "documents/baseworkdocument.h"
#include "records/counterblock.h"

#include <optional>

// The registration and re-registration report (type 1). Its registration
// record is the new one the host fills in while the report is open; a
// re-registration also carries the totals of the period it ends.
class FiscalizationDocument : public BaseWorkDocument {
  public:
    static constexpr std::size_t kEndDataSize = 28;
    static constexpr std::size_t kInnDigits = 10;
    static constexpr std::size_t kRegNumberDigits = 10;

    // Starts with an empty registration record, whatever the register's is.
    explicit FiscalizationDocument(const ModelData* model, const Cashier* cashier = nullptr);

    std::shared_ptr<BaseDocument> clone() const override;
    // Only the factory record is checked: finish has just sealed the new
    // registration record.
    bool computeSign(const Bytes& deviceKey, const std::string& serial) override;
    std::string title() const override;
    // Nothing is printed when the report is begun.
    Bytes printHeader() const override;
    // The user's name, place and address (11048, 11187, 11009), and the tax
    // rate slots (13105 to 13109); other tags as the base.
    std::int32_t addTag(const TagRecord& record, Bytes& printText) override;
    // endData: 12 bytes of taxpayer number and 16 of registration number,
    // or nothing to keep what an earlier end gave.
    std::int32_t finish(std::uint32_t now, const Bytes& deviceKey, const Bytes& endData,
                        tag::Number& missingTag) override;
    void setStoredTag(const TagRecord& record) override;
    Bytes toStored() const override;
    Bytes signData() const override;

    enum class Mark { None, Preview, Copy };
    // The report as printed when it is completed, previewed or copied: the
    // common header, the mark, the period's totals and the footer with cut.
    Bytes reportText(Mark mark) const;

    const CounterBlock* previousTotals() const {
        return previousTotals_ ? &*previousTotals_ : nullptr;
    }
    void setPreviousTotals(const CounterBlock& totals) { previousTotals_ = totals; }

  private:
    std::optional<CounterBlock> previousTotals_;
};
