#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fwpack {

constexpr std::size_t kPublicKeyBytes = 32;
constexpr std::size_t kSeedBytes = 32;
using PublicKey = std::array<std::uint8_t, kPublicKeyBytes>;

// An Ed25519 key pair, kept as the 32-byte seed it is derived from. The seed
// is wiped when the object goes.
class SecretKey {
  public:
    SecretKey() = default;
    SecretKey(const SecretKey&) = delete;
    SecretKey& operator=(const SecretKey&) = delete;
    SecretKey(SecretKey&& other) noexcept;
    SecretKey& operator=(SecretKey&& other) noexcept;
    ~SecretKey();

    static std::optional<SecretKey> generate();
    static std::optional<SecretKey> fromSeed(const std::uint8_t* seed);

    const PublicKey& publicKey() const { return publicKey_; }
    std::array<std::uint8_t, 64> sign(const std::vector<std::uint8_t>& message) const;

    // The text of a key file that holds it.
    std::string fileText() const;

  private:
    void wipe();

    std::array<std::uint8_t, 64> secret_{};  // libsodium's form: seed then public key
    PublicKey publicKey_{};
};

// Key files are text. A line "ed25519-secret-key HEX" holds the 32-byte
// seed of a signing key, a line "ed25519-public-key HEX" a public key; lines
// starting with '#' and empty lines are comments. A public key may also be
// given as its bare 64 hex digits.
struct KeyFileContent {
    std::optional<SecretKey> secret;  // set for a secret key file
    PublicKey publicKey{};
};

enum class KeyLoadError { kNone, kUnreadable, kMalformed };

struct KeyLoadResult {
    KeyLoadError error = KeyLoadError::kNone;
    std::string message;
    KeyFileContent content;
};

KeyLoadResult parseKeyText(const std::string& text);
KeyLoadResult loadKeyFile(const std::string& path);

// A key to check signatures with, given as a key file (secret or public) or
// as its 64 hex digits.
KeyLoadResult loadPublicKey(const std::string& fileOrHex);

std::string publicKeyFileText(const PublicKey& key);

// Ed25519 as the updater checks it: a signature whose S has any of its three
// top bits set is refused before the curve arithmetic, as never canonical.
bool signatureVerifies(const std::array<std::uint8_t, 64>& signature,
                       const std::vector<std::uint8_t>& message, const PublicKey& key);

std::string toHex(const std::uint8_t* bytes, std::size_t count);
// Reads hex digits (either case) into exactly count bytes.
bool fromHex(const std::string& text, std::uint8_t* out, std::size_t count);

}  // namespace fwpack
