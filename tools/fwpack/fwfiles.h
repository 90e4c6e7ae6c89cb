#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

namespace fwpack {

constexpr mode_t kSecretFileMode = 0600;
constexpr mode_t kPublicFileMode = 0644;

// Reads a whole file (at most 4 GiB, an image's limit); false with a message
// naming the file and the system's error.
bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& content, std::string& error);

enum class Overwrite { kAllow, kNever };
enum class WriteOutcome { kWritten, kExists, kFailed };

struct WriteResult {
    WriteOutcome outcome = WriteOutcome::kFailed;
    std::string message;
};

// Writes the file whole or not at all: the bytes go to a new temporary file
// beside it, created with the final mode (so a secret is never readable by
// others, not even for a moment), synced, and then moved into place. With
// Overwrite::kNever an existing file is left alone and kExists is returned.
WriteResult writeFileAtomically(const std::string& path, const void* bytes, std::size_t count,
                                mode_t mode, Overwrite overwrite);

}  // namespace fwpack
