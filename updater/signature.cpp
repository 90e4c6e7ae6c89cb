/*
 * Checks detached signatures through libsodium, which initSignatureCheck has to prepare first.
 */
#include "updater/signature.h"

#include <sodium.h>

namespace updater {

bool initSignatureCheck() {
    // sodium_init gives 0 on the first call and 1 when already done, so repeating it succeeds.
    return sodium_init() >= 0;
}

bool signatureValid(const std::uint8_t* signature, std::size_t signatureBytes,
                    const std::uint8_t* message, std::size_t messageBytes, const PublicKey& key) {
    static_assert(kSignatureBytes == crypto_sign_BYTES &&
                  kPublicKeyBytes == crypto_sign_PUBLICKEYBYTES);
    constexpr std::uint8_t kTopThreeBits = 0xE0;
    // The length is tested before byte 63 is read; there 0x1F passes the mask and 0x20 is refused.
    if (signature == nullptr || signatureBytes != kSignatureBytes ||
        (signature[kSignatureBytes - 1] & kTopThreeBits) != 0) {
        return false;
    }
    return crypto_sign_verify_detached(signature, message, messageBytes, key.data()) == 0;
}

}  // namespace updater
