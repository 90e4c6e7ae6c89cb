#include "tools/frhost/operations/registeroperations.h"

#include "codec/commandcode.h"
#include "records/cashier.h"
#include "records/discount.h"
#include "records/section.h"
#include "state/frsettings.h"
#include "state/printersettings.h"
#include "tools/frhost/answers.h"

namespace frhost {
namespace {

std::optional<Fields> anyData(const Bytes&) {
    return Fields{};
}

Decoder recordDecoder(TableKind kind) {
    switch (kind) {
        case TableKind::Cashiers:
            return decodeCashier;
        case TableKind::Sections:
            return decodeSection;
        case TableKind::Discounts:
            break;
    }
    return decodeDiscount;
}

// The tags of a registration that the register keeps, in the order they
// are shown.
constexpr std::uint16_t kRegistrationTags[] = {11037, 11018, 11048, 11187, 11009, 11012,
                                               11041, 13105, 13106, 13107, 13108, 13109};

}  // namespace

void RegisterOperations::readRegistrationTags() {
    for (const std::uint16_t number : kRegistrationTags) {
        Bytes data;
        le::append16(data, number);
        if (!sink_.show(client_.call(CommandCode::kRegistrationTag, 0, data), decodeRegistrationTag,
                        "tags[]")) {
            return;
        }
    }
}

void RegisterOperations::readRecord(const CashierLogin& login, TableKind kind,
                                    std::uint8_t number) {
    sink_.show(client_.readTableRecord(login, kind, number), recordDecoder(kind), "");
}

std::optional<Bytes> RegisterOperations::storedImage(const CashierLogin& login, TableKind kind,
                                                     std::uint8_t number) {
    const CallResult read = client_.readTableRecord(login, kind, number);
    if (!sink_.check(read, anyData)) {
        return std::nullopt;
    }
    return read.answer.data;
}

void RegisterOperations::changeCashier(const CashierLogin& login, const CashierChange& change) {
    const std::optional<Bytes> stored = storedImage(login, TableKind::Cashiers, change.number);
    if (!stored) {
        return;
    }
    Cashier cashier;
    if (!cashierFromImage(*stored, cashier)) {
        sink_.unusable("the stored cashier record is of unexpected shape");
        return;
    }
    if (change.name)
        cashier.name = *change.name;
    if (change.password)
        cashier.password = *change.password;
    if (change.rights)
        cashier.rights = *change.rights;
    sink_.show(client_.writeCashier(login, cashier), decodeCashier, "");
}

void RegisterOperations::changeDiscount(const CashierLogin& login, const DiscountChange& change) {
    const std::optional<Bytes> stored = storedImage(login, TableKind::Discounts, change.number);
    if (!stored) {
        return;
    }
    Discount discount;
    if (!discountFromImage(*stored, discount)) {
        sink_.unusable("the stored discount record is of unexpected shape");
        return;
    }
    if (change.kind)
        discount.kind = *change.kind;
    if (change.value)
        discount.value = *change.value;
    if (change.name)
        discount.name = *change.name;
    sink_.show(client_.writeDiscount(login, discount), decodeDiscount, "");
}

void RegisterOperations::changeSection(const CashierLogin& login, const SectionChange& change) {
    sink_.show(client_.writeSection(login, Section(change.number, change.name)), decodeSection, "");
}

void RegisterOperations::setClock(const CashierLogin& login, std::uint32_t seconds) {
    sink_.show(client_.setClock(login, seconds), decodeClock, "");
}

void RegisterOperations::readSettings(const CashierLogin& login) {
    sink_.show(client_.readSetting(login, FrSettings::kRoundingModeSetting), decodeRoundingMode,
               "");
}

void RegisterOperations::readPrinterSettings(const CashierLogin& login) {
    if (sink_.show(client_.readPrinterSetting(login, PrinterSettings::kPaperWidthSetting),
                   decodePaperWidth, "")) {
        sink_.show(client_.readPrinterSetting(login, PrinterSettings::kPrinterFlagsSetting),
                   decodePrinterFlags, "");
    }
}

void RegisterOperations::changeSettings(const CashierLogin& login, std::uint8_t roundingMode) {
    if (sink_.check(
            client_.writeSetting(login, FrSettings::kRoundingModeSetting, Bytes{roundingMode}),
            nothingToShow)) {
        readSettings(login);
    }
}

void RegisterOperations::changePrinterSettings(const CashierLogin& login,
                                               const PrinterSettingsChange& change) {
    if (change.paperWidthMm &&
        !sink_.check(client_.writePrinterSetting(login, PrinterSettings::kPaperWidthSetting,
                                                 Bytes{*change.paperWidthMm}),
                     nothingToShow)) {
        return;
    }
    if (change.flags) {
        Bytes value;
        le::append32(value, *change.flags);
        if (!sink_.check(
                client_.writePrinterSetting(login, PrinterSettings::kPrinterFlagsSetting, value),
                nothingToShow)) {
            return;
        }
    }
    readPrinterSettings(login);
}

}  // namespace frhost
