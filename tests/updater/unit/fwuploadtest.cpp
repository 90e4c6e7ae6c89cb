// fw_upload's command line: what it refuses before any byte is sent.

#include "tests/updater/harness/simulatedupdater.h"
#include "tests/updater/unit/testsupport.h"
#include "tools/fwpack/fwimage.h"
#include "tools/fwupload/uploadcli.h"
#include "tools/fwupload/uploader.h"

#include <sstream>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

struct ToolRun {
    int code;
    std::string out;
    std::string err;
};

// Runs the tool inside the test process and collects what it would have printed. The arguments
// start behind the program name.
ToolRun fwUpload(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int code = fwupload::runFwUpload(args, out, err, false);
    return {code, out.str(), err.str()};
}

// Holds one file for each way an image argument can be good or bad, and a port path that leads
// nowhere. A case that gets as far as the port therefore ends with kExitPort.
class FwUploadCommandLine : public ::testing::Test {
  protected:
    // The image is signed with the test key and is complete, so a case that uses it fails only for
    // the mistake it makes elsewhere.
    void SetUp() override {
        std::vector<std::uint8_t> image =
            *fwpack::buildUnsignedImage({{0, updatertest::patternBytes(100, 1)}});
        updatertest::signInPlace(image);
        ASSERT_TRUE(updatertest::writeFileBytes(signed_, image));
        ASSERT_TRUE(updatertest::writeFileBytes(notImage_, {1, 2, 3}));
        ASSERT_EQ(::mkdir(directory_.c_str(), 0755), 0);
        ASSERT_EQ(fwUpload({"--help"}).code, 0);  // the tool is there at all
    }

    // Must stay the first member. The paths below are built from it, and members are initialised
    // in the order of their declaration.
    updatertest::TempDir dir_;
    const std::string signed_ = dir_ / "fw.img";
    const std::string notImage_ = dir_ / "notes.txt";
    const std::string directory_ = dir_ / "images";
    const std::string noPort_ = dir_ / "tty";  // nothing there: the port cannot be opened
};

TEST_F(FwUploadCommandLine, EachMistakeHasItsCodeAndSaysWhatIsWrong) {
    const std::string testPub = std::string(UPDATER_TEST_KEY_DIR) + "/test_fw_signing.pub";
    // Another key than the one the image is signed with.
    const std::string otherKey(64, '7');
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;
    };
    // The cases follow the order in which the tool looks at things: the command line, then the
    // image file, its format and its signature, and the port last. Each expected text is a part of
    // the message, not the whole.
    const std::vector<Case> cases = {
        {{signed_}, fwupload::kExitUsage, "fw_upload: --port is required"},
        {{"--port"}, fwupload::kExitUsage, "fw_upload: --port needs a value"},
        {{"--port", noPort_, "--frob", signed_}, fwupload::kExitUsage, "unknown option --frob"},
        {{"--port", noPort_, signed_, "extra"}, fwupload::kExitUsage, "unknown command extra"},
        {{"--port", noPort_}, fwupload::kExitUsage, "no IMAGE given"},
        {{"--port", noPort_, "version", signed_}, fwupload::kExitUsage, "not both"},
        {{"--port", noPort_, "--flash-timeout", "soon", signed_},
         fwupload::kExitUsage,
         "--flash-timeout"},
        // The image is looked at before the port: a port that is not there
        // does not hide what is wrong with the image.
        {{"--port", noPort_, dir_ / "missing.img"},
         fwupload::kExitImageFile,
         "cannot read " + dir_ / "missing.img" + ": No such file"},
        {{"--port", noPort_, directory_}, fwupload::kExitImageFile, "it is a directory"},
        {{"--port", noPort_, notImage_},
         fwupload::kExitNotImage,
         notImage_ + " is no firmware image: the image has 3 bytes"},
        {{"--port", noPort_, "--key", otherKey, signed_},
         fwupload::kExitBadSignature,
         "does not verify with key " + otherKey + "; nothing sent"},
        {{"--port", noPort_, "--key", dir_ / "none.pub", signed_},
         fwupload::kExitImageFile,
         "--key: cannot read key file"},
        // A sound image, and with --opt=value and -- as well.
        {{"--port", noPort_, signed_}, fwupload::kExitPort, "cannot open " + noPort_},
        {{"--port=" + noPort_, "--key=" + testPub, "--", signed_},
         fwupload::kExitPort,
         "cannot open"},
        // A regular file is no serial line.
        {{"--port", signed_, "version"}, fwupload::kExitPort, "as a serial line"},
    };
    for (const Case& c : cases) {
        const ToolRun run = fwUpload(c.args);
        // The arguments are joined only for the failure message, since the cases have no names of
        // their own.
        std::string line;
        for (const std::string& arg : c.args) {
            line += " " + arg;
        }
        EXPECT_EQ(run.code, c.code) << line << "\n" << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << line << "\n" << run.err;
        // Standard output must stay empty on every error, so that a script reading it does not
        // mistake a message for a result.
        EXPECT_EQ(run.out, "") << line;
    }
}

TEST_F(FwUploadCommandLine, HelpOfTheToolAndOfEachCommandGoesToStandardOutput) {
    // The first element is spelled out because the loop takes the list's type from it; the braced
    // elements after it are converted to that type. The last one is a complete upload command, and
    // its code 0 shows that --help wins before the missing port matters.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                                 {"-h"},
                                                 {"version", "--help"},
                                                 {"reboot", "-h"},
                                                 {"--port", noPort_, "--help", signed_}}) {
        const ToolRun run = fwUpload(args);
        EXPECT_EQ(run.code, 0) << args.front();
        EXPECT_EQ(run.err, "");
        EXPECT_NE(run.out.find("Usage: fw_upload"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Exit codes:\n   0  success\n   2  wrong command line\n"),
                  std::string::npos)
            << run.out;
    }
    // The loop accepts the general usage line, so the command's own help is checked separately
    // here.
    EXPECT_NE(fwUpload({"reboot", "--help"}).out.find("Usage: fw_upload reboot"),
              std::string::npos);
}

TEST(FwUploadRefusals, NameTheStepTheCodeAndWhatItMeans) {
    // The text must carry the step, the code and name the updater sent, and an explanation in
    // words. The whole sentence is compared, so a change of wording has to be made here too.
    EXPECT_EQ(
        fwupload::describeRefusal(fwupload::UploadStep::kWrite, {5, "EIO"}),
        "the updater refused to write: 5 EIO (a flash partition could not be opened, written or "
        "read back as written)");
}

}  // namespace
