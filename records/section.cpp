#include "records/section.h"

#include "codec/taglist.h"
#include "codec/tags.h"
#include "records/fixedtext.h"

#include <algorithm>

namespace {

constexpr std::size_t kNumberAt = 0;
constexpr std::size_t kNameAt = 1;

}  // namespace

Bytes sectionImage(const Section& section) {
    Bytes image(Section::kImageSize, 0);
    image[kNumberAt] = section.number();
    const std::string& name = section.name();
    const auto end = std::find(name.begin(), name.end(), '\0');
    const std::size_t nameBytes =
        std::min(static_cast<std::size_t>(end - name.begin()), Section::kMaxNameBytes);
    std::copy_n(name.begin(), nameBytes, image.begin() + kNameAt);
    return image;
}

bool sectionFromImage(const Bytes& image, Section& out) {
    if (image.size() != Section::kImageSize || !Section::isNumber(image[kNumberAt])) {
        return false;
    }
    out =
        Section(image[kNumberAt], fixedtext::read(image.data() + kNameAt, Section::kMaxNameBytes));
    return true;
}

TagRecord sectionToTags(const Section& section) {
    TagList children;
    children.append(TagRecord::ofByte(tag::kSectionNumber, section.number()));
    if (!section.name().empty()) {
        children.append(TagRecord::ofText(tag::kSectionName, section.name()));
    }
    return TagRecord::ofList(tag::kSection, children);
}

bool sectionFromTags(const TagRecord& record, Section& out) {
    if (record.tag() != tag::kSection) {
        return false;
    }
    const TagList children = record.readList();
    const TagRecord* number = children.find(tag::kSectionNumber);
    if (number == nullptr) {
        return false;
    }
    Section parsed(number->readByte());
    if (!parsed.isValid()) {
        return false;
    }
    if (const TagRecord* name = children.find(tag::kSectionName)) {
        parsed.setName(name->readText());
    }
    out = parsed;
    return true;
}
