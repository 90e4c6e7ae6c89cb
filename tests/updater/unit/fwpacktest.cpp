// fw_pack's commands, run in-process as a release engineer would run them.

#include "tests/updater/harness/simulatedupdater.h"
#include "tests/updater/unit/testsupport.h"
#include "tools/fwpack/fwimage.h"
#include "tools/fwpack/fwkeys.h"
#include "tools/fwpack/fwpackcli.h"
#include "updater/imageupdater.h"
#include "updater/sim/simulatedboard.h"

#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

using fwpack::ExitCode;

// The exit code and both output streams of one call, kept apart so that a test can tell what went
// to standard output from what went to standard error.
struct ToolRun {
    int code;
    std::string out;
    std::string err;
};

// googletest builds a new fixture object for each test, so each test starts with its own directory
// and files cannot leak from one test into the next.
class FwPackTest : public ::testing::Test {
  protected:
    // Calls the tool's entry function with string streams in place of the process streams. The
    // arguments leave out the program name, so the first one is the command. Both keys default to
    // an empty string; the tests that need a built-in key, or need the tool to recognise the TEST
    // key, pass the key as hex.
    ToolRun fwPack(const std::vector<std::string>& args, const std::string& defaultKey = "",
                   const std::string& testKeyHex = "") {
        std::ostringstream out;
        std::ostringstream err;
        const int code = fwpack::runFwPack(args, out, err, defaultKey, testKeyHex);
        return {code, out.str(), err.str()};
    }

    std::string path(const std::string& name) const { return dir_ / name; }

    // Returns the full path, so that a test can put it straight into an argument list. A failed
    // write is recorded as a test failure but does not stop the test, because EXPECT does not
    // return.
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        EXPECT_TRUE(updatertest::writeFileBytes(path(name), bytes));
        return path(name);
    }

    // UPDATER_TEST_KEY_DIR must be defined as a string by the build. The pair found there belongs
    // together: images packed with this key are expected to verify with testPub().
    std::string testKey() const {
        return std::string(UPDATER_TEST_KEY_DIR) + "/test_fw_signing.key";
    }
    std::string testPub() const {
        return std::string(UPDATER_TEST_KEY_DIR) + "/test_fw_signing.pub";
    }

    updatertest::TempDir dir_;
};

