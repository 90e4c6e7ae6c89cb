#include "documents/cashctrldocument.h"

#include "bookkeeping/printtext.h"
#include "codec/statuscode.h"

namespace {

// "Внесение"
constexpr const char* kCashInTitle = "\x82\xAD\xA5\xE1\xA5\xAD\xA8\xA5";
// "Выплата"
constexpr const char* kCashOutTitle = "\x82\xEB\xAF\xAB\xA0\xE2\xA0";
// "\nСМЕНА\t"
constexpr const char* kShiftLine = "\n\x91\x8C\x85\x8D\x80\t";
// "НАЛ.\t"
constexpr const char* kCashLine = "\x8D\x80\x8B.\t";

}  // namespace

CashCtrlDocument::CashCtrlDocument(DocumentType type, const ModelData* model, const RegData* reg,
                                   const Cashier* cashier)
    : BaseWorkDocument(type, model, reg) {
    if (cashier != nullptr) {
        setCashier(*cashier);
    }
}

bool CashCtrlDocument::isComplete() const {
    return BaseWorkDocument::isComplete() && cashAmount_.mantissa() > 0;
}

std::shared_ptr<BaseDocument> CashCtrlDocument::clone() const {
    return copyTo(std::make_shared<CashCtrlDocument>(type(), nullptr, nullptr));
}

void CashCtrlDocument::copyFieldsTo(BaseDocument& other) const {
    BaseWorkDocument::copyFieldsTo(other);
    static_cast<CashCtrlDocument&>(other).cashAmount_ = cashAmount_;
}

std::string CashCtrlDocument::title() const {
    return isCashIn() ? kCashInTitle : kCashOutTitle;
}

Bytes CashCtrlDocument::printHeader() const {
    Bytes out = BaseWorkDocument::printHeader();
    const Bytes shiftLine =
        printtext::line(kShiftLine + std::to_string(shift()), printtext::kNormal).render(false);
    out.insert(out.end(), shiftLine.begin(), shiftLine.end());
    return out;
}

Bytes CashCtrlDocument::printFooter(bool cut) const {
    Bytes out =
        printtext::line(kCashLine + cashAmount_.format(), printtext::kEnlarged).render(false);
    const Bytes footer = BaseWorkDocument::printFooter(cut);
    out.insert(out.end(), footer.begin(), footer.end());
    return out;
}

std::int32_t CashCtrlDocument::finish(std::uint32_t now, const Bytes& /*deviceKey*/,
                                      const Bytes& hostData, tag::Number& missingTag) {
    setDateTime(now);
    if (cashier().name.empty()) {
        missingTag = tag::kCashierName;
        return StatusCode::kMissingTag;
    }
    if (hostData.size() != kAmountBytes) {
        missingTag = tag::kCashPaid;
        return StatusCode::kMissingTag;
    }
    const auto amount = static_cast<std::int64_t>(le::get64(hostData.data()));
    if (amount < 1) {
        return StatusCode::kDrawerShort;
    }
    if (!isCashIn() &&
        static_cast<std::uint64_t>(amount) > environment().shiftValues.cashInDrawer) {
        return StatusCode::kDrawerShort;
    }
    if (isCashIn() && amount > kMaxCashIn) {
        return StatusCode::kCashInTooLarge;
    }
    cashAmount_ = Decimal(Decimal::kAmountScale, amount);
    return StatusCode::kOk;
}

Bytes CashCtrlDocument::closeAnswer() const {
    Bytes out = BaseWorkDocument::closeAnswer();
    appendU16(out, shift());
    appendU64(out, environment().shiftValues.cashInDrawer);
    return out;
}

void CashCtrlDocument::setStoredTag(const TagRecord& record) {
    if (record.tag() == tag::kCashPaid) {
        cashAmount_ =
            Decimal(Decimal::kAmountScale, static_cast<std::int64_t>(record.readVarUInt()));
        return;
    }
    BaseWorkDocument::setStoredTag(record);
}

Bytes CashCtrlDocument::toStored() const {
    Bytes out = BaseWorkDocument::toStored();
    TagRecord::ofVarUInt(tag::kCashPaid, static_cast<std::uint64_t>(cashAmount_.mantissa()))
        .appendTo(out);
    TagRecord::ofU16(tag::kShiftNumber, shift()).appendTo(out);
    return out;
}

Bytes CashCtrlDocument::signData() const {
    Bytes out;
    appendU32(out, regData().checkValue());
    appendU16(out, shift());
    appendU32(out, number());
    appendU32(out, dateTime());
    const std::string text = cashAmount_.format();
    out.insert(out.end(), text.begin(), text.end());
    return out;
}
