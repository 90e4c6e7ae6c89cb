/*
 * Joins text and newline in one buffer before writing, then flushes standard output.
 */
#include "platform/logline.h"

#include <cstdio>
#include <string>

namespace platform {

void logLine(std::string_view line) {
    std::string whole(line);
    whole.push_back('\n');
    std::fwrite(whole.data(), 1, whole.size(), stdout);
    std::fflush(stdout);
}

}  // namespace platform
