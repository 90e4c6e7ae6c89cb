#pragma once

#include "codec/bytes.h"
#include "codec/cp866.h"
#include "codec/taglist.h"
#include "documents/baseworkdocument.h"
#include "documents/documentfactory.h"
#include "records/cashier.h"
#include "records/discount.h"
#include "records/docdescriptor.h"
#include "records/documentenvironment.h"
#include "records/modeldata.h"
#include "records/regdata.h"
#include "records/section.h"
#include "records/taxrate.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "support/eepromrecords.h"

namespace testing_support {

// The device key the document fixtures are sealed with.
inline const Bytes kDocumentKey(16, 0x5A);

// UTF-8 test text in the register's code page.
inline std::string cp(std::string_view utf8) {
    return cp866::fromUtf8(utf8).value_or(std::string("<not cp866>"));
}

inline TaxRate taxRate(std::uint16_t rate, std::uint8_t method, std::string_view utf8Name) {
    TaxRate result;
    result.setRate(rate, method);
    result.setName(cp(utf8Name));
    return result;
}

// A valid registration with four tax rates in use and slot 5 unused:
// 1 "НДС 20%" contained in the amount (method 1), 2 "НДС 10%" on top of it
// (method 2), 3 "БЕЗ НДС" (rate 0), 4 "НСП 5%" (method 0, not taxing).
inline RegData regWithTaxRates(const Bytes& key = kDocumentKey) {
    RegData reg = validReg(key);
    reg.setTaxRate(0, taxRate(2000, 1, "НДС 20%"));
    reg.setTaxRate(1, taxRate(1000, 2, "НДС 10%"));
    reg.setTaxRate(2, taxRate(0, 1, "БЕЗ НДС"));
    reg.setTaxRate(3, taxRate(500, 0, "НСП 5%"));
    reg.computeCheck(kTestSerial, key);
    return reg;
}

// A cashier who may make every document.
inline Cashier documentCashier(std::string name = "Ivanova") {
    Cashier cashier;
    cashier.number = 3;
    cashier.rights = Rights::kAdministrator;
    cashier.name = std::move(name);
    cashier.password = 1234;
    return cashier;
}

// Sections 1 to 20, section 3 named "Dairy"; discount 1 is 10 %, discount
// 2 a fixed 5.00 named "Promo", the others unset; the shift and drawer as
// given, none by default.
inline DocumentEnvironment documentEnvironment(
    bool itemLayout = false, Decimal::Rounding rounding = Decimal::Rounding::HalfUp,
    const DocumentEnvironment::ShiftValues& shiftValues = {}) {
    DocumentEnvironment env;
    env.section = [](int number, Section& out) {
        if (!Section::isNumber(number)) {
            return false;
        }
        out = Section(static_cast<std::uint8_t>(number), number == 3 ? "Dairy" : "");
        return true;
    };
    env.discount = [](int number, Discount& out) {
        if (!Discount::isNumber(number)) {
            return false;
        }
        out = Discount();
        out.number = static_cast<std::uint8_t>(number);
        if (number == 1) {
            out.kind = Discount::kPercentage;
            out.value = 1000;
        } else if (number == 2) {
            out.kind = Discount::kFixedAmount;
            out.value = 500;
            out.name = "Promo";
        }
        return true;
    };
    env.itemLayout = itemLayout;
    env.rounding = rounding;
    env.shiftValues = shiftValues;
    return env;
}

// An item record as the host sends it: name, price in kopecks, quantity,
// tax rate number, and any further children.
inline TagRecord itemRecord(const std::string& name, std::int64_t priceKopecks,
                            const Decimal& quantity, std::uint8_t taxNumber = 4,
                            const TagList& more = {}) {
    TagList children = {TagRecord::ofText(11030, name),
                        TagRecord::ofVarUInt(11079, static_cast<std::uint64_t>(priceKopecks)),
                        TagRecord::ofVarDecimal(11023, quantity),
                        TagRecord::ofByte(11199, taxNumber)};
    for (const TagRecord& child : more) {
        children.append(child);
    }
    return TagRecord::ofList(11059, children);
}

// A finished registration report with a user, a place, an address and one
// tax rate, as the host fills one in, ended at now.
inline std::shared_ptr<BaseWorkDocument> registrationReport(
    const ModelData& model, const Cashier& cashier, std::uint32_t now, const Bytes& key,
    const std::string& userName = "OOO Vasilek") {
    auto doc = createDocument(toByte(DocumentType::Registration), &model, nullptr, &cashier);
    Bytes printed;
    doc->addTag(TagRecord::ofText(11048, userName), printed);
    doc->addTag(TagRecord::ofText(11187, "Shop 1"), printed);
    doc->addTag(TagRecord::ofText(11009, "Tver"), printed);
    doc->addTag(
        TagRecord::ofList(13105, {TagRecord::ofByte(13102, 1), TagRecord::ofU16(13103, 2000),
                                  TagRecord::ofText(13104, "VAT")}),
        printed);
    Bytes end(28, 0);
    const std::string inn = "7701234567";
    const std::string number = "0000000001012345";
    std::copy(inn.begin(), inn.end(), end.begin());
    std::copy(number.begin(), number.end(), end.begin() + 12);
    tag::Number missing = 0;
    return doc->finish(now, key, end, missing) == 0 ? doc : nullptr;
}

// Loads a stored document back as the archive does: made by type with the
// descriptor's cashier number, its fields from the descriptor, then every
// record of the data after the type byte.
inline std::shared_ptr<BaseWorkDocument> reloadDocument(const DocDescriptor& descriptor,
                                                        const Bytes& data, const ModelData& model,
                                                        const RegData& reg,
                                                        const DocumentEnvironment& env = {}) {
    Cashier cashier;
    cashier.number = descriptor.cashier();
    std::shared_ptr<BaseWorkDocument> doc =
        createDocument(descriptor.type(), &model, &reg, &cashier);
    if (doc == nullptr) {
        return nullptr;
    }
    doc->setEnvironment(env);
    doc->setNumber(descriptor.number());
    doc->setShift(descriptor.shift());
    doc->setRegistrationNumber(descriptor.registrationNumber());
    doc->setDateTime(descriptor.dateTime());
    doc->setFiscalSign(descriptor.fiscalSign());
    std::size_t offset = 1;
    while (offset < data.size()) {
        TagRecord record;
        if (!record.parseAt(data.data(), data.size(), offset)) {
            return nullptr;
        }
        doc->setStoredTag(record);
    }
    return doc;
}

}  // namespace testing_support
