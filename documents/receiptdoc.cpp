#include "documents/receiptdoc.h"

#include "bookkeeping/printtext.h"
#include "codec/statuscode.h"
#include "codec/taglist.h"
#include "platform/logline.h"
#include "records/taxraterecord.h"
#include "state/printdocument.h"

#include <array>

namespace {

// "ПРОДАЖА", "ПОКУПКА", "ВОЗВРАТ ПРОДАЖИ", "ВОЗВРАТ ПОКУПКИ"
constexpr std::array<const char*, OperationKind::kCount> kOperationNames = {
    "\x8F\x90\x8E\x84\x80\x86\x80",
    "\x8F\x8E\x8A\x93\x8F\x8A\x80",
    "\x82\x8E\x87\x82\x90\x80\x92 \x8F\x90\x8E\x84\x80\x86\x88",
    "\x82\x8E\x87\x82\x90\x80\x92 \x8F\x8E\x8A\x93\x8F\x8A\x88",
};
// "ФИСКАЛЬНЫЙ КАССОВЫЙ ЧЕК НА ТОВАРЫ (УСЛУГИ)"
constexpr const char* kGoodsTitle =
    "\x94\x88\x91\x8A\x80\x8B\x9C\x8D\x9B\x89 \x8A\x80\x91\x91\x8E\x82\x9B\x89 \x97\x85\x8A "
    "\x8D\x80 \x92\x8E\x82\x80\x90\x9B (\x93\x91\x8B\x93\x83\x88)";
// "ФИСКАЛЬНЫЙ КАССОВЫЙ ЧЕК ВЫДАЧИ СРЕДСТВ"
constexpr const char* kPayoutTitle =
    "\x94\x88\x91\x8A\x80\x8B\x9C\x8D\x9B\x89 \x8A\x80\x91\x91\x8E\x82\x9B\x89 \x97\x85\x8A "
    "\x82\x9B\x84\x80\x97\x88 \x91\x90\x85\x84\x91\x92\x82";
constexpr std::array<const char*, OperationKind::kCount> kTitles = {kGoodsTitle, kPayoutTitle,
                                                                    kPayoutTitle, kGoodsTitle};
// " ЧЕК "
constexpr const char* kReceiptWord = " \x97\x85\x8A ";
// "\tСМЕНА "
constexpr const char* kShiftWord = "\t\x91\x8C\x85\x8D\x80 ";
// "\tФД "
constexpr const char* kDocWord = "\t\x94\x84 ";
// "ИТОГО\t"
constexpr const char* kTotalLabel = "\x88\x92\x8E\x83\x8E\t";
// "НАЛИЧНЫМИ\t"
constexpr const char* kCashLabel = "\x8D\x80\x8B\x88\x97\x8D\x9B\x8C\x88\t";
// "БЕЗНАЛИЧНЫМИ\t"
constexpr const char* kCashlessLabel = "\x81\x85\x87\x8D\x80\x8B\x88\x97\x8D\x9B\x8C\x88\t";
// "СДАЧА\t"
constexpr const char* kChangeLabel = "\x91\x84\x80\x97\x80\t";
// "КАССИР\t"
constexpr const char* kCashierLabel = "\x8A\x80\x91\x91\x88\x90\t";

// The receipt's own head records at their largest: receipt number, total,
// cash, card, shift and operation type.
constexpr std::size_t kOwnRecordsRoom = (4 + 2) + 3 * (4 + 8) + (4 + 2) + (4 + 1);

constexpr std::size_t kAmountBytes = 8;

// The host's answer to an item record that holds no whole child record
// shares its number with a malformed cashier header.
constexpr std::int32_t kNoItemChildren = StatusCode::kBadCashierHeader;

std::size_t varUIntBytes(std::uint64_t value) {
    std::size_t bytes = 1;
    while (bytes < 8 && (value >> (8 * bytes)) != 0) {
        ++bytes;
    }
    return bytes;
}

std::int64_t readI64(const Bytes& data, std::size_t at) {
    return static_cast<std::int64_t>(le::get64(data.data() + at));
}

Decimal amount(std::int64_t kopecks) {
    return Decimal(Decimal::kAmountScale, kopecks);
}

Decimal amountOf(const TagRecord& record) {
    return amount(static_cast<std::int64_t>(record.readVarUInt()));
}

std::uint64_t bits(std::int64_t value) {
    return static_cast<std::uint64_t>(value);
}

void append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

TaxRate zeroRate() {
    const std::array<std::uint8_t, TaxRate::kSize> zeros{};
    return TaxRate(zeros.data());
}

}  // namespace

