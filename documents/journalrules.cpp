#include "documents/journalrules.h"

#include "bookkeeping/counters.h"
#include "documents/archiveclosedoc.h"
#include "documents/cashctrldocument.h"
#include "documents/closecycledoc.h"
#include "documents/fiscalizationdocument.h"
#include "documents/receiptdoc.h"
#include "records/sectiontotals.h"

namespace journalrules {

namespace {

using Slot = ArchiveState::Slot;

template <typename Layout>
Layout kindsSet(Layout layout) {
    for (std::size_t entry = 0; entry < OperationKind::kCount; ++entry) {
        layout.setKind(entry, static_cast<std::uint8_t>(entry));
    }
    return layout;
}

void applyRegistration(const BaseWorkDocument& document, const DocDescriptor& descriptor,
                       ArchiveState& state) {
    state.setDescriptor(Slot::LastRegistration, descriptor);
    state.setModelData(document.modelData());
    state.setRegData(document.regData());
    // The table has room for so many registrations; the status checks
    // refuse the one after the last.
    const std::uint8_t count = state.registrationCount();
    if (count < ArchiveLayout::kMaxRegistrations) {
        state.setRegistrationNumber(count, descriptor.number());
        state.setRegistrationCount(static_cast<std::uint8_t>(count + 1));
    }
    CounterBlock sinceRegistration = state.registrationBlock();
    counters::resetBlock(sinceRegistration, 0);
    state.setRegistrationBlock(sinceRegistration);
}

void applyShiftOpen(const DocDescriptor& descriptor, ArchiveState& state) {
    state.setDescriptor(Slot::LastShiftOpen, descriptor);
    CounterBlock shift = state.shiftBlock();
    counters::resetBlock(shift, descriptor.shift());
    state.setShiftBlock(shift);
    // The since-registration head counts the shifts opened.
    CounterBlock sinceRegistration = state.registrationBlock();
    sinceRegistration.setHead(static_cast<std::uint16_t>(sinceRegistration.head() + 1));
    state.setRegistrationBlock(sinceRegistration);
    CounterSummary archive = state.archiveBlock();
    archive.setHead(descriptor.shift());
    state.setArchiveBlock(archive);
    for (std::size_t kind = 0; kind < OperationKind::kCount; ++kind) {
        state.setSectionTotals(kind, SectionTotals());
    }
}

void applyCash(const CashCtrlDocument& cash, ArchiveState& state) {
    const counters::CashDirection direction =
        cash.isCashIn() ? counters::CashDirection::In : counters::CashDirection::Out;
    // A cash out lowered to the shift's drawer goes on lowered.
    CounterBlock shift = state.shiftBlock();
    std::int64_t amount = counters::addCashToBlock(shift, direction, cash.cashAmount().mantissa());
    state.setShiftBlock(shift);
    CounterBlock sinceRegistration = state.registrationBlock();
    amount = counters::addCashToBlock(sinceRegistration, direction, amount);
    state.setRegistrationBlock(sinceRegistration);
    CounterSummary archive = state.archiveBlock();
    counters::addCashToSummary(archive, direction, amount);
    state.setArchiveBlock(archive);
}

void applyReceipt(const ReceiptDoc& receipt, ArchiveState& state) {
    const counters::ReceiptCounts counts = receipt.counts();
    CounterBlock shift = state.shiftBlock();
    counters::addToCounterBlock(shift, counts);
    state.setShiftBlock(shift);
    CounterBlock sinceRegistration = state.registrationBlock();
    counters::addToCounterBlock(sinceRegistration, counts);
    state.setRegistrationBlock(sinceRegistration);
    CounterSummary archive = state.archiveBlock();
    counters::addToCounterSummary(archive, counts);
    state.setArchiveBlock(archive);
    if (counters::hasEntry(counts.kind)) {
        SectionTotals sections = state.sectionTotals(counts.kind);
        counters::addToSectionTotals(sections, counts);
        state.setSectionTotals(counts.kind, sections);
    }
}

}  // namespace

void applyToState(const BaseWorkDocument& document, const DocDescriptor& descriptor,
                  ArchiveState& state) {
    switch (descriptor.type()) {
        case DocDescriptor::kRegistration:
            applyRegistration(document, descriptor, state);
            break;
        case DocDescriptor::kShiftOpen:
            applyShiftOpen(descriptor, state);
            break;
        case DocDescriptor::kShiftClose:
            state.setDescriptor(Slot::LastShiftClose, descriptor);
            break;
        case DocDescriptor::kCashIn:
        case DocDescriptor::kCashOut:
            applyCash(static_cast<const CashCtrlDocument&>(document), state);
            break;
        case DocDescriptor::kReceipt:
            applyReceipt(static_cast<const ReceiptDoc&>(document), state);
            break;
        default:
            // An archive close report counts nothing.
            break;
    }
    state.setDescriptor(Slot::LastDocument, descriptor);
}

bool keptInInternalStorage(std::uint8_t type) {
    return type == DocDescriptor::kRegistration || type == DocDescriptor::kShiftClose ||
           type == DocDescriptor::kArchiveClose;
}

std::optional<CounterBlock> storageBlockOf(const BaseWorkDocument& document) {
    const CounterBlock* block = nullptr;
    if (const auto* registration = dynamic_cast<const FiscalizationDocument*>(&document)) {
        block = registration->previousTotals();
    } else if (const auto* shiftClose = dynamic_cast<const CloseCycleDoc*>(&document)) {
        block = shiftClose->shiftTotals();
    } else if (const auto* archiveClose = dynamic_cast<const ArchiveCloseDoc*>(&document)) {
        block = archiveClose->sinceRegistration();
    }
    return block != nullptr ? std::optional<CounterBlock>(*block) : std::nullopt;
}

CounterBlock withKinds(CounterBlock block) {
    return kindsSet(block);
}

CounterSummary withKinds(CounterSummary summary) {
    return kindsSet(summary);
}

}  // namespace journalrules
