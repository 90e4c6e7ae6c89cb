#include "core/configworker.h"

#include "codec/printabletext.h"
#include "codec/statuscode.h"
#include "platform/board.h"
#include "state/frsettings.h"
#include "state/printersettings.h"
#include "state/printstyle.h"
#include "stores/cashiertable.h"
#include "stores/discounttable.h"
#include "stores/sectiontable.h"

#include <optional>

namespace {

constexpr std::size_t kClockBytes = 4;

bool isTableKind(std::uint8_t kind) {
    return kind == ConfigWorker::kCashierTable || kind == ConfigWorker::kSectionTable ||
           kind == ConfigWorker::kDiscountTable;
}

// The cashier table has its own right; the goods tables, and a request that
// names no table, share one.
std::uint16_t rightFor(std::optional<std::uint8_t> kind) {
    return kind == ConfigWorker::kCashierTable ? Rights::kCashierTable : Rights::kGoodsTables;
}

Bytes after(const Bytes& data, std::size_t count) {
    return data.size() > count
               ? Bytes(data.begin() + static_cast<std::ptrdiff_t>(count), data.end())
               : Bytes{};
}

// What commands 1 and 2 have in common once the cashier is logged in: the
// table kind, when one is given, checked against the known kinds and the
// cashier's rights.
struct TableAccess {
    Status status = StatusCode::kOk;
    std::optional<std::uint8_t> kind;
};

TableAccess checkTableAccess(const BaseWorker::LoginResult& login) {
    TableAccess access;
    if (!login.rest.empty()) {
        if (!isTableKind(login.rest[0])) {
            access.status = StatusCode::kUnknownSetting;
            return access;
        }
        access.kind = login.rest[0];
    }
    if (!hasRights(login.cashier, rightFor(access.kind))) {
        access.status = StatusCode::kNoRight;
    }
    return access;
}

// The image of record number of the table, as the reader may see it.
std::optional<Bytes> readRecordImage(std::uint8_t kind, int number, const Cashier& reader) {
    switch (kind) {
        case ConfigWorker::kCashierTable: {
            Cashier cashier;
            if (!readCashier(number, cashier)) {
                return std::nullopt;
            }
            // With the administrator's password anyone holding the cashier
            // table right could become administrator, which only the
            // administrator may make someone.
            if (cashier.number == Cashier::kAdministratorNumber &&
                reader.number != Cashier::kAdministratorNumber) {
                cashier.password = 0;
            }
            return cashierImage(cashier);
        }
        case ConfigWorker::kSectionTable: {
            Section section;
            if (!getSection(number, section)) {
                return std::nullopt;
            }
            return sectionImage(section);
        }
        default: {
            Discount discount;
            if (!getDiscount(number, discount)) {
                return std::nullopt;
            }
            return discountImage(discount);
        }
    }
}

Status writeCashierImage(const Bytes& image, const Cashier& writer) {
    Cashier cashier;
    if (!cashierFromImage(image, cashier) || !isPrintableText(cashier.name)) {
        return StatusCode::kBadRequest;
    }
    if (cashier.number == Cashier::kAdministratorNumber) {
        if (writer.number != Cashier::kAdministratorNumber) {
            return StatusCode::kNoRight;
        }
        // The administrator cannot lock everyone out by accident: the record
        // keeps a name, a password and every right.
        if (cashier.name.empty()) {
            cashier.name = writer.name;
        }
        if (cashier.password == 0) {
            cashier.password = writer.password;
        }
        cashier.rights = Rights::kAdministrator;
    }
    return writeCashier(cashier) ? StatusCode::kOk : StatusCode::kWriteFailed;
}

Status writeRecordImage(std::uint8_t kind, const Bytes& image, const Cashier& writer) {
    switch (kind) {
        case ConfigWorker::kCashierTable:
            return writeCashierImage(image, writer);
        case ConfigWorker::kSectionTable: {
            Section section;
            if (!sectionFromImage(image, section) || !isPrintableText(section.name())) {
                return StatusCode::kBadRequest;
            }
            return writeSection(section) ? StatusCode::kOk : StatusCode::kWriteFailed;
        }
        default: {
            Discount discount;
            if (!discountFromImage(image, discount) || !isPrintableText(discount.name)) {
                return StatusCode::kBadRequest;
            }
            return writeDiscount(discount) ? StatusCode::kOk : StatusCode::kWriteFailed;
        }
    }
}

// The answer of a setting read: the value, or 20 when the number has none.
CoreApiResult settingValue(Bytes value) {
    if (value.empty()) {
        return CoreApiResult(StatusCode::kUnknownSetting);
    }
    return CoreApiResult(StatusCode::kOk, std::move(value));
}

}  // namespace

CoreApiResult ConfigWorker::readTableRecord(const CoreTransaction& transaction) {
    const LoginResult login = BaseWorker::login(transaction.data);
    if (login.status != StatusCode::kOk) {
        return CoreApiResult(login.status);
    }
    const TableAccess access = checkTableAccess(login);
    if (access.status != StatusCode::kOk) {
        return CoreApiResult(access.status);
    }
    if (!access.kind || login.rest.size() < 2) {
        return CoreApiResult(StatusCode::kBadCashierHeader);
    }
    std::optional<Bytes> image = readRecordImage(*access.kind, login.rest[1], login.cashier);
    if (!image) {
        return CoreApiResult(StatusCode::kNotFound);
    }
    return CoreApiResult(StatusCode::kOk, std::move(*image));
}

