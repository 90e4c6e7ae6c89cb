/*
 * Runs the fw_pack command line: it makes signing keys, builds and signs firmware images, and
 * inspects or checks them. runFwPack declares a Command per subcommand, binds its arguments,
 * parses, starts libsodium, and hands the chosen command an Arguments value; what that command
 * returns is the exit code. Helpers report trouble as an optional Failure, where an empty one
 * means success, and the commands print it through fail. An image is either signed at once by
 * pack, or travels in steps: pack writes the bytes to sign, sign turns them into a signature file,
 * and attach checks that signature before it puts it into the image.
 */
#include "tools/fwpack/fwpackcli.h"

#include "tools/cli/toolcli.h"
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

// Returning the code lets a command print the message and leave in one statement, return
// fail(...).
int fail(std::ostream& err, const Failure& failure) {
    err << "fw_pack: " << failure.message << "\n";
    return failure.code;
}

// The command's arguments: options with a value, and the rest in order.
struct Arguments {
    // Keyed by the long name with its dashes, so a path given with -o is found under "--out". A
    // name that was not given has no entry.
    std::map<std::string, std::string> options;
    std::vector<std::string> positional;
};

// An option that was not given yields nullopt, which stays distinct from one given with an empty
// value.
std::optional<std::string> option(const Arguments& parsed, const std::string& name) {
    const auto found = parsed.options.find(name);
    if (found == parsed.options.end()) {
        return std::nullopt;
    }
    return found->second;
}

// The keys a run knows of: the one built into this fw_pack (the one this
// build's fw_updater holds) and the TEST key's public half.
struct Keys {
    // Text that is not 64 hex digits counts as no built-in key: resolvePublicKey then asks for
    // --key.
    std::string builtInHex;
    // Compared as text with toHex output, so it has to be in lower case to match. When it is
    // empty, isTestKey answers false for every key.
    std::string testHex;
};

// The public key to check against and where it came from: --key as a key
// file (secret or public) or as 64 hex digits, else the build's own.
struct ChosenKey {
    // All zero until resolvePublicKey succeeds, so it is to be read only after that call returned
    // nullopt.
    PublicKey key{};
    std::string origin;
};

// Fills chosen and returns nullopt, or returns a Failure whose code depends on the cause: no
// usable built-in key is a usage error, an unreadable key file a file error, and malformed key
// text a key error.
std::optional<Failure> resolvePublicKey(const std::optional<std::string>& keyArg, const Keys& keys,
                                        ChosenKey& chosen) {
    if (!keyArg) {
        if (!fromHex(keys.builtInHex, chosen.key.data(), chosen.key.size())) {
            return Failure{kExitUsage, "no --key given and this fw_pack was built without a key"};
        }
        chosen.origin = "built into this fw_pack";
        return std::nullopt;
    }
    KeyLoadResult loaded = loadPublicKey(*keyArg);
    if (loaded.error == KeyLoadError::kUnreadable) {
        return Failure{kExitFileError, loaded.message};
    }
    if (loaded.error != KeyLoadError::kNone) {
        return Failure{kExitKeyError, loaded.message};
    }
    chosen.key = loaded.content.publicKey;
    chosen.origin = "--key " + *keyArg;
    return std::nullopt;
}

// The same split of exit codes as in resolvePublicKey, but the argument must be a file: bare hex
// on the command line is not tried. secret is assigned only on success.
std::optional<Failure> loadSecretKey(const std::string& path, std::optional<SecretKey>& secret) {
    KeyLoadResult loaded = loadKeyFile(path);
    if (loaded.error == KeyLoadError::kUnreadable) {
        return Failure{kExitFileError, loaded.message};
    }
    if (loaded.error != KeyLoadError::kNone) {
        return Failure{kExitKeyError, loaded.message};
    }
    // loadKeyFile accepts public key files too and reports no error for them, so the missing
    // secret half has to be caught here, before a caller dereferences it.
    if (!loaded.content.secret) {
        return Failure{kExitKeyError,
                       path + " holds a public key; signing needs the secret key file"};
    }
    // Moving the key also wipes the copy left behind in loaded.
    secret = std::move(loaded.content.secret);
    return std::nullopt;
}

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

