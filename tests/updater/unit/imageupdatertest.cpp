// The image commands over a simulated board in a temporary directory, with
// images made by fw_pack's own writer: what fw_pack packs, the updater takes.

#include "tests/updater/harness/simulatedupdater.h"
#include "tests/updater/unit/testsupport.h"
#include "tools/fwpack/fwimage.h"
#include "updater/imageupdater.h"
#include "updater/sim/simulatedboard.h"

#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace updater {
// Has to stand in the namespace of Reply, where argument-dependent lookup finds it. The cast makes
// the code print as a number even if its type is a small one that streams treat as a character.
void PrintTo(const Reply& reply, std::ostream* out) {
    *out << static_cast<int>(reply.code) << " '" << reply.text << "'";
}
}  // namespace updater

namespace {

using updater::ImageUpdater;
using updater::Reply;
using updatertest::patternBytes;

// Each simulated partition holds exactly two erase blocks, 2 * 0x20000. That leaves room to see
// both a section that spans two blocks and a block that must stay untouched.
constexpr std::uint32_t kPartitionBytes = 0x40000;
constexpr std::uint32_t kEraseBlock = 0x20000;

// The replies are compared as a whole, code and text together, so a right code with a wrong text
// fails as well.
const Reply kDone{0, ""};
const Reply kEio{5, "EIO"};
const Reply kEnomem{12, "ENOMEM"};
const Reply kEinval{22, "EINVAL"};

// The word names the layer that refused the image: "magic", "size", "sign", "check" or "section".
// All of them share code 124, so only the text tells them apart.
Reply medium(const char* what) {
    return {124, std::string("EMEDIUMTYPE ") + what};
}

// Builds the data of a begin command. For example 1000, which is 0x3E8, becomes E8 03 00 00.
std::vector<std::uint8_t> le32(std::uint32_t value) {
    std::vector<std::uint8_t> bytes(4);
    updatertest::putLe32At(bytes, 0, value);
    return bytes;
}

// Makes an image the updater should accept, signed with the test key. The sections must be ones
// that the writer takes, because its result is dereferenced at once.
std::vector<std::uint8_t> packed(const std::vector<fwpack::SectionInput>& sections) {
    std::vector<std::uint8_t> image = *fwpack::buildUnsignedImage(sections);
    updatertest::signInPlace(image);
    return image;
}

class ImageUpdaterTest : public ::testing::Test {
  protected:
    // The signature check is initialised before any image is checked, and the dev directory has to
    // exist before its files. The partitions are filled with 0x00 because erased flash reads as
    // 0xFF: a byte that was erased and not written can thus be told from one that was not touched.
    void SetUp() override {
        ASSERT_TRUE(updater::initSignatureCheck());
        ASSERT_EQ(::mkdir((root_ / "dev").c_str(), 0755), 0);
        // Only devices 0 to 2 get a partition. Tests that need a missing one use a higher number.
        for (std::uint32_t device = 0; device < 3; ++device) {
            ASSERT_TRUE(updatertest::writeFileBytes(
                partitionPath(device), std::vector<std::uint8_t>(kPartitionBytes, 0x00)));
        }
    }

    std::string partitionPath(std::uint32_t device) const {
        return root_ / ("dev/mtd" + std::to_string(device));
    }
    std::vector<std::uint8_t> partition(std::uint32_t device) const {
        return updatertest::readFileBytes(partitionPath(device));
    }

    // An empty vector's data() may be null; an empty frame's data are present.
    Reply send(std::uint8_t code, const std::vector<std::uint8_t>& data) {
        static const std::uint8_t kNothing[1] = {0};
        return images_.execute(code, data.empty() ? kNothing : data.data(),
                               static_cast<std::uint32_t>(data.size()));
    }
    // A frame whose data were dropped for being too long.
    Reply sendWithoutData(std::uint8_t code) { return images_.execute(code, nullptr, 0); }

