/*
 * Grows the archive as one string: the add methods end in addEntry, which appends header, name and
 * data and leaves out_ at a multiple of four. bytes puts the trailer on a copy, so entries can
 * still be added after it.
 */
#include "tools/simboard/cpioarchive.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace simboard {
namespace {

// Fixed at eight digits, 255 as 000000FF; the ninth char is for the terminating NUL.
void appendHex(std::string& out, std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    out += text;
}

// Header and data are each padded to four bytes.
void padToFour(std::string& out) {
    while (out.size() % 4 != 0) {
        out += '\0';
    }
}

}  // namespace

void CpioArchive::addEntry(const std::string& path, std::uint32_t mode, const std::string& data,
                           std::uint32_t major, std::uint32_t minor) {
    // The archive's names are relative to the root, as the kernel expects.
    const std::string name = path.empty() || path[0] != '/' ? path : path.substr(1);
    // The header is 6 + 13 * 8 = 110 bytes, its fields in an order the format fixes. The name init
    // with its NUL brings a first entry to 115 bytes, padded to 116.
    out_ += "070701";
    appendHex(out_, nextInode_++);
    appendHex(out_, mode);
    appendHex(out_, 0);  // uid
    appendHex(out_, 0);  // gid
    appendHex(out_, 1);  // links
    appendHex(out_, 0);  // mtime
    appendHex(out_, static_cast<std::uint32_t>(data.size()));
    appendHex(out_, 0);  // device major
    appendHex(out_, 0);  // device minor
    appendHex(out_, major);
    appendHex(out_, minor);
    appendHex(out_, static_cast<std::uint32_t>(name.size() + 1));
    appendHex(out_, 0);  // check
    out_ += name;
    out_ += '\0';
    padToFour(out_);
    out_ += data;
    padToFour(out_);
}

void CpioArchive::addDirectory(const std::string& path) {
    addEntry(path, S_IFDIR | 0755, "");
}

void CpioArchive::addFile(const std::string& path, const std::string& bytes, std::uint32_t mode) {
    addEntry(path, S_IFREG | mode, bytes);
}

bool CpioArchive::addFileFrom(const std::string& path, const std::string& source,
                              std::uint32_t mode) {
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    addFile(path, bytes.str(), mode);
    return static_cast<bool>(in) || in.eof();
}

// The target is the entry's data, without a NUL; its length goes into the size field.
void CpioArchive::addSymlink(const std::string& path, const std::string& target) {
    addEntry(path, S_IFLNK | 0777, target);
}

void CpioArchive::addCharacterDevice(const std::string& path, std::uint32_t major,
                                     std::uint32_t minor) {
    addEntry(path, S_IFCHR | 0600, "", major, minor);
}

std::string CpioArchive::bytes() const {
    // A separate archive leaves out_ as it is. Its padding comes out right on its own, since out_
    // ends on a multiple of four.
    CpioArchive trailer;
    trailer.nextInode_ = 0;
    trailer.addEntry("TRAILER!!!", 0, "");
    return out_ + trailer.out_;
}

}  // namespace simboard
