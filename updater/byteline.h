#pragma once

#include <cstddef>
#include <cstdint>

namespace updater {

// The byte stream the updater's frames travel on. The serial line is the
// real one; tests put scripted streams in its place.
class ByteLine {
  public:
    virtual ~ByteLine() = default;

    // Up to count bytes: the number read, 0 when nothing came within a short
    // wait (or after a failure), -1 when the line cannot be opened.
    virtual std::ptrdiff_t readSerial(std::uint8_t* buffer, std::size_t count) = 0;

    // count once all bytes are written; -1 when the line cannot be opened.
    virtual std::ptrdiff_t writeSerial(const std::uint8_t* bytes, std::size_t count) = 0;
};

}  // namespace updater
