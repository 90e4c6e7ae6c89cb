#pragma once

#include <string_view>

namespace platform {

// Writes one diagnostic line to standard output, whole and flushed at once,
// so that no line is lost or torn when the process is killed, whatever
// standard output is connected to.
void logLine(std::string_view line);

}  // namespace platform
