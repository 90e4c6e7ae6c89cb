#pragma once

#include "bookkeeping/counters.h"
#include "codec/decimal.h"
#include "documents/baseworkdocument.h"
#include "documents/receiptitem.h"
#include "records/counterblock.h"
#include "records/discount.h"
#include "records/section.h"
#include "records/sectiontotals.h"
#include "records/taxrate.h"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

// A sale, purchase, sale return or purchase return: items added one by one
// (each printed at once), then paid in cash and by card. Operation types 4
// to 14 are taken as well; they have no name, no title and no entry in the
// totals.
class ReceiptDoc : public BaseWorkDocument {
  public:
    static constexpr std::size_t kMaxStoredSize = 32768;
    static constexpr std::uint8_t kNoOperation = 15;
    static constexpr std::uint8_t kLastOperationType = 14;
    static constexpr std::int64_t kMaxIncomingTotal = 100000000000;
    static constexpr std::size_t kCloseAnswerSize = 32;
    static constexpr std::size_t kStateSummarySize = 14;

    ReceiptDoc(const ModelData* model, const RegData* reg, const Cashier* cashier = nullptr);

    bool isComplete() const override;
    std::shared_ptr<BaseDocument> clone() const override;
    std::string title() const override;
    Bytes printHeader() const override;
    Bytes printFooter(bool cut) const override;

    std::int32_t begin(const Bytes& hostData) override;
    // One item record (11059), printed at once through printText.
    std::int32_t addTag(const TagRecord& record, Bytes& printText) override;
    // hostData: cash then card, each a signed 64-bit kopeck count.
    std::int32_t finish(std::uint32_t now, const Bytes& deviceKey, const Bytes& hostData,
                        tag::Number& missingTag) override;
    Bytes closeAnswer() const override;
    Bytes stateSummary() const override;
    void setStoredTag(const TagRecord& record) override;
    // The head of the stored receipt; the archive writes the tax records,
    // the section records and the items after it.
    Bytes toStored() const override;
    std::size_t maxStoredSize() const override { return kMaxStoredSize; }
    Bytes signData() const override;

    bool isIncoming() const { return counters::isIncoming(operationType_); }
    Bytes taxRecords() const;
    Bytes sectionRecords() const;
    // The items' stored records one by one; empty after the last.
    Bytes firstItemRecord();
    Bytes nextItemRecord();
    // The whole receipt as the archive writes it.
    Bytes storedSegments();

    counters::ReceiptCounts counts() const;
    void addToCounterBlock(CounterBlock& block) const;
    void addToCounterSummary(CounterSummary& summary) const;
    void addToSectionTotals(SectionTotals& record) const;

    Bytes tapeHeader() const;
    Bytes tapeTotals() const;

    std::uint8_t operationType() const { return operationType_; }
    std::uint16_t receiptNumber() const { return receiptNumber_; }
    const Decimal& total() const { return total_; }
    const Decimal& cash() const { return cash_; }
    const Decimal& cashless() const { return cashless_; }
    const Decimal& change() const { return change_; }
    const std::vector<ReceiptOperation>& items() const { return items_; }
    const std::map<std::uint8_t, Decimal>& taxSums() const { return taxSums_; }
    const std::map<std::uint8_t, Decimal>& sectionSums() const { return sectionSums_; }
    const std::map<std::uint8_t, TaxRate>& taxCache() const { return taxCache_; }
    const std::map<std::uint8_t, Section>& sectionCache() const { return sectionCache_; }
    // The bytes the archive would write for the receipt as it stands, with
    // room for payments of any size.
    std::size_t archiveBytes() const;

  private:
    void copyFieldsTo(BaseDocument& other) const override;

    // The receipt's own records after the header, totals as given.
    void appendOwnRecords(Bytes& out, std::int64_t total, std::int64_t cash,
                          std::int64_t cashless) const;
    const TaxRate* lookUpTaxRate(int number);
    const Section* lookUpSection(int number);
    const Discount* lookUpDiscount(int number);
    // Points every item at this receipt's own cache entries.
    void repointItems();
    void addToSectionSum(std::uint8_t section, const Decimal& lineTotal);
    // The size of taxRecords with the sum of rate number changed replaced.
    using ChangedSum = std::optional<std::pair<std::uint8_t, Decimal>>;
    std::size_t taxRecordsBytes(const ChangedSum& changed) const;
    std::string operationName() const;
    Bytes taxLines() const;

    std::uint8_t operationType_ = kNoOperation;
    std::uint16_t receiptNumber_ = 0;
    Decimal total_;
    Decimal cash_;
    Decimal cashless_;
    Decimal change_;
    std::vector<ReceiptOperation> items_;
    std::map<std::uint8_t, Section> sectionCache_;
    std::map<std::uint8_t, TaxRate> taxCache_;
    std::map<std::uint8_t, Decimal> taxSums_;
    std::map<std::uint8_t, Decimal> sectionSums_;
    std::map<std::uint8_t, Discount> discountCache_;
    // The stored records of the items, one after another in size only.
    std::size_t itemBytes_ = 0;
    std::size_t sectionRecordBytes_ = 0;
    int itemCursor_ = -1;
};