TEST_F(FwPackTest, KeygenWritesAnOwnerOnlySecretAndNeverPrintsOrReplacesIt) {
    const ToolRun made = fwPack({"keygen", path("release.key")});
    ASSERT_EQ(made.code, 0) << made.err;
    struct stat status {};
    // The mask drops the file type bits of st_mode. What is left must be exactly 0600, so any
    // access for group or others fails the test.
    ASSERT_EQ(::stat(path("release.key").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    fwpack::KeyLoadResult loaded = fwpack::loadKeyFile(path("release.key"));
    ASSERT_TRUE(loaded.content.secret.has_value());
    const std::string text = [&] {
        const auto bytes = updatertest::readFileBytes(path("release.key"));
        return std::string(bytes.begin(), bytes.end());
    }();
    // The label "ed25519-secret-key " is 19 characters long, and the seed follows it as 64 hex
    // digits for 32 bytes. Cutting out the seed alone lets the next two checks find it in the
    // output even if it were printed without its label.
    const std::string seedHex = text.substr(text.find("ed25519-secret-key ") + 19, 64);
    EXPECT_EQ(made.out.find(seedHex), std::string::npos);
    EXPECT_EQ(made.err.find(seedHex), std::string::npos);

    // Nothing in this test writes release.pub itself, so this call also shows that keygen left it
    // beside release.key. Deriving the public key from the secret file must give the same text.
    const ToolRun pub = fwPack({"pubkey", path("release.pub")});
    EXPECT_EQ(pub.code, 0);
    const ToolRun fromSecret = fwPack({"pubkey", path("release.key")});
    EXPECT_EQ(fromSecret.out, pub.out);
    // 64 hex digits and a newline. That newline is part of pub.out, so the next search also
    // requires the key to end its line in keygen's output.
    EXPECT_EQ(pub.out.size(), 65u);
    EXPECT_NE(made.out.find("FW_UPDATER_PUBLIC_KEY=" + pub.out), std::string::npos);

    // A second keygen on the same path must fail with its own code and leave the file byte for
    // byte as it was. Overwriting it would lose a key that devices may already depend on.
    const ToolRun again = fwPack({"keygen", path("release.key")});
    EXPECT_EQ(again.code, ExitCode::kExitFileExists);
    EXPECT_EQ(updatertest::readFileBytes(path("release.key")),
              std::vector<std::uint8_t>(text.begin(), text.end()));
}

TEST_F(FwPackTest, PackedImageHasTheLayoutTheUpdaterReads) {
    const std::string kernel = write("kernel.bin", {1, 2, 3});
    const std::string rootfs = write("rootfs.bin", {9});
    const ToolRun packed =
        fwPack({"pack", "--key", testKey(), "-o", path("fw.img"), "3:" + kernel, "1:" + rootfs});
    ASSERT_EQ(packed.code, 0) << packed.err;
    const auto image = updatertest::readFileBytes(path("fw.img"));
    // Each section is the magic, the data length and the device, both little-endian 32-bit, and
    // then the data. The sections keep the order of the arguments, device 3 before device 1, and
    // no padding follows the 3-byte data: 12 + 3 and 12 + 1 make 28 bytes.
    const std::vector<std::uint8_t> expectedSections = {
        'S', 'E', 'C', 'T', 3,   0, 0, 0, 3, 0, 0, 0, 1, 2,
        3,   'S', 'E', 'C', 'T', 1, 0, 0, 0, 1, 0, 0, 0, 9,
    };
    // The header takes 72 bytes: magic, total size and a 64-byte signature. With 28 bytes of
    // sections the image has 100 bytes, which is the size expected in the header below and
    // announced to the updater further down.
    ASSERT_EQ(image.size(), 72 + expectedSections.size());
    // Only the first 8 bytes are compared here. Bytes 8 to 71 hold the signature, which is left to
    // the updater's own check at the end of the test.
    EXPECT_EQ(std::vector<std::uint8_t>(image.begin(), image.begin() + 8),
              (std::vector<std::uint8_t>{'I', 'M', 'G', 'X', 100, 0, 0, 0}));
    EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + 72, image.end()), expectedSections);

    // The updater's own code takes it, signature and all.
    updatertest::TempDir board;
    updater::SimulatedBoard simulated(board.path());
    updater::ImageUpdater images(simulated, updatertest::testPublicKey());
    // The size is sent as the updater expects it, 4 little-endian bytes. It has to match the 100
    // bytes sent next, since a check needs the whole image.
    const std::uint8_t size[4] = {100, 0, 0, 0};
    ASSERT_EQ(images.beginImage(size, 4).code, 0);
    ASSERT_EQ(images.receiveData(image.data(), 100).code, 0);
    EXPECT_EQ(images.checkImage(image.data(), 0), (updater::Reply{0, ""}));
}

