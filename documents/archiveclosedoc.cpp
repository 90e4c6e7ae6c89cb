/*
 * Builds, signs and stores the report on closing the archive, adding two optional counter sets to
 * the common document fields. finish stamps the time and shift and insists on a cashier name.
 * toStored and setStoredTag mirror each other, so a tag written by one has to be understood by the
 * other or by the base class.
 */
#include "documents/archiveclosedoc.h"

#include "bookkeeping/counters.h"
#include "bookkeeping/printtext.h"
#include "codec/statuscode.h"

namespace {

// "Отчет о закрытии архива"
constexpr const char* kArchiveCloseTitle =
    "\x8E\xE2\xE7\xA5\xE2 \xAE \xA7\xA0\xAA\xE0\xEB\xE2\xA8\xA8 \xA0\xE0\xE5\xA8\xA2\xA0";

}  // namespace

ArchiveCloseDoc::ArchiveCloseDoc(const ModelData* model, const RegData* reg, const Cashier* cashier)
    : BaseWorkDocument(DocumentType::ArchiveClose, model, reg) {
    if (cashier != nullptr) {
        setCashier(*cashier);
    }
}

std::shared_ptr<BaseDocument> ArchiveCloseDoc::clone() const {
    return copyTo(std::make_shared<ArchiveCloseDoc>(nullptr, nullptr));
}

std::string ArchiveCloseDoc::title() const {
    return kArchiveCloseTitle;
}

// missingTag is written only when the name is missing. Time and shift are set before that check,
// so they change even when the call is refused.
std::int32_t ArchiveCloseDoc::finish(std::uint32_t now, const Bytes& /*deviceKey*/,
                                     const Bytes& /*hostData*/, tag::Number& missingTag) {
    setDateTime(now);
    setShift(environment().shiftValues.shiftNumber);
    if (cashier().name.empty()) {
        missingTag = tag::kCashierName;
        return StatusCode::kMissingTag;
    }
    return StatusCode::kOk;
}

void ArchiveCloseDoc::setStoredTag(const TagRecord& record) {
    if (record.tag() == tag::kCounterSummary) {
        // A fresh set gives tlvToCounters something to fill and makes a repeated record replace
        // the earlier one.
        archiveTotals_ = CounterSummary();
        counters::tlvToCounters(record, &*archiveTotals_);
        return;
    }
    if (record.tag() == tag::kCounterBlock) {
        sinceRegistration_ = CounterBlock();
        counters::tlvToCounters(record, &*sinceRegistration_);
        return;
    }
    BaseWorkDocument::setStoredTag(record);
}

Bytes ArchiveCloseDoc::toStored() const {
    Bytes out = BaseWorkDocument::toStored();
    // The base class reads this tag back but does not write it, so without this line the shift
    // would be lost in storage.
    TagRecord::ofU16(tag::kShiftNumber, shift()).appendTo(out);
    if (sinceRegistration_) {
        counters::countersToTlv(*sinceRegistration_, tag::kCounterBlock).appendTo(out);
    }
    if (archiveTotals_) {
        counters::countersToTlv(*archiveTotals_).appendTo(out);
    }
    return out;
}

// Three 32-bit values, 12 bytes in all. Changing their order or width would make the signs of
// stored reports fail verifySign.
Bytes ArchiveCloseDoc::signData() const {
    Bytes out;
    appendU32(out, regData().checkValue());
    appendU32(out, number());
    appendU32(out, dateTime());
    return out;
}

Bytes ArchiveCloseDoc::countersText() const {
    Bytes out = printtext::render(printtext::blockTotals(
        sinceRegistration(), printtext::BlockHeading::SinceRegistration, regData()));
    const Bytes summary = printtext::render(printtext::summaryTotals(archiveTotals()));
    out.insert(out.end(), summary.begin(), summary.end());
    return out;
}