CoreApiResult ConfigWorker::writeTableRecord(const CoreTransaction& transaction) {
    const LoginResult login = BaseWorker::login(transaction.data);
    if (login.status != StatusCode::kOk) {
        return CoreApiResult(login.status, after(transaction.data, CashierHeader::kSize));
    }
    // Whatever the outcome, the host gets back the image it sent.
    Bytes image = after(login.rest, 1);
    const TableAccess access = checkTableAccess(login);
    if (access.status != StatusCode::kOk) {
        return CoreApiResult(access.status, std::move(image));
    }
    if (!access.kind) {
        return CoreApiResult(StatusCode::kUnknownSetting, std::move(image));
    }
    const Status status = writeRecordImage(*access.kind, image, login.cashier);
    return CoreApiResult(status, std::move(image));
}

CoreApiResult ConfigWorker::readClock(const CoreTransaction&) {
    Bytes now;
    le::append32(now, static_cast<std::uint32_t>(platform::board().nowSeconds()));
    return CoreApiResult(StatusCode::kOk, std::move(now));
}

CoreApiResult ConfigWorker::setClock(const CoreTransaction& transaction) {
    const LoginResult login = BaseWorker::login(transaction.data);
    if (login.status != StatusCode::kOk) {
        return CoreApiResult(login.status);
    }
    if (!hasRights(login.cashier, Rights::kConfiguration)) {
        return CoreApiResult(StatusCode::kNoRight);
    }
    if (login.rest.size() != kClockBytes) {
        return CoreApiResult(StatusCode::kBadRequest);
    }
    const std::uint32_t seconds = le::get32(login.rest.data());
    if (!checkClock(seconds)) {
        return CoreApiResult(StatusCode::kClockBehind);
    }
    if (!platform::board().setClock(seconds)) {
        return CoreApiResult(StatusCode::kNotExecuted);
    }
    return CoreApiResult(StatusCode::kOk, login.rest);
}

CoreApiResult ConfigWorker::readSetting(const CoreTransaction& transaction) {
    const LoginResult login = BaseWorker::login(transaction.data);
    if (login.status != StatusCode::kOk) {
        return CoreApiResult(login.status);
    }
    if (login.rest.empty()) {
        return CoreApiResult(StatusCode::kBadRequest);
    }
    reloadFrSettings();
    return settingValue(currentFrSettings().frSetting(login.rest[0]));
}

CoreApiResult ConfigWorker::writeSetting(const CoreTransaction& transaction) {
    const LoginResult login = BaseWorker::login(transaction.data);
    if (login.status != StatusCode::kOk) {
        return CoreApiResult(login.status);
    }
    if (!hasRights(login.cashier, Rights::kConfiguration)) {
        return CoreApiResult(StatusCode::kNoRight);
    }
    if (login.rest.size() < 2) {
        return CoreApiResult(StatusCode::kBadRequest);
    }
    FrSettings settings = currentFrSettings();
    if (!settings.setFrSetting(login.rest[0], after(login.rest, 1))) {
        return CoreApiResult(StatusCode::kUnknownSetting);
    }
    // The copy changes only once the file holds the new value, so memory and
    // file never disagree.
    if (!saveFrSettings(settings)) {
        return CoreApiResult(StatusCode::kWriteFailed);
    }
    return CoreApiResult(StatusCode::kOk);
}

CoreApiResult ConfigWorker::readPrinterSetting(const CoreTransaction& transaction) {
    const LoginResult login = BaseWorker::login(transaction.data);
    if (login.status != StatusCode::kOk) {
        return CoreApiResult(login.status);
    }
    if (login.rest.empty()) {
        return CoreApiResult(StatusCode::kBadRequest);
    }
    return settingValue(loadPrinterSettings().printerSetting(login.rest[0]));
}

CoreApiResult ConfigWorker::writePrinterSetting(const CoreTransaction& transaction) {
    const LoginResult login = BaseWorker::login(transaction.data);
    if (login.status != StatusCode::kOk) {
        return CoreApiResult(login.status);
    }
    if (!hasRights(login.cashier, Rights::kConfiguration)) {
        return CoreApiResult(StatusCode::kNoRight);
    }
    if (login.rest.size() < 2) {
        return CoreApiResult(StatusCode::kBadRequest);
    }
    const int number = login.rest[0];
    PrinterSettings settings = loadPrinterSettings();
    if (!settings.setPrinterSetting(number, after(login.rest, 1))) {
        return CoreApiResult(StatusCode::kUnknownSetting);
    }
    if (!savePrinterSettings(settings)) {
        return CoreApiResult(StatusCode::kWriteFailed);
    }
    // New print styles take the width at once, without a restart; a width
    // that did not reach the file would be lost at the next start.
    if (number == PrinterSettings::kPaperWidthSetting) {
        setDefaultPaperWidth(settings.paperWidth);
    }
    return CoreApiResult(StatusCode::kOk);
}
