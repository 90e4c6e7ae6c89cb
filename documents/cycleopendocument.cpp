#include "documents/cycleopendocument.h"

#include "bookkeeping/printtext.h"
#include "codec/statuscode.h"
#include "state/printdocument.h"

namespace {

// "Открытие смены"
constexpr const char* kShiftOpenTitle = "\x8E\xE2\xAA\xE0\xEB\xE2\xA8\xA5 \xE1\xAC\xA5\xAD\xEB";
// "\nСМЕНА\t"
constexpr const char* kShiftLine = "\n\x91\x8C\x85\x8D\x80\t";
// "НАЛ. В КАССЕ\t"
constexpr const char* kDrawerLine = "\x8D\x80\x8B. \x82 \x8A\x80\x91\x91\x85\t";

std::uint16_t nextShift(const DocumentEnvironment& environment) {
    return static_cast<std::uint16_t>(environment.shiftValues.shiftNumber + 1);
}

}  // namespace

CycleOpenDocument::CycleOpenDocument(const ModelData* model, const RegData* reg,
                                     const Cashier* cashier)
    : BaseWorkDocument(DocumentType::ShiftOpen, model, reg) {
    if (cashier != nullptr) {
        setCashier(*cashier);
    }
}

std::shared_ptr<BaseDocument> CycleOpenDocument::clone() const {
    return copyTo(std::make_shared<CycleOpenDocument>(nullptr, nullptr));
}

void CycleOpenDocument::copyFieldsTo(BaseDocument& other) const {
    BaseWorkDocument::copyFieldsTo(other);
    static_cast<CycleOpenDocument&>(other).cashInDrawer_ = cashInDrawer_;
}

std::string CycleOpenDocument::title() const {
    return kShiftOpenTitle;
}

Bytes CycleOpenDocument::printHeader() const {
    Bytes out = BaseWorkDocument::printHeader();
    PrintDocument lines = PrintDocument::make(printtext::style(printtext::kNormal));
    lines.addLine(kShiftLine + std::to_string(shift()));
    lines.addLine(kDrawerLine + cashInDrawer_.format());
    const Bytes rendered = lines.render(false);
    out.insert(out.end(), rendered.begin(), rendered.end());
    return out;
}

std::int32_t CycleOpenDocument::begin(const Bytes& hostData) {
    const std::int32_t result = BaseWorkDocument::begin(hostData);
    setShift(nextShift(environment()));
    cashInDrawer_ = Decimal(Decimal::kAmountScale,
                            static_cast<std::int64_t>(environment().shiftValues.cashInDrawer));
    return result;
}

std::int32_t CycleOpenDocument::finish(std::uint32_t now, const Bytes& /*deviceKey*/,
                                       const Bytes& /*hostData*/, tag::Number& missingTag) {
    setDateTime(now);
    setShift(nextShift(environment()));
    if (cashier().name.empty()) {
        missingTag = tag::kCashierName;
        return StatusCode::kMissingTag;
    }
    return StatusCode::kOk;
}

Bytes CycleOpenDocument::closeAnswer() const {
    Bytes out = BaseWorkDocument::closeAnswer();
    appendU16(out, shift());
    return out;
}

void CycleOpenDocument::setStoredTag(const TagRecord& record) {
    if (record.tag() == tag::kCashInDrawer) {
        cashInDrawer_ =
            Decimal(Decimal::kAmountScale, static_cast<std::int64_t>(record.readVarUInt()));
        return;
    }
    BaseWorkDocument::setStoredTag(record);
}

Bytes CycleOpenDocument::toStored() const {
    Bytes out = BaseWorkDocument::toStored();
    TagRecord::ofU16(tag::kShiftNumber, shift()).appendTo(out);
    TagRecord::ofVarUInt(tag::kCashInDrawer, static_cast<std::uint64_t>(cashInDrawer_.mantissa()))
        .appendTo(out);
    return out;
}

Bytes CycleOpenDocument::signData() const {
    Bytes out;
    appendU32(out, regData().checkValue());
    appendU16(out, shift());
    appendU32(out, number());
    appendU32(out, dateTime());
    return out;
}