ReceiptDoc::ReceiptDoc(const ModelData* model, const RegData* reg, const Cashier* cashier)
    : BaseWorkDocument(DocumentType::Receipt, model, reg) {
    if (cashier != nullptr) {
        setCashier(*cashier);
    }
}

bool ReceiptDoc::isComplete() const {
    return BaseWorkDocument::isComplete() && receiptNumber_ != 0;
}

std::shared_ptr<BaseDocument> ReceiptDoc::clone() const {
    return copyTo(std::make_shared<ReceiptDoc>(nullptr, nullptr));
}

void ReceiptDoc::copyFieldsTo(BaseDocument& other) const {
    BaseWorkDocument::copyFieldsTo(other);
    auto& receipt = static_cast<ReceiptDoc&>(other);
    receipt.operationType_ = operationType_;
    receipt.receiptNumber_ = receiptNumber_;
    receipt.total_ = total_;
    receipt.cash_ = cash_;
    receipt.cashless_ = cashless_;
    receipt.change_ = change_;
    receipt.items_ = items_;
    receipt.sectionCache_ = sectionCache_;
    receipt.taxCache_ = taxCache_;
    receipt.taxSums_ = taxSums_;
    receipt.sectionSums_ = sectionSums_;
    receipt.discountCache_ = discountCache_;
    receipt.itemBytes_ = itemBytes_;
    receipt.sectionRecordBytes_ = sectionRecordBytes_;
    receipt.itemCursor_ = -1;
    receipt.repointItems();
}

void ReceiptDoc::repointItems() {
    for (ReceiptOperation& item : items_) {
        if (item.section() != nullptr) {
            item.setSection(&sectionCache_[item.section()->number()]);
        }
        if (item.taxRate() != nullptr) {
            item.setTaxRate(&taxCache_[item.taxNumber()]);
        }
        if (item.discount() != nullptr) {
            item.setDiscount(&discountCache_[item.discount()->number]);
        }
    }
}

std::string ReceiptDoc::operationName() const {
    return counters::hasEntry(operationType_) ? kOperationNames[operationType_] : std::string();
}

std::string ReceiptDoc::title() const {
    return counters::hasEntry(operationType_) ? kTitles[operationType_] : std::string();
}

std::int32_t ReceiptDoc::begin(const Bytes& hostData) {
    if (hostData.empty()) {
        return StatusCode::kBadOperation;
    }
    operationType_ = hostData[0];
    if (operationType_ > kLastOperationType) {
        return StatusCode::kBadOperation;
    }
    const std::int32_t result =
        BaseWorkDocument::begin(Bytes(hostData.begin() + 1, hostData.end()));
    const bool sale =
        operationType_ == OperationKind::kSale || operationType_ == OperationKind::kPurchase;
    const bool refund = operationType_ == OperationKind::kSaleReturn ||
                        operationType_ == OperationKind::kPurchaseReturn;
    if ((sale && !hasRights(cashier(), Rights::kSales)) ||
        (refund && !hasRights(cashier(), Rights::kReturns))) {
        return StatusCode::kNoRight;
    }
    receiptNumber_ = static_cast<std::uint16_t>(environment().shiftValues.receiptCounter + 1);
    return result;
}

const TaxRate* ReceiptDoc::lookUpTaxRate(int number) {
    if (number < 1 || number > static_cast<int>(RegData::kTaxRateSlots)) {
        return nullptr;
    }
    const auto key = static_cast<std::uint8_t>(number);
    const auto cached = taxCache_.find(key);
    if (cached != taxCache_.end()) {
        return &cached->second;
    }
    const TaxRate rate = regData().taxRate(static_cast<std::size_t>(number - 1));
    if (!rate.inUse()) {
        return nullptr;
    }
    return &taxCache_.emplace(key, rate).first->second;
}

const Section* ReceiptDoc::lookUpSection(int number) {
    if (!Section::isNumber(number)) {
        return nullptr;
    }
    const auto key = static_cast<std::uint8_t>(number);
    const auto cached = sectionCache_.find(key);
    if (cached != sectionCache_.end()) {
        return &cached->second;
    }
    Section section;
    if (!environment().section || !environment().section(number, section) || !section.isValid()) {
        return nullptr;
    }
    sectionRecordBytes_ += sectionToTags(section).serialisedSize();
    return &sectionCache_.emplace(key, section).first->second;
}

