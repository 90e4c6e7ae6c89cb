/*
 * Opens regular files read-only and reads them at given positions. ReadOnlyFile::open records the
 * size once, and readAt checks each request against it through holds before it reads;
 * readWholeFile uses both to load a file into a string.
 */
#include "tools/frarchive/archivefile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace frarchive {

std::optional<ReadOnlyFile> ReadOnlyFile::open(const std::string& path, std::string& error) {
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.isValid()) {
        error = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat info {};
    // Asks the open descriptor, not the path, so the type and size belong to the very file that is
    // read later.
    if (::fstat(fd.get(), &info) != 0) {
        error = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        error = path + ": not a regular file";
        return std::nullopt;
    }
    return ReadOnlyFile(std::move(fd), static_cast<std::int64_t>(info.st_size));
}

bool ReadOnlyFile::readAt(std::int64_t offset, std::uint8_t* out, std::size_t count) const {
    if (offset < 0 || !holds(static_cast<std::uint64_t>(offset), count)) {
        return false;
    }
    std::size_t done = 0;
    // pread may give fewer bytes than asked, so the loop goes on from done. An interrupted call is
    // repeated; a result of 0 means that the file now ends before the recorded size, and counts as
    // failure.
    while (done < count) {
        const ssize_t got = ::pread(fd_.get(), out + done, count - done,
                                    static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

std::optional<std::string> readWholeFile(const std::string& path, std::string& error) {
    std::optional<ReadOnlyFile> file = ReadOnlyFile::open(path, error);
    if (!file) {
        return std::nullopt;
    }
    std::string content(static_cast<std::size_t>(file->size()), '\0');
    // An empty file asks for 0 bytes, which succeeds, so it gives an empty string and not nullopt.
    if (!file->readAt(0, reinterpret_cast<std::uint8_t*>(content.data()), content.size())) {
        error = path + ": read failed";
        return std::nullopt;
    }
    return content;
}

}  // namespace frarchive
