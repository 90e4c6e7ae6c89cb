// The updater's section walk and flash writing over images that pass the
// signature check: each input becomes the signed part of an image, signed
// with the TEST key that this build's fuzzer holds, so the input reaches
// what only a signed image reaches. Partitions of several sizes (one smaller
// than an erase block, one missing) stand on a simulated board; after every
// write and comparison each partition must hold exactly what an independent
// model of the walk says, so a byte written outside a section's erase region,
// a partition touched by a refused image, or a wrong reply aborts.
//
// Input: byte 0 picks the size of the pieces the image is sent in; the rest
// is everything after the image's header.

#include "updater/imageformat.h"
#include "updater/imageupdater.h"
#include "updater/le32.h"
#include "updater/signature.h"
#include "updater/sim/simulatedboard.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include <sodium.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace image = updater::image;

constexpr std::uint8_t kUntouched = 0xA5;
constexpr std::uint64_t kEraseBlock = updater::SimulatedBoard::kEraseSizeBytes;
// Device number and size of each partition file; /dev/mtd3 is missing.
const std::map<std::uint32_t, std::uint32_t> kPartitionBytes = {
    {0, 0x20000}, {1, 0x40000}, {2, 4096}};
constexpr std::size_t kLargestImage = 1u << 20;

struct FuzzState {
    std::string root;
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret{};
    updater::PublicKey publicKey{};
    std::map<std::uint32_t, Bytes> partitions;  // what each partition file holds now
    // How far the inputs got, printed at exit.
    unsigned long runs = 0, writesDone = 0, sectionsWritten = 0, refusedByCheck = 0, mismatches = 0,
                  comparedEqual = 0;
};

FuzzState& state() {
    static FuzzState theState;
    return theState;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "updatersignedfuzz: %s\n", what);
    std::abort();
}

