#include "tools/frhost/fields.h"

namespace frhost {

Field Field::text(std::string name, std::string value) {
    Field field;
    field.name = std::move(name);
    field.json = value;
    field.value = std::move(value);
    return field;
}

Field Field::number(std::string name, std::uint64_t value) {
    Field field;
    field.name = std::move(name);
    field.value = std::to_string(value);
    field.json = value;
    return field;
}

Field Field::flag(std::string name, bool set) {
    Field field;
    field.name = std::move(name);
    field.value = set ? "true" : "false";
    field.json = set;
    return field;
}

Field Field::list(std::string name, std::vector<std::string> items) {
    Field field;
    field.name = std::move(name);
    for (std::size_t i = 0; i < items.size(); ++i) {
        field.value += (i ? "," : "") + items[i];
    }
    field.json = std::move(items);
    return field;
}

nlohmann::ordered_json fieldsJson(const Fields& fields) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const Field& field : fields) {
        object[field.name] = nlohmann::ordered_json(field.json);
    }
    return object;
}

std::string formatText(const Fields& fields) {
    std::string out;
    for (const Field& field : fields) {
        out += field.name + ": " + field.value + "\n";
    }
    return out;
}

std::string formatJson(const Fields& fields) {
    // A text the register sent that is not UTF-8 (a serial number of stray
    // bytes) is shown with replacement characters rather than ending the run.
    return fieldsJson(fields).dump(-1, ' ', false,
                                   nlohmann::ordered_json::error_handler_t::replace) +
           "\n";
}

const Field* findField(const Fields& fields, const std::string& name) {
    for (const Field& field : fields) {
        if (field.name == name) {
            return &field;
        }
    }
    return nullptr;
}

}  // namespace frhost