bool isTestKey(const PublicKey& key, const Keys& keys) {
    return !keys.testHex.empty() && keyHex(key) == keys.testHex;
}

constexpr const char* kTestKeyNote =
    "the TEST key of tests/keys, whose secret half is public: for simulated boards only";

// "HEX (built into this fw_pack; the TEST key ...)": which key, from where.
std::string describeKey(const PublicKey& key, const std::string& origin, const Keys& keys) {
    // The origin is put beside the digits so that the output tells a built-in key from one given
    // with --key.
    std::string text = keyHex(key) + " (" + origin;
    if (isTestKey(key, keys)) {
        text += "; " + std::string(kTestKeyNote);
    }
    return text + ")";
}

// ---------------------------------------------------------------- commands

// release.key pairs with release.pub; any other name gets ".pub" added.
std::string defaultPublicPath(const std::string& secretPath) {
    // For "release.key" the size is 11, the compare starts at 7 and the result is "release.pub". A
    // file called just ".key" fails the strict size test and becomes ".key.pub", not a bare
    // ".pub".
    const std::string suffix = ".key";
    if (secretPath.size() > suffix.size() &&
        secretPath.compare(secretPath.size() - suffix.size(), suffix.size(), suffix) == 0) {
        return secretPath.substr(0, secretPath.size() - suffix.size()) + ".pub";
    }
    return secretPath + ".pub";
}

// Writes the secret file first and the public file second, and neither replaces an existing file.
// The pair is printed only once both are on disk.
int keygen(const Arguments& args, std::ostream& out, std::ostream& err) {
    if (args.positional.size() != 1) {
        return fail(err, {kExitUsage, "keygen takes one key file name"});
    }
    const std::string secretPath = args.positional[0];
    const std::string publicPath = option(args, "--pub").value_or(defaultPublicPath(secretPath));
    // Both names are tested before a key is made, so that a public file already in the way does
    // not leave a new secret file without its partner. The writes below still use
    // Overwrite::kNever, since a file can appear between this test and the write.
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
    // Wiped before the outcome is looked at, so the error returns below also leave no key text in
    // this buffer.
    sodium_memzero(secretText.data(), secretText.size());
    if (written.outcome == WriteOutcome::kExists) {
        return fail(err, {kExitFileExists, secretPath + " exists; keygen never overwrites a key"});
    }
    if (written.outcome != WriteOutcome::kWritten) {
        return fail(err, {kExitFileError, written.message});
    }
    // The secret file is in place by now and stays there if this second write fails; the pubkey
    // command can still print the public half from it.
    const std::string publicText = publicKeyFileText(key->publicKey());
    const WriteResult publicWritten = writeFileAtomically(
        publicPath, publicText.data(), publicText.size(), kPublicFileMode, Overwrite::kNever);
    if (publicWritten.outcome == WriteOutcome::kExists) {
        return fail(err, {kExitFileExists, publicPath + " exists; keygen never overwrites a key"});
    }
    if (publicWritten.outcome != WriteOutcome::kWritten) {
        return fail(err, {kExitFileError, publicWritten.message});
    }
    out << "secret key: " << secretPath << " (mode 0600)\n"
        << "public key: " << publicPath << "\n"
        << "FW_UPDATER_PUBLIC_KEY=" << keyHex(key->publicKey()) << "\n";
    return kExitOk;
}