std::string partitionPath(std::uint32_t device) {
    return state().root + "/dev/mtd" + std::to_string(device);
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    Bytes bytes(in ? static_cast<std::size_t>(in.tellg()) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void writePartition(std::uint32_t device, const Bytes& bytes) {
    std::ofstream out(partitionPath(device), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        fail("cannot write a partition file");
    }
    state().partitions[device] = bytes;
}

void loadTestKey() {
    std::ifstream in(FUZZ_TEST_KEY_FILE);
    std::string line;
    const std::string label = "ed25519-secret-key ";
    while (std::getline(in, line)) {
        if (line.rfind(label, 0) != 0) {
            continue;
        }
        const std::string hex = line.substr(label.size());
        std::uint8_t seed[crypto_sign_SEEDBYTES];
        std::size_t decoded = 0;
        if (sodium_hex2bin(seed, sizeof seed, hex.data(), hex.size(), nullptr, &decoded, nullptr) !=
                0 ||
            decoded != sizeof seed ||
            crypto_sign_seed_keypair(state().publicKey.data(), state().secret.data(), seed) != 0) {
            fail("the test key file holds no secret key");
        }
        return;
    }
    fail("cannot read the test key file " FUZZ_TEST_KEY_FILE);
}

// A section as the model reads it, independently of the updater's walk.
struct ModelSection {
    std::uint32_t device;
    std::size_t dataAt;
    std::uint32_t length;
};

// The sections up to the end or up to the first malformed one; mismatch
// tells which.
std::vector<ModelSection> modelSections(const Bytes& img, bool& mismatch) {
    std::vector<ModelSection> sections;
    std::size_t at = image::kHeaderBytes;
    mismatch = false;
    while (at != img.size()) {
        if (img.size() - at < image::kSectionHeadBytes ||
            updater::loadLe32(&img[at]) != image::kSectionMagic) {
            mismatch = true;
            break;
        }
        const std::uint32_t length = updater::loadLe32(&img[at + 4]);
        if (length > img.size() - at - image::kSectionHeadBytes) {
            mismatch = true;
            break;
        }
        sections.push_back(
            {updater::loadLe32(&img[at + 8]), at + image::kSectionHeadBytes, length});
        at += image::kSectionHeadBytes + length;
    }
    return sections;
}

bool partitionTakes(const ModelSection& section) {
    const auto size = kPartitionBytes.find(section.device);
    return size != kPartitionBytes.end() && size->second >= section.length;
}

void printProgress() {
    const FuzzState& s = state();
    std::fprintf(stderr,
                 "updatersignedfuzz: %lu signed images: %lu written to flash (%lu sections), %lu "
                 "refused by the partition check, %lu ended at a malformed section; %lu compared "
                 "equal\n",
                 s.runs, s.writesDone, s.sectionsWritten, s.refusedByCheck, s.mismatches,
                 s.comparedEqual);
    std::error_code ignored;
    std::filesystem::remove_all(s.root, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!updater::initSignatureCheck()) {
        fail("libsodium could not be initialised");
    }
    // Memory-backed when the machine has it: every input rewrites partitions.
    char pattern[] = "/dev/shm/updatersignedfuzz-XXXXXX";
    if (::access("/dev/shm", W_OK) != 0) {
        std::strcpy(pattern, "/tmp/updatersignedfuzz-XXXXXX");
    }
    if (::mkdtemp(pattern) == nullptr) {
        fail("cannot make a board root");
    }
    state().root = pattern;
    std::filesystem::create_directories(state().root + "/dev");
    for (const auto& [device, size] : kPartitionBytes) {
        writePartition(device, Bytes(size, kUntouched));
    }
    loadTestKey();
    // The updater's lines would only slow the search down.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        fail("cannot silence standard output");
    }
    std::atexit(printProgress);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size - 1 + image::kHeaderBytes > kLargestImage) {
        return 0;
    }
    FuzzState& s = state();
    ++s.runs;
    const std::size_t pieceBytes = 1 + (static_cast<std::size_t>(data[0]) * 4 + 3) % 1024;
    Bytes img(image::kHeaderBytes);
    img.insert(img.end(), data + 1, data + size);
    updater::storeLe32(&img[image::kMagicOffset], image::kMagic);
    updater::storeLe32(&img[image::kSizeOffset], static_cast<std::uint32_t>(img.size()));
    crypto_sign_detached(&img[image::kSignatureOffset], nullptr, img.data() + image::kHeaderBytes,
                         img.size() - image::kHeaderBytes, s.secret.data());

    updater::SimulatedBoard board(s.root);
    updater::ImageUpdater images(board, s.publicKey);
    std::uint8_t sizeField[4];
    updater::storeLe32(sizeField, static_cast<std::uint32_t>(img.size()));
    if (images.execute(updater::ImageUpdater::kBeginImage, sizeField, 4).code != 0) {
        fail("begin refused");
    }
    for (std::size_t at = 0; at < img.size(); at += pieceBytes) {
        const auto piece = static_cast<std::uint32_t>(std::min(pieceBytes, img.size() - at));
        if (images.execute(updater::ImageUpdater::kImageData, img.data() + at, piece).code != 0) {
            fail("a piece of the image was refused");
        }
    }
    static const std::uint8_t kNoData[1] = {0};
    const bool imageComplete = img.size() > image::kHeaderBytes;
    const updater::Reply checked = images.execute(updater::ImageUpdater::kCheckImage, kNoData, 0);
    if (checked.code != (imageComplete ? 0 : 22)) {
        fail("a signed image did not pass its check");
    }
    if (!imageComplete) {
        return 0;
    }

    // The model: every partition as the write must leave it, and the reply.
    bool mismatch = false;
    const std::vector<ModelSection> sections = modelSections(img, mismatch);
    const bool allFit = std::all_of(sections.begin(), sections.end(), partitionTakes);
    std::map<std::uint32_t, Bytes> expected = s.partitions;
    std::uint8_t expectedWrite = 5;
    if (allFit) {
        for (const ModelSection& section : sections) {
            Bytes& partition = expected[section.device];
            const std::uint64_t erase =
                (section.length + kEraseBlock - 1) / kEraseBlock * kEraseBlock;
            // The simulated flash refuses an erase past the partition's end;
            // the data are then written over what was there.
            if (erase <= partition.size()) {
                std::fill_n(partition.begin(), erase, 0xFF);
            }
            std::copy_n(img.begin() + static_cast<std::ptrdiff_t>(section.dataAt), section.length,
                        partition.begin());
        }
        expectedWrite = mismatch ? 124 : 0;
    }

    const updater::Reply written = images.execute(updater::ImageUpdater::kWriteImage, kNoData, 0);
    if (written.code != expectedWrite) {
        fail("the write's reply is not the model's");
    }
    for (const auto& [device, contents] : expected) {
        if (readFile(partitionPath(device)) != contents) {
            fail("a partition holds other bytes than the model: written outside a section");
        }
    }
    if (written.code == 0) {
        ++s.writesDone;
    }
    if (!allFit) {
        ++s.refusedByCheck;
    } else {
        s.sectionsWritten += sections.size();
        s.mismatches += mismatch ? 1 : 0;
    }

    // The comparison reads the flash back section by section, as the model has it.
    std::uint8_t expectedCompare = mismatch ? 124 : 0;
    for (const ModelSection& section : sections) {
        if (!partitionTakes(section) ||
            !std::equal(expected[section.device].begin(),
                        expected[section.device].begin() + section.length,
                        img.begin() + static_cast<std::ptrdiff_t>(section.dataAt))) {
            expectedCompare = 5;
            break;
        }
    }
    const updater::Reply compared = images.execute(updater::ImageUpdater::kVerifyFlash, kNoData, 0);
    if (compared.code != expectedCompare) {
        fail("the comparison's reply is not the model's");
    }
    if (compared.code == 0) {
        ++s.comparedEqual;
    }

    // Back to untouched partitions, so every input starts alike.
    for (const auto& [device, contents] : expected) {
        if (!std::all_of(contents.begin(), contents.end(),
                         [](std::uint8_t byte) { return byte == kUntouched; })) {
            writePartition(device, Bytes(contents.size(), kUntouched));
        }
    }
    return 0;
}