// Follows a release in which the build side never uses the secret key: pack writes an unsigned
// image and the bytes to sign, sign turns those bytes into a signature file, and attach puts the
// signature into the image. The steps depend on each other's files and must stay in this order.
TEST_F(FwPackTest, OfflineSigningRoundTrip) {
    const std::string part = write("part.bin", updatertest::patternBytes(5000, 1));
    const ToolRun packed =
        fwPack({"pack", "--to-sign", path("fw.tosign"), "-o", path("fw.img"), "0:" + part});
    ASSERT_EQ(packed.code, 0) << packed.err;
    // Until attach has run, the image must count as badly signed rather than as malformed, so an
    // image that was forgotten halfway cannot pass verify.
    EXPECT_EQ(fwPack({"verify", path("fw.img"), "--key", testPub()}).code,
              ExitCode::kExitBadSignature);
    const auto toSign = updatertest::readFileBytes(path("fw.tosign"));
    // The file for the signing machine must hold exactly what fwpack::signedBytes takes from the
    // image. Otherwise the signature would be made over other bytes than the ones it is checked
    // against.
    EXPECT_EQ(toSign, fwpack::signedBytes(updatertest::readFileBytes(path("fw.img"))));

    // On the signing machine.
    ASSERT_EQ(fwPack({"sign", "--key", testKey(), "-o", path("fw.sig"), path("fw.tosign")}).code,
              0);
    // Back on the build machine; a raw 64-byte signature would do as well.
    const ToolRun attached = fwPack({"attach", path("fw.img"), path("fw.sig"), "--key", testPub()});
    ASSERT_EQ(attached.code, 0) << attached.err;
    const ToolRun verified = fwPack({"verify", path("fw.img"), "--key", testPub()});
    EXPECT_EQ(verified.code, 0) << verified.err;

    const ToolRun info = fwPack({"info", path("fw.img"), "--key", testPub()});
    EXPECT_EQ(info.code, 0);
    EXPECT_NE(info.out.find("valid for key"), std::string::npos) << info.out;
    // The first section starts right behind the 72-byte header, and its device 0 is shown as
    // /dev/mtd0.
    EXPECT_NE(info.out.find("at 72: /dev/mtd0, 5000 bytes"), std::string::npos) << info.out;
}

TEST_F(FwPackTest, AttachRefusesAForeignSignatureAndLeavesTheImage) {
    const std::string part = write("part.bin", {5, 6, 7});
    ASSERT_EQ(fwPack({"pack", "--to-sign", path("tosign"), "-o", path("fw.img"), "0:" + part}).code,
              0);
    // Taken before attach runs, because the point is that a refused signature changes nothing in
    // the image file.
    const auto before = updatertest::readFileBytes(path("fw.img"));
    // The signature made with this key is well formed and covers the right bytes. Only the key is
    // wrong, so attach can refuse it only by verifying it against the key given with --key.
    ASSERT_EQ(fwPack({"keygen", path("other.key")}).code, 0);
    ASSERT_EQ(
        fwPack({"sign", "--key", path("other.key"), "-o", path("fw.sig"), path("tosign")}).code, 0);

    EXPECT_EQ(fwPack({"attach", path("fw.img"), path("fw.sig"), "--key", testPub()}).code,
              ExitCode::kExitBadSignature);
    EXPECT_EQ(updatertest::readFileBytes(path("fw.img")), before);
    // This text is neither hex nor 64 raw bytes, so the file cannot be read as a signature at all.
    // That gets a different exit code from a signature that is readable but does not verify.
    write("garbage.sig", {'n', 'o', 't', ' ', 'h', 'e', 'x'});
    EXPECT_EQ(fwPack({"attach", path("fw.img"), path("garbage.sig"), "--key", testPub()}).code,
              ExitCode::kExitSignatureFile);
}

struct FailureCase {
    const char* name;
    // The marker is needed because the list is built when the tests are registered, before any
    // fixture and its directory exist. The test body replaces it.
    std::vector<std::string> args;  // "@" starts a path in the test directory
    int expected;
};

// googletest finds this by argument-dependent lookup and prints the case's name when a test fails,
// instead of a dump of the object's bytes.
void PrintTo(const FailureCase& failure, std::ostream* out) {
    *out << failure.name;
}

class FwPackFailureTest : public FwPackTest, public ::testing::WithParamInterface<FailureCase> {};