int pubkey(const Arguments& args, std::ostream& out, std::ostream& err) {
    if (args.positional.size() != 1) {
        return fail(err, {kExitUsage, "pubkey takes one key file name"});
    }
    // Either kind of key file will do, because parseKeyText fills publicKey from a secret key as
    // well.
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

// Splits at the first colon, so the path may hold more of them: "2:a:b" gives device 2 and path
// "a:b". section.data is left for the caller to fill; section and path are written only when the
// argument is accepted.
std::optional<Failure> parseSectionArg(const std::string& arg, SectionInput& section,
                                       std::string& path) {
    const auto colon = arg.find(':');
    const std::string device = arg.substr(0, colon);
    // The order of the tests matters. Without a colon, device is the whole argument and is refused
    // first; the length and digit tests then make sure that stoull neither throws nor overflows,
    // as ten digits fit easily in 64 bits. The range test accepts 4294967295 and refuses
    // 4294967296. The last test refuses an empty path, as in "0:".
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

// Checks the options, loads the key, reads the sections, builds the image with no signature and
// takes the bytes to sign from it. With --key the signature goes in before the image is written;
// with --to-sign those bytes go to a file of their own and the image is written unsigned.
int pack(const Arguments& args, const Keys& keys, std::ostream& out, std::ostream& err) {
    const auto keyPath = option(args, "--key");
    const auto toSignPath = option(args, "--to-sign");
    const auto imagePath = option(args, "--out");
    if (!imagePath) {
        return fail(err, {kExitUsage, "pack needs -o IMAGE"});
    }
    // Equal answers mean that both options were given or neither was; exactly one has to be.
    if (keyPath.has_value() == toSignPath.has_value()) {
        return fail(err, {kExitUsage,
                          "pack needs either --key SECRETKEY (sign now) or --to-sign FILE (sign "
                          "elsewhere)"});
    }
    if (args.positional.empty()) {
        return fail(err, {kExitUsage, "pack needs at least one DEVICE:FILE section"});
    }
    // Holds a key exactly when --key was given, and the code below uses it to choose between the
    // two ways. The key is loaded ahead of the sections, so a bad key file ends the run before
    // partition files are read.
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
        // The set holds parsed numbers, not text, so "0:a" and "00:b" count as the same device.
        // insert reports false in second when the number is already there.
        if (!devices.insert(section.device).second) {
            return fail(err, {kExitUsage,
                              "device " + std::to_string(section.device) +
                                  " is given twice; its second section would overwrite the first"});
        }
        std::string error;
        if (!readWholeFile(path, section.data, error)) {
            return fail(err, {kExitFileError, error});
        }
        // Sections keep the order of the command line. The move spares a copy of the file's bytes,
        // and section is not used again in this round.
        sections.push_back(std::move(section));
    }
    std::optional<std::vector<std::uint8_t>> image = buildUnsignedImage(sections);
    if (!image) {
        return fail(err,
                    {kExitImageError, "the sections do not fit into one image (4 GiB at most)"});
    }
    // attach calls signedBytes on the finished image to check a signature, so the bytes given out
    // here and the bytes rebuilt there must agree; a change to what is covered affects both.
    const std::vector<std::uint8_t> message = signedBytes(*image);
    if (secret) {
        setSignature(*image, secret->sign(message));
    } else {
        // toSignPath has a value here, because the test above allows a missing --key only together
        // with --to-sign. This file is written before the image, so if the write fails, the image
        // at --out is not touched.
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
        out << ", signed with key " << describeKey(secret->publicKey(), "--key " + *keyPath, keys)
            << "\n";
        // Only a warning: it goes to err, the image is already written and the exit code stays
        // kExitOk.
        if (isTestKey(secret->publicKey(), keys)) {
            err << "fw_pack: warning: " << *imagePath
                << " is signed with the TEST key; no register built for release takes it\n";
        }
    } else {
        out << ", unsigned\n"
            << *toSignPath << ": the " << message.size()
            << " bytes to sign; sign them with the release key and run fw_pack attach "
            << *imagePath << " SIGNATURE\n";
    }
    return kExitOk;
}

// Signs the whole content of one file as it stands, without reading it as an image. The result is
// text, 128 hex digits and a newline, which parseSignatureFile reads back for attach.
int sign(const Arguments& args, const Keys& keys, std::ostream& out, std::ostream& err) {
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
    const std::string text = toHex(signature.data(), signature.size()) + "\n";
    const WriteResult written = writeFileAtomically(*signaturePath, text.data(), text.size(),
                                                    kPublicFileMode, Overwrite::kAllow);
    if (written.outcome != WriteOutcome::kWritten) {
        return fail(err, {kExitFileError, written.message});
    }
    out << *signaturePath << ": signature of " << message.size() << " bytes with key "
        << describeKey(secret->publicKey(), "--key " + *keyPath, keys) << "\n";
    return kExitOk;
}

// A signature file holds the 64 signature bytes raw (as openssl pkeyutl writes
// them) or as 128 hex digits (as fw_pack sign writes them).
std::optional<Signature> parseSignatureFile(const std::vector<std::uint8_t>& content) {
    Signature signature{};
    // The size alone tells the two forms apart: raw content is exactly 64 bytes, while the hex
    // form needs at least 128 characters. Raw bytes must not reach the blank removal below, since
    // a signature byte may happen to equal a space or newline.
    if (content.size() == signature.size()) {
        std::copy(content.begin(), content.end(), signature.begin());
        return signature;
    }
    std::string text(content.begin(), content.end());
    // Blanks are dropped wherever they stand, so a closing newline or digits wrapped over several
    // lines do no harm. fromHex then insists on exactly 128 digits.
    text.erase(
        std::remove_if(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }),
        text.end());
    if (fromHex(text, signature.data(), signature.size())) {
        return signature;
    }
    return std::nullopt;
}

