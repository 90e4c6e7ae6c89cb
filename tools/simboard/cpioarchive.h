#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace simboard {

// An initramfs in the kernel's "newc" cpio format, made in memory: the
// board's own start, its programs and its modules, each at a path of the
// board's root file system.
class CpioArchive {
  public:
    void addDirectory(const std::string& path);
    void addFile(const std::string& path, const std::string& bytes, std::uint32_t mode = 0644);
    // A file of the build machine; false when it cannot be read.
    bool addFileFrom(const std::string& path, const std::string& source, std::uint32_t mode);
    void addSymlink(const std::string& path, const std::string& target);
    // A character device node, for the console the kernel opens before
    // devtmpfs is mounted.
    void addCharacterDevice(const std::string& path, std::uint32_t major, std::uint32_t minor);

    // The archive with its trailer.
    std::string bytes() const;

  private:
    void addEntry(const std::string& path, std::uint32_t mode, const std::string& data,
                  std::uint32_t major = 0, std::uint32_t minor = 0);

    std::string out_;
    std::uint32_t nextInode_ = 1;
};

}  // namespace simboard