    // Begins the image and sends it in 1024-byte pieces, each of which must be taken.
    void load(const std::vector<std::uint8_t>& image) {
        // ASSERT in a helper returns from the helper only. After a failure here the test itself
        // goes on, and later failures may be mere consequences of the first one.
        ASSERT_EQ(send(ImageUpdater::kBeginImage, le32(static_cast<std::uint32_t>(image.size()))),
                  kDone);
        // The last piece is shorter if the size is no multiple of 1024. An image of 3084 bytes
        // goes out as three pieces of 1024 and one of 12.
        for (std::size_t at = 0; at < image.size(); at += 1024) {
            const std::size_t piece = std::min<std::size_t>(1024, image.size() - at);
            ASSERT_EQ(send(ImageUpdater::kImageData,
                           std::vector<std::uint8_t>(
                               image.begin() + static_cast<std::ptrdiff_t>(at),
                               image.begin() + static_cast<std::ptrdiff_t>(at + piece))),
                      kDone);
        }
        ASSERT_EQ(images_.receivedBytes(), image.size());
    }

    // The order of these three members matters: the board works in the directory, and the updater
    // works on the board. They are destroyed in the reverse order, so the directory goes last.
    updatertest::TempDir root_;
    updater::SimulatedBoard board_{root_.path()};
    ImageUpdater images_{board_, updatertest::testPublicKey()};
};

TEST_F(ImageUpdaterTest, WritesAndVerifiesEverySectionOfAPackedImage) {
    const auto kernel = patternBytes(3000, 1);
    // Five bytes more than one erase block, so that the write has to erase two blocks for this
    // section.
    const auto rootfs = patternBytes(kEraseBlock + 5, 2);
    load(packed({{0, kernel}, {2, rootfs}}));
    // The capture starts after the image has been loaded, so the log holds only what the three
    // commands below print.
    updatertest::CapturedStdout log;

    EXPECT_EQ(send(ImageUpdater::kCheckImage, {}), kDone);
    EXPECT_EQ(send(ImageUpdater::kWriteImage, {}), kDone);
    EXPECT_EQ(send(ImageUpdater::kVerifyFlash, {}), kDone);

    const auto mtd0 = partition(0);
    EXPECT_TRUE(std::equal(kernel.begin(), kernel.end(), mtd0.begin()));
    const auto mtd2 = partition(2);
    EXPECT_TRUE(std::equal(rootfs.begin(), rootfs.end(), mtd2.begin()));
    // Two erase blocks for the rootfs, erased to 0xFF behind its data.
    EXPECT_EQ(mtd2[rootfs.size()], 0xFF);
    // The last byte of the second block, which is also the last byte of the partition.
    EXPECT_EQ(mtd2[2 * kEraseBlock - 1], 0xFF);
    // Device 1 has no section in the image, so it must still hold its 0x00 bytes from SetUp.
    EXPECT_EQ(partition(1), std::vector<std::uint8_t>(kPartitionBytes, 0x00));
    // The sizes in the MTD lines are printed in hex: 40000 is the 0x40000 bytes of the partition.
    // The section size is decimal. 3000 bytes fit into one block, so the erased range ends at
    // 20000.
    EXPECT_NE(
        log.text().find("Should write section with size 3000 to dev 0\nWrite to /dev/mtd0\n"
                        "MTD Type: 3\nMTD total size: 40000 bytes\nMTD erase size: 20000 bytes\n"
                        "Erasing MTD from 0 to 20000\n"),
        std::string::npos)
        << log.text();
    EXPECT_NE(
        log.text().find("Should verify section with size 131077 to dev 2\nVerify with /dev/mtd2\n"),
        std::string::npos);
}

TEST_F(ImageUpdaterTest, ShortSectionErasesExactlyOneBlockFromTheStart) {
    load(packed({{1, patternBytes(10, 3)}}));
    updatertest::CapturedStdout log;
    ASSERT_EQ(send(ImageUpdater::kCheckImage, {}), kDone);
    ASSERT_EQ(send(ImageUpdater::kWriteImage, {}), kDone);

    const auto mtd1 = partition(1);
    // The rest of the first block must read 0xFF: it was erased with the block, and nothing was
    // written behind the 10 bytes of data.
    EXPECT_EQ(std::vector<std::uint8_t>(mtd1.begin() + 10, mtd1.begin() + kEraseBlock),
              std::vector<std::uint8_t>(kEraseBlock - 10, 0xFF));
    // The second block keeps its 0x00 bytes. Erasing one block more than needed would turn them
    // into 0xFF.
    EXPECT_EQ(std::vector<std::uint8_t>(mtd1.begin() + kEraseBlock, mtd1.end()),
              std::vector<std::uint8_t>(kPartitionBytes - kEraseBlock, 0x00));
    EXPECT_NE(log.text().find("Erasing MTD from 0 to 20000\n"), std::string::npos);
}

// A begin with malformed data must be refused before it changes any state. The received bytes, the
// verified flag and the buffer all survive, which the successful write at the end shows without
// another check.
TEST_F(ImageUpdaterTest, BeginRefusesAnythingButFourBytesAndKeepsTheImage) {
    const auto image = packed({{0, patternBytes(100, 4)}});
    load(image);
    ASSERT_EQ(send(ImageUpdater::kCheckImage, {}), kDone);
    for (std::size_t length : {0u, 3u, 5u}) {
        EXPECT_EQ(send(ImageUpdater::kBeginImage, std::vector<std::uint8_t>(length, 1)), kEinval)
            << length;
    }
    // Data that were dropped come as a null pointer, a different input from the empty frame sent
    // in the loop, but the reply is the same.
    EXPECT_EQ(sendWithoutData(ImageUpdater::kBeginImage), kEinval);
    EXPECT_EQ(images_.receivedBytes(), image.size());
    EXPECT_TRUE(images_.verified());
    EXPECT_EQ(send(ImageUpdater::kWriteImage, {}), kDone);
}

TEST_F(ImageUpdaterTest, FailedAllocationLeavesNoBuffer) {
    // The third constructor argument replaces the allocator. A null result stands for a device
    // that has run out of memory.
    ImageUpdater starved(board_, updatertest::testPublicKey(),
                         [](std::uint32_t) { return std::unique_ptr<std::uint8_t[]>(); });
    const auto size = le32(1000);
    EXPECT_EQ(starved.execute(ImageUpdater::kBeginImage, size.data(), 4), kEnomem);
    EXPECT_FALSE(starved.hasBuffer());
    const std::uint8_t piece[1] = {0};
    // With no buffer, data and check commands get the same reply as the failed begin. The sender
    // thus learns of the lack of memory and not of a wrong size.
    EXPECT_EQ(starved.execute(ImageUpdater::kImageData, piece, 1), kEnomem);
    EXPECT_EQ(starved.execute(ImageUpdater::kCheckImage, piece, 0), kEnomem);
}

// The sizes each begin asked the allocator for; it hands out a one-byte
// buffer, which is never written by these tests.
std::vector<std::uint32_t> requestedSizes;
std::unique_ptr<std::uint8_t[]> recordingAllocator(std::uint32_t sizeBytes) {
    // The list is shared by the whole test program, so a test that uses it has to clear it first.
    requestedSizes.push_back(sizeBytes);
    return std::make_unique<std::uint8_t[]>(1);
}

TEST_F(ImageUpdaterTest, BeginBeyondTheMaximumIsRefusedBeforeAnyAllocation) {
    ImageUpdater images(board_, updatertest::testPublicKey(), &recordingAllocator);
    requestedSizes.clear();
    // The limit itself is still allowed; the first refused size is one byte more. The largest
    // 32-bit value is tried as well, where adding anything to the size would overflow.
    const auto most = le32(ImageUpdater::kMaxImageBytes);
    ASSERT_EQ(images.execute(ImageUpdater::kBeginImage, most.data(), 4), kDone);
    EXPECT_TRUE(images.hasBuffer());
    for (std::uint32_t size : {ImageUpdater::kMaxImageBytes + 1, 0xFFFFFFFFu}) {
        const auto asked = le32(size);
        EXPECT_EQ(images.execute(ImageUpdater::kBeginImage, asked.data(), 4), kEnomem) << size;
        // The old image is gone, as after any begin, and data find no buffer.
        EXPECT_FALSE(images.hasBuffer()) << size;
        const std::uint8_t piece[1] = {0};
        EXPECT_EQ(images.execute(ImageUpdater::kImageData, piece, 1), kEnomem) << size;
    }
    // Only the accepted begin has reached the allocator. If a refused size had been passed on, it
    // would appear here as a second entry.
    EXPECT_EQ(requestedSizes, std::vector<std::uint32_t>{ImageUpdater::kMaxImageBytes});
}

TEST_F(ImageUpdaterTest, DataBeyondTheAnnouncedSizeIsRefusedAndNothingStored) {
    EXPECT_EQ(send(ImageUpdater::kImageData, {1, 2, 3}), kEnomem);  // no image begun
    ASSERT_EQ(send(ImageUpdater::kBeginImage, le32(100)), kDone);
    ASSERT_EQ(send(ImageUpdater::kImageData, std::vector<std::uint8_t>(98, 7)), kDone);
    // 98 + 3 would be 101 of 100 bytes. The piece is refused as a whole: the count stays at 98,
    // and no part of it is used to fill the last two bytes.
    EXPECT_EQ(send(ImageUpdater::kImageData, std::vector<std::uint8_t>(3, 7)), kEinval);
    EXPECT_EQ(sendWithoutData(ImageUpdater::kImageData), kEinval);
    EXPECT_EQ(images_.receivedBytes(), 98u);
    // An empty piece is taken and stores nothing.
    EXPECT_EQ(send(ImageUpdater::kImageData, {}), kDone);
    // Exactly the two missing bytes. A refused piece does not end the transfer, so the sender can
    // go on with a correct one.
    EXPECT_EQ(send(ImageUpdater::kImageData, {8, 9}), kDone);
    EXPECT_EQ(images_.receivedBytes(), 100u);
}

TEST_F(ImageUpdaterTest, ImageCommandsNeedAWholeImageAndNoData) {
    const auto image = packed({{0, patternBytes(50, 5)}});
    for (std::uint8_t code :
         {ImageUpdater::kCheckImage, ImageUpdater::kWriteImage, ImageUpdater::kVerifyFlash}) {
        SCOPED_TRACE(static_cast<int>(code));
        // An updater that has never seen a begin has no buffer and answers ENOMEM. The shared one
        // cannot show this after the first round, because it already holds an image.
        ImageUpdater fresh(board_, updatertest::testPublicKey());
        EXPECT_EQ(fresh.execute(code, image.data(), 0), kEnomem);

        // A new begin in each round drops the image of the round before, so every command meets
        // the same states: one byte missing, then complete.
        ASSERT_EQ(send(ImageUpdater::kBeginImage, le32(static_cast<std::uint32_t>(image.size()))),
                  kDone);
        ASSERT_EQ(send(ImageUpdater::kImageData,
                       std::vector<std::uint8_t>(image.begin(), image.end() - 1)),
                  kDone);
        EXPECT_EQ(send(code, {}), kEinval);  // one byte missing
        ASSERT_EQ(send(ImageUpdater::kImageData, {image.back()}), kDone);
        // The image is whole now, but these commands take no data of their own. For write and
        // verify the refusal also comes before the question whether the image was checked, or the
        // reply would be medium("check").
        EXPECT_EQ(send(code, {0}), kEinval);
        EXPECT_EQ(sendWithoutData(code), kEinval);
    }
}

TEST_F(ImageUpdaterTest, ImageOfOnlyAHeaderIsIncomplete) {
    // Magic and size field are right and all 72 bytes arrive, so neither of them can be the
    // reason. An image must be longer than its header, and that is refused as incomplete before
    // the signature matters.
    std::vector<std::uint8_t> header(72, 0);
    updatertest::putLe32At(header, 0, fwpack::layout::kImageMagic);
    updatertest::putLe32At(header, 4, 72);
    load(header);
    for (std::uint8_t code :
         {ImageUpdater::kCheckImage, ImageUpdater::kWriteImage, ImageUpdater::kVerifyFlash}) {
        EXPECT_EQ(send(code, {}), kEinval) << static_cast<int>(code);
    }
}

TEST_F(ImageUpdaterTest, WritingNeedsACheckWithNoDataSince) {
    load(packed({{0, patternBytes(50, 6)}}));
    EXPECT_EQ(send(ImageUpdater::kWriteImage, {}), medium("check"));
    EXPECT_EQ(send(ImageUpdater::kVerifyFlash, {}), medium("check"));
    ASSERT_EQ(send(ImageUpdater::kCheckImage, {}), kDone);
    // This piece stores nothing and is accepted, yet it withdraws the earlier check. Any accepted
    // data command does, so no write can follow data that came after the check.
    ASSERT_EQ(send(ImageUpdater::kImageData, {}), kDone);  // even an empty piece
    EXPECT_FALSE(images_.verified());
    EXPECT_EQ(send(ImageUpdater::kWriteImage, {}), medium("check"));
    EXPECT_EQ(partition(0), std::vector<std::uint8_t>(kPartitionBytes, 0x00));
}

// Each change aims at one layer of the check; the image must pass every
// layer before it and be refused at exactly that one.
struct Tampering {
    const char* name;
    // Changes a correctly signed image in place. It runs before the image is loaded, so the
    // updater receives the changed bytes as an ordinary transfer.
    std::function<void(std::vector<std::uint8_t>&)> change;
    Reply expected;
    // What the updater must print for this refusal, or null for the signature layer, where the
    // test instead makes sure that no earlier layer has printed its line.
    const char* line;
};

void PrintTo(const Tampering& tampering, std::ostream* out) {
    *out << tampering.name;
}

class ImageTamperingTest : public ImageUpdaterTest,
                           public ::testing::WithParamInterface<Tampering> {};

TEST_P(ImageTamperingTest, IsRefusedAtTheLayerItAimsAt) {
    auto image = packed({{0, patternBytes(2000, 7)}, {1, patternBytes(500, 8)}});
    // The size announced in load() is the real length of the vector and not the header's field.
    // SizeField turns the field from 2596 into 2597, so it disagrees with the bytes received and
    // the transfer itself still succeeds.
    GetParam().change(image);
    load(image);  // every piece is taken: the frames are not what is wrong
    updatertest::CapturedStdout log;
    EXPECT_EQ(send(ImageUpdater::kCheckImage, {}), GetParam().expected);
    EXPECT_FALSE(images_.verified());
    // A refused check must leave the image unusable for writing, and neither the partition nor the
    // log may show a trace of an attempt.
    EXPECT_EQ(send(ImageUpdater::kWriteImage, {}), medium("check"));
    EXPECT_EQ(partition(0), std::vector<std::uint8_t>(kPartitionBytes, 0x00));
    EXPECT_EQ(log.text().find("Write to"), std::string::npos);
    if (GetParam().line != nullptr) {
        EXPECT_NE(log.text().find(GetParam().line), std::string::npos) << log.text();
    } else {
        // The texts are spelled as the updater prints them. Their absence shows that the magic and
        // size layers were passed and the signature was what failed.
        EXPECT_EQ(log.text().find("Wrond magic"), std::string::npos);
        EXPECT_EQ(log.text().find("Invalid size"), std::string::npos);
    }
}

// The offsets follow the layout: the magic at 0, the size at 4, the signature from 8 to 71, and
// the first section at 72 with its length at +4, its device at +8 and its data from +12.
// SignatureTopBits sets the highest bit of the signature's last byte, which is clear in a valid
// Ed25519 signature because its second half is a number below 2^253.
INSTANTIATE_TEST_SUITE_P(
    Layers, ImageTamperingTest,
    ::testing::Values(Tampering{"MagicBit", [](auto& image) { image[1] ^= 0x01; }, medium("magic"),
                                "Wrond magic\n"},
                      Tampering{"SizeField", [](auto& image) { image[4] ^= 0x01; }, medium("size"),
                                "Invalid size\n"},
                      Tampering{"SignatureBit", [](auto& image) { image[8 + 17] ^= 0x10; },
                                medium("sign"), nullptr},
                      Tampering{"SignatureTopBits", [](auto& image) { image[71] |= 0x80; },
                                medium("sign"), nullptr},
                      Tampering{"SectionHeadLength", [](auto& image) { image[72 + 4] ^= 0x01; },
                                medium("sign"), nullptr},
                      Tampering{"SectionHeadDevice", [](auto& image) { image[72 + 8] ^= 0x02; },
                                medium("sign"), nullptr},
                      Tampering{"SectionDataBit",
                                [](auto& image) { image[72 + 12 + 1500] ^= 0x40; }, medium("sign"),
                                nullptr},
                      Tampering{"LastDataBit", [](auto& image) { image.back() ^= 0x01; },
                                medium("sign"), nullptr}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(ImageUpdaterTest, ImageSignedForAnotherKeyIsRefused) {
    // A key made on the spot signs a correct image, while the updater holds the test key. The
    // image is faultless except for who signed it.
    auto other = fwpack::SecretKey::generate();
    auto image = *fwpack::buildUnsignedImage({{0, patternBytes(64, 9)}});
    updatertest::signInPlace(image, *other);
    load(image);
    EXPECT_EQ(send(ImageUpdater::kCheckImage, {}), medium("sign"));
}

// Images whose sections are malformed but whose signature is valid: the
// section walk is the layer that must catch them.
struct WalkCase {
    const char* name;
    // A function and not a finished image, so the image is built and signed when the test body
    // runs and not when the cases are registered.
    std::function<std::vector<std::uint8_t>()> build;
    Reply expected;
    std::vector<std::uint32_t> writtenDevices;  // partitions that get their data
    // Null for images whose walk ends properly; otherwise the line with the offset where the walk
    // stopped and the image's size.
    const char* mismatchLine;
};

// Writes a section by hand instead of using fw_pack's writer, so that a test can cut it short or
// bend a field. With 40 bytes of data it takes 12 + 40 = 52 bytes.
std::vector<std::uint8_t> section(std::uint32_t device, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> bytes(12);
    updatertest::putLe32At(bytes, 0, fwpack::layout::kSectionMagic);
    updatertest::putLe32At(bytes, 4, static_cast<std::uint32_t>(data.size()));
    updatertest::putLe32At(bytes, 8, device);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// An image of the given bytes after the header, signed with the test key.
std::vector<std::uint8_t> signedImage(const std::vector<std::vector<std::uint8_t>>& parts) {
    std::vector<std::uint8_t> image(72, 0);
    for (const auto& part : parts) {
        image.insert(image.end(), part.begin(), part.end());
    }
    // Magic and size can be filled in only after all parts have been added, and the signature
    // comes last, over the finished bytes. For sections of 40 and 30 bytes the size is 72 + 52 +
    // 42 = 166.
    updatertest::putLe32At(image, 0, fwpack::layout::kImageMagic);
    updatertest::putLe32At(image, 4, static_cast<std::uint32_t>(image.size()));
    updatertest::signInPlace(image);
    return image;
}

// Changes only the length that the head claims. The data behind it stay as they are, so the two
// disagree.
std::vector<std::uint8_t> withLength(std::vector<std::uint8_t> head, std::uint32_t length) {
    updatertest::putLe32At(head, 4, length);
    return head;
}

// The two patterns differ in length and seed, so data that landed on the wrong partition would not
// match. The walk test expects the first on device 0 and the second on any other device.
const auto kData0 = patternBytes(40, 10);
const auto kData1 = patternBytes(30, 11);

void PrintTo(const WalkCase& walk, std::ostream* out) {
    *out << walk.name;
}

class SectionWalkTest : public ImageUpdaterTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(SectionWalkTest, EndsAsExpectedAndTouchesNothingPastTheFault) {
    load(GetParam().build());
    // The check must succeed although the sections may be malformed: it covers magic, size and
    // signature, and the walk over the sections happens only when the image is written or
    // verified.
    ASSERT_EQ(send(ImageUpdater::kCheckImage, {}), kDone);
    updatertest::CapturedStdout log;
    EXPECT_EQ(send(ImageUpdater::kWriteImage, {}), GetParam().expected);
    // Looks at all three partitions, also those the image does not name. A partition that is not
    // listed must be untouched, which rules out even an erase, since that would leave 0xFF.
    for (std::uint32_t device = 0; device < 3; ++device) {
        const auto& data = device == 0 ? kData0 : kData1;
        const bool written =
            std::find(GetParam().writtenDevices.begin(), GetParam().writtenDevices.end(), device) !=
            GetParam().writtenDevices.end();
        const auto contents = partition(device);
        if (written) {
            EXPECT_TRUE(std::equal(data.begin(), data.end(), contents.begin())) << "mtd" << device;
        } else {
            EXPECT_EQ(contents, std::vector<std::uint8_t>(kPartitionBytes, 0x00))
                << "mtd" << device;
        }
    }
    if (GetParam().mismatchLine != nullptr) {
        EXPECT_NE(log.text().find(GetParam().mismatchLine), std::string::npos) << log.text();
        // The comparison walks the same way and stops at the same place.
        EXPECT_EQ(send(ImageUpdater::kVerifyFlash, {}), GetParam().expected);
    }
}

// The first number of a mismatch line is where the failing section's head begins, not where the
// fault lies inside it. A good first section of 52 bytes puts the second head at 72 + 52 = 124.
INSTANTIATE_TEST_SUITE_P(
    Cases, SectionWalkTest,
    ::testing::Values(
        WalkCase{"TwoSectionsFillTheImage",
                 [] {
                     return signedImage({section(0, kData0), section(1, kData1)});
                 },
                 kDone,
                 {0, 1},
                 nullptr},
        WalkCase{"EmptySection",
                 [] {
                     // Device 2 is not listed as written, so a section without data must not even
                     // erase its partition, and the walk must go on to the next section.
                     return signedImage({section(2, {}), section(0, kData0)});
                 },
                 kDone,
                 {0},
                 nullptr},
        // 72 + 52 + 42 = 166 bytes of sections, then 4 bytes too few for a head.
        WalkCase{"FourBytesLeftAfterTheSections",
                 [] {
                     return signedImage(
                         {section(0, kData0), section(1, kData1), {0x53, 0x45, 0x43, 0x54}});
                 },
                 medium("section"),
                 {0, 1},
                 "SECTIONS MISMATCH 166 170\n"},
        WalkCase{"HeadCutShortAfterMagicAndLength",
                 [] {
                     auto cut = section(1, {});
                     // Keeps the magic and the length but cuts off the device. 8 bytes are left at
                     // offset 124 of 132, fewer than the 12 of a whole head.
                     cut.resize(8);
                     return signedImage({section(0, kData0), cut});
                 },
                 medium("section"),
                 {0},
                 "SECTIONS MISMATCH 124 132\n"},
        WalkCase{"DataReachPastTheEnd",
                 [] {
                     // The head claims one byte more than there is: 124 + 12 + 31 = 167, past the
                     // end at 166. The section must not be written even in part.
                     return signedImage({section(0, kData0), withLength(section(1, kData1), 31)});
                 },
                 medium("section"),
                 {0},
                 "SECTIONS MISMATCH 124 166\n"},
        // A length that wraps a 32-bit offset back to the image's start.
        WalkCase{"LengthWrapsAround32Bits",
                 [] {
                     // The length comes to 0xFFFFFFF4. The data of this section begin at 72 + 12 =
                     // 84, and 84 + 0xFFFFFFF4 is 0x100000048, which in 32 bits is 72 again. A
                     // walk that added without care would see an end inside the image and return
                     // to the same section.
                     return signedImage({withLength(section(1, kData1), 0xFFFFFFFFu - 83u + 72u),
                                         section(0, kData0)});
                 },
                 medium("section"),
                 {},
                 "SECTIONS MISMATCH 72 166\n"},
        WalkCase{"WrongSectionMagic",
                 [] {
                     auto bad = section(1, kData1);
                     // Only the magic is wrong; length and device are valid. The section before it
                     // has already been written by then, so its device is listed.
                     bad[0] = 'X';
                     return signedImage({section(0, kData0), bad});
                 },
                 medium("section"),
                 {0},
                 "SECTIONS MISMATCH 124 166\n"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A later section whose partition cannot take it: refused before the first
// partition is erased, so the flash stays as it was; the refusal's lines are
// those its write would have printed, and no other section's.
struct UnfitCase {
    const char* name;
    std::uint32_t badDevice;
    // Damages the partition at the given path before the image is written. It does nothing where
    // the device has no partition to begin with.
    std::function<void(const std::string& partitionPath)> spoil;
    const char* lines;
};

void PrintTo(const UnfitCase& unfit, std::ostream* out) {
    *out << unfit.name;
}

class UnfitPartitionTest : public ImageUpdaterTest,
                           public ::testing::WithParamInterface<UnfitCase> {};

TEST_P(UnfitPartitionTest, IsFoundBeforeAnythingIsErased) {
    const std::uint32_t bad = GetParam().badDevice;
    GetParam().spoil(partitionPath(bad));
    // The unfit section stands between two good ones. The section for device 0 comes first and
    // would already be erased and written if the updater looked at each partition only on reaching
    // it.
    load(packed({{0, kData0}, {bad, kData1}, {1, kData1}}));
    ASSERT_EQ(send(ImageUpdater::kCheckImage, {}), kDone);
    updatertest::CapturedStdout log;
    EXPECT_EQ(send(ImageUpdater::kWriteImage, {}), kEio);
    EXPECT_EQ(partition(0), std::vector<std::uint8_t>(kPartitionBytes, 0x00));
    EXPECT_EQ(partition(1), std::vector<std::uint8_t>(kPartitionBytes, 0x00));
    // The log is compared as a whole, so any line about the good sections would fail the test.
    EXPECT_EQ(log.text(),
              std::string(GetParam().lines) + "PARTITION CHECK FAILED, NOTHING WRITTEN\n");

    // Once the partition is there, the same image is written whole.
    ::unlink(partitionPath(bad).c_str());
    ASSERT_TRUE(updatertest::writeFileBytes(partitionPath(bad),
                                            std::vector<std::uint8_t>(kPartitionBytes, 0x00)));
    // Sent without a new check or a new transfer: a write that fails on the flash side keeps the
    // image and its verified state, so the sender may simply try again.
    EXPECT_EQ(send(ImageUpdater::kWriteImage, {}), kDone);
    const auto mtd0 = partition(0);
    EXPECT_TRUE(std::equal(kData0.begin(), kData0.end(), mtd0.begin()));
}

// The expected lines show how far the updater got with each partition. Only TooSmall reaches the
// MTD lines, where the total size 10 is hex for the 16 bytes of the file. The FIFO exists under
// the right name but is refused before any MTD data are printed.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnfitPartitionTest,
    ::testing::Values(
        UnfitCase{"Missing", 7, [](const std::string&) {},
                  "Should write section with size 30 to dev 7\nWrite to /dev/mtd7\n"},
        UnfitCase{"TooSmall", 2,
                  [](const std::string& path) {
                      ASSERT_TRUE(updatertest::writeFileBytes(path, std::vector<std::uint8_t>(16)));
                  },
                  "Should write section with size 30 to dev 2\nWrite to /dev/mtd2\n"
                  "MTD Type: 3\nMTD total size: 10 bytes\nMTD erase size: 20000 bytes\n"
                  "MTD too small for image\n"},
        UnfitCase{"NoFlashDevice", 2,
                  [](const std::string& path) {
                      ASSERT_EQ(::unlink(path.c_str()), 0);
                      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
                  },
                  "Should write section with size 30 to dev 2\nWrite to /dev/mtd2\n"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(ImageUpdaterTest, PartitionTooSmallIsNotTouchedByWriteOrVerify) {
    // 16 bytes cannot hold the 30 bytes of kData1. Verify has to make the same size check as
    // write, and not compare the part that would fit.
    ASSERT_TRUE(updatertest::writeFileBytes(partitionPath(1), std::vector<std::uint8_t>(16, 0x00)));
    load(packed({{1, kData1}}));
    ASSERT_EQ(send(ImageUpdater::kCheckImage, {}), kDone);
    updatertest::CapturedStdout log;
    EXPECT_EQ(send(ImageUpdater::kWriteImage, {}), kEio);
    EXPECT_EQ(send(ImageUpdater::kVerifyFlash, {}), kEio);
    // Both the length and the contents are compared, so a file that had grown by a write past its
    // end would be noticed.
    EXPECT_EQ(partition(1), std::vector<std::uint8_t>(16, 0x00));
    EXPECT_NE(log.text().find("Should verify section with size 30 to dev 1\nVerify with /dev/mtd1\n"
                              "MTD Type: 3\nMTD total size: 10 bytes\nMTD erase size: 20000 bytes\n"
                              "MTD too small for image\n"),
              std::string::npos)
        << log.text();
}

TEST_F(ImageUpdaterTest, VerifyFindsAPartitionThatDiffersFromTheImage) {
    load(packed({{0, kData0}, {1, patternBytes(9000, 12)}}));
    ASSERT_EQ(send(ImageUpdater::kCheckImage, {}), kDone);
    // Verify needs a checked image but no earlier write. Here it reads the 0x00 bytes from SetUp
    // and reports the difference as EIO, the same reply as for a flash error.
    EXPECT_EQ(send(ImageUpdater::kVerifyFlash, {}), kEio);  // nothing written yet
    ASSERT_EQ(send(ImageUpdater::kWriteImage, {}), kDone);
    ASSERT_EQ(send(ImageUpdater::kVerifyFlash, {}), kDone);

    auto mtd1 = partition(1);
    // 9000 bytes take pieces of 4096, 4096 and 808 bytes. A single changed bit at the very end is
    // found only if the last, shorter piece is compared in full.
    mtd1[8999] ^= 0x01;  // the last byte, in the third 4096-byte piece
    ASSERT_TRUE(updatertest::writeFileBytes(partitionPath(1), mtd1));
    EXPECT_EQ(send(ImageUpdater::kVerifyFlash, {}), kEio);
}

}  // namespace