const Discount* ReceiptDoc::lookUpDiscount(int number) {
    if (!Discount::isNumber(number)) {
        return nullptr;
    }
    const auto key = static_cast<std::uint8_t>(number);
    const auto cached = discountCache_.find(key);
    if (cached != discountCache_.end()) {
        return &cached->second;
    }
    Discount discount;
    if (!environment().discount || !environment().discount(number, discount) ||
        !discount.isValid()) {
        return nullptr;
    }
    discount.number = key;
    return &discountCache_.emplace(key, discount).first->second;
}

std::size_t ReceiptDoc::taxRecordsBytes(const ChangedSum& changed) const {
    std::size_t bytes = 0;
    for (const auto& [number, rate] : taxCache_) {
        const auto sum = taxSums_.find(number);
        std::int64_t value = sum == taxSums_.end() ? 0 : sum->second.mantissa();
        if (changed && changed->first == number) {
            value = changed->second.mantissa();
        }
        bytes += TagRecord::kHeaderBytes + (TagRecord::kHeaderBytes + 1) +
                 (TagRecord::kHeaderBytes + 2) + (TagRecord::kHeaderBytes + rate.name().size()) +
                 (TagRecord::kHeaderBytes + varUIntBytes(bits(value)));
    }
    return bytes;
}

std::size_t ReceiptDoc::archiveBytes() const {
    return storedHeader(0).size() + kOwnRecordsRoom + taxRecordsBytes(std::nullopt) +
           sectionRecordBytes_ + itemBytes_;
}

std::int32_t ReceiptDoc::addTag(const TagRecord& record, Bytes& printText) {
    printText.clear();
    if (record.tag() != tag::kReceiptItem) {
        return StatusCode::kTagNotAccepted;
    }
    bool whole = false;
    const TagList children = record.readList(&whole);
    // A truncated last child would leave the item with whatever was read.
    if (children.empty() || !whole) {
        return kNoItemChildren;
    }
    ReceiptOperation item;
    item.setRounding(environment().rounding);
    bool sectionGiven = false;
    for (const TagRecord& child : children) {
        switch (child.tag()) {
            case tag::kTaxRateIndex: {
                const std::uint8_t number = child.readByte();
                const TaxRate* rate = lookUpTaxRate(number);
                if (rate == nullptr) {
                    return StatusCode::kBadTaxRate;
                }
                item.setTaxRate(rate);
                item.setTaxNumber(number);
                break;
            }
            case tag::kItemName:
                item.setName(child.readText());
                break;
            case tag::kItemCode:
                item.setCode(child.readText());
                break;
            case tag::kItemExtraText:
                item.setExtraText(child.readText());
                break;
            case tag::kQuantityUnit:
                item.setUnit(child.readText());
                break;
            case tag::kQuantity:
                item.setQuantity(child.readVarDecimal());
                break;
            case tag::kPrice:
                item.setPrice(amountOf(child));
                break;
            case tag::kDiscountAmount:
                item.setStoredDiscount(amountOf(child));
                break;
            case tag::kSectionNumber: {
                bool oneByte = false;
                const std::uint8_t number = child.readByte(&oneByte);
                const Section* section =
                    oneByte ? lookUpSection(number == 0 ? Section::kFirstNumber : number) : nullptr;
                if (section == nullptr) {
                    return StatusCode::kBadSection;
                }
                item.setSection(section);
                sectionGiven = true;
                break;
            }
            case tag::kDiscountNumber: {
                const Discount* discount = lookUpDiscount(child.readByte());
                if (discount == nullptr) {
                    return StatusCode::kBadDiscount;
                }
                item.setDiscount(discount);
                break;
            }
            default:
                platform::logLine("UNKNOWN TAG " + std::to_string(child.tag()) + " " +
                                  child.valueHex());
                return StatusCode::kBadRequest;
        }
    }
    if (!sectionGiven) {
        const Section* section = lookUpSection(Section::kFirstNumber);
        if (section == nullptr) {
            return StatusCode::kBadSection;
        }
        item.setSection(section);
    }
    if (!item.isValid()) {
        return StatusCode::kItemInvalid;
    }
    const Decimal lineTotal = item.lineTotal();
    std::int64_t newTotal = 0;
    if (__builtin_add_overflow(total_.mantissa(), lineTotal.mantissa(), &newTotal)) {
        return StatusCode::kItemInvalid;
    }
    const Decimal tax = item.taxAmount();
    const auto taxed = taxSums_.find(item.taxNumber());
    const Decimal newTaxSum = taxed == taxSums_.end()
                                  ? tax
                                  : amount(static_cast<std::int64_t>(
                                        bits(taxed->second.mantissa()) + bits(tax.mantissa())));

    // The archive writes the head, the tax and section records and every
    // item; a receipt it could not store must not take the item, while one
    // that fits can always be ended, whatever its payments.
    const std::size_t itemRecordBytes = item.toStored().serialisedSize();
    const std::size_t archiveSize = storedHeader(0).size() + kOwnRecordsRoom +
                                    taxRecordsBytes(ChangedSum({item.taxNumber(), newTaxSum})) +
                                    sectionRecordBytes_ + itemBytes_ + itemRecordBytes;
    if (archiveSize > kMaxStoredSize) {
        return StatusCode::kDocumentTooLarge;
    }

    itemBytes_ += itemRecordBytes;
    total_ = Decimal::add(total_, lineTotal);
    taxSums_[item.taxNumber()] = newTaxSum;
    addToSectionSum(item.section()->number(), lineTotal);
    printText = item.printText(environment().itemLayout);
    items_.push_back(std::move(item));
    return StatusCode::kOk;
}

