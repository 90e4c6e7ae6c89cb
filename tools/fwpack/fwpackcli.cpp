/*
 * Runs the fw_pack commands that make keys and build, sign and check firmware images. runFwPack
 * picks the command, parses its arguments against the options it allows and returns the command's
 * exit code. Helpers hand problems back as a Failure, which the commands print through fail. An
 * image is either signed at once by pack, or goes through pack, sign and attach, where the bytes
 * to sign and the signature travel as separate files. attach, info and verify check against a
 * public key found by resolvePublicKey, which falls back to the default passed to runFwPack.
 */
#include "tools/fwpack/fwpackcli.h"

#include "tools/fwpack/fwfiles.h"
#include "tools/fwpack/fwimage.h"
#include "tools/fwpack/fwkeys.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sodium.h>

namespace fwpack {
namespace {

// A failure: the exit code of its class and the message that says what went wrong.
struct Failure {
    int code;
    std::string message;
};

// Returns the failure's code, so a command can report and leave in one statement.
int fail(std::ostream& err, const Failure& failure) {
    err << "fw_pack: " << failure.message << "\n";
    return failure.code;
}

// The command's arguments: options with a value, and the rest in order.
struct Arguments {
    // Keyed by the long name, with -o stored as --out. An option given twice keeps its last value.
    std::map<std::string, std::string> options;
    std::vector<std::string> positional;
};

// Starts at index from, which skips the command name, and accepts options and positional arguments
// in any order. There is no "--" terminator, so a file name that begins with a dash has to be
// written like ./-name.
std::optional<Failure> parseArguments(const std::vector<std::string>& args, std::size_t from,
                                      const std::set<std::string>& known, Arguments& parsed) {
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is too short to be an option and counts as positional.
        if (arg.size() > 1 && arg[0] == '-') {
            const std::string name = arg == "-o" ? "--out" : arg;
            if (known.count(name) == 0) {
                return Failure{kExitUsage, "unknown option " + arg + " (see fw_pack --help)"};
            }
            if (i + 1 >= args.size()) {
                return Failure{kExitUsage, "option " + arg + " needs a value"};
            }
            // The next argument is taken as the value whatever it looks like, even if it starts
            // with a dash; the increment keeps the loop from reading it again.
            parsed.options[name] = args[++i];
        } else {
            parsed.positional.push_back(arg);
        }
    }
    return std::nullopt;
}

// Tells an absent option (nothing) from one given with an empty value, which pack relies on when
// it compares --key and --to-sign.
std::optional<std::string> option(const Arguments& parsed, const std::string& name) {
    const auto found = parsed.options.find(name);
    if (found == parsed.options.end()) {
        return std::nullopt;
    }
    return found->second;
}

// The public key to check against: --key as a key file (secret or public)
// or as 64 hex digits, else the build's own.
std::optional<Failure> resolvePublicKey(const std::optional<std::string>& keyArg,
                                        const std::string& defaultHex, PublicKey& key) {
    if (!keyArg) {
        if (!fromHex(defaultHex, key.data(), key.size())) {
            return Failure{kExitUsage, "no --key given and this fw_pack was built without a key"};
        }
        return std::nullopt;
    }
    struct stat status {};
    // An existing path wins over the hex reading, so a file whose name happens to be 64 hex digits
    // is still opened as a key file. If the argument is neither, loadKeyFile below produces the
    // error about the unreadable file.
    if (::stat(keyArg->c_str(), &status) != 0 && fromHex(*keyArg, key.data(), key.size())) {
        return std::nullopt;
    }
    KeyLoadResult loaded = loadKeyFile(*keyArg);
    if (loaded.error == KeyLoadError::kUnreadable) {
        return Failure{kExitFileError, loaded.message};
    }
    if (loaded.error != KeyLoadError::kNone) {
        return Failure{kExitKeyError, loaded.message};
    }
    // parseKeyText sets the public key for secret key files as well, so both kinds work here
    // without a distinction.
    key = loaded.content.publicKey;
    return std::nullopt;
}

// Sets secret only on success. An unreadable file and a malformed key get different exit codes,
// which scripts can tell apart.
std::optional<Failure> loadSecretKey(const std::string& path, std::optional<SecretKey>& secret) {
    KeyLoadResult loaded = loadKeyFile(path);
    if (loaded.error == KeyLoadError::kUnreadable) {
        return Failure{kExitFileError, loaded.message};
    }
    if (loaded.error != KeyLoadError::kNone) {
        return Failure{kExitKeyError, loaded.message};
    }
    // A public key file parses without error, so the missing secret has to be checked separately
    // before anything tries to sign.
    if (!loaded.content.secret) {
        return Failure{kExitKeyError,
                       path + " holds a public key; signing needs the secret key file"};
    }
    secret = std::move(loaded.content.secret);
    return std::nullopt;
}

bool signatureVerifies(const Signature& signature, const std::vector<std::uint8_t>& message,
                       const PublicKey& key) {
    // Same rule as the updater: an S with any of the top three bits set is
    // never canonical and is refused before the curve arithmetic.
    if ((signature[63] & 0xE0) != 0) {
        return false;
    }
    return crypto_sign_verify_detached(signature.data(), message.data(), message.size(),
                                       key.data()) == 0;
}

// Turns readWholeFile's error text into a Failure with the file error code, for the commands that
// take an image.
std::optional<Failure> readImage(const std::string& path, std::vector<std::uint8_t>& image) {
    std::string error;
    if (!readWholeFile(path, image, error)) {
        return Failure{kExitFileError, error};
    }
    return std::nullopt;
}

std::string keyHex(const PublicKey& key) {
    return toHex(key.data(), key.size());
}

// ---------------------------------------------------------------- commands

// release.key pairs with release.pub; any other name gets ".pub" added.
std::string defaultPublicPath(const std::string& secretPath) {
    const std::string suffix = ".key";
    // The comparison is strict, so a name that is just ".key" gets ".pub" added instead of losing
    // everything before it. For release.key, 11 characters less 4 leaves "release", giving
    // release.pub.
    if (secretPath.size() > suffix.size() &&
        secretPath.compare(secretPath.size() - suffix.size(), suffix.size(), suffix) == 0) {
        return secretPath.substr(0, secretPath.size() - suffix.size()) + ".pub";
    }
    return secretPath + ".pub";
}

// Writes the secret file before the public one: the public key can be derived again from the
// secret file, but not the other way round.
int keygen(const Arguments& args, std::ostream& out, std::ostream& err) {
    if (args.positional.size() != 1) {
        return fail(err, {kExitUsage, "keygen takes one key file name"});
    }
    const std::string secretPath = args.positional[0];
    const std::string publicPath = option(args, "--pub").value_or(defaultPublicPath(secretPath));
    // Checking both names before making a key means that an existing public key file stops the
    // command while nothing has been written yet. The writes below still use Overwrite::kNever,
    // because a file may appear between this check and the write.
    for (const std::string& path : {secretPath, publicPath}) {
        if (::access(path.c_str(), F_OK) == 0) {
            return fail(err, {kExitFileExists, path + " exists; keygen never overwrites a key"});
        }
    }
    std::optional<SecretKey> key = SecretKey::generate();
    if (!key) {
        return fail(err, {kExitInternal, "could not make a key pair"});
    }
    std::string secretText = key->fileText();
    const WriteResult written = writeFileAtomically(
        secretPath, secretText.data(), secretText.size(), kSecretFileMode, Overwrite::kNever);
    // The text contains the seed in hex, so it is wiped as soon as the write returns and before
    // the outcome is examined, which covers the error returns as well.
    sodium_memzero(secretText.data(), secretText.size());
    if (written.outcome == WriteOutcome::kExists) {
        return fail(err, {kExitFileExists, secretPath + " exists; keygen never overwrites a key"});
    }
    if (written.outcome != WriteOutcome::kWritten) {
        return fail(err, {kExitFileError, written.message});
    }
    const std::string publicText = publicKeyFileText(key->publicKey());
    const WriteResult publicWritten = writeFileAtomically(
        publicPath, publicText.data(), publicText.size(), kPublicFileMode, Overwrite::kNever);
    if (publicWritten.outcome == WriteOutcome::kExists) {
        return fail(err, {kExitFileExists, publicPath + " exists; keygen never overwrites a key"});
    }
    if (publicWritten.outcome != WriteOutcome::kWritten) {
        return fail(err, {kExitFileError, publicWritten.message});
    }
    // The last line has the form of the build setting, ready to be copied into the build of the
    // updater.
    out << "secret key: " << secretPath << " (mode 0600)\n"
        << "public key: " << publicPath << "\n"
        << "FW_UPDATER_PUBLIC_KEY=" << keyHex(key->publicKey()) << "\n";
    return kExitOk;
}

// Accepts a secret or a public key file, since loading either one fills in the public key. Unlike
// --key elsewhere, the argument must be a file and not the hex digits themselves.
int pubkey(const Arguments& args, std::ostream& out, std::ostream& err) {
    if (args.positional.size() != 1) {
        return fail(err, {kExitUsage, "pubkey takes one key file name"});
    }
    KeyLoadResult loaded = loadKeyFile(args.positional[0]);
    if (loaded.error == KeyLoadError::kUnreadable) {
        return fail(err, {kExitFileError, loaded.message});
    }
    if (loaded.error != KeyLoadError::kNone) {
        return fail(err, {kExitKeyError, loaded.message});
    }
    out << keyHex(loaded.content.publicKey) << "\n";
    return kExitOk;
}

std::optional<Failure> parseSectionArg(const std::string& arg, SectionInput& section,
                                       std::string& path) {
    // The first colon separates the two parts, so the file name may contain further colons. In
    // 0:kernel.bin the colon is at index 1, the device is "0" and the path starts at index 2.
    const auto colon = arg.find(':');
    const std::string device = arg.substr(0, colon);
    // The order of these tests matters: std::stoull throws on text without digits and on values
    // too large for it, so it runs only on one to ten decimal digits. The largest allowed device,
    // 4294967295, has ten digits; 9999999999 also has ten, fits 64 bits and is then refused by the
    // range test. The last test refuses an empty file name.
    if (colon == std::string::npos || device.empty() || device.size() > 10 ||
        !std::all_of(device.begin(), device.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::stoull(device) > 0xFFFFFFFFull || colon + 1 == arg.size()) {
        return Failure{kExitUsage,
                       "a section is DEVICE:FILE, e.g. 0:kernel.bin, not '" + arg + "'"};
    }
    section.device = static_cast<std::uint32_t>(std::stoull(device));
    path = arg.substr(colon + 1);
    return std::nullopt;
}

// Does all its checking, key loading and section reading before the first write, so wrong
// arguments or unreadable inputs leave existing output files as they were.
int pack(const Arguments& args, std::ostream& out, std::ostream& err) {
    const auto keyPath = option(args, "--key");
    const auto toSignPath = option(args, "--to-sign");
    const auto imagePath = option(args, "--out");
    if (!imagePath) {
        return fail(err, {kExitUsage, "pack needs -o IMAGE"});
    }
    // Equal means both were given or neither was; exactly one of the two must choose how the image
    // gets its signature.
    if (keyPath.has_value() == toSignPath.has_value()) {
        return fail(err, {kExitUsage,
                          "pack needs either --key SECRETKEY (sign now) or --to-sign FILE (sign "
                          "elsewhere)"});
    }
    if (args.positional.empty()) {
        return fail(err, {kExitUsage, "pack needs at least one DEVICE:FILE section"});
    }
    // Stays empty in --to-sign mode, and the rest of the function uses that to tell the two modes
    // apart. Loading the key here reports a bad key before large section files are read.
    std::optional<SecretKey> secret;
    if (keyPath) {
        if (auto failure = loadSecretKey(*keyPath, secret)) {
            return fail(err, *failure);
        }
    }
    std::vector<SectionInput> sections;
    std::set<std::uint32_t> devices;
    for (const std::string& arg : args.positional) {
        SectionInput section;
        std::string path;
        if (auto failure = parseSectionArg(arg, section, path)) {
            return fail(err, *failure);
        }
        // The set holds parsed numbers and not the text, so 0:a.bin and 00:b.bin count as the same
        // device.
        if (!devices.insert(section.device).second) {
            return fail(err, {kExitUsage,
                              "device " + std::to_string(section.device) +
                                  " is given twice; its second section would overwrite the first"});
        }
        std::string error;
        if (!readWholeFile(path, section.data, error)) {
            return fail(err, {kExitFileError, error});
        }
        // Sections keep the order of the command line in the list that the image is built from.
        sections.push_back(std::move(section));
    }
    std::optional<std::vector<std::uint8_t>> image = buildUnsignedImage(sections);
    if (!image) {
        return fail(err,
                    {kExitImageError, "the sections do not fit into one image (4 GiB at most)"});
    }
    // The signature sits in the header and the signed bytes start after it, so putting the
    // signature in later does not change what was signed.
    const std::vector<std::uint8_t> message = signedBytes(*image);
    if (secret) {
        setSignature(*image, secret->sign(message));
    } else {
        // Writes the signed bytes alone, without the header. The image itself is written below
        // with its signature still all zero, and attach later needs that same image.
        const WriteResult written = writeFileAtomically(*toSignPath, message.data(), message.size(),
                                                        kPublicFileMode, Overwrite::kAllow);
        if (written.outcome != WriteOutcome::kWritten) {
            return fail(err, {kExitFileError, written.message});
        }
    }
    const WriteResult written = writeFileAtomically(*imagePath, image->data(), image->size(),
                                                    kPublicFileMode, Overwrite::kAllow);
    if (written.outcome != WriteOutcome::kWritten) {
        return fail(err, {kExitFileError, written.message});
    }
    out << *imagePath << ": " << image->size() << " bytes, " << sections.size() << " section"
        << (sections.size() == 1 ? "" : "s");
    if (secret) {
        out << ", signed with key " << keyHex(secret->publicKey()) << "\n";
    } else {
        out << ", unsigned\n"
            << *toSignPath << ": the " << message.size()
            << " bytes to sign; sign them with the release key and run fw_pack attach "
            << *imagePath << " SIGNATURE\n";
    }
    return kExitOk;
}

// Signs the file's bytes exactly as they are and does not look for an image in them. FILE
// therefore has to be the one written by pack --to-sign: signing the whole image would cover the
// header too, and attach would refuse the result.
int sign(const Arguments& args, std::ostream& out, std::ostream& err) {
    const auto keyPath = option(args, "--key");
    const auto signaturePath = option(args, "--out");
    if (!keyPath || !signaturePath || args.positional.size() != 1) {
        return fail(err, {kExitUsage, "sign needs --key SECRETKEY -o SIGNATURE FILE"});
    }
    std::optional<SecretKey> secret;
    if (auto failure = loadSecretKey(*keyPath, secret)) {
        return fail(err, *failure);
    }
    std::vector<std::uint8_t> message;
    std::string error;
    if (!readWholeFile(args.positional[0], message, error)) {
        return fail(err, {kExitFileError, error});
    }
    const Signature signature = secret->sign(message);
    // 128 hex digits and a newline make 129 bytes, so parseSignatureFile cannot take this file for
    // a raw signature of 64 bytes.
    const std::string text = toHex(signature.data(), signature.size()) + "\n";
    const WriteResult written = writeFileAtomically(*signaturePath, text.data(), text.size(),
                                                    kPublicFileMode, Overwrite::kAllow);
    if (written.outcome != WriteOutcome::kWritten) {
        return fail(err, {kExitFileError, written.message});
    }
    out << *signaturePath << ": signature of " << message.size() << " bytes with key "
        << keyHex(secret->publicKey()) << "\n";
    return kExitOk;
}

// A signature file holds the 64 signature bytes raw (as openssl pkeyutl writes
// them) or as 128 hex digits (as fw_pack sign writes them).
std::optional<Signature> parseSignatureFile(const std::vector<std::uint8_t>& content) {
    Signature signature{};
    // The size alone selects the raw form. Raw bytes must be copied untouched, since any of them
    // may happen to equal a space or a newline.
    if (content.size() == signature.size()) {
        std::copy(content.begin(), content.end(), signature.begin());
        return signature;
    }
    std::string text(content.begin(), content.end());
    // Whitespace is removed everywhere and not just at the ends, so digits wrapped over several
    // lines are accepted. What remains must be exactly 128 hex digits, or fromHex refuses it.
    text.erase(
        std::remove_if(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }),
        text.end());
    if (fromHex(text, signature.data(), signature.size())) {
        return signature;
    }
    return std::nullopt;
}

// Takes a signature into an image only once it has been verified, so a wrong key, a wrong image or
// a damaged signature file ends the command before anything is written. An image that already
// carries a signature is accepted, and the new one replaces it.
int attach(const Arguments& args, const std::string& defaultKey, std::ostream& out,
           std::ostream& err) {
    if (args.positional.size() != 2) {
        return fail(err, {kExitUsage, "attach takes IMAGE SIGNATURE"});
    }
    const std::string& imagePath = args.positional[0];
    // Without --out the image is replaced in place.
    const std::string outPath = option(args, "--out").value_or(imagePath);
    PublicKey key{};
    if (auto failure = resolvePublicKey(option(args, "--key"), defaultKey, key)) {
        return fail(err, *failure);
    }
    std::vector<std::uint8_t> image;
    if (auto failure = readImage(imagePath, image)) {
        return fail(err, *failure);
    }
    // The format is checked first, so that a signature is not attached to an image with a known
    // format problem even if it would verify.
    const ImageInfo info = inspectImage(image);
    if (!info.formatProblem.empty()) {
        return fail(err, {kExitImageError, imagePath + ": " + info.formatProblem});
    }
    std::vector<std::uint8_t> content;
    std::string error;
    if (!readWholeFile(args.positional[1], content, error)) {
        return fail(err, {kExitFileError, error});
    }
    const std::optional<Signature> signature = parseSignatureFile(content);
    if (!signature) {
        return fail(err,
                    {kExitSignatureFile,
                     args.positional[1] + ": not a signature (64 raw bytes or 128 hex digits)"});
    }
    // The image does not hold the new signature yet, but the check is already valid because the
    // signed bytes exclude the header.
    if (!signatureVerifies(*signature, signedBytes(image), key)) {
        return fail(err, {kExitBadSignature, "the signature does not verify for " + imagePath +
                                                 " with key " + keyHex(key) + "; nothing written"});
    }
    setSignature(image, *signature);
    const WriteResult written = writeFileAtomically(outPath, image.data(), image.size(),
                                                    kPublicFileMode, Overwrite::kAllow);
    if (written.outcome != WriteOutcome::kWritten) {
        return fail(err, {kExitFileError, written.message});
    }
    out << outPath << ": signed, signature valid for key " << keyHex(key) << "\n";
    return kExitOk;
}

// Prints as much as it can about an image, even a damaged one. The exit code reflects reading and
// format problems; an unsigned image, a signature that is not valid or a key that cannot be loaded
// is only shown in the output. Scripts that need a decision on the signature should use verify.
int info(const Arguments& args, const std::string& defaultKey, std::ostream& out,
         std::ostream& err) {
    if (args.positional.size() != 1) {
        return fail(err, {kExitUsage, "info takes one image"});
    }
    std::vector<std::uint8_t> image;
    if (auto failure = readImage(args.positional[0], image)) {
        return fail(err, *failure);
    }
    const ImageInfo facts = inspectImage(image);
    // "0x", eight hex digits and the terminating NUL take 11 of the 16 bytes.
    char magic[16];
    std::snprintf(magic, sizeof magic, "0x%08x", static_cast<unsigned>(facts.magic));
    out << "image:     " << args.positional[0] << "\n"
        << "file size: " << facts.fileBytes << " bytes\n"
        << "magic:     " << magic
        << (facts.magic == layout::kImageMagic ? " (IMGX)" : " (not IMGX)") << "\n"
        << "size:      " << facts.sizeField << " bytes"
        << (facts.sizeField == facts.fileBytes ? "" : " (does not match the file)") << "\n";
    // A file no longer than the header has no signed bytes, so the signature part is left out for
    // it.
    if (image.size() > layout::kHeaderBytes) {
        const Signature signature = signatureOf(image);
        out << "signature: " << toHex(signature.data(), signature.size()) << "\n";
        PublicKey key{};
        // Tested before the key is resolved, so an unsigned image is reported as such even when no
        // key is available.
        if (facts.unsignedImage) {
            out << "           unsigned (all zero)\n";
        } else if (auto failure = resolvePublicKey(option(args, "--key"), defaultKey, key)) {
            out << "           not checked: " << failure->message << "\n";
        } else {
            out << "           "
                << (signatureVerifies(signature, signedBytes(image), key) ? "valid" : "NOT valid")
                << " for key " << keyHex(key) << "\n";
        }
    }
    out << "sections:  " << facts.sections.size() << "\n";
    for (const SectionInfo& section : facts.sections) {
        unsigned char digest[crypto_hash_sha256_BYTES];
        // The offset points at the section's 12-byte head, so the data of a section at offset 72
        // starts at 84. This relies on inspectImage listing a section only if its head and its
        // data lie within the image.
        crypto_hash_sha256(digest, image.data() + section.offset + layout::kSectionHeadBytes,
                           section.length);
        out << "  at " << section.offset << ": /dev/mtd" << section.device << ", " << section.length
            << " bytes, sha256 " << toHex(digest, sizeof digest) << "\n";
    }
    // The problem goes to both streams: out completes the report, and err carries the message that
    // belongs to the failing exit code.
    if (!facts.formatProblem.empty()) {
        out << "format:    " << facts.formatProblem << "\n";
        return fail(err, {kExitImageError, args.positional[0] + ": " + facts.formatProblem});
    }
    out << "format:    ok\n";
    return kExitOk;
}

// Stops at the first check that fails, in the order key, file, header, signature, sections, so the
// exit code names the earliest problem. Success is printed only after all of them have passed.
int verify(const Arguments& args, const std::string& defaultKey, std::ostream& out,
           std::ostream& err) {
    if (args.positional.size() != 1) {
        return fail(err, {kExitUsage, "verify takes one image"});
    }
    PublicKey key{};
    if (auto failure = resolvePublicKey(option(args, "--key"), defaultKey, key)) {
        return fail(err, *failure);
    }
    std::vector<std::uint8_t> image;
    if (auto failure = readImage(args.positional[0], image)) {
        return fail(err, *failure);
    }
    const ImageInfo facts = inspectImage(image);
    // Looks at the header fields alone, because formatProblem may also describe a fault in the
    // sections, and that must not be reported before the signature has been checked. An image of
    // exactly 72 bytes fails here, as it has nothing after the header.
    const bool headerSound = image.size() > layout::kHeaderBytes &&
                             facts.magic == layout::kImageMagic && facts.sizeField == image.size();
    if (!headerSound) {
        return fail(err, {kExitImageError, args.positional[0] + ": " + facts.formatProblem});
    }
    // The signature is checked before the sections, as the updater does: the
    // section heads are only trusted once they are known to be signed.
    if (facts.unsignedImage) {
        return fail(err, {kExitBadSignature, args.positional[0] + ": the image is unsigned"});
    }
    if (!signatureVerifies(signatureOf(image), signedBytes(image), key)) {
        return fail(
            err, {kExitBadSignature,
                  args.positional[0] + ": the signature does not verify with key " + keyHex(key)});
    }
    // The header has passed by now, so a problem still set here comes from what follows it.
    if (!facts.formatProblem.empty()) {
        return fail(err, {kExitImageError, args.positional[0] + ": " + facts.formatProblem});
    }
    out << args.positional[0] << ": signature valid for key " << keyHex(key) << ", "
        << facts.sections.size() << " section" << (facts.sections.size() == 1 ? "" : "s") << "\n";
    return kExitOk;
}

}  // namespace

