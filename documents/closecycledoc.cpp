#include "documents/closecycledoc.h"

#include "bookkeeping/counters.h"
#include "bookkeeping/printtext.h"
#include "codec/statuscode.h"

namespace {

// "Z-Отчет"
constexpr const char* kShiftCloseTitle = "Z-\x8E\xE2\xE7\xA5\xE2";
// "\nСМЕНА\t"
constexpr const char* kShiftLine = "\n\x91\x8C\x85\x8D\x80\t";

}  // namespace

CloseCycleDoc::CloseCycleDoc(const ModelData* model, const RegData* reg, const Cashier* cashier)
    : BaseWorkDocument(DocumentType::ShiftClose, model, reg) {
    if (cashier != nullptr) {
        setCashier(*cashier);
    }
}

std::shared_ptr<BaseDocument> CloseCycleDoc::clone() const {
    // The totals are the archive's to attach; a clone starts without them.
    return copyTo(std::make_shared<CloseCycleDoc>(nullptr, nullptr));
}

std::string CloseCycleDoc::title() const {
    return kShiftCloseTitle;
}

Bytes CloseCycleDoc::printHeader() const {
    Bytes out = BaseWorkDocument::printHeader();
    const Bytes shiftLine =
        printtext::line(kShiftLine + std::to_string(shift()), printtext::kNormal).render(false);
    out.insert(out.end(), shiftLine.begin(), shiftLine.end());
    return out;
}

Bytes CloseCycleDoc::totalsText() const {
    return printtext::render(
        printtext::blockTotals(shiftTotals(), printtext::BlockHeading::Shift, regData()));
}

std::int32_t CloseCycleDoc::finish(std::uint32_t now, const Bytes& /*deviceKey*/,
                                   const Bytes& /*hostData*/, tag::Number& missingTag) {
    setDateTime(now);
    setShift(environment().shiftValues.shiftNumber);
    if (cashier().name.empty()) {
        missingTag = tag::kCashierName;
        return StatusCode::kMissingTag;
    }
    return StatusCode::kOk;
}

Bytes CloseCycleDoc::closeAnswer() const {
    Bytes out = BaseWorkDocument::closeAnswer();
    appendU16(out, shift());
    return out;
}

void CloseCycleDoc::setStoredTag(const TagRecord& record) {
    if (record.tag() == tag::kShiftCounters) {
        shiftTotals_ = CounterBlock();
        counters::tlvToCounters(record, &*shiftTotals_);
        return;
    }
    BaseWorkDocument::setStoredTag(record);
}

Bytes CloseCycleDoc::toStored() const {
    Bytes out = BaseWorkDocument::toStored();
    TagRecord::ofU16(tag::kShiftNumber, shift()).appendTo(out);
    if (shiftTotals_) {
        counters::countersToTlv(*shiftTotals_, tag::kShiftCounters).appendTo(out);
    }
    return out;
}

Bytes CloseCycleDoc::signData() const {
    Bytes out;
    appendU32(out, regData().checkValue());
    appendU32(out, number());
    appendU16(out, shift());
    appendU32(out, dateTime());
    return out;
}