std::int32_t ReceiptDoc::finish(std::uint32_t now, const Bytes& /*deviceKey*/,
                                const Bytes& hostData, tag::Number& missingTag) {
    setDateTime(now);
    if (cashier().name.empty()) {
        missingTag = tag::kCashierName;
        return StatusCode::kMissingTag;
    }
    if (hostData.size() < kAmountBytes) {
        missingTag = tag::kCashPaid;
        return StatusCode::kMissingTag;
    }
    if (hostData.size() != 2 * kAmountBytes) {
        missingTag = tag::kCardPaid;
        return StatusCode::kMissingTag;
    }
    if (items_.empty()) {
        missingTag = tag::kReceiptItem;
        return StatusCode::kMissingTag;
    }
    if (operationType_ > kLastOperationType) {
        return StatusCode::kBadOperation;
    }
    const std::int64_t cashGiven = readI64(hostData, 0);
    const std::int64_t cardGiven = readI64(hostData, kAmountBytes);
    // A negative amount would pass every sum below and put money into the
    // drawer that nobody paid.
    if (cashGiven < 0 || cardGiven < 0) {
        return StatusCode::kBadRequest;
    }
    cash_ = amount(cashGiven);
    cashless_ = amount(cardGiven);
    const std::uint64_t drawer = environment().shiftValues.cashInDrawer;
    const std::int64_t total = total_.mantissa();
    if (cashGiven == 0 && cardGiven == 0) {
        cash_ = amount(total);
    }
    const std::uint64_t paid = bits(cash_.mantissa()) + bits(cashless_.mantissa());
    if (paid < bits(total)) {
        return StatusCode::kPaymentShort;
    }
    if (cashless_.mantissa() > total) {
        return StatusCode::kPaymentTooLarge;
    }
    if (!isIncoming()) {
        if (paid > bits(total)) {
            return StatusCode::kPaymentTooLarge;
        }
        if (drawer < bits(cash_.mantissa())) {
            return StatusCode::kDrawerShort;
        }
    } else if (total > kMaxIncomingTotal) {
        return StatusCode::kPaymentTooLarge;
    }
    change_ = amount(0);
    if (isIncoming() && paid > bits(total)) {
        // The card covers part of the total; what the cash gives beyond the
        // rest comes back.
        const std::int64_t change = cash_.mantissa() - (total - cashless_.mantissa());
        change_ = amount(change);
        cash_ = amount(cash_.mantissa() - change);
    }
    return StatusCode::kOk;
}

void ReceiptDoc::appendOwnRecords(Bytes& out, std::int64_t total, std::int64_t cash,
                                  std::int64_t cashless) const {
    TagRecord::ofU16(tag::kReceiptNumber, receiptNumber_).appendTo(out);
    TagRecord::ofVarUInt(tag::kReceiptTotal, bits(total)).appendTo(out);
    if (cash > 0) {
        TagRecord::ofVarUInt(tag::kCashPaid, bits(cash)).appendTo(out);
    }
    if (cashless > 0) {
        TagRecord::ofVarUInt(tag::kCardPaid, bits(cashless)).appendTo(out);
    }
    TagRecord::ofU16(tag::kShiftNumber, shift()).appendTo(out);
    TagRecord::ofByte(tag::kOperationType, operationType_).appendTo(out);
}

