#pragma once

#include "documents/baseworkdocument.h"
#include "records/counterblock.h"

#include <optional>

// The archive close report (type 4): ends the SD archive's life, carrying
// the since-registration totals and the archive totals as they stood.
class ArchiveCloseDoc : public BaseWorkDocument {
  public:
    ArchiveCloseDoc(const ModelData* model, const RegData* reg, const Cashier* cashier = nullptr);

    std::shared_ptr<BaseDocument> clone() const override;
    std::string title() const override;
    std::int32_t finish(std::uint32_t now, const Bytes& deviceKey, const Bytes& hostData,
                        tag::Number& missingTag) override;
    void setStoredTag(const TagRecord& record) override;
    Bytes toStored() const override;
    Bytes signData() const override;

    // Both counter sets as printed after the close and in copies.
    Bytes countersText() const;

    const CounterBlock* sinceRegistration() const {
        return sinceRegistration_ ? &*sinceRegistration_ : nullptr;
    }
    void setSinceRegistration(const CounterBlock& block) { sinceRegistration_ = block; }
    const CounterSummary* archiveTotals() const {
        return archiveTotals_ ? &*archiveTotals_ : nullptr;
    }
    void setArchiveTotals(const CounterSummary& summary) { archiveTotals_ = summary; }

  private:
    std::optional<CounterBlock> sinceRegistration_;
    std::optional<CounterSummary> archiveTotals_;
};
