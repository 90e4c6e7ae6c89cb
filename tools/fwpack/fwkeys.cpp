/*
 * Makes, stores, reads and uses Ed25519 keys through libsodium. Key text passes from loadKeyFile
 * to parseKeyText, which rebuilds a signing key from its hex seed with fromSeed or reads a public
 * key, and the result carries the public half for both kinds. fileText and publicKeyFileText write
 * the lines that parseKeyText reads, with the same labels and hex form. A SecretKey zeroes its
 * secret bytes when it is destroyed or moved from. sodium_init has to run before keys are made or
 * used.
 */
#include "tools/fwpack/fwkeys.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include <sodium.h>

namespace fwpack {
namespace {

constexpr const char* kSecretLabel = "ed25519-secret-key";
constexpr const char* kPublicLabel = "ed25519-public-key";

// Carriage returns count as blanks, so a file with CRLF line ends parses like one with plain
// newlines. A line of blanks alone gives an empty string; two blanks, "ab" and a carriage return
// give first 2, last 3 and so "ab".
std::string trimmed(const std::string& line) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return "";
    }
    const auto last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

}  // namespace

SecretKey::SecretKey(SecretKey&& other) noexcept
    : secret_(other.secret_), publicKey_(other.publicKey_) {
    // Moving an array copies it, so the source still holds the secret until it is wiped here; its
    // public key stays.
    other.wipe();
}

SecretKey& SecretKey::operator=(SecretKey&& other) noexcept {
    // Without this test a self-move would end in other.wipe() and zero the object's own secret.
    if (this != &other) {
        secret_ = other.secret_;
        publicKey_ = other.publicKey_;
        other.wipe();
    }
    return *this;
}

SecretKey::~SecretKey() {
    wipe();
}

void SecretKey::wipe() {
    sodium_memzero(secret_.data(), secret_.size());
}

std::optional<SecretKey> SecretKey::generate() {
    std::uint8_t seed[kSeedBytes];
    randombytes_buf(seed, sizeof seed);
    auto key = fromSeed(seed);
    sodium_memzero(seed, sizeof seed);
    return key;
}

std::optional<SecretKey> SecretKey::fromSeed(const std::uint8_t* seed) {
    SecretKey key;
    if (crypto_sign_seed_keypair(key.publicKey_.data(), key.secret_.data(), seed) != 0) {
        return std::nullopt;
    }
    return key;
}

std::array<std::uint8_t, 64> SecretKey::sign(const std::vector<std::uint8_t>& message) const {
    std::array<std::uint8_t, 64> signature{};
    crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), secret_.data());
    return signature;
}

std::string SecretKey::fileText() const {
    // The first 32 of the 64 secret bytes are the seed, so this gives the 64 digits from which
    // fromSeed can rebuild the pair.
    std::string seedHex = toHex(secret_.data(), kSeedBytes);
    std::string text =
        "# fw_pack Ed25519 signing key. Keep it secret: whoever has it can sign firmware.\n";
    text += "# Public key: " + toHex(publicKey_.data(), publicKey_.size()) + "\n";
    text += std::string(kSecretLabel) + " " + seedHex + "\n";
    sodium_memzero(seedHex.data(), seedHex.size());
    return text;
}

std::string publicKeyFileText(const PublicKey& key) {
    return std::string(kPublicLabel) + " " + toHex(key.data(), key.size()) + "\n";
}

// libsodium's converters run in constant time, which matters for the secret
// seed.
std::string toHex(const std::uint8_t* bytes, std::size_t count) {
    // sodium_bin2hex also writes a closing NUL, so 32 bytes need 65 characters; pop_back then
    // leaves the 64 digits.
    std::string text(count * 2 + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), bytes, count);
    text.pop_back();
    return text;
}

bool fromHex(const std::string& text, std::uint8_t* out, std::size_t count) {
    if (text.size() != count * 2) {
        return false;
    }
    if (count == 0) {
        return true;  // an empty message: nothing to convert, and no buffer to hand on
    }
    std::size_t written = 0;
    const char* end = nullptr;
    // With an end pointer given, the converter can return 0 after stopping at a character that is
    // no hex digit, so the byte count and the end position are checked too. A refused text may
    // already have changed out.
    return sodium_hex2bin(out, count, text.data(), text.size(), nullptr, &written, &end) == 0 &&
           written == count && end == text.data() + text.size();
}

// The first line that is neither blank nor a comment decides the result, and later lines are not
// read. The content counts only while error is kNone.
KeyLoadResult parseKeyText(const std::string& text) {
    KeyLoadResult result;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const auto space = line.find(' ');
        const std::string label = space == std::string::npos ? "" : line.substr(0, space);
        std::string hex = space == std::string::npos ? line : trimmed(line.substr(space + 1));
        if (label == kSecretLabel) {
            std::uint8_t seed[kSeedBytes];
            const bool read = fromHex(hex, seed, sizeof seed);
            sodium_memzero(hex.data(), hex.size());
            sodium_memzero(line.data(), line.size());
            if (read) {
                result.content.secret = SecretKey::fromSeed(seed);
            }
            sodium_memzero(seed, sizeof seed);
            if (!result.content.secret) {
                result.error = KeyLoadError::kMalformed;
                result.message = "the secret key is not 64 hex digits";
                return result;
            }
            result.content.publicKey = result.content.secret->publicKey();
            return result;
        }
        if ((label == kPublicLabel || label.empty()) &&
            fromHex(hex, result.content.publicKey.data(), kPublicKeyBytes)) {
            return result;
        }
        result.error = KeyLoadError::kMalformed;
        result.message = "not a key file of fw_pack (expected a line '" +
                         std::string(kSecretLabel) + " HEX' or '" + kPublicLabel + " HEX')";
        return result;
    }
    result.error = KeyLoadError::kMalformed;
    result.message = "the file holds no key";
    return result;
}

KeyLoadResult loadKeyFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (!in.is_open()) {
        KeyLoadResult result;
        result.error = KeyLoadError::kUnreadable;
        result.message = "cannot read key file " + path + ": " + std::strerror(errno);
        return result;
    }
    // An empty file sets the stream's fail bit here; it is told apart below.
    text << in.rdbuf();
    std::string content = text.str();
    KeyLoadResult result = parseKeyText(content);
    sodium_memzero(content.data(), content.size());
    if (result.error != KeyLoadError::kNone) {
        result.message = path + ": " + result.message;
    }
    return result;
}

}  // namespace fwpack

namespace fwpack {

KeyLoadResult loadPublicKey(const std::string& fileOrHex) {
    struct stat status {};
    KeyLoadResult result;
    // An existing path wins over the hex reading, even if its name is 64 hex digits. Text that is
    // neither goes on to loadKeyFile, which reports it as unreadable.
    if (::stat(fileOrHex.c_str(), &status) != 0 &&
        fromHex(fileOrHex, result.content.publicKey.data(), kPublicKeyBytes)) {
        return result;
    }
    return loadKeyFile(fileOrHex);
}

bool signatureVerifies(const std::array<std::uint8_t, 64>& signature,
                       const std::vector<std::uint8_t>& message, const PublicKey& key) {
    // S is stored little-endian in bytes 32 to 63, so its top bits sit in byte 63: 0x1F passes the
    // mask, 0x20 is refused.
    if ((signature[63] & 0xE0) != 0) {
        return false;
    }
    return crypto_sign_verify_detached(signature.data(), message.data(), message.size(),
                                       key.data()) == 0;
}

}  // namespace fwpack
