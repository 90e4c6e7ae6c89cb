#include "documents/fiscalizationdocument.h"

#include "bookkeeping/counters.h"
#include "bookkeeping/printtext.h"
#include "codec/crc.h"
#include "codec/printabletext.h"
#include "codec/statuscode.h"
#include "codec/taglist.h"
#include "records/taxraterecord.h"

#include <algorithm>

namespace {

// "Отчет о фискализации/перерегистрации"
constexpr const char* kRegistrationTitle =
    "\x8E\xE2\xE7\xA5\xE2 \xAE \xE4\xA8\xE1\xAA\xA0\xAB\xA8\xA7\xA0\xE6\xA8\xA8/"
    "\xAF\xA5\xE0\xA5\xE0\xA5\xA3\xA8\xE1\xE2\xE0\xA0\xE6\xA8\xA8";
// "ПРЕДВАРИТЕЛЬНАЯ ПЕЧАТЬ"
constexpr const char* kPreviewLine =
    "\x8F\x90\x85\x84\x82\x80\x90\x88\x92\x85\x8B\x9C\x8D\x80\x9F \x8F\x85\x97\x80\x92\x9C";

bool isDigit(std::uint8_t byte) {
    return byte >= '0' && byte <= '9';
}

// The first digits bytes must be digits, the rest digits or zero bytes.
bool isDigitField(const Bytes& field, std::size_t digits) {
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (!isDigit(field[i]) && (i < digits || field[i] != 0)) {
            return false;
        }
    }
    return true;
}

bool isRegText(const std::string& text) {
    return text.size() >= tag::kRegTextMinBytes && text.size() <= tag::kRegTextMaxBytes &&
           isPrintableText(text);
}

void append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

}  // namespace

FiscalizationDocument::FiscalizationDocument(const ModelData* model, const Cashier* cashier)
    : BaseWorkDocument(DocumentType::Registration, model, nullptr) {
    if (cashier != nullptr) {
        setCashier(*cashier);
    }
}

std::shared_ptr<BaseDocument> FiscalizationDocument::clone() const {
    return copyTo(std::make_shared<FiscalizationDocument>(nullptr));
}

bool FiscalizationDocument::computeSign(const Bytes& deviceKey, const std::string& serial) {
    if (!modelData().verifyCheck(deviceKey)) {
        return false;
    }
    setFiscalSign(signOver(deviceKey, serial));
    return true;
}

std::string FiscalizationDocument::title() const {
    return kRegistrationTitle;
}

Bytes FiscalizationDocument::printHeader() const {
    return {};
}

std::int32_t FiscalizationDocument::addTag(const TagRecord& record, Bytes& printText) {
    printText.clear();
    const tag::Number number = record.tag();
    if (number == tag::kUserName || number == tag::kSettlementPlace ||
        number == tag::kSettlementAddress) {
        const std::string text = record.readText();
        if (!isRegText(text)) {
            return StatusCode::kBadRegistrationValue;
        }
        RegData& reg = mutableRegData();
        if (number == tag::kUserName) {
            reg.setUserName(text);
        } else if (number == tag::kSettlementPlace) {
            reg.setSettlementPlace(text);
        } else {
            reg.setSettlementAddress(text);
        }
        return StatusCode::kOk;
    }
    if (number >= tag::kFirstTaxRate && number <= tag::kLastTaxRate) {
        const TaxRateRecord read = TaxRateRecord::read(record);
        if (!read.acceptable()) {
            return StatusCode::kBadRegistrationValue;
        }
        mutableRegData().setTaxRate(number - tag::kFirstTaxRate, read.rate);
        return StatusCode::kOk;
    }
    return BaseWorkDocument::addTag(record, printText);
}

