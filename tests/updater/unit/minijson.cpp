/*
 * Reads a JSON text by recursive descent, with one cursor that the methods share and move forward.
 * parseJson builds a Parser for a single call; document() parses one value and then accepts
 * nothing but white space up to the end. parse() looks at the first character to choose the kind,
 * calls itself for members and items, and leaves quoted text to string(). After a failure the
 * cursor is not put back and the value may be partly filled, so the result must be tested before
 * the value is used.
 */
#include "tests/updater/unit/minijson.h"

#include <cctype>

namespace updatertest {
namespace {

class Parser {
  public:
    explicit Parser(const std::string& text) : text_(text) {}

    bool document(JsonValue& value) {
        if (!parse(value)) {
            return false;
        }
        skipSpace();
        return at_ == text_.size();
    }

  private:
    void skipSpace() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_])) != 0) {
            ++at_;
        }
    }

    // Moves the cursor only on a match, so parse() can try one word after another from the same
    // place. Near the end compare() sees fewer characters than the word has and simply finds them
    // unequal.
    bool literal(const char* word) {
        const std::string expected(word);
        if (text_.compare(at_, expected.size(), expected) != 0) {
            return false;
        }
        at_ += expected.size();
        return true;
    }

    bool string(std::string& out) {
        if (text_[at_] != '"') {
            return false;
        }
        ++at_;
        while (at_ < text_.size() && text_[at_] != '"') {
            char c = text_[at_++];
            if (c == '\\') {
                if (at_ >= text_.size()) {
                    return false;
                }
                const char escaped = text_[at_++];
                switch (escaped) {
                    case 'n':
                        c = '\n';
                        break;
                    case 't':
                        c = '\t';
                        break;
                    case 'u':  // not needed for these files: kept as text
                        out += "\\u";
                        continue;
                    // Backslash and character are both consumed by now, so an escaped quote is
                    // stored and does not end the string.
                    default:
                        c = escaped;
                }
            }
            out.push_back(c);
        }
        // The loop also stops at the end of the text; without a closing quote there the string is
        // incomplete.
        if (at_ >= text_.size()) {
            return false;
        }
        ++at_;
        return true;
    }

    bool parse(JsonValue& value) {
        skipSpace();
        if (at_ >= text_.size()) {
            return false;
        }
        const char c = text_[at_];
        if (c == '{') {
            value.kind = JsonValue::Kind::kObject;
            ++at_;
            skipSpace();
            if (at_ < text_.size() && text_[at_] == '}') {
                ++at_;
                return true;
            }
            for (;;) {
                skipSpace();
                std::string name;
                if (at_ >= text_.size() || !string(name)) {
                    return false;
                }
                skipSpace();
                if (at_ >= text_.size() || text_[at_++] != ':') {
                    return false;
                }
                // The member is created before its value is parsed, and the recursion fills it in
                // place.
                if (!parse(value.members[name])) {
                    return false;
                }
                skipSpace();
                if (at_ < text_.size() && text_[at_] == ',') {
                    ++at_;
                    continue;
                }
                // After a value only a comma or the closing brace may follow. A comma goes back to
                // reading a name, so {"a":1,} fails when string() meets the brace.
                return at_ < text_.size() && text_[at_++] == '}';
            }
        }
        if (c == '[') {
            value.kind = JsonValue::Kind::kArray;
            ++at_;
            skipSpace();
            if (at_ < text_.size() && text_[at_] == ']') {
                ++at_;
                return true;
            }
            for (;;) {
                // The new item is filled in place. The reference from back() stays good because
                // the recursion adds only to that item's own containers, not to this vector.
                value.items.emplace_back();
                if (!parse(value.items.back())) {
                    return false;
                }
                skipSpace();
                if (at_ < text_.size() && text_[at_] == ',') {
                    ++at_;
                    continue;
                }
                return at_ < text_.size() && text_[at_++] == ']';
            }
        }
        if (c == '"') {
            value.kind = JsonValue::Kind::kString;
            return string(value.text);
        }
        if (literal("true") || literal("false")) {
            value.kind = JsonValue::Kind::kBool;
            // literal() has moved the cursor past the word, so the two characters before it tell
            // which one matched: "ue" ends true, "se" ends false.
            value.text = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u' ? "true" : "false";
            return true;
        }
        if (literal("null")) {
            return true;
        }
        // Takes the longest run of number characters and keeps it as written, so -1.5e3 stays that
        // text. An empty run means that no value starts here.
        const std::size_t start = at_;
        while (at_ < text_.size() &&
               (std::isdigit(static_cast<unsigned char>(text_[at_])) != 0 || text_[at_] == '-' ||
                text_[at_] == '+' || text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
        }
        if (at_ == start) {
            return false;
        }
        value.kind = JsonValue::Kind::kNumber;
        value.text = text_.substr(start, at_ - start);
        return true;
    }

    const std::string& text_;
    std::size_t at_ = 0;
};

}  // namespace

const JsonValue& JsonValue::operator[](const std::string& name) const {
    // Static, so the returned reference outlives the call. A missing name yields a null value with
    // empty text and items, which lets lookups be chained without a test at each step.
    static const JsonValue kMissing;
    const auto found = members.find(name);
    return found == members.end() ? kMissing : found->second;
}

bool parseJson(const std::string& text, JsonValue& value) {
    return Parser(text).document(value);
}

}  // namespace updatertest