// The raw string is printed exactly as laid out here. It repeats the option names and exit codes
// by hand, so a change to the option sets in runFwPack or to an exit code has to be made here too.
std::string fwPackHelp() {
    return R"(fw_pack: makes, signs and checks fw_updater firmware images.

Usage:
  fw_pack keygen KEYFILE [--pub PUBFILE]
      Makes a signing key pair: KEYFILE (secret, mode 0600, never overwritten)
      and PUBFILE (default: KEYFILE with .key replaced by, or else followed
      by, .pub). Prints the public key.
  fw_pack pubkey KEYFILE
      Prints the 64 hex digits of the key's public half, as the build setting
      FW_UPDATER_PUBLIC_KEY takes them.
  fw_pack pack -o IMAGE --key KEYFILE DEVICE:FILE...
      Builds IMAGE from partition files, each written to /dev/mtdDEVICE, and
      signs it.
  fw_pack pack -o IMAGE --to-sign TOSIGN DEVICE:FILE...
      Builds IMAGE unsigned and writes the bytes to sign into TOSIGN, for
      signing on another machine.
  fw_pack sign --key KEYFILE -o SIGNATURE TOSIGN
      Signs the bytes of TOSIGN (on the signing machine); SIGNATURE gets 128
      hex digits.
  fw_pack attach IMAGE SIGNATURE [--key KEY] [-o OUT]
      Puts a signature made elsewhere (64 raw bytes or 128 hex digits) into
      IMAGE (or a copy OUT), after checking it against the key.
  fw_pack info IMAGE [--key KEY]
      Prints the header, the signature's state and the sections.
  fw_pack verify IMAGE [--key KEY]
      Checks the image as fw_updater does: header, signature, sections.

KEY is a key file (secret or public) or 64 hex digits; without --key the key
built into this fw_pack is used, the one this build's fw_updater holds.

Exit codes:
  0  success
  1  internal failure (libsodium could not start, no key pair could be made)
  2  wrong command line
  3  a file could not be read or written
  4  a key file or key is malformed or of the wrong kind
  5  keygen refused to overwrite an existing file
  6  not a well-formed image (magic, size, sections), or too large for one
  7  the image is unsigned or its signature does not verify
  8  the signature file holds no 64-byte signature
)";
}