Bytes ReceiptDoc::toStored() const {
    Bytes out = storedHeader(fiscalSign());
    appendOwnRecords(out, total_.mantissa(), cash_.mantissa(), cashless_.mantissa());
    return out;
}

Bytes ReceiptDoc::signData() const {
    Bytes out = storedHeader(0);
    appendOwnRecords(out, total_.mantissa(), cash_.mantissa(), cashless_.mantissa());
    appendU32(out, regData().checkValue());
    return out;
}

Bytes ReceiptDoc::taxRecords() const {
    Bytes out;
    for (const auto& [number, rate] : taxCache_) {
        const auto sum = taxSums_.find(number);
        taxRateToRecord(number - 1u, rate, sum == taxSums_.end() ? 0 : sum->second.mantissa())
            .appendTo(out);
    }
    return out;
}

Bytes ReceiptDoc::sectionRecords() const {
    Bytes out;
    for (const auto& entry : sectionCache_) {
        sectionToTags(entry.second).appendTo(out);
    }
    return out;
}

Bytes ReceiptDoc::firstItemRecord() {
    itemCursor_ = -1;
    return nextItemRecord();
}

Bytes ReceiptDoc::nextItemRecord() {
    ++itemCursor_;
    if (itemCursor_ < 0 || static_cast<std::size_t>(itemCursor_) >= items_.size()) {
        return {};
    }
    return items_[static_cast<std::size_t>(itemCursor_)].toStored().serialise();
}

Bytes ReceiptDoc::storedSegments() {
    Bytes out = toStored();
    append(out, taxRecords());
    append(out, sectionRecords());
    for (Bytes item = firstItemRecord(); !item.empty(); item = nextItemRecord()) {
        append(out, item);
    }
    return out;
}

void ReceiptDoc::setStoredTag(const TagRecord& record) {
    const tag::Number number = record.tag();
    if (number >= tag::kFirstTaxRate && number <= tag::kLastTaxRate) {
        const TaxRateRecord read = TaxRateRecord::read(record);
        const auto rateNumber = static_cast<std::uint8_t>(number - tag::kFirstTaxRate + 1);
        taxCache_[rateNumber] = read.rate;
        taxSums_.emplace(rateNumber, amount(read.sum.value_or(0)));
        return;
    }
    switch (number) {
        case tag::kReceiptItem: {
            ReceiptOperation item;
            item.setRounding(environment().rounding);
            std::uint8_t sectionNumber = 0;
            std::uint8_t taxNumber = 0;
            item.setStorageTag(record, sectionNumber, taxNumber);
            if (sectionCache_.find(sectionNumber) == sectionCache_.end()) {
                sectionCache_.emplace(sectionNumber, Section(sectionNumber));
                sectionRecordBytes_ += sectionToTags(Section(sectionNumber)).serialisedSize();
            }
            item.setSection(&sectionCache_[sectionNumber]);
            item.setTaxRate(&taxCache_.emplace(taxNumber, zeroRate()).first->second);
            // The stored form keeps no section sums: they come back from the
            // lines, so that a receipt read back counts as it did live.
            addToSectionSum(sectionNumber, item.lineTotal());
            itemBytes_ += record.serialisedSize();
            items_.push_back(std::move(item));
            return;
        }
        case tag::kSection: {
            Section section;
            if (sectionFromTags(record, section)) {
                sectionCache_[section.number()] = section;
                sectionRecordBytes_ = sectionRecords().size();
            }
            return;
        }
        case tag::kReceiptTotal:
            total_ = amountOf(record);
            return;
        case tag::kCashPaid:
            cash_ = amountOf(record);
            return;
        case tag::kCardPaid:
            cashless_ = amountOf(record);
            return;
        case tag::kReceiptNumber:
            receiptNumber_ = record.readU16();
            return;
        case tag::kOperationType:
            operationType_ = record.readByte();
            return;
        default:
            BaseWorkDocument::setStoredTag(record);
            return;
    }
}

