#pragma once

#include "codec/cp866.h"
#include "codec/decimal.h"
#include "codec/printabletext.h"
#include "tools/frhost/answers.h"

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>

namespace frhost {

// Reads the fields of one JSON object that a host sent; the first fault is
// kept in error, with the path of the field ("items[2].price: ..."). The
// one reader of host JSON: the receipt files of the command line and the
// request bodies of the HTTP service.
class ObjectReader {
  public:
    ObjectReader(const nlohmann::json& object, std::string path, std::string& error)
        : object_(object), path_(std::move(path)), error_(error) {}

    // Unknown fields are refused, so that a misspelt one is not silently
    // left out.
    bool isObject(std::initializer_list<const char*> known) {
        if (!object_.is_object()) {
            return fail(path_.empty() ? "the document" : path_, "must be a JSON object");
        }
        for (const auto& [key, value] : object_.items()) {
            bool found = false;
            for (const char* name : known) {
                found = found || key == name;
            }
            if (!found) {
                return fail(fieldPath(key), "unknown field");
            }
        }
        return true;
    }

    const nlohmann::json* field(const char* key) const {
        const auto found = object_.find(key);
        return found == object_.end() ? nullptr : &*found;
    }

    bool missing(const char* key) { return fail(fieldPath(key), "is required"); }

    // A UTF-8 text in code page 866, of minBytes to maxBytes there.
    bool text(const char* key, bool required, std::size_t minBytes, std::size_t maxBytes,
              std::string& out) {
        const nlohmann::json* value = field(key);
        if (!value) {
            return !required || missing(key);
        }
        if (!value->is_string()) {
            return fail(fieldPath(key), "must be text");
        }
        const std::optional<std::string> encoded = cp866::fromUtf8(value->get<std::string>());
        if (!encoded) {
            return fail(fieldPath(key), "has characters that code page 866 cannot hold");
        }
        if (!isPrintableText(*encoded)) {
            return fail(fieldPath(key), kControlBytesProblem);
        }
        if (encoded->size() < minBytes || encoded->size() > maxBytes) {
            return fail(fieldPath(key), "must be " + std::to_string(minBytes) + " to " +
                                            std::to_string(maxBytes) + " characters long");
        }
        out = *encoded;
        return true;
    }

    // A UTF-8 text taken as it is (a word of a closed set, a time).
    bool word(const char* key, bool required, std::string& out) {
        const nlohmann::json* value = field(key);
        if (!value) {
            return !required || missing(key);
        }
        if (!value->is_string()) {
            return fail(fieldPath(key), "must be text");
        }
        out = value->get<std::string>();
        return true;
    }

    // A whole JSON number from min to max.
    template <typename Whole>
    bool whole(const char* key, bool required, std::uint64_t min, std::uint64_t max, Whole& out) {
        const nlohmann::json* value = field(key);
        if (!value) {
            return !required || missing(key);
        }
        const bool isWhole = value->is_number_unsigned() ||
                             (value->is_number_integer() && value->get<std::int64_t>() >= 0);
        if (!isWhole || value->get<std::uint64_t>() < min || value->get<std::uint64_t>() > max) {
            return fail(fieldPath(key), "must be a whole number from " + std::to_string(min) +
                                            " to " + std::to_string(max));
        }
        out = static_cast<Whole>(value->get<std::uint64_t>());
        return true;
    }

    bool small(const char* key, bool required, unsigned min, unsigned max, std::uint8_t& out) {
        return whole(key, required, min, max, out);
    }

    // An amount: text in roubles with at most two decimals.
    bool amount(const char* key, bool required, std::int64_t& kopecks) {
        const nlohmann::json* value = field(key);
        if (!value) {
            return !required || missing(key);
        }
        if (!value->is_string()) {
            return fail(fieldPath(key),
                        "must be text such as \"12.50\" (a JSON number may not be "
                        "exact)");
        }
        const std::optional<std::int64_t> parsed = parseHundredths(value->get<std::string>());
        if (!parsed) {
            return fail(fieldPath(key),
                        "must be a number with at most two decimals, e.g. \"12.50\"");
        }
        kopecks = *parsed;
        return true;
    }

    bool quantity(const char* key, Decimal& out) {
        const nlohmann::json* value = field(key);
        if (!value) {
            return missing(key);
        }
        std::optional<Decimal> parsed;
        if (value->is_string()) {
            parsed = parseQuantity(value->get<std::string>());
        } else if (value->is_number_integer() || value->is_number_unsigned()) {
            parsed = parseQuantity(value->dump());
        } else {
            return fail(fieldPath(key), "must be a whole number, or text such as \"0.350\"");
        }
        if (!parsed) {
            return fail(fieldPath(key), "must be above 0 with at most " +
                                            std::to_string(kMaxQuantityPlaces) + " decimals");
        }
        out = *parsed;
        return true;
    }

    bool fail(const std::string& where, const std::string& what) {
        error_ = where + ": " + what;
        return false;
    }

    std::string fieldPath(const std::string& key) const {
        return path_.empty() ? key : path_ + "." + key;
    }

  private:
    const nlohmann::json& object_;
    std::string path_;
    std::string& error_;
};

}  // namespace frhost