// Resolves the key, then reads and checks the image and the signature file, and writes last, so a
// failed check leaves the files as they were.
int attach(const Arguments& args, const Keys& keys, std::ostream& out, std::ostream& err) {
    if (args.positional.size() != 2) {
        return fail(err, {kExitUsage, "attach takes IMAGE SIGNATURE"});
    }
    const std::string& imagePath = args.positional[0];
    // Without --out the signed image replaces the unsigned one under the same name.
    const std::string outPath = option(args, "--out").value_or(imagePath);
    ChosenKey chosen;
    if (auto failure = resolvePublicKey(option(args, "--key"), keys, chosen)) {
        return fail(err, *failure);
    }
    const PublicKey& key = chosen.key;
    std::vector<std::uint8_t> image;
    if (auto failure = readImage(imagePath, image)) {
        return fail(err, *failure);
    }
    // A malformed image is refused before signedBytes and setSignature work on it.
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
    // The signature is checked while it is still apart from the image. Only one that verifies with
    // the chosen key goes on to setSignature and the write, so a signature made with another key
    // or for another image ends here.
    if (!signatureVerifies(*signature, signedBytes(image), key)) {
        return fail(err, {kExitBadSignature,
                          "the signature does not verify for " + imagePath + " with key " +
                              describeKey(key, chosen.origin, keys) + "; nothing written"});
    }
    setSignature(image, *signature);
    const WriteResult written = writeFileAtomically(outPath, image.data(), image.size(),
                                                    kPublicFileMode, Overwrite::kAllow);
    if (written.outcome != WriteOutcome::kWritten) {
        return fail(err, {kExitFileError, written.message});
    }
    out << outPath << ": signed, signature valid for key " << describeKey(key, chosen.origin, keys)
        << "\n";
    return kExitOk;
}

// Prints what can be read even from a damaged image and reports a format problem last. The exit
// code follows the format alone: an unsigned image, a signature that does not verify or a key that
// cannot be loaded is shown in the output but is no failure here. verify is the command whose exit
// code covers the signature.
int info(const Arguments& args, const Keys& keys, std::ostream& out, std::ostream& err) {
    if (args.positional.size() != 1) {
        return fail(err, {kExitUsage, "info takes one image"});
    }
    std::vector<std::uint8_t> image;
    if (auto failure = readImage(args.positional[0], image)) {
        return fail(err, *failure);
    }
    const ImageInfo facts = inspectImage(image);
    // The text needs 11 characters: "0x", eight digits and the closing NUL.
    char magic[16];
    std::snprintf(magic, sizeof magic, "0x%08x", static_cast<unsigned>(facts.magic));
    out << "image:     " << args.positional[0] << "\n"
        << "file size: " << facts.fileBytes << " bytes\n"
        << "magic:     " << magic
        << (facts.magic == layout::kImageMagic ? " (IMGX)" : " (not IMGX)") << "\n"
        << "size:      " << facts.sizeField << " bytes"
        << (facts.sizeField == facts.fileBytes ? "" : " (does not match the file)") << "\n";
    // A file no longer than the header gets no signature lines, which keeps signatureOf and
    // signedBytes away from images too short for them.
    if (image.size() > layout::kHeaderBytes) {
        const Signature signature = signatureOf(image);
        out << "signature: " << toHex(signature.data(), signature.size()) << "\n";
        ChosenKey chosen;
        if (facts.unsignedImage) {
            out << "           unsigned (all zero)\n";
        } else if (auto failure = resolvePublicKey(option(args, "--key"), keys, chosen)) {
            out << "           not checked: " << failure->message << "\n";
        } else {
            out << "           "
                << (signatureVerifies(signature, signedBytes(image), chosen.key) ? "valid"
                                                                                 : "NOT valid")
                << " for key " << describeKey(chosen.key, chosen.origin, keys) << "\n";
        }
    }
    out << "sections:  " << facts.sections.size() << "\n";
    for (const SectionInfo& section : facts.sections) {
        unsigned char digest[crypto_hash_sha256_BYTES];
        // offset points at the section's head, so the data that is hashed begins kSectionHeadBytes
        // later. The digest covers the section's data without that head, and so can be compared
        // with the sha256 of the partition file.
        crypto_hash_sha256(digest, image.data() + section.offset + layout::kSectionHeadBytes,
                           section.length);
        out << "  at " << section.offset << ": /dev/mtd" << section.device << ", " << section.length
            << " bytes, sha256 " << toHex(digest, sizeof digest) << "\n";
    }
    if (!facts.formatProblem.empty()) {
        out << "format:    " << facts.formatProblem << "\n";
        // The problem goes to both streams: out keeps the listing complete, and err carries the
        // failure along with the exit code.
        return fail(err, {kExitImageError, args.positional[0] + ": " + facts.formatProblem});
    }
    out << "format:    ok\n";
    return kExitOk;
}

