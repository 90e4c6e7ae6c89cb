/*
 * Reads regular files whole into memory and writes files through a temporary one that takes the
 * final name only after its bytes are synced and it is closed. Both paths hold their descriptor in
 * an owner that closes it on every return, and failures come back as text with the path.
 */
#include "tools/fwpack/fwfiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fwpack {
namespace {

// Reads errno, so it must be called before another system call can change it.
std::string systemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// Sole owner of a descriptor; copying is barred because two owners would close the same number
// twice.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { close(); }
    int get() const { return fd_; }
    // Forgets the descriptor after closing, so the destructor does nothing after an explicit
    // close. The result lets a writer notice an error reported only at closing.
    int close() {
        const int result = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = -1;
        return result;
    }

  private:
    int fd_;
};

constexpr std::uint64_t kMaxFileBytes = 0xFFFFFFFFull;

}  // namespace

bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& content,
                   std::string& error) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0) {
        error = systemError("cannot read", path);
        return false;
    }
    // Checked before the size is used, because st_size does not tell how much a pipe or device
    // will deliver.
    if (!S_ISREG(status.st_mode)) {
        error = "cannot read " + path +
                (S_ISDIR(status.st_mode) ? ": it is a directory" : ": not a regular file");
        return false;
    }
    if (static_cast<std::uint64_t>(status.st_size) > kMaxFileBytes) {
        error = "cannot read " + path + ": larger than 4 GiB";
        return false;
    }
    // The size is fixed here, so bytes appended during the reading are left out. After a failed
    // read the buffer is only partly filled and must not be used.
    content.resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t got = ::read(fd.get(), content.data() + done, content.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = systemError("cannot read", path);
            return false;
        }
        if (got == 0) {
            content.resize(done);  // the file shrank while it was read
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

WriteResult writeFileAtomically(const std::string& path, const void* bytes, std::size_t count,
                                mode_t mode, Overwrite overwrite) {
    WriteResult result;
    // The temporary name shares the target's directory because link and rename work only within
    // one file system.
    std::string temporary = path + ".tmpXXXXXX";
    // mkstemp creates the file with mode 0600; a public file is widened below.
    Fd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        result.message = systemError("cannot create a file beside", path);
        return result;
    }
    const auto* next = static_cast<const std::uint8_t*>(bytes);
    std::size_t left = count;
    // Set before any byte is written; fchmod, unlike a mode given to open, is not reduced by the
    // umask.
    bool ok = ::fchmod(fd.get(), mode) == 0;
    while (ok && left > 0) {
        const ssize_t written = ::write(fd.get(), next, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        ok = written > 0;
        if (ok) {
            next += written;
            left -= static_cast<std::size_t>(written);
        }
    }
    ok = ok && ::fsync(fd.get()) == 0;
    // close stands first so that it runs even after a failed write.
    ok = fd.close() == 0 && ok;
    if (!ok) {
        result.message = systemError("cannot write", path);
        ::unlink(temporary.c_str());
        return result;
    }
    if (overwrite == Overwrite::kNever) {
        // link() refuses an existing name, so no key is ever replaced, even by
        // a second keygen racing this one.
        const bool linked = ::link(temporary.c_str(), path.c_str()) == 0;
        // Saved because unlink may overwrite errno, which the EEXIST test and the message both
        // need.
        const int linkError = errno;
        ::unlink(temporary.c_str());
        if (!linked) {
            errno = linkError;
            result.outcome = linkError == EEXIST ? WriteOutcome::kExists : WriteOutcome::kFailed;
            result.message = systemError("cannot create", path);
            return result;
        }
    } else if (::rename(temporary.c_str(), path.c_str()) != 0) {
        result.message = systemError("cannot write", path);
        ::unlink(temporary.c_str());
        return result;
    }
    result.outcome = WriteOutcome::kWritten;
    return result;
}

}  // namespace fwpack
