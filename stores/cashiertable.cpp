#include "stores/cashiertable.h"

#include "platform/buildconfig.h"
#include "stores/tablefile.h"

#include <map>
#include <mutex>
#include <vector>

namespace {

// "ЦТО", the service centre that hands the register over to the shop.
constexpr const char* kAdministratorName = "\x96\x92\x8E";

struct CashierTable {
    std::mutex mutex;
    std::map<int, Cashier> cache;
};

CashierTable& table() {
    static CashierTable instance;
    return instance;
}

const TableFile& file() {
    static const TableFile instance(kCashiersPath, Cashier::kImageSize, Cashier::kLastNumber);
    return instance;
}

bool readFromFile(int number, Cashier& out) {
    Bytes image;
    if (!file().read(number, image)) {
        return false;
    }
    out = cashierAtNumber(image, static_cast<std::uint8_t>(number));
    return true;
}

}  // namespace

bool prepareCashiers() {
    std::lock_guard<std::mutex> lock(table().mutex);
    if (file().exists()) {
        return true;
    }
    std::vector<Bytes> records;
    for (int number = Cashier::kFirstNumber; number <= Cashier::kLastNumber; ++number) {
        Cashier cashier;
        cashier.number = static_cast<std::uint8_t>(number);
        if (number == Cashier::kAdministratorNumber) {
            cashier.rights = Rights::kAdministrator;
            cashier.name = kAdministratorName;
            cashier.password = FISCAL_ADMIN_PASSWORD_VALUE;
        }
        records.push_back(cashierImage(cashier));
    }
    return file().create(records);
}

bool readCashier(int number, Cashier& out) {
    std::lock_guard<std::mutex> lock(table().mutex);
    return readFromFile(number, out);
}

bool writeCashier(const Cashier& cashier) {
    std::lock_guard<std::mutex> lock(table().mutex);
    if (!Cashier::isNumber(cashier.number) ||
        !file().write(cashier.number, cashierImage(cashier))) {
        return false;
    }
    // The cache holds what the file holds, so a name cut to the field's width
    // is cut here too.
    table().cache[cashier.number] = cashierAtNumber(cashierImage(cashier), cashier.number);
    return true;
}

bool loginCashier(int number, std::uint32_t password, Cashier& out) {
    std::lock_guard<std::mutex> lock(table().mutex);
    auto& cache = table().cache;
    auto found = cache.find(number);
    if (found == cache.end()) {
        Cashier read;
        if (!Cashier::isNumber(number) || !readFromFile(number, read)) {
            return false;
        }
        found = cache.emplace(number, read).first;
    }
    out = found->second;
    return out.password == password && out.isValid();
}

void forgetCashiers() {
    std::lock_guard<std::mutex> lock(table().mutex);
    table().cache.clear();
}