// Returns the exit code and does all its printing through the two streams, so a caller can capture
// the output.
int runFwPack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const std::string& defaultPublicKeyHex) {
    // Help that was asked for goes to out and succeeds; a call without arguments prints the same
    // text to err and counts as a usage error. Both work without libsodium.
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        (args.empty() ? err : out) << fwPackHelp();
        return args.empty() ? kExitUsage : kExitOk;
    }
    // Has to come before any command, since all of them use libsodium. sodium_init returns 1 when
    // it has already run, so only a negative value is a failure and repeated calls in one process
    // work.
    if (sodium_init() < 0) {
        return fail(err, {kExitInternal, "libsodium could not be initialised"});
    }
    const std::string& command = args[0];
    Arguments parsed;
    // The options the chosen command accepts. pubkey matches no branch below and leaves the set
    // empty, so every option is refused for it.
    std::set<std::string> known;
    if (command == "keygen") {
        known = {"--pub"};
    } else if (command == "pack") {
        known = {"--out", "--key", "--to-sign"};
    } else if (command == "sign") {
        known = {"--out", "--key"};
    } else if (command == "attach") {
        known = {"--out", "--key"};
    } else if (command == "info" || command == "verify") {
        known = {"--key"};
    } else if (command != "pubkey") {
        return fail(err, {kExitUsage, "unknown command '" + command + "' (see fw_pack --help)"});
    }
    // Index 1 skips the command name. Parsing happens before the command runs, so a mistyped
    // option is reported before any file is touched.
    if (auto failure = parseArguments(args, 1, known, parsed)) {
        return fail(err, *failure);
    }
    if (command == "keygen") {
        return keygen(parsed, out, err);
    }
    if (command == "pubkey") {
        return pubkey(parsed, out, err);
    }
    if (command == "pack") {
        return pack(parsed, out, err);
    }
    if (command == "sign") {
        return sign(parsed, out, err);
    }
    // The default key is passed to the commands that check a signature; pack and sign need an
    // explicit secret key file instead.
    if (command == "attach") {
        return attach(parsed, defaultPublicKeyHex, out, err);
    }
    if (command == "info") {
        return info(parsed, defaultPublicKeyHex, out, err);
    }
    // Unknown names were refused above, so verify is the one command left here. A new command
    // needs a branch in both chains: with its name added only to the first, it would run verify.
    return verify(parsed, defaultPublicKeyHex, out, err);
}

}  // namespace fwpack
