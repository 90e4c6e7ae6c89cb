#include "stores/discounttable.h"

#include "stores/tablefile.h"

#include <map>
#include <mutex>
#include <vector>

namespace {

struct DiscountTable {
    std::mutex mutex;
    std::map<int, Discount> valid;
};

DiscountTable& table() {
    static DiscountTable instance;
    return instance;
}

const TableFile& file() {
    static const TableFile instance(kDiscountsPath, Discount::kImageSize, Discount::kLastNumber);
    return instance;
}

}  // namespace

bool loadDiscounts() {
    std::lock_guard<std::mutex> lock(table().mutex);
    auto& valid = table().valid;
    valid.clear();
    if (!file().exists()) {
        std::vector<Bytes> records;
        for (int number = Discount::kFirstNumber; number <= Discount::kLastNumber; ++number) {
            Bytes image(Discount::kImageSize, 0);
            image[0] = static_cast<std::uint8_t>(number);
            records.push_back(std::move(image));
        }
        return file().create(records);
    }
    bool allRead = true;
    for (int number = Discount::kFirstNumber; number <= Discount::kLastNumber; ++number) {
        Bytes image;
        Discount discount;
        if (!file().read(number, image)) {
            allRead = false;
            continue;
        }
        if (discountFromImage(image, discount) && discount.isValid()) {
            valid[discount.number] = discount;
        }
    }
    return allRead;
}

bool getDiscount(int number, Discount& out) {
    if (!Discount::isNumber(number)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(table().mutex);
    const auto found = table().valid.find(number);
    if (found != table().valid.end()) {
        out = found->second;
    } else {
        out = Discount();
        out.number = static_cast<std::uint8_t>(number);
    }
    return true;
}

bool writeDiscount(const Discount& discount) {
    std::lock_guard<std::mutex> lock(table().mutex);
    const Bytes image = discountImage(discount);
    if (!Discount::isNumber(discount.number) || !file().write(discount.number, image)) {
        return false;
    }
    auto& valid = table().valid;
    valid.erase(discount.number);
    Discount stored;
    if (discountFromImage(image, stored) && stored.isValid()) {
        valid[stored.number] = stored;
    }
    return true;
}

void forgetDiscounts() {
    std::lock_guard<std::mutex> lock(table().mutex);
    table().valid.clear();
}
