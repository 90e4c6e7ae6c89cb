/*
 * Gives the system's message for an errno value as a string.
 */
#include "tools/printeremu/emustatus.h"

#include <cstring>

namespace printeremu {

std::string errnoText(int error) {
    return std::strerror(error);
}

}  // namespace printeremu
