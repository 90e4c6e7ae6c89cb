#include "records/discount.h"

#include "records/fixedtext.h"

#include <algorithm>

namespace {

constexpr std::size_t kNumberAt = 0;
constexpr std::size_t kKindAt = 1;
constexpr std::size_t kValueAt = 5;
constexpr std::size_t kNameAt = 13;

// "СКИДКА"
constexpr const char* kDiscountWord = "\x91\x8A\x88\x84\x8A\x80";
constexpr double kPercent = 100.0;

}  // namespace

Bytes discountImage(const Discount& discount) {
    Bytes image(Discount::kImageSize, 0);
    image[kNumberAt] = discount.number;
    le::put32(image.data() + kKindAt, discount.kind);
    le::put64(image.data() + kValueAt, static_cast<std::uint64_t>(discount.value));
    const std::size_t nameBytes = std::min(discount.name.size(), Discount::kMaxNameBytes);
    std::copy_n(discount.name.begin(), nameBytes, image.begin() + kNameAt);
    return image;
}

bool discountFromImage(const Bytes& image, Discount& out) {
    if (image.size() != Discount::kImageSize || !Discount::isNumber(image[kNumberAt])) {
        return false;
    }
    out.number = image[kNumberAt];
    out.kind = le::get32(image.data() + kKindAt);
    out.value = static_cast<std::int64_t>(le::get64(image.data() + kValueAt));
    // The field's last byte is taken as 0 whatever the file holds.
    out.name = fixedtext::read(image.data() + kNameAt, Discount::kMaxNameBytes);
    return true;
}

Decimal discountAmount(const Discount& discount, const Decimal& lineAmount) {
    Decimal result(lineAmount.scale(), 0);
    if (lineAmount.mantissa() <= 0 || discount.value <= 0) {
        return result;
    }
    if (discount.kind == Discount::kPercentage) {
        const double percentage = static_cast<double>(discount.value) / kPercent;
        result.setFromDouble(lineAmount.toDouble() * percentage / kPercent);
        return result;
    }
    return Decimal(Decimal::kAmountScale, discount.value);
}

std::string discountTitle(const Discount& discount) {
    if (!discount.isValid()) {
        return {};
    }
    if (!discount.name.empty()) {
        return discount.name;
    }
    std::string title = kDiscountWord;
    if (discount.kind == Discount::kPercentage) {
        title += " ";
        title += Decimal(Decimal::kAmountScale, discount.value).format();
        title += "%";
    }
    return title;
}
