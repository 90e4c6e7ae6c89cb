/*
 * Drives real document objects through begin, tags, finish, storing and status update, so that a
 * test gets a filled archive without the worker itself. startUp has to come first, since a
 * document can be stored only while the core holds an archive. The public document methods build
 * their document from the EEPROM data, the current cashier and the current shift values, and all
 * end in finishAndStore. That step updates the status from the stored document, and the next
 * document takes its shift values from there, so calls build on each other in order. A failed step
 * is reported to gtest and does not throw.
 */
#pragma once

#include "codec/statuscode.h"
#include "core/coreworker.h"
#include "core/startup.h"
#include "documents/documentfactory.h"
#include "documents/fiscalizationdocument.h"
#include "documents/receiptdoc.h"
#include "state/currentshiftvalues.h"
#include "state/eepromdataholder.h"
#include "state/frstatus.h"
#include "stores/sdarchive.h"
#include "workers/storeddocumentstatus.h"

#include <algorithm>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/archiveboard.h"
#include "support/documentfixtures.h"

namespace testing_support {

// A register's journal made document by document, as the documents worker
// would make it: each document is begun and finished with the shift and
// drawer of the status, stored in the core's archive and then brought into
// the status by the worker's own update. The clock moves on a minute for
// every document.
class ShopDay {
  public:
    ShopDay(ArchiveBoard& board, CoreWorker& core) : board_(board), core_(core) {}

    // The archive as the start-up leaves it.
    void startUp() {
        // Dropping the old archive first makes the check below prove that prepareArchive attached
        // one. A failed ASSERT_NE leaves only this function, so the test itself may run on with no
        // archive; finishAndStore then returns 0.
        core_.setArchive(nullptr);
        StartUp::prepareArchive(core_);
        ASSERT_NE(core_.archive(), nullptr);
    }

    void setCashier(const Cashier& cashier) { cashier_ = cashier; }
    void setEnvironment(const DocumentEnvironment& env) { env_ = env; }

    // The number of the stored document, 0 when something failed.
    std::uint32_t registration(const std::string& userName, const std::string& inn = "7701234567") {
        const ModelData model = EepromDataHolder::instance().modelData();
        auto doc = std::make_shared<FiscalizationDocument>(&model, &cashier_);
        doc->setShiftValues(currentShiftValues());
        // A refused begin or tag marks the test as failed but does not stop the document: it still
        // goes on to finish.
        EXPECT_EQ(doc->begin({}), StatusCode::kOk);
        Bytes printed;
        EXPECT_EQ(doc->addTag(TagRecord::ofText(11048, userName), printed), 0);
        EXPECT_EQ(doc->addTag(TagRecord::ofText(11187, "Shop 1"), printed), 0);
        EXPECT_EQ(doc->addTag(TagRecord::ofText(11009, "Tver"), printed), 0);
        EXPECT_EQ(doc->addTag(TagRecord::ofList(13105, {TagRecord::ofByte(13102, 1),
                                                        TagRecord::ofU16(13103, 2000),
                                                        TagRecord::ofText(13104, "VAT 20")}),
                              printed),
                  0);
        EXPECT_EQ(doc->addTag(TagRecord::ofList(
                                  13108, {TagRecord::ofByte(13102, 0), TagRecord::ofU16(13103, 0),
                                          TagRecord::ofText(13104, "NO VAT")}),
                              printed),
                  0);
        // The end data has two fixed fields: 12 bytes for inn and 16 for the number, 28 in all.
        // The default inn has 10 characters, so bytes 10 and 11 stay zero. An inn may have at most
        // 12, because the number is copied in from byte 12.
        Bytes end(28, 0);
        const std::string number = "0000000001012345";
        std::copy(inn.begin(), inn.end(), end.begin());
        std::copy(number.begin(), number.end(), end.begin() + 12);
        return finishAndStore(doc, end);
    }

    std::uint32_t shiftOpen() { return simple(7, {}); }
    std::uint32_t shiftClose() { return simple(2, {}); }
    std::uint32_t archiveClose() { return simple(4, {}); }
    std::uint32_t cashIn(std::int64_t kopecks) { return simple(5, amount(kopecks)); }
    std::uint32_t cashOut(std::int64_t kopecks) { return simple(6, amount(kopecks)); }