// Prepares the same set of files for every case, so that a case differs from a working call only
// in the mistake it is named after.
TEST_P(FwPackFailureTest, EachFailureHasItsOwnExitCodeAndAMessage) {
    write("part.bin", {1, 2, 3});
    // 100 bytes are more than a 72-byte header, so it is the contents and not a short file that
    // make this no image.
    write("garbage.img", std::vector<std::uint8_t>(100, 0x55));
    // The label is right but "z" is no hex digit, so the file looks like a key file and fails only
    // when its value is read.
    write("bad.key", {'e', 'd', '2', '5', '5', '1', '9', '-', 's', 'e',
                      'c', 'r', 'e', 't', '-', 'k', 'e', 'y', ' ', 'z'});
    ASSERT_EQ(
        fwPack({"pack", "--key", testKey(), "-o", path("good.img"), "0:" + path("part.bin")}).code,
        0);
    // keygen also writes other.pub, which several cases name. Its key differs from the one
    // good.img is signed with, as VerifyWithAnotherKey needs.
    ASSERT_EQ(fwPack({"keygen", path("other.key")}).code, 0);
    std::vector<std::string> args;
    // The first pass handles arguments that are a path as a whole: "@x.img" becomes the path of
    // x.img in this test's directory.
    for (const std::string& arg : GetParam().args) {
        args.push_back(arg[0] == '@' ? path(arg.substr(1)) : arg);
    }
    // The second pass handles a path behind a device number. In "0:@part.bin" the ":@" is found at
    // 1, so "0:" is kept and the rest becomes a path. "mtd0=@part.bin" matches neither pass and
    // reaches the tool unchanged, which suits a case about a bad section argument.
    for (std::string& arg : args) {
        const auto at = arg.find(":@");
        if (at != std::string::npos) {
            arg = arg.substr(0, at + 1) + path(arg.substr(at + 2));
        }
    }
    // No built-in key is given, which is what makes VerifyWithoutAnyKey a usage error.
    const ToolRun run = fwPack(args, "");
    EXPECT_EQ(run.code, GetParam().expected) << run.err;
    if (run.code != 0) {
        // A search from the right that may start no later than position 0 can only match at the
        // very beginning, so this is a test for a prefix.
        EXPECT_EQ(run.err.rfind("fw_pack: ", 0), 0u) << run.err;
    }
}

