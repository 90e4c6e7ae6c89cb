#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace updater {

// Diagnostics of the updater. Each call is one write of the whole text and
// nothing is buffered, so no line is lost or torn when the process is killed,
// whatever standard output is connected to.

// Writes text to standard output as it is (the text brings its own line feeds).
void logText(std::string_view text);

// printf-style logText.
void logPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// printf-style formatting into a string, for lines that are logged later or not at all.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes "what: <error text of errno>" as one line to standard error.
void logSystemError(std::string_view what);

// Writes all of count bytes to fd, resuming after signals; false when a write fails.
bool writeAll(int fd, const void* bytes, std::size_t count);

}  // namespace updater