// Checks in the order header, signature, sections, and the first failure decides the exit code.
// Success needs all three, which is stricter than info.
int verify(const Arguments& args, const Keys& keys, std::ostream& out, std::ostream& err) {
    if (args.positional.size() != 1) {
        return fail(err, {kExitUsage, "verify takes one image"});
    }
    ChosenKey chosen;
    if (auto failure = resolvePublicKey(option(args, "--key"), keys, chosen)) {
        return fail(err, *failure);
    }
    const PublicKey& key = chosen.key;
    std::vector<std::uint8_t> image;
    if (auto failure = readImage(args.positional[0], image)) {
        return fail(err, *failure);
    }
    const ImageInfo facts = inspectImage(image);
    // formatProblem also reports faults in the sections, so it cannot be used alone at this point.
    // Testing the length, magic and size field by themselves lets header faults end the run here,
    // while section faults wait until the signature has been checked.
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
        return fail(err, {kExitBadSignature, args.positional[0] +
                                                 ": the signature does not verify with key " +
                                                 describeKey(key, chosen.origin, keys)});
    }
    // The header has passed by now, so what is left in formatProblem concerns the rest of the
    // image. A validly signed image can still fail here, with kExitImageError.
    if (!facts.formatProblem.empty()) {
        return fail(err, {kExitImageError, args.positional[0] + ": " + facts.formatProblem});
    }
    out << args.positional[0] << ": signature valid for key "
        << describeKey(key, chosen.origin, keys) << ", " << facts.sections.size() << " section"
        << (facts.sections.size() == 1 ? "" : "s") << "\n";
    return kExitOk;
}

}  // namespace

namespace {

// runFwPack hands this table to toolcli::finishApp. An exit code added to the commands needs a row
// here too.
const std::vector<toolcli::ExitCode> kExitCodes = {
    {kExitOk, "success"},
    {kExitInternal, "internal failure (libsodium could not start, no key pair could be made)"},
    {kExitUsage, "wrong command line"},
    {kExitFileError, "a file could not be read or written"},
    {kExitKeyError, "a key file or key is malformed or of the wrong kind"},
    {kExitFileExists, "keygen refused to overwrite an existing file"},
    {kExitImageError, "not a well-formed image (magic, size, sections), or too large for one"},
    {kExitBadSignature, "the image is unsigned or its signature does not verify"},
    {kExitSignatureFile, "the signature file holds no 64-byte signature"},
};

// One command of fw_pack: its options (by their long name) and its
// arguments in order, as the command functions take them.
struct Command {
    // Owned by the parent CLI::App, so a Command must not be used after that app is gone.
    CLI::App* app = nullptr;
    std::vector<std::pair<std::string, CLI::Option*>> options;
    std::vector<CLI::Option*> positionals;
    // CLI11 keeps a reference to the string it fills. Map entries stay where they are when others
    // are added, so options can be bound as soon as they are declared.
    std::map<std::string, std::string> values;
    // Gets one entry for each positional, including those that take a single value, so that its
    // index matches the other positional vectors. Being a vector, it may move its entries while it
    // grows.
    std::vector<std::vector<std::string>> lists;

