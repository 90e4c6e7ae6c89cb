#pragma once

#include "tools/fwpack/fwimage.h"
#include "tools/fwpack/fwkeys.h"
#include "updater/signature.h"

#include <cstdint>
#include <string>
#include <vector>

#include <unistd.h>

namespace updatertest {

// Everything the updater printed to standard output (or to the descriptor
// given, such as standard error) while it lives: the updater writes its lines
// straight to the descriptors.
class CapturedStdout {
  public:
    explicit CapturedStdout(int fd = STDOUT_FILENO);
    CapturedStdout(const CapturedStdout&) = delete;
    CapturedStdout& operator=(const CapturedStdout&) = delete;
    ~CapturedStdout();
    std::string text() const;

  private:
    int fd_;
    int saved_ = -1;
    std::string path_;
};

// The TEST key pair under tests/keys.
const fwpack::SecretKey& testSecretKey();
updater::PublicKey testPublicKey();
updater::PublicKey toUpdaterKey(const fwpack::PublicKey& key);

// Signs bytes 72 to the end of an image in place with the test key, whatever
// the image holds: images with broken sections but valid signatures reach the
// section walk this way.
void signInPlace(std::vector<std::uint8_t>& image, const fwpack::SecretKey& key = testSecretKey());

std::vector<std::uint8_t> patternBytes(std::size_t count, std::uint8_t seed);

void putLe32At(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value);

}  // namespace updatertest
