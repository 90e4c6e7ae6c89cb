// fw_upload's command line: the failures that come before any reply.

#include "tests/updater/harness/simulatedupdater.h"
#include "tools/fwupload/uploadcli.h"
#include "tools/fwupload/uploader.h"

#include <sstream>

#include <gtest/gtest.h>

namespace {

// Calls fw_upload's command line in-process with bad arguments, a missing image and unusable
// ports, and compares exit codes and error text. fwUpload drops the normal output and hands over
// the error text when err is given. A separate test pins the wording of a refusal.
int fwUpload(const std::vector<std::string>& args, std::string* err = nullptr) {
    std::ostringstream out;
    std::ostringstream errors;
    const int code = fwupload::runFwUpload(args, out, errors, false);
    if (err != nullptr) {
        *err = errors.str();
    }
    return code;
}

TEST(FwUploadCommandLine, FailsWithTheExitCodeOfEachClass) {
    updatertest::TempDir dir;
    ASSERT_TRUE(updatertest::writeFileBytes(dir / "fw.img", {1, 2, 3}));
    std::string err;
    EXPECT_EQ(fwUpload({"fw.img"}), fwupload::kExitUsage);
    // The port does not exist either, so this result shows that the image is read before the port
    // is opened.
    EXPECT_EQ(fwUpload({"--port", dir / "tty", dir / "missing.img"}, &err),
              fwupload::kExitImageFile);
    EXPECT_NE(err.find("missing.img"), std::string::npos);
    EXPECT_EQ(fwUpload({"--port", dir / "tty", dir / "fw.img"}, &err), fwupload::kExitPort);
    EXPECT_NE(err.find("cannot open"), std::string::npos) << err;
    // A regular file is no serial line.
    EXPECT_EQ(fwUpload({"--port", dir / "fw.img", "version"}, &err), fwupload::kExitPort);
    EXPECT_EQ(fwUpload({"--port", dir / "tty", "--flash-timeout", "soon", dir / "fw.img"}),
              fwupload::kExitUsage);
}

TEST(FwUploadRefusals, NameTheStepTheCodeAndWhatItMeans) {
    // The reply's own code and text stay in the message, ahead of the explanation.
    EXPECT_EQ(
        fwupload::describeRefusal(fwupload::UploadStep::kWrite, {5, "EIO"}),
        "the updater refused to write: 5 EIO (a flash partition could not be opened, written or "
        "read back as written)");
}

}  // namespace
