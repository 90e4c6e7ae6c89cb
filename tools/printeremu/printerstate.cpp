/*
 * Turns a printer condition into its status byte and into a word and back, and carries it between
 * threads and processes. What ConditionFile::write() stores, pollChange() reads back as a
 * condition with the same status answer. PrinterConditionControl hands out copies under its mutex.
 * ConditionFile has no lock and remembers the last text it read, so its polls must not overlap.
 */
#include "tools/printeremu/printerstate.h"

#include "platform/uniquefd.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace printeremu {
namespace {

constexpr const char* kReadyWord = "ready";
constexpr const char* kNearEndWord = "near-end";
constexpr const char* kPaperOutWord = "paper-out";
constexpr const char* kSilentWord = "silent";
// A condition word is short; anything longer is not one.
constexpr std::size_t kMaxFileBytes = 64;

// The result points into the caller's text and lives no longer than it. The casts matter because
// isspace() is undefined for negative char values.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

// Takes exactly two digits after the prefix: "0x0E" passes, "0xE" and "0x00E" do not.
std::optional<std::uint8_t> parseHexByte(std::string_view word) {
    if (word.size() != 4 || word[0] != '0' || (word[1] != 'x' && word[1] != 'X')) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (char digit : word.substr(2)) {
        if (!std::isxdigit(static_cast<unsigned char>(digit))) {
            return std::nullopt;
        }
        // For "0x1F" value goes from 0 to 1, then to 1 * 16 + 15 = 31.
        value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(digit))
                                                       ? digit - '0'
                                                       : std::tolower(digit) - 'a' + 10);
    }
    return static_cast<std::uint8_t>(value);
}

}  // namespace

// Silence wins over a raw byte, and a raw byte wins over the state.
std::optional<std::uint8_t> PrinterCondition::statusByte() const {
    if (state == PrinterState::silent) {
        return std::nullopt;
    }
    if (rawStatus) {
        return rawStatus;
    }
    switch (state) {
        case PrinterState::paperNearEnd:
            return kNearEndSensorBits;
        // Both sensors together give 0x03 | 0x0C = 0x0F.
        case PrinterState::paperOut:
            // With the roll gone the near-end sensor sees no paper either.
            return static_cast<std::uint8_t>(kNearEndSensorBits | kPaperEndSensorBits);
        default:
            return 0x00;
    }
}

bool PrinterCondition::paperPresent() const {
    // Works from the answered byte, so a raw status decides too: 0x0E has both paper-end bits and
    // means no paper, while 0x04 has only one and counts as paper present. A silent printer has no
    // byte and so no paper.
    const std::optional<std::uint8_t> status = statusByte();
    return status && (*status & kPaperEndSensorBits) != kPaperEndSensorBits;
}

std::optional<PrinterCondition> parseCondition(std::string_view word) {
    word = trimmed(word);
    PrinterCondition condition;
    if (word == kReadyWord) {
        condition.state = PrinterState::ready;
    } else if (word == kNearEndWord) {
        condition.state = PrinterState::paperNearEnd;
    } else if (word == kPaperOutWord) {
        condition.state = PrinterState::paperOut;
    } else if (word == kSilentWord) {
        condition.state = PrinterState::silent;
    } else if (std::optional<std::uint8_t> raw = parseHexByte(word)) {
        // state stays ready, so a condition with a raw byte still answers.
        condition.rawStatus = raw;
    } else {
        return std::nullopt;
    }
    return condition;
}

std::string conditionWord(const PrinterCondition& condition) {
    // Tests in the same order as statusByte(), so the word names what the printer really answers.
    if (condition.state == PrinterState::silent) {
        return kSilentWord;
    }
    if (condition.rawStatus) {
        char word[8];
        std::snprintf(word, sizeof word, "0x%02X", static_cast<unsigned>(*condition.rawStatus));
        return word;
    }
    switch (condition.state) {
        case PrinterState::paperNearEnd:
            return kNearEndWord;
        case PrinterState::paperOut:
            return kPaperOutWord;
        default:
            return kReadyWord;
    }
}

void PrinterConditionControl::set(const PrinterCondition& condition) {
    std::lock_guard<std::mutex> lock(mutex_);
    condition_ = condition;
}

// Returns a copy, so no lock is held while it is used; two calls in a row may see different
// conditions.
PrinterCondition PrinterConditionControl::get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return condition_;
}

EmuStatus ConditionFile::write(const PrinterCondition& condition) const {
    // Beside the target, because a rename replaces a file in one step only within one file system.
    const std::filesystem::path temporary = path_.string() + ".new";
    const std::string content = conditionWord(condition) + "\n";
    {
        platform::UniqueFd fd(
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (!fd.isValid()) {
            return EmuStatus::error("cannot create " + temporary.string() + ": " +
                                    errnoText(errno));
        }
        // A short write counts as a failure too, and returning before the rename leaves the old
        // condition in place.
        if (::write(fd.get(), content.data(), content.size()) !=
            static_cast<ssize_t>(content.size())) {
            return EmuStatus::error("cannot write " + temporary.string() + ": " + errnoText(errno));
        }
    }
    if (std::rename(temporary.c_str(), path_.c_str()) != 0) {
        return EmuStatus::error("cannot replace " + path_.string() + ": " + errnoText(errno));
    }
    return EmuStatus::ok();
}

std::optional<PrinterCondition> ConditionFile::pollChange(std::string& error) {
    platform::UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.isValid()) {
        return std::nullopt;
    }
    // One byte over the limit, so a read of 65 bytes shows that the text is too long.
    char buffer[kMaxFileBytes + 1];
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
        return std::nullopt;
    }
    std::string content(buffer, static_cast<std::size_t>(got));
    // Before the first successful read lastContent_ is unset and equals no text, so even an empty
    // file counts as new then.
    if (content == lastContent_) {
        return std::nullopt;
    }
    // Remembered before it is parsed, so bad text is reported once and not at every poll.
    lastContent_ = content;
    std::optional<PrinterCondition> condition;
    if (content.size() <= kMaxFileBytes) {
        condition = parseCondition(content);
    }
    if (!condition) {
        error = "ignoring " + path_.string() + ": not a printer state: \"" +
                std::string(trimmed(content.substr(0, kMaxFileBytes))) + "\"";
    }
    return condition;
}

}  // namespace printeremu