    Command(CLI::App& parent, const char* name, const char* description) {
        app = parent.add_subcommand(name, description);
    }
    // names holds the spellings that CLI11 accepts, such as "-o,--out", while longName is the key
    // under which the command functions look the value up. The two have to agree for option() to
    // find it.
    void option(const std::string& names, const std::string& longName, const char* typeName,
                const char* description) {
        options.emplace_back(
            longName, app->add_option(names, values[longName], description)->type_name(typeName));
    }
    // Only records the declaration, by adding one entry to each of the parallel vectors; the CLI11
    // option is made in bindArguments. Until then the entry in positionals is null.
    void argument(const char* name, const char* description, bool many = false) {
        lists.emplace_back();
        positionals.push_back(nullptr);
        positionalNames.emplace_back(name);
        positionalDescriptions.emplace_back(description);
        positionalMany.push_back(many);
    }
    // Positionals are bound once every one is declared, since the lists
    // they fill must not move.
    void bindArguments() {
        // Must run once, after the last argument() call and before parsing. A later argument()
        // could reallocate lists and leave CLI11 with a dangling reference.
        for (std::size_t i = 0; i < lists.size(); ++i) {
            CLI::Option* added =
                positionalMany[i]
                    ? app->add_option(positionalNames[i], lists[i], positionalDescriptions[i])
                    : app->add_option(positionalNames[i], single(i), positionalDescriptions[i]);
            // Since every positional is required, a missing one is refused during parsing, before
            // the command functions count their arguments.
            positionals[i] = added->required()->type_name("");
        }
    }
    // Meaningful only after parsing. It flattens the positionals in the order of declaration:
    // attach gets IMAGE and then SIGNATURE, and pack gets all its DEVICE:FILE arguments in the
    // order given.
    Arguments arguments() {
        Arguments parsed;
        for (const auto& [name, given] : options) {
            // Each declared option has an entry in values, given or not, so count() is what keeps
            // absent options out of the result.
            if (given->count() > 0) {
                parsed.options[name] = values[name];
            }
        }
        for (std::size_t i = 0; i < lists.size(); ++i) {
            if (positionalMany[i]) {
                parsed.positional.insert(parsed.positional.end(), lists[i].begin(), lists[i].end());
            } else {
                parsed.positional.push_back(single(i));
            }
        }
        return parsed;
    }

  private:
    // Creates the string on first use, which is in bindArguments, and returns the same one
    // afterwards. Map entries do not move, so the reference that CLI11 holds stays valid.
    std::string& single(std::size_t i) { return singles[i]; }
    std::vector<std::string> positionalNames;
    std::vector<std::string> positionalDescriptions;
    std::vector<bool> positionalMany;
    std::map<std::size_t, std::string> singles;
};

}  // namespace

