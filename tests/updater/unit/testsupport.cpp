/*
 * Redirects a descriptor into a temporary file and back, and prepares keys, signed images and
 * repeatable bytes for the updater tests. The signing helpers share one secret key, loaded on
 * first use, from which the public key is derived.
 */
#include "tests/updater/unit/testsupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fcntl.h>

#include <gtest/gtest.h>

namespace updatertest {

CapturedStdout::CapturedStdout(int fd) : fd_(fd) {
    char pattern[] = "/tmp/updater-stdout-XXXXXX";
    const int file = ::mkstemp(pattern);
    path_ = pattern;
    // Text buffered earlier must leave before the descriptor changes, or it would land in the
    // capture.
    std::fflush(nullptr);
    saved_ = ::dup(fd_);
    ::dup2(file, fd_);
    ::close(file);
}

CapturedStdout::~CapturedStdout() {
    // Flushed while the descriptor still points at the file, so buffered output is captured and
    // not printed later.
    std::fflush(nullptr);
    ::dup2(saved_, fd_);
    ::close(saved_);
    // GoogleTest reports failures on standard output too: they must not vanish here.
    if (::testing::Test::HasFailure()) {
        // Needs the descriptor restored already and the file not yet unlinked, as text() opens it
        // by path.
        const std::string captured = text();
        std::fwrite(captured.data(), 1, captured.size(), stdout);
        std::fflush(stdout);
    }
    ::unlink(path_.c_str());
}

std::string CapturedStdout::text() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const fwpack::SecretKey& testSecretKey() {
    // Runs once; later calls return the same key. Without a key there is nothing to return, so a
    // failed load ends the whole test program.
    static const fwpack::SecretKey key = [] {
        fwpack::KeyLoadResult loaded =
            fwpack::loadKeyFile(std::string(UPDATER_TEST_KEY_DIR) + "/test_fw_signing.key");
        if (loaded.error != fwpack::KeyLoadError::kNone || !loaded.content.secret) {
            std::fprintf(stderr, "cannot load the test key: %s\n", loaded.message.c_str());
            std::abort();
        }
        return std::move(*loaded.content.secret);
    }();
    return key;
}

updater::PublicKey toUpdaterKey(const fwpack::PublicKey& key) {
    updater::PublicKey converted{};
    std::copy(key.begin(), key.end(), converted.begin());
    return converted;
}

updater::PublicKey testPublicKey() {
    return toUpdaterKey(testSecretKey().publicKey());
}

void signInPlace(std::vector<std::uint8_t>& image, const fwpack::SecretKey& key) {
    fwpack::setSignature(image, key.sign(fwpack::signedBytes(image)));
}

std::vector<std::uint8_t> patternBytes(std::size_t count, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(count);
    std::uint32_t state = 0x9E3779B9u ^ seed;
    for (auto& byte : bytes) {
        // Unsigned arithmetic wraps at 32 bits, so a seed gives the same bytes on every run, and a
        // shorter count gives a prefix of a longer one.
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

void putLe32At(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first: 100 is stored as 100, 0, 0, 0. at() throws past the end.
        bytes.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

}  // namespace updatertest
