#pragma once

#include "codec/statuscode.h"
#include "documents/documentfactory.h"
#include "documents/fiscalizationdocument.h"
#include "documents/receiptdoc.h"
#include "state/eepromdataholder.h"
#include "state/frstatus.h"
#include "stores/internalstorage.h"
#include "stores/sdarchive.h"

#include <filesystem>
#include <memory>
#include <string>

#include "support/archiveboard.h"
#include "support/documentfixtures.h"

namespace testing_support {

// A register's journal made the way the register makes it: every document
// finished by its class and stored through the SdArchive on a simulated
// board, the shift status following each store as after a restart.
class JournalBuilder {
  public:
    JournalBuilder() {
        const bool mounted = SdCard::mountSdCard();
        ok_ = openCard() && mounted;
    }

    // A new card in place of the old one: its archive goes on from the
    // internal storage's numbering and totals.
    bool newCard() {
        archive_.reset();
        std::filesystem::remove(archivePath());
        return openCard();
    }

    ArchiveBoard& board() { return board_; }
    SdArchive& archive() { return *archive_; }
    bool ok() const { return ok_; }
    std::string archivePath() const { return board_.archivePath(); }
    std::string eepromPath() const { return board_.path(ArchiveBoard::kEepromFile); }
    std::string storagePath() const { return board_.path(InternalStorage::kStoragePath); }
    Bytes deviceKey() const { return EepromDataHolder::instance().deviceKey(); }
    // The name the following documents are stored with, whatever it holds,
    // as an earlier firmware may have stored it.
    void setCashierName(std::string name) { cashier_.name = std::move(name); }

    // Each gives the store's status; documents are a minute apart.
    std::int32_t registration(const std::string& userName) {
        const ModelData model = EepromDataHolder::instance().modelData();
        auto doc = std::make_shared<FiscalizationDocument>(&model, &cashier_);
        Bytes printed;
        doc->addTag(TagRecord::ofText(tag::kUserName, userName), printed);
        doc->addTag(TagRecord::ofText(tag::kSettlementPlace, "Shop 1"), printed);
        doc->addTag(TagRecord::ofText(tag::kSettlementAddress, "Tver"), printed);
        doc->addTag(
            TagRecord::ofList(tag::taxRateSlot(0), {TagRecord::ofByte(tag::kTaxMethod, 1),
                                                    TagRecord::ofU16(tag::kTaxRateValue, 2000),
                                                    TagRecord::ofText(tag::kTaxRateName, "VAT")}),
            printed);
        Bytes end(FiscalizationDocument::kEndDataSize, 0);
        const std::string inn = "7701234567";
        const std::string number = "0000000001012345";
        std::copy(inn.begin(), inn.end(), end.begin());
        std::copy(number.begin(), number.end(), end.begin() + 12);
        return finishAndStore(doc, end);
    }
    std::int32_t shiftOpen() { return ofType(DocDescriptor::kShiftOpen, {}); }
    std::int32_t shiftClose() { return ofType(DocDescriptor::kShiftClose, {}); }
    std::int32_t archiveClose() { return ofType(DocDescriptor::kArchiveClose, {}); }
    std::int32_t cashIn(std::int64_t kopecks) {
        return ofType(DocDescriptor::kCashIn, amount(kopecks));
    }
    std::int32_t cashOut(std::int64_t kopecks) {
        return ofType(DocDescriptor::kCashOut, amount(kopecks));
    }
    // items lines of "Milk" at 50.00 and up, in sections 1 and 2 by turns,
    // under tax rate 1.
    std::int32_t receipt(std::uint8_t operation, int items, std::int64_t cash, std::int64_t card) {
        const std::shared_ptr<ReceiptDoc> doc = openReceipt(operation, items);
        return doc != nullptr ? finishAndStore(doc, receiptEnd(cash, card)) : -1;
    }

    // The receipt that receipt() stores, begun and filled but not finished;
    // nothing when it refuses a step.
    std::shared_ptr<ReceiptDoc> openReceipt(std::uint8_t operation, int items) {
        const ModelData model = EepromDataHolder::instance().modelData();
        const RegData reg = EepromDataHolder::instance().regData();
        auto doc = std::make_shared<ReceiptDoc>(&model, &reg, &cashier_);
        doc->setEnvironment(documentEnvironment());
        if (doc->begin({operation}) != StatusCode::kOk) {
            return nullptr;
        }
        Bytes printed;
        for (int i = 0; i < items; ++i) {
            const TagList section = {
                TagRecord::ofByte(tag::kSectionNumber, static_cast<std::uint8_t>(1 + i % 2))};
            if (doc->addTag(itemRecord("Milk", 5000 + i, Decimal(1, 1), 1, section), printed) !=
                StatusCode::kOk) {
                return nullptr;
            }
        }
        return doc;
    }

    // A receipt's end data: cash and card in kopecks.
    static Bytes receiptEnd(std::int64_t cash, std::int64_t card) {
        Bytes end(16);
        le::put64(end.data(), static_cast<std::uint64_t>(cash));
        le::put64(end.data() + 8, static_cast<std::uint64_t>(card));
        return end;
    }

    // Finishes a document a minute after the one before, as the register
    // would before storing it; the finish's status.
    std::int32_t finish(const std::shared_ptr<BaseWorkDocument>& doc, const Bytes& end) {
        board_.setNow(board_.nowSeconds() + 60);
        tag::Number missing = 0;
        return doc->finish(static_cast<std::uint32_t>(board_.nowSeconds()), deviceKey(), end,
                           missing);
    }

    // Registration, a shift with two sales, cash in and out and a sale
    // return, its close, and a second shift with one card sale left open:
    // documents 1 to 9.
    bool shopDay() {
        return registration("OOO Vasilek") == 0 && shiftOpen() == 0 &&
               receipt(0, 3, 20000, 0) == 0 && cashIn(15000) == 0 && cashOut(4000) == 0 &&
               receipt(2, 1, 5000, 0) == 0 && shiftClose() == 0 && shiftOpen() == 0 &&
               receipt(0, 2, 0, 10001) == 0;
    }

  private:
    static Bytes amount(std::int64_t kopecks) {
        Bytes data(8);
        le::put64(data.data(), static_cast<std::uint64_t>(kopecks));
        return data;
    }

    std::int32_t ofType(std::uint8_t type, const Bytes& end) {
        const ModelData model = EepromDataHolder::instance().modelData();
        const RegData reg = EepromDataHolder::instance().regData();
        std::shared_ptr<BaseWorkDocument> doc = createDocument(type, &model, &reg, &cashier_);
        doc->setEnvironment(documentEnvironment());
        if (doc->begin({}) != StatusCode::kOk) {
            return -1;
        }
        return finishAndStore(doc, end);
    }

    bool openCard() {
        archive_ = std::make_unique<SdArchive>(ArchiveBoard::kArchiveFile);
        ok_ = archive_->openOrCreate() && archive_->open();
        return ok_;
    }

    std::int32_t finishAndStore(const std::shared_ptr<BaseWorkDocument>& doc, const Bytes& end) {
        const std::int32_t finished = finish(doc, end);
        if (finished != StatusCode::kOk) {
            return finished;
        }
        const std::int32_t stored = archive_->storeDocument(doc);
        archive_->restoreShiftState();
        return stored;
    }

    ArchiveBoard board_;
    std::unique_ptr<SdArchive> archive_;
    Cashier cashier_ = documentCashier();
    bool ok_ = false;
};

}  // namespace testing_support
