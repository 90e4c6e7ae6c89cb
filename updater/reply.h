#pragma once

#include <cstdint>
#include <string>

namespace updater {

// The answer to one frame: a code (0 done, otherwise the Linux error number
// that the text names) and a text.
struct Reply {
    std::uint8_t code = 0;
    std::string text;

    bool operator==(const Reply& other) const { return code == other.code && text == other.text; }
};

namespace replies {
inline Reply done() {
    return {0, ""};
}
inline Reply ioError() {
    return {5, "EIO"};
}
inline Reply noMemory() {
    return {12, "ENOMEM"};
}
inline Reply invalid() {
    return {22, "EINVAL"};
}
inline Reply unknownCommand() {
    return {56, "EBADRQC"};
}
inline Reply badMedium(const char* what) {
    return {124, std::string("EMEDIUMTYPE ") + what};
}
}  // namespace replies

}  // namespace updater