void ReceiptDoc::addToSectionSum(std::uint8_t section, const Decimal& lineTotal) {
    const auto sum = sectionSums_.find(section);
    if (sum == sectionSums_.end()) {
        sectionSums_.emplace(section, lineTotal);
    } else {
        Decimal::addTo(sum->second, lineTotal);
    }
}

Bytes ReceiptDoc::closeAnswer() const {
    Bytes out = BaseWorkDocument::closeAnswer();
    appendU16(out, shift());
    appendU16(out, receiptNumber_);
    appendU64(out, bits(total_.mantissa()));
    appendU64(out, bits(change_.mantissa()));
    return out;
}

Bytes ReceiptDoc::stateSummary() const {
    Bytes out{typeByte(), operationType_};
    appendU16(out, receiptNumber_);
    appendU16(out, static_cast<std::uint16_t>(items_.size()));
    appendU64(out, bits(total_.mantissa()));
    return out;
}

Bytes ReceiptDoc::printHeader() const {
    Bytes out = BaseWorkDocument::printHeader();
    append(out, printtext::line(operationName() + kReceiptWord + std::to_string(receiptNumber_) +
                                    kShiftWord + std::to_string(shift()),
                                printtext::kNormal)
                    .render(false));
    return out;
}

Bytes ReceiptDoc::taxLines() const {
    PrintDocument lines = PrintDocument::make(printtext::style(printtext::kNormal));
    for (const auto& [number, rate] : taxCache_) {
        const auto sum = taxSums_.find(number);
        if (sum != taxSums_.end()) {
            lines.addLine(rate.name() + "\t" + sum->second.format());
        }
    }
    return lines.lines().empty() ? Bytes() : lines.render(false);
}

Bytes ReceiptDoc::printFooter(bool cut) const {
    Bytes out = printtext::line(kTotalLabel + total_.format(), printtext::kEnlarged,
                                printtext::kLargeCharFont)
                    .render(false);
    const Decimal handedOver = Decimal::add(cash_, change_);
    PrintDocument payments = PrintDocument::make(printtext::style(printtext::kNormal));
    if (handedOver.mantissa() > 0) {
        payments.addLine(kCashLabel + handedOver.format());
    }
    if (cashless_.mantissa() > 0) {
        payments.addLine(kCashlessLabel + cashless_.format());
    }
    if (!payments.lines().empty()) {
        append(out, payments.render(false));
    }
    if (change_.mantissa() > 0) {
        append(
            out,
            printtext::line(kChangeLabel + change_.format(), printtext::kEnlarged).render(false));
    }
    append(out, taxLines());
    out.push_back('\n');
    append(out, BaseWorkDocument::printFooter(cut));
    return out;
}

Bytes ReceiptDoc::tapeHeader() const {
    PrintDocument doc = PrintDocument::make(printtext::style(printtext::kNormal));
    doc.addLine(kCashierLabel + cashier().name);
    doc.addLine(operationName() + kReceiptWord + std::to_string(receiptNumber_) + kDocWord +
                std::to_string(number()));
    return doc.render(false);
}

Bytes ReceiptDoc::tapeTotals() const {
    PrintDocument doc = PrintDocument::make(printtext::style(printtext::kNormal));
    doc.addLine(kTotalLabel + total_.format());
    doc.addLine(kCashLabel + Decimal::add(cash_, change_).format());
    doc.addLine(kCashlessLabel + cashless_.format());
    Bytes out = doc.render(false);
    append(out, taxLines());
    return out;
}

counters::ReceiptCounts ReceiptDoc::counts() const {
    counters::ReceiptCounts result;
    result.kind = operationType_;
    result.total = total_.mantissa();
    result.cash = cash_.mantissa();
    result.cashless = cashless_.mantissa();
    for (const auto& [number, sum] : taxSums_) {
        result.taxes.emplace(number, sum.mantissa());
    }
    for (const auto& [number, sum] : sectionSums_) {
        result.sections.emplace(number, sum.mantissa());
    }
    return result;
}

void ReceiptDoc::addToCounterBlock(CounterBlock& block) const {
    counters::addToCounterBlock(block, counts());
}

void ReceiptDoc::addToCounterSummary(CounterSummary& summary) const {
    counters::addToCounterSummary(summary, counts());
}

void ReceiptDoc::addToSectionTotals(SectionTotals& record) const {
    counters::addToSectionTotals(record, counts());
}