// The two key strings come from the caller and reach the commands through Keys. Results go to out
// and failures to err, and the return value is the exit code of the run.
int runFwPack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const std::string& defaultPublicKeyHex, const std::string& testPublicKeyHex) {
    CLI::App app(
        "fw_pack: makes, signs and checks fw_updater firmware images.\n\n"
        "KEY is a key file (secret or public) or 64 hex digits; without --key, info,\n"
        "verify and attach use the key built into this fw_pack, the one this build's\n"
        "fw_updater holds, and every command says which key it used and whether it\n"
        "is the TEST key of tests/keys.\n",
        "fw_pack");
    Command keygenCommand(app, "keygen", "make a signing key pair and print its public key");
    keygenCommand.argument("KEYFILE", "the secret key file to make (mode 0600, never overwritten)");
    keygenCommand.option("--pub", "--pub", "PUBFILE",
                         "where the public half goes (default: KEYFILE with .key replaced by, or "
                         "else followed by, .pub)");
    Command pubkeyCommand(app, "pubkey",
                          "print a key's public half as FW_UPDATER_PUBLIC_KEY takes it");
    pubkeyCommand.argument("KEYFILE", "a secret or public key file");
    Command packCommand(app, "pack", "build an image from partition files and sign it");
    packCommand.option("-o,--out", "--out", "IMAGE", "the image to write");
    packCommand.option("--key", "--key", "KEYFILE", "sign with this secret key now");
    packCommand.option("--to-sign", "--to-sign", "TOSIGN",
                       "or leave the image unsigned and write the bytes to sign here, for "
                       "signing on another machine");
    packCommand.argument("DEVICE:FILE", "a partition file, written to /dev/mtdDEVICE", true);
    Command signCommand(app, "sign", "sign the bytes to sign, on the signing machine");
    signCommand.option("--key", "--key", "KEYFILE", "the secret key to sign with");
    signCommand.option("-o,--out", "--out", "SIGNATURE",
                       "where the signature goes (128 hex digits)");
    signCommand.argument("TOSIGN", "the bytes to sign, as fw_pack pack --to-sign wrote them");
    Command attachCommand(app, "attach", "put a signature made elsewhere into an image");
    attachCommand.argument("IMAGE", "the unsigned image");
    attachCommand.argument("SIGNATURE", "the signature: 64 raw bytes or 128 hex digits");
    attachCommand.option("--key", "--key", "KEY",
                         "the key to check the signature with first; nothing is written unless "
                         "it verifies");
    attachCommand.option("-o,--out", "--out", "OUT", "write the signed image here instead");
    Command infoCommand(app, "info", "print an image's header, signature state and sections");
    infoCommand.argument("IMAGE", "the image");
    infoCommand.option("--key", "--key", "KEY", "the key to check the signature with");
    Command verifyCommand(app, "verify",
                          "check an image as fw_updater does: header, signature, sections");
    verifyCommand.argument("IMAGE", "the image");
    verifyCommand.option("--key", "--key", "KEY", "the key to check the signature with");
    // Serves both the binding loop and the dispatch below. A command missing from it would have no
    // positionals bound and would never be dispatched.
    Command* commands[] = {&keygenCommand, &pubkeyCommand, &packCommand,  &signCommand,
                           &attachCommand, &infoCommand,   &verifyCommand};
    for (Command* command : commands) {
        command->bindArguments();
    }
    // Exactly one subcommand is required, so at most one entry in the dispatch loop is marked as
    // parsed.
    app.require_subcommand(1);
    toolcli::finishApp(app, kExitCodes);
    // A value means that the run ends here with that exit code; an empty optional means that a
    // command is to be carried out.
    if (const std::optional<int> done = toolcli::parse(app, args, out, err)) {
        return *done;
    }
    // Has to come before the commands, which draw random bytes, sign and hash through libsodium.
    // The call returns 1 when the library is already initialised, so only a negative result is a
    // failure and runFwPack can be called more than once in a process.
    if (sodium_init() < 0) {
        return fail(err, {kExitInternal, "libsodium could not be initialised"});
    }
    const Keys keys{defaultPublicKeyHex, testPublicKeyHex};
    for (Command* command : commands) {
        if (!command->app->parsed()) {
            continue;
        }
        const Arguments parsed = command->arguments();
        // The command is recognised by its address. keygen and pubkey take no Keys, since neither
        // checks a signature or names the TEST key.
        if (command == &keygenCommand) {
            return keygen(parsed, out, err);
        }
        if (command == &pubkeyCommand) {
            return pubkey(parsed, out, err);
        }
        if (command == &packCommand) {
            return pack(parsed, keys, out, err);
        }
        if (command == &signCommand) {
            return sign(parsed, keys, out, err);
        }
        if (command == &attachCommand) {
            return attach(parsed, keys, out, err);
        }
        if (command == &infoCommand) {
            return info(parsed, keys, out, err);
        }
        // verify is what remains after the tests above, so a new command needs its own test before
        // this line; added to the array alone, it would run verify.
        return verify(parsed, keys, out, err);
    }
    // Reached only if no entry of commands was marked as parsed.
    return toolcli::usageError(app, "no command given", err);
}

}  // namespace fwpack
