#include "tools/frarchive/recount.h"

#include "documents/cashctrldocument.h"
#include "documents/receiptdoc.h"
#include "records/sectiontotals.h"

namespace frarchive {

using Slot = ArchiveState::Slot;

namespace {

template <typename Layout>
Layout kindsSet(Layout layout) {
    for (std::size_t entry = 0; entry < OperationKind::kCount; ++entry) {
        layout.setKind(entry, static_cast<std::uint8_t>(entry));
    }
    return layout;
}

}  // namespace

CounterBlock withKinds(CounterBlock block) {
    return kindsSet(block);
}

CounterSummary withKinds(CounterSummary summary) {
    return kindsSet(summary);
}

ArchiveState Recount::created(const CounterBlock& sinceRegistration,
                              const CounterSummary& archiveTotals) {
    ArchiveState state;
    CounterBlock shift;
    shift.setCashBalance(sinceRegistration.cashBalance());
    state.setShiftBlock(shift);
    state.setRegistrationBlock(sinceRegistration);
    state.setArchiveBlock(archiveTotals);
    return state;
}

counters::ReceiptCounts Recount::receiptCounts(const BaseWorkDocument& document) {
    const auto& receipt = static_cast<const ReceiptDoc&>(document);
    counters::ReceiptCounts counts = receipt.counts();
    counts.sections.clear();
    for (const ReceiptOperation& item : receipt.items()) {
        const std::uint8_t section = item.section() != nullptr ? item.section()->number() : 0;
        const std::int64_t line = item.lineTotal().mantissa();
        counts.sections[section] =
            static_cast<std::int64_t>(static_cast<std::uint64_t>(counts.sections[section]) +
                                      static_cast<std::uint64_t>(line));
    }
    return counts;
}

void Recount::apply(const DocDescriptor& descriptor, const BaseWorkDocument& document) {
    switch (descriptor.type()) {
        case DocDescriptor::kRegistration:
            applyRegistration(descriptor, document);
            break;
        case DocDescriptor::kShiftOpen:
            applyShiftOpen(descriptor);
            break;
        case DocDescriptor::kShiftClose:
            state_.setDescriptor(Slot::LastShiftClose, descriptor);
            break;
        case DocDescriptor::kCashIn:
        case DocDescriptor::kCashOut:
            applyCash(document);
            break;
        case DocDescriptor::kReceipt:
            applyReceipt(document);
            break;
        default:
            // An archive close report counts nothing.
            break;
    }
    state_.setDescriptor(Slot::LastDocument, descriptor);
}

void Recount::applyRegistration(const DocDescriptor& descriptor, const BaseWorkDocument& document) {
    state_.setDescriptor(Slot::LastRegistration, descriptor);
    state_.setModelData(document.modelData());
    state_.setRegData(document.regData());
    const std::uint8_t count = state_.registrationCount();
    if (count < ArchiveLayout::kMaxRegistrations) {
        state_.setRegistrationNumber(count, descriptor.number());
        state_.setRegistrationCount(static_cast<std::uint8_t>(count + 1));
    }
    CounterBlock sinceRegistration = state_.registrationBlock();
    counters::resetBlock(sinceRegistration, 0);
    state_.setRegistrationBlock(sinceRegistration);
}

void Recount::applyShiftOpen(const DocDescriptor& descriptor) {
    state_.setDescriptor(Slot::LastShiftOpen, descriptor);
    CounterBlock shift = state_.shiftBlock();
    counters::resetBlock(shift, descriptor.shift());
    state_.setShiftBlock(shift);
    // The since-registration head counts the shifts opened.
    CounterBlock sinceRegistration = state_.registrationBlock();
    sinceRegistration.setHead(static_cast<std::uint16_t>(sinceRegistration.head() + 1));
    state_.setRegistrationBlock(sinceRegistration);
    CounterSummary archive = state_.archiveBlock();
    archive.setHead(descriptor.shift());
    state_.setArchiveBlock(archive);
    for (std::size_t kind = 0; kind < OperationKind::kCount; ++kind) {
        state_.setSectionTotals(kind, SectionTotals());
    }
}

void Recount::applyCash(const BaseWorkDocument& document) {
    const auto& cash = static_cast<const CashCtrlDocument&>(document);
    const counters::CashDirection direction =
        cash.isCashIn() ? counters::CashDirection::In : counters::CashDirection::Out;
    // A cash out lowered to the shift's drawer goes on lowered.
    CounterBlock shift = state_.shiftBlock();
    std::int64_t amount = counters::addCashToBlock(shift, direction, cash.cashAmount().mantissa());
    state_.setShiftBlock(shift);
    CounterBlock sinceRegistration = state_.registrationBlock();
    amount = counters::addCashToBlock(sinceRegistration, direction, amount);
    state_.setRegistrationBlock(sinceRegistration);
    CounterSummary archive = state_.archiveBlock();
    counters::addCashToSummary(archive, direction, amount);
    state_.setArchiveBlock(archive);
}

void Recount::applyReceipt(const BaseWorkDocument& document) {
    const counters::ReceiptCounts counts = receiptCounts(document);
    CounterBlock shift = state_.shiftBlock();
    counters::addToCounterBlock(shift, counts);
    state_.setShiftBlock(shift);
    CounterBlock sinceRegistration = state_.registrationBlock();
    counters::addToCounterBlock(sinceRegistration, counts);
    state_.setRegistrationBlock(sinceRegistration);
    CounterSummary archive = state_.archiveBlock();
    counters::addToCounterSummary(archive, counts);
    state_.setArchiveBlock(archive);
    if (counters::hasEntry(counts.kind)) {
        SectionTotals sections = state_.sectionTotals(counts.kind);
        counters::addToSectionTotals(sections, counts);
        state_.setSectionTotals(counts.kind, sections);
    }
}

}  // namespace frarchive