    struct Item {
        std::string name;
        std::int64_t priceKopecks;
        Decimal quantity;
        std::uint8_t section = 1;
        std::uint8_t taxNumber = 1;
    };
    std::uint32_t receipt(std::uint8_t operation, const std::vector<Item>& items, std::int64_t cash,
                          std::int64_t card) {
        const ModelData model = EepromDataHolder::instance().modelData();
        const RegData reg = EepromDataHolder::instance().regData();
        auto doc = std::make_shared<ReceiptDoc>(&model, &reg, &cashier_);
        doc->setEnvironment(env_);
        doc->setShiftValues(currentShiftValues());
        EXPECT_EQ(doc->begin({operation}), StatusCode::kOk);
        Bytes printed;
        for (const Item& item : items) {
            // The section has no parameter of its own in itemRecord; it travels as a nested tag in
            // the item's record.
            EXPECT_EQ(
                doc->addTag(itemRecord(item.name, item.priceKopecks, item.quantity, item.taxNumber,
                                       {TagRecord::ofByte(11301, item.section)}),
                            printed),
                StatusCode::kOk);
        }
        // Cash takes the first 8 bytes and card the next 8. For sale("Tea", 10050) they hold 10050
        // and 0, so the payment equals the price.
        Bytes end(16);
        le::put64(end.data(), static_cast<std::uint64_t>(cash));
        le::put64(end.data() + 8, static_cast<std::uint64_t>(card));
        return finishAndStore(doc, end);
    }
    // A sale of one item of price kopecks, paid in cash.
    std::uint32_t sale(const std::string& name, std::int64_t kopecks) {
        return receipt(0, {{name, kopecks, Decimal(1, 1)}}, kopecks, 0);
    }

    static Bytes amount(std::int64_t kopecks) {
        Bytes data(8);
        le::put64(data.data(), static_cast<std::uint64_t>(kopecks));
        return data;
    }

  private:
    std::uint32_t simple(std::uint8_t type, const Bytes& end) {
        const ModelData model = EepromDataHolder::instance().modelData();
        const RegData reg = EepromDataHolder::instance().regData();
        auto doc = createDocument(type, &model, &reg, &cashier_);
        doc->setEnvironment(env_);
        doc->setShiftValues(currentShiftValues());
        EXPECT_EQ(doc->begin({}), StatusCode::kOk);
        return finishAndStore(doc, end);
    }

    std::uint32_t finishAndStore(const std::shared_ptr<BaseWorkDocument>& doc, const Bytes& end) {
        // The clock moves before finish reads it: with the board at 1000, the document is finished
        // at 1060. It moves even when finish then fails.
        board_.setNow(board_.nowSeconds() + 60);
        doc->setShiftValues(currentShiftValues());
        tag::Number missing = 0;
        const std::int32_t finished =
            doc->finish(static_cast<std::uint32_t>(board_.nowSeconds()),
                        EepromDataHolder::instance().deviceKey(), end, missing);
        EXPECT_EQ(finished, StatusCode::kOk)
            << "type " << int{doc->typeByte()} << " tag " << missing;
        if (finished != StatusCode::kOk || core_.archive() == nullptr) {
            return 0;
        }
        // An archive id of zero is filled in from the archive, and this has to precede
        // storeDocument so that the stored document carries it. An id already set is kept.
        if (doc->regData().archiveId() == 0) {
            RegData reg = doc->regData();
            reg.setArchiveId(core_.archive()->readArchiveId());
            doc->setRegData(reg);
        }
        const std::int32_t stored = core_.archive()->storeDocument(doc);
        EXPECT_EQ(stored, StatusCode::kOk) << "type " << int{doc->typeByte()};
        if (stored != StatusCode::kOk) {
            return 0;
        }
        // Reached only after a successful store, so a failed document leaves the status as it was
        // for the next one.
        updateStatusForStoredDocument(*doc, core_.archive());
        return doc->number();
    }

    // Both are borrowed, so the board and the core must outlive this object.
    ArchiveBoard& board_;
    CoreWorker& core_;
    Cashier cashier_ = documentCashier();
    DocumentEnvironment env_ = documentEnvironment();
};

}  // namespace testing_support
