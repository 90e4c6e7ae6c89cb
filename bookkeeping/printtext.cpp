#include "bookkeeping/printtext.h"

#include "codec/decimal.h"
#include "platform/localtime.h"

#include <array>

namespace printtext {

namespace {

// "ИНН\t"
constexpr const char* kInnLabel = "\x88\x8D\x8D\t";
// "ФН\t"
constexpr const char* kRegNumberLabel = "\x94\x8D\t";
// "(КОПИЯ)"
constexpr const char* kCopyText = "(\x8A\x8E\x8F\x88\x9F)";
// "ИТОГИ СМЕНЫ"
constexpr const char* kShiftTotalsHeading = "\x88\x92\x8E\x83\x88 \x91\x8C\x85\x8D\x9B";
// "ИТОГО С ПОСЛЕДНЕЙ РЕГИСТРАЦИИ"
constexpr const char* kSinceRegistrationHeading =
    "\x88\x92\x8E\x83\x8E \x91 \x8F\x8E\x91\x8B\x85\x84\x8D\x85\x89 "
    "\x90\x85\x83\x88\x91\x92\x90\x80\x96\x88\x88";
// "ГРОСС ИТОГИ"
constexpr const char* kSummaryHeading = "\x83\x90\x8E\x91\x91 \x88\x92\x8E\x83\x88";
// "ИТОГИ ПО ОТДЕЛАМ"
constexpr const char* kSectionsHeading =
    "\x88\x92\x8E\x83\x88 \x8F\x8E \x8E\x92\x84\x85\x8B\x80\x8C";
// "СМЕН\t"
constexpr const char* kShiftsLabel = "\x91\x8C\x85\x8D\t";
// "ВНЕСЕНИЙ "
constexpr const char* kCashInLabel = "\x82\x8D\x85\x91\x85\x8D\x88\x89 ";
// "ВЫПЛАТ "
constexpr const char* kCashOutLabel = "\x82\x9B\x8F\x8B\x80\x92 ";
// "\tНА "
constexpr const char* kOnLabel = "\t\x8D\x80 ";
// " НА\t"
constexpr const char* kOnSuffix = " \x8D\x80\t";
// "ВСЕГО ЧЕКОВ\t"
constexpr const char* kReceiptsLabel = "\x82\x91\x85\x83\x8E \x97\x85\x8A\x8E\x82\t";
// "НАЛ. В КАССЕ\t"
constexpr const char* kDrawerLabel = "\x8D\x80\x8B. \x82 \x8A\x80\x91\x91\x85\t";
// "НАЛИЧНЫМИ\t"
constexpr const char* kCashLabel = "\x8D\x80\x8B\x88\x97\x8D\x9B\x8C\x88\t";
// "БЕЗНАЛИЧНЫМИ\t"
constexpr const char* kCashlessLabel = "\x81\x85\x87\x8D\x80\x8B\x88\x97\x8D\x9B\x8C\x88\t";
// "НАЛОГ "
constexpr const char* kTaxLabel = "\x8D\x80\x8B\x8E\x83 ";
// "ОТДЕЛ "
constexpr const char* kSectionLabel = "\x8E\x92\x84\x85\x8B ";

// "ПРОДАЖ", "ПОКУПОК", "ВОЗВРАТОВ ПРОДАЖ", "ВОЗВРАТОВ ПОКУПОК"
constexpr std::array<const char*, OperationKind::kCount> kKindWords = {
    "\x8F\x90\x8E\x84\x80\x86",
    "\x8F\x8E\x8A\x93\x8F\x8E\x8A",
    "\x82\x8E\x87\x82\x90\x80\x92\x8E\x82 \x8F\x90\x8E\x84\x80\x86",
    "\x82\x8E\x87\x82\x90\x80\x92\x8E\x82 \x8F\x8E\x8A\x93\x8F\x8E\x8A",
};

std::string number(unsigned value) {
    return std::to_string(value);
}

std::string number(int value) {
    return std::to_string(value);
}

// The lines both counter layouts print for the cash in and out counts.
void addCashLines(PrintDocument& doc, std::uint16_t inCount, std::int64_t inTotal,
                  std::uint16_t outCount, std::int64_t outTotal) {
    doc.addLine(kCashInLabel + number(int{inCount}) + kOnLabel + amountText(inTotal));
    doc.addLine(kCashOutLabel + number(int{outCount}) + kOnLabel + amountText(outTotal));
}

// One entry of either layout: its first line always, the payments (and,
// given a block, its taxes) only when it counted anything. The word is the
// entry's position's, whatever kind byte the record holds.
template <typename Layout>
PrintDocument entryPiece(const Layout& layout, std::size_t entry, const CounterBlock* block,
                         const RegData* reg) {
    PrintDocument piece = PrintDocument::make(style(kNormal));
    const std::uint32_t count = layout.count(entry);
    piece.addLine(operationKindWord(entry) + " " + number(unsigned{count}) + kOnLabel +
                  amountText(layout.total(entry)));
    if (count == 0) {
        return piece;
    }
    piece.addLine(kCashLabel + amountText(layout.cash(entry)));
    piece.addLine(kCashlessLabel + amountText(layout.cashless(entry)));
    if (block == nullptr || reg == nullptr) {
        return piece;
    }
    for (std::size_t rate = 1; rate <= CounterBlock::kTaxRates; ++rate) {
        const std::int64_t sum = block->tax(entry, rate);
        if (sum <= 0) {
            continue;
        }
        const TaxRate slot = reg->taxRate(rate - 1);
        const std::string label =
            slot.inUse() ? slot.name() : kTaxLabel + number(static_cast<int>(rate));
        piece.addLine(label + "\t" + amountText(sum));
    }
    return piece;
}

}  // namespace

PrintStyle style(std::uint8_t flags, std::uint8_t font) {
    PrintStyle result = PrintStyle::defaultStyle();
    result.setFont(font).setFlags(flags);
    return result;
}

PrintDocument line(const std::string& text, std::uint8_t flags, std::uint8_t font) {
    PrintDocument doc = PrintDocument::make(style(flags, font));
    doc.addLine(text);
    return doc;
}

std::string amountText(std::int64_t kopecks) {
    return Decimal(Decimal::kAmountScale, kopecks).format();
}

std::string dateTimeText(std::uint32_t secondsSinceEpoch) {
    return platform::LocalTime::text(secondsSinceEpoch, "%d.%m.%Y %H:%M:%S");
}

std::optional<PrintDocument> headingBlock(const RegData& reg) {
    if (!reg.isValid()) {
        return std::nullopt;
    }
    PrintDocument block = PrintDocument::make(style(kCentred));
    block.addLine(reg.userName());
    block.addLine(reg.settlementPlace());
    block.addLine(reg.settlementAddress());
    return block;
}

std::optional<PrintDocument> requisitesBlock(const RegData& reg) {
    if (!reg.isValid()) {
        return std::nullopt;
    }
    PrintDocument block = PrintDocument::make(PrintStyle::defaultStyle());
    block.addLine(kInnLabel + reg.inn());
    block.addLine(kRegNumberLabel + reg.regNumber());
    return block;
}

PrintDocument modelLine(const ModelData& model) {
    return line(model.modelName() + "\t" + model.serialNumber(), kNormal);
}

PrintDocument copyLine() {
    return line(kCopyText, kCentredBold);
}

std::string operationKindWord(std::size_t kind) {
    return kind < kKindWords.size() ? kKindWords[kind] : std::string();
}

std::vector<PrintDocument> blockTotals(const CounterBlock* block, BlockHeading heading,
                                       const RegData& reg) {
    std::vector<PrintDocument> pieces;
    if (block == nullptr) {
        return pieces;
    }
    const bool sinceRegistration = heading == BlockHeading::SinceRegistration;
    pieces.push_back(
        line(sinceRegistration ? kSinceRegistrationHeading : kShiftTotalsHeading, kCentred));
    PrintDocument head = PrintDocument::make(style(kNormal));
    if (sinceRegistration) {
        head.addLine(kShiftsLabel + number(int{block->head()}));
    }
    addCashLines(head, block->cashInCount(), block->cashInTotal(), block->cashOutCount(),
                 block->cashOutTotal());
    head.addLine(kReceiptsLabel + number(unsigned{block->receiptCount()}));
    head.addLine(kDrawerLabel + amountText(block->cashBalance()));
    pieces.push_back(std::move(head));
    for (std::size_t entry = 0; entry < OperationKind::kCount; ++entry) {
        pieces.push_back(entryPiece(*block, entry, block, &reg));
    }
    return pieces;
}

std::vector<PrintDocument> summaryTotals(const CounterSummary* summary) {
    std::vector<PrintDocument> pieces;
    if (summary == nullptr) {
        return pieces;
    }
    pieces.push_back(line(kSummaryHeading, kCentred));
    PrintDocument head = PrintDocument::make(style(kNormal));
    head.addLine(kShiftsLabel + number(int{summary->head()}));
    addCashLines(head, summary->cashInCount(), summary->cashInTotal(), summary->cashOutCount(),
                 summary->cashOutTotal());
    head.addLine(kReceiptsLabel + number(unsigned{summary->receiptCount()}));
    pieces.push_back(std::move(head));
    for (std::size_t entry = 0; entry < OperationKind::kCount; ++entry) {
        pieces.push_back(entryPiece(*summary, entry, nullptr, nullptr));
    }
    return pieces;
}

std::vector<PrintDocument> sectionTotals(const std::vector<SectionTotals>& records,
                                         const SectionNameLookup& sectionName) {
    std::vector<PrintDocument> pieces;
    if (records.size() != OperationKind::kCount) {
        return pieces;
    }
    pieces.push_back(line(kSectionsHeading, kCentred));
    PrintDocument body = PrintDocument::make(style(kNormal));
    for (std::size_t section = 1; section <= SectionTotals::kSections; ++section) {
        // Each sum is looked at on its own: their total can wrap to zero.
        bool any = false;
        for (const SectionTotals& record : records) {
            any = any || record.sum(section) != 0;
        }
        if (!any) {
            continue;
        }
        const int sectionNumber = static_cast<int>(section);
        body.addLine(kSectionLabel + number(sectionNumber) + "\t" +
                     (sectionName ? sectionName(sectionNumber) : std::string()));
        for (std::size_t kind = 0; kind < OperationKind::kCount; ++kind) {
            body.addLine(operationKindWord(kind) + kOnSuffix +
                         amountText(records[kind].sum(section)));
        }
    }
    if (!body.lines().empty()) {
        pieces.push_back(std::move(body));
    }
    return pieces;
}

Bytes render(const std::vector<PrintDocument>& documents) {
    Bytes out;
    for (const PrintDocument& doc : documents) {
        const Bytes part = doc.render(false);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

}  // namespace printtext
