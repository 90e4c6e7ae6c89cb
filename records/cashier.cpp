#include "records/cashier.h"

#include "records/fixedtext.h"

#include <algorithm>

namespace {

constexpr std::size_t kNumberAt = 0;
constexpr std::size_t kRightsAt = 1;
constexpr std::size_t kPasswordAt = 3;
constexpr std::size_t kNameAt = 7;

}  // namespace

Bytes cashierImage(const Cashier& cashier) {
    Bytes image(Cashier::kImageSize, 0);
    image[kNumberAt] = cashier.number;
    le::put16(image.data() + kRightsAt, cashier.rights);
    le::put32(image.data() + kPasswordAt, cashier.password);
    const std::size_t nameBytes = std::min(cashier.name.size(), Cashier::kMaxNameBytes);
    std::copy_n(cashier.name.begin(), nameBytes, image.begin() + kNameAt);
    return image;
}

Cashier cashierAtNumber(const Bytes& image, std::uint8_t number) {
    Cashier cashier;
    cashier.number = number;
    if (image.size() != Cashier::kImageSize) {
        return cashier;
    }
    cashier.rights = le::get16(image.data() + kRightsAt);
    cashier.password = le::get32(image.data() + kPasswordAt);
    // The terminator byte after the name is taken as 0 whatever the file holds.
    cashier.name = fixedtext::read(image.data() + kNameAt, Cashier::kMaxNameBytes);
    return cashier;
}

bool cashierFromImage(const Bytes& image, Cashier& out) {
    if (image.size() != Cashier::kImageSize || !Cashier::isNumber(image[kNumberAt])) {
        return false;
    }
    out = cashierAtNumber(image, image[kNumberAt]);
    return true;
}
