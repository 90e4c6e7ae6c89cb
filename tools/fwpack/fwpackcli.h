#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace fwpack {

// fw_pack's exit codes: one per class of failure.
enum ExitCode : int {
    kExitOk = 0,
    kExitInternal = 1,       // libsodium could not start or a key could not be made
    kExitUsage = 2,          // the command line is wrong
    kExitFileError = 3,      // a file could not be read or written
    kExitKeyError = 4,       // a key file or key is malformed, or of the wrong kind
    kExitFileExists = 5,     // keygen would overwrite an existing file
    kExitImageError = 6,     // not a well-formed image, or too large for one
    kExitBadSignature = 7,   // the image is unsigned or its signature does not verify
    kExitSignatureFile = 8,  // the signature file holds no 64-byte signature
};

// Runs fw_pack with its arguments (without the program name). defaultPublicKeyHex is
// the key that verify, info and attach check against when no --key is given: the
// key this build's fw_updater holds. testPublicKeyHex is the TEST key's public
// half, which every command names as such wherever it meets it.
int runFwPack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const std::string& defaultPublicKeyHex, const std::string& testPublicKeyHex = "");

}  // namespace fwpack
