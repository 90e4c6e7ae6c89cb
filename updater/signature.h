#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace updater {

constexpr std::size_t kPublicKeyBytes = 32;
constexpr std::size_t kSignatureBytes = 64;
using PublicKey = std::array<std::uint8_t, kPublicKeyBytes>;

// Ed25519 as RFC 8032 has it (SHA-512, no context, no prehash). Refuses
// signatures of any length but 64 bytes, and at once those whose last byte
// has one of its three top bits set: such an S is never below the group
// order, so the signature could only be a malleated copy of a valid one.
bool signatureValid(const std::uint8_t* signature, std::size_t signatureBytes,
                    const std::uint8_t* message, std::size_t messageBytes, const PublicKey& key);

// Prepares libsodium; false when it cannot run on this machine.
bool initSignatureCheck();

}  // namespace updater
