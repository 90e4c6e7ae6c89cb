#include "updater/log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace updater {

bool writeAll(int fd, const void* bytes, std::size_t count) {
    const auto* next = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t written = ::write(fd, next, count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as a failure too, since retrying a write that makes no progress could loop
        // forever.
        if (written <= 0) {
            return false;
        }
        next += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

void logText(std::string_view text) {
    writeAll(STDOUT_FILENO, text.data(), text.size());
}

namespace {

std::string formatArguments(const char* format, va_list args) {
    char small[256];
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(small, sizeof small, format, args);
    if (length < 0) {
        va_end(again);
        return {};
    }
    if (static_cast<std::size_t>(length) < sizeof small) {
        va_end(again);
        return std::string(small, static_cast<std::size_t>(length));
    }
    std::vector<char> large(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(large.data(), large.size(), format, again);
    va_end(again);
    return std::string(large.data(), static_cast<std::size_t>(length));
}

}  // namespace

void logPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = formatArguments(format, args);
    va_end(args);
    logText(text);
}

std::string formatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatArguments(format, args);
    va_end(args);
    return text;
}

void logSystemError(std::string_view what) {
    // Saved first because building the string and writing it may change errno; restored at the end
    // for the caller.
    const int error = errno;
    std::string line(what);
    line += ": ";
    line += std::strerror(error);
    line += '\n';
    writeAll(STDERR_FILENO, line.data(), line.size());
    errno = error;
}

}  // namespace updater