// The last argument turns each case's name into part of the test's name. The names must therefore
// be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Classes, FwPackFailureTest,
    ::testing::Values(
        FailureCase{"NoCommand", {}, ExitCode::kExitUsage},
        FailureCase{"UnknownCommand", {"frobnicate"}, ExitCode::kExitUsage},
        FailureCase{"PackWithoutOutput",
                    {"pack", "--key", "@other.key", "0:@part.bin"},
                    ExitCode::kExitUsage},
        FailureCase{"PackBadSectionArgument",
                    {"pack", "--key", "@other.key", "-o", "@x.img", "mtd0=@part.bin"},
                    ExitCode::kExitUsage},
        FailureCase{"PackSameDeviceTwice",
                    {"pack", "--key", "@other.key", "-o", "@x.img", "0:@part.bin", "0:@part.bin"},
                    ExitCode::kExitUsage},
        FailureCase{"PackMissingPartitionFile",
                    {"pack", "--key", "@other.key", "-o", "@x.img", "0:@nothing.bin"},
                    ExitCode::kExitFileError},
        FailureCase{"PackWithPublicKey",
                    {"pack", "--key", "@other.pub", "-o", "@x.img", "0:@part.bin"},
                    ExitCode::kExitKeyError},
        FailureCase{"PackWithMalformedKey",
                    {"pack", "--key", "@bad.key", "-o", "@x.img", "0:@part.bin"},
                    ExitCode::kExitKeyError},
        FailureCase{"VerifyMissingImage",
                    {"verify", "@nothing.img", "--key", "@other.pub"},
                    ExitCode::kExitFileError},
        FailureCase{"VerifyNotAnImage",
                    {"verify", "@garbage.img", "--key", "@other.pub"},
                    ExitCode::kExitImageError},
        FailureCase{"VerifyWithAnotherKey",
                    {"verify", "@good.img", "--key", "@other.pub"},
                    ExitCode::kExitBadSignature},
        FailureCase{"VerifyWithoutAnyKey", {"verify", "@good.img"}, ExitCode::kExitUsage},
        FailureCase{"InfoNotAnImage", {"info", "@garbage.img"}, ExitCode::kExitImageError},
        FailureCase{"PubkeyMalformed", {"pubkey", "@bad.key"}, ExitCode::kExitKeyError}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The key is passed once as the built-in one and once after --key. The second call shows that
// --key takes the hex digits themselves as well as the path of a key file.
TEST_F(FwPackTest, VerifyDefaultsToTheBuiltInKey) {
    const std::string part = write("part.bin", {1});
    ASSERT_EQ(fwPack({"pack", "--key", testKey(), "-o", path("fw.img"), "0:" + part}).code, 0);
    const std::string testKeyHex =
        fwpack::toHex(updatertest::testSecretKey().publicKey().data(), 32);
    EXPECT_EQ(fwPack({"verify", path("fw.img")}, testKeyHex).code, 0);
    EXPECT_EQ(fwPack({"verify", path("fw.img"), "--key", testKeyHex}).code, 0);
}

// Wherever the TEST key is used, fw_pack says so; and every check says
// which key it used.
TEST_F(FwPackTest, NamesTheTestKeyWhereverItIsUsedAndAlwaysWhichKey) {
    const std::string testHex = fwpack::toHex(updatertest::testSecretKey().publicKey().data(), 32);
    ASSERT_EQ(fwPack({"keygen", path("release.key")}).code, 0);
    // Cuts off the newline behind the 64 digits, since the expected texts go on after the key on
    // the same line.
    const std::string releaseHex = fwPack({"pubkey", path("release.key")}).out.substr(0, 64);
    const std::string part = write("part.bin", {1, 2});
    const std::string testImage = path("test.img");
    const std::string releaseImage = path("release.img");
    struct Case {
        std::vector<std::string> args;
        std::string builtIn;  // the key built into this fw_pack
        std::string said;     // on standard output
        bool testKey;         // and whether it names the TEST key
    };
    // The expected texts that use this note stop before whatever follows it, while the texts for
    // the release key close the bracket right after the key's source. A note added there by
    // mistake would break the match.
    const std::string testNote = "the TEST key of tests/keys";
    // The order matters: the two pack cases come first because they write the images that the
    // verify and info cases read. The cases also cross the keys, so that a key given with --key
    // has to win over a different built-in one.
    const std::vector<Case> cases = {
        {{"pack", "--key", testKey(), "-o", testImage, "0:" + part},
         "",
         "signed with key " + testHex,
         true},
        {{"pack", "--key", path("release.key"), "-o", releaseImage, "0:" + part},
         "",
         "signed with key " + releaseHex + " (--key " + path("release.key") + ")",
         false},
        {{"verify", testImage},
         testHex,
         "signature valid for key " + testHex + " (built into this fw_pack; " + testNote,
         true},
        {{"verify", testImage, "--key", testPub()},
         releaseHex,
         "signature valid for key " + testHex + " (--key " + testPub() + "; " + testNote,
         true},
        {{"verify", releaseImage},
         releaseHex,
         "signature valid for key " + releaseHex + " (built into this fw_pack)",
         false},
        {{"info", testImage},
         testHex,
         "valid for key " + testHex + " (built into this fw_pack; " + testNote,
         true},
        {{"info", releaseImage, "--key", releaseHex},
         testHex,
         "valid for key " + releaseHex + " (--key " + releaseHex + ")",
         false},
    };
    for (const Case& c : cases) {
        // The tool is told the TEST key's hex in every case, also in those that use the release
        // key. The absence of the note there is thus a decision of the tool and not a lack of
        // knowledge.
        const ToolRun run = fwPack(c.args, c.builtIn, testHex);
        EXPECT_EQ(run.code, 0) << c.args[0] << " " << c.args[1] << "\n" << run.err;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
        // Compares two booleans, so a missing note and an unwanted one both fail.
        EXPECT_EQ(run.out.find("TEST key") != std::string::npos, c.testKey) << run.out;
    }
    // Signing with the test key is also a warning.
    const ToolRun packed =
        fwPack({"pack", "--key", testKey(), "-o", testImage, "0:" + part}, "", testHex);
    EXPECT_NE(packed.err.find("warning: " + testImage + " is signed with the TEST key"),
              std::string::npos)
        << packed.err;
}

TEST_F(FwPackTest, EveryCommandAnswersHelpAndNamesWhatIsWrongInAUsageError) {
    for (const char* command : {"keygen", "pubkey", "pack", "sign", "attach", "info", "verify"}) {
        const ToolRun help = fwPack({command, "--help"});
        EXPECT_EQ(help.code, 0) << command;
        EXPECT_NE(help.out.find(std::string("Usage: fw_pack ") + command), std::string::npos)
            << help.out;
        // Only the start of the table is compared. The same text is expected from every command,
        // so the codes have to be listed in each command's own help.
        EXPECT_NE(help.out.find("Exit codes:\n   0  success\n   1  internal failure"),
                  std::string::npos)
            << help.out;
        EXPECT_EQ(help.err, "");
    }
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The whole message is compared, newline included. The short option -o is reported under its
    // long name --out, and the hint names the command's own help once a known command has been
    // given.
    for (const Case& c :
         {Case{{}, "fw_pack: no command given (see fw_pack --help)\n"},
          Case{{"frob"}, "fw_pack: unknown command frob (see fw_pack --help)\n"},
          Case{{"pack", "-o"}, "fw_pack: --out needs a value (see fw_pack pack --help)\n"},
          Case{{"info", "--frob", "x.img"},
               "fw_pack: unknown option --frob (see fw_pack info --help)\n"},
          Case{{"verify"}, "fw_pack: IMAGE is required (see fw_pack verify --help)\n"},
          Case{{"verify", "a.img", "b.img"},
               "fw_pack: unexpected argument b.img (see fw_pack verify --help)\n"}}) {
        // None of the files named in these cases exist. The usage error must come before any
        // attempt to open them.
        const ToolRun run = fwPack(c.args);
        EXPECT_EQ(run.code, ExitCode::kExitUsage) << c.err;
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
    // --opt=value and -- take their usual meaning.
    const std::string part = write("-part.bin", {7});
    const ToolRun packed =
        fwPack({"pack", "--key=" + testKey(), "--out=" + path("x.img"), "--", "0:" + part});
    EXPECT_EQ(packed.code, 0) << packed.err;
}

TEST_F(FwPackTest, VerifyFindsBrokenSectionsUnderAValidSignature) {
    // Starts from a correct image of 72 + 12 + 4 = 88 bytes and adds 4 more, too few for the
    // 12-byte head of another section.
    auto image = *fwpack::buildUnsignedImage({{0, {1, 2, 3, 4}}});
    image.insert(image.end(), {0, 0, 0, 0});
    // The size field has to follow the new length of 92 bytes, and the signature has to be made
    // last. With both in order, only the walk over the sections is left to find the extra bytes.
    updatertest::putLe32At(image, 4, static_cast<std::uint32_t>(image.size()));
    updatertest::signInPlace(image);
    const std::string file = write("trailing.img", image);
    const ToolRun run = fwPack({"verify", file, "--key", testPub()});
    EXPECT_EQ(run.code, ExitCode::kExitImageError);
    EXPECT_NE(run.err.find("past the image's end"), std::string::npos) << run.err;
}

}  // namespace
