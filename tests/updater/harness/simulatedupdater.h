#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace updatertest {

// A fw_updater process on a simulated board of its own: a fresh board root
// with dev/, sim/ and the flash partition files dev/mtdN, a pseudo-terminal
// pair in raw mode whose slave dev/ttyGS1 links to, and the built binary
// started with the root as its working directory. The host speaks on the
// master side. Everything goes when the object goes.
class SimulatedUpdater {
  public:
    struct Partition {
        std::uint32_t device;
        std::uint32_t sizeBytes;
        std::uint8_t fill;
    };

    struct Options {
        std::vector<std::string> args;  // the updater's command line after its name
        // Runs the binary, e.g. {"qemu-arm", "-L", "/usr/arm-linux-gnueabihf"}
        // for an ARM build; found on PATH.
        std::vector<std::string> launcher;
        std::vector<Partition> partitions = {
            {0, 0x40000, 0x00}, {1, 0x40000, 0x00}, {2, 0x40000, 0x00}};
    };

    // Starts the updater; null with error set when the board or process cannot be made.
    static std::unique_ptr<SimulatedUpdater> start(const std::string& binary,
                                                   const Options& options, std::string& error);

    SimulatedUpdater(const SimulatedUpdater&) = delete;
    SimulatedUpdater& operator=(const SimulatedUpdater&) = delete;
    ~SimulatedUpdater();

    int hostFd() const { return master_; }
    pid_t pid() const { return pid_; }
    const std::string& root() const { return root_; }
    std::string partitionPath(std::uint32_t device) const;
    std::vector<std::uint8_t> partition(std::uint32_t device) const;

    // What the updater has printed to standard output so far.
    std::string log() const;
    // Waits until the log holds text; false after timeoutMs.
    bool waitForLog(const std::string& text, int timeoutMs) const;

  private:
    SimulatedUpdater() = default;

    std::string root_;
    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
};

std::vector<std::uint8_t> readFileBytes(const std::string& path);
bool writeFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

// A fresh directory, removed with everything in it when the object goes.
class TempDir {
  public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

}  // namespace updatertest