std::int32_t FiscalizationDocument::finish(std::uint32_t now, const Bytes& deviceKey,
                                           const Bytes& endData, tag::Number& missingTag) {
    RegData& reg = mutableRegData();
    if (endData.size() == kEndDataSize) {
        reg.setInn(std::string(endData.begin(), endData.begin() + tag::kInnMaxBytes));
        reg.setRegNumber(std::string(endData.begin() + tag::kInnMaxBytes, endData.end()));
    }
    setDateTime(now);
    const auto missing = [&missingTag](tag::Number number) {
        missingTag = number;
        return StatusCode::kMissingTag;
    };
    if (cashier().name.empty()) {
        return missing(tag::kCashierName);
    }
    if (!isDigitField(reg.innField(), kInnDigits)) {
        return missing(tag::kInn);
    }
    if (!isDigitField(reg.regNumberField(), kRegNumberDigits)) {
        return missing(tag::kRegNumber);
    }
    if (reg.userName().empty()) {
        return missing(tag::kUserName);
    }
    if (reg.settlementPlace().empty()) {
        return missing(tag::kSettlementPlace);
    }
    if (reg.settlementAddress().empty()) {
        return missing(tag::kSettlementAddress);
    }
    bool anyRate = false;
    for (std::size_t slot = 0; slot < RegData::kTaxRateSlots; ++slot) {
        const TaxRate rate = reg.taxRate(slot);
        anyRate = anyRate || (rate.method() != 3 && rate.rate() <= TaxRate::kMaxRate);
    }
    if (!anyRate) {
        return missing(tag::kFirstTaxRate);
    }
    reg.setRegDateTime(now);
    if (!reg.computeCheck(modelData().serialNumber(), deviceKey)) {
        return StatusCode::kRegistrationInvalid;
    }
    return StatusCode::kOk;
}

void FiscalizationDocument::setStoredTag(const TagRecord& record) {
    RegData& reg = mutableRegData();
    const tag::Number number = record.tag();
    if (number >= tag::kFirstTaxRate && number <= tag::kLastTaxRate) {
        const TaxRateRecord read = TaxRateRecord::read(record);
        if (read.acceptable()) {
            reg.setTaxRate(number - tag::kFirstTaxRate, read.rate);
        }
        return;
    }
    switch (number) {
        case tag::kArchiveId:
            reg.setArchiveId(record.readU32());
            return;
        case tag::kSettlementAddress:
            reg.setSettlementAddress(record.readText());
            return;
        case tag::kInn:
            reg.setInn(record.readText());
            return;
        case tag::kRegNumber:
            reg.setRegNumber(record.readText());
            return;
        case tag::kUserName:
            reg.setUserName(record.readText());
            return;
        case tag::kSettlementPlace:
            reg.setSettlementPlace(record.readText());
            return;
        case tag::kDocumentDateTime: {
            const auto time = static_cast<std::uint32_t>(record.readTime());
            setDateTime(time);
            reg.setRegDateTime(time);
            return;
        }
        case tag::kCounterBlock:
            previousTotals_ = CounterBlock();
            counters::tlvToCounters(record, &*previousTotals_);
            return;
        default:
            BaseWorkDocument::setStoredTag(record);
            return;
    }
}

Bytes FiscalizationDocument::toStored() const {
    Bytes out = BaseWorkDocument::toStored();
    regData().toTagList().appendTo(out);
    if (previousTotals_) {
        counters::countersToTlv(*previousTotals_, tag::kCounterBlock).appendTo(out);
    }
    return out;
}

Bytes FiscalizationDocument::signData() const {
    Bytes out;
    appendU32(out, regData().checkValue());
    appendU32(out, shift());
    appendU32(out, dateTime());
    return out;
}

Bytes FiscalizationDocument::reportText(Mark mark) const {
    Bytes out = BaseDocument::printHeader();
    if (mark == Mark::Preview) {
        append(out, printtext::line(kPreviewLine, printtext::kCentredBold).render(false));
    } else if (mark == Mark::Copy) {
        append(out, printtext::copyLine().render(false));
    }
    append(out, printtext::render(printtext::blockTotals(
                    previousTotals(), printtext::BlockHeading::SinceRegistration, regData())));
    append(out, printFooter(true));
    return out;
}
