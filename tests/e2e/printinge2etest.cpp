/*
 * Drives the register through its host port and checks what its emulated printer leaves on paper.
 * Commands go in either as raw requests through the fixture's client or as runs of the fr_host
 * tool, and the printed pieces are then read back as text, and in the last test also as a picture.
 * Tests also switch the emulator's state while the register runs, to see how running out of paper
 * or a silent printer shows up in the answers. Paper may lag behind the answer to a command, so
 * some tests poll for the cut before they read.
 */
#include "codec/commandcode.h"
#include "codec/cp866.h"
#include "codec/statuscode.h"
#include "platform/buildconfig.h"
#include "tools/frhost/cli.h"
#include "tools/frhost/documentrunner.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/expectedtotals.h"
#include "support/simregister.h"
#include "support/toolrun.h"

namespace {

using printeremu::PrinterState;
using testing_support::SimRegister;

// GoogleTest builds a new fixture for each test, so every test starts its own register: settings,
// printer state and piece numbers never carry over from one test to the next.
class PrintingEndToEnd : public ::testing::Test {
  protected:
    std::string receipt(int n) { return reg_.paperAfterStart(n); }

    // No login is added here: a command that needs a cashier must bring --cashier and --password
    // in args. The output is handed over only when out is not null; the exit code is returned
    // either way.
    int cli(std::vector<std::string> args, std::string* out = nullptr) {
        const testing_support::ToolRun run =
            testing_support::runFrHostOn(reg_.board().hostPort(), std::move(args));
        if (out)
            *out = run.all();
        return run.exit;
    }

    SimRegister reg_;
};

TEST_F(PrintingEndToEnd, FormattedTextIsCentredBoldEnlargedAndCut) {
    // 01 01 03 1B: line spacing 1, centred, font 3, bold, reserved, enlarged, cut.
    const std::string text = *cp866::fromUtf8("ИТОГ");
    // The head holds no zero byte, so the literal can be joined to the text as a C string. A head
    // with zeros would end early and needs an explicit length, as in
    // PaperPulledOutBetweenTwoPrints.
    Bytes request = toBytes("\x01\x01\x03\x1B" + text);
    frhost::CallResult r = reg_.client().call(CommandCode::kPrintFormattedText, 0, request);
    // ok() tells that an answer came back, the status what the register said in it; a refusal is
    // still an answer, so the two are checked apart.
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(r.answer.status, StatusCode::kOk);
    const std::string paper = receipt(1);
    EXPECT_EQ(paper.rfind("**^^", 0), 0u) << paper;                        // bold and enlarged
    EXPECT_NE(paper.find("    И Т О Г^^**"), std::string::npos) << paper;  // centred
}

TEST_F(PrintingEndToEnd, PrintCommandOfTheHostTool) {
    std::string out;
    ASSERT_EQ(cli({"print", "--right", "--cut", "справа"}, &out), frhost::kExitOk) << out;
    const std::string paper = receipt(1);
    // Spaces before the word and the line end right after it show the right alignment.
    EXPECT_NE(paper.find("     справа\n"), std::string::npos) << paper;
    EXPECT_EQ(cli({"print", "--font", "9", "x"}, &out), frhost::kExitUsage);
    EXPECT_EQ(cli({"print", "ƒ"}, &out), frhost::kExitUsage);  // no code page 866 form
    EXPECT_NE(out.find("code page 866"), std::string::npos) << out;
}

TEST_F(PrintingEndToEnd, ShortOrEmptyRequestsAreRefusedAndPrintNothing) {
    ASSERT_TRUE(
        reg_.client().call(CommandCode::kVersion).ok());  // the start-up's printer reset is over
    const std::uint64_t before = reg_.board().printer()->bytesHandled();
    // Three bytes are one short of the four-byte head that precedes the text.
    EXPECT_EQ(
        reg_.client().call(CommandCode::kPrintFormattedText, 0, {0x01, 0x01, 0x03}).answer.status,
        StatusCode::kBadRequest);
    EXPECT_EQ(reg_.client().call(CommandCode::kPrintRaw, 0, {}).answer.status,
              StatusCode::kBadRequest);
    // Counting bytes is stricter than looking at the paper: a reset or a mode change sent for a
    // refused request would leave no text but would still raise the count.
    EXPECT_EQ(reg_.board().printer()->bytesHandled(), before);
}

TEST_F(PrintingEndToEnd, RawBytesAndCut) {
    // Raw bytes print in whatever mode the last print left: the welcome
    // receipt's bold is cleared by the host's own reset first.
    EXPECT_EQ(
        reg_.client().call(CommandCode::kPrintRaw, 0, toBytes("\x1B@raw line\n")).answer.status,
        StatusCode::kOk);
    EXPECT_EQ(reg_.client().call(CommandCode::kCutPaper).answer.status, StatusCode::kOk);
    ASSERT_TRUE(reg_.board().printer()->waitForBytes(1, std::chrono::milliseconds(100)));
    // The piece can be read only once it has been cut, which may come after the answer: wait up to
    // 50 × 20 ms, one second.
    for (int i = 0; i < 50 && receipt(1).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(receipt(1), "raw line\n\n");
}

TEST_F(PrintingEndToEnd, PrinterStatusFollowsThePrinter) {
    printeremu::PrinterEmulator& printer = *reg_.board().printer();
    EXPECT_EQ(reg_.client().call(CommandCode::kPrinterStatus).answer.status, StatusCode::kOk);
    // Paper running low is still an OK status; only paper that is out turns into an error.
    printer.setState(PrinterState::paperNearEnd);
    EXPECT_EQ(reg_.client().call(CommandCode::kPrinterStatus).answer.status, StatusCode::kOk);
    printer.setState(PrinterState::paperOut);
    EXPECT_EQ(reg_.client().call(CommandCode::kPrinterStatus).answer.status, StatusCode::kPaperOut);
    printer.setState(PrinterState::silent);
    EXPECT_EQ(reg_.client().call(CommandCode::kPrinterStatus).answer.status,
              StatusCode::kPrinterNotResponding);
    // Going back to ready shows that the earlier errors are not kept: the answer follows the
    // printer's present state.
    printer.setState(PrinterState::ready);
    EXPECT_EQ(reg_.client().call(CommandCode::kPrinterStatus).answer.status, StatusCode::kOk);
}

TEST_F(PrintingEndToEnd, RegisterStatusRunsThePrinterCheckFirst) {
    // The request is the cashier number in one byte, the password in four bytes, low byte first,
    // then ten digits: 15 bytes.
    Bytes serial{20};
    le::append32(serial, FISCAL_ADMIN_PASSWORD_VALUE);
    const std::string digits = "0123456789";
    serial.insert(serial.end(), digits.begin(), digits.end());
    ASSERT_EQ(reg_.client().call(CommandCode::kSetSerialNumber, 0, serial).answer.status,
              StatusCode::kOk);

    reg_.board().printer()->setState(PrinterState::silent);  // unplugged
    frhost::CallResult status = reg_.client().call(CommandCode::kRegisterStatus);
    ASSERT_TRUE(status.ok()) << status.message;
    ASSERT_EQ(status.answer.data.size(), 31u);
    // The flags are a 16-bit little-endian word at offset 10 of the answer. No printer command is
    // sent in between, so the bit can come only from a check made by the status command itself.
    EXPECT_EQ(le::get16(status.answer.data.data() + 10) & 4096, 4096);

    reg_.board().printer()->setState(PrinterState::paperNearEnd);
    status = reg_.client().call(CommandCode::kRegisterStatus);
    // Masking both bits and expecting 8192 alone also proves that 4096, set a moment ago, has been
    // cleared.
    EXPECT_EQ(le::get16(status.answer.data.data() + 10) & (4096 | 8192), 8192);
}

TEST_F(PrintingEndToEnd, PaperPulledOutBetweenTwoPrints) {
    // The length is given because the text begins with zero bytes: 4 + 5 = 9, and 4 + 6 = 10
    // below. "first" is a literal of its own since its f is a hex digit and would be read into the
    // \x10 escape.
    EXPECT_EQ(reg_.client()
                  .call(CommandCode::kPrintFormattedText, 0,
                        toBytes(std::string("\x00\x00\x00\x10"
                                            "first",
                                            9)))
                  .answer.status,
              0);
    reg_.board().printer()->setState(PrinterState::paperOut);
    EXPECT_EQ(reg_.client()
                  .call(CommandCode::kPrintFormattedText, 0,
                        toBytes(std::string("\x00\x00\x00\x10second", 10)))
                  .answer.status,
              54);
    EXPECT_NE(receipt(1).find("first"), std::string::npos);
    EXPECT_EQ(receipt(2), "");
}

// The width of a PNG picture, from its header.
int pngWidth(const std::string& png) {
    // Eight bytes of signature, four of chunk length and four of chunk type come before width and
    // height, 24 in all. Shorter input, such as an empty string, gives 0.
    if (png.size() < 24) {
        return 0;
    }
    // Without the unsigned cast a byte from 0x80 up could turn negative and spoil the sum. The
    // width is big-endian: 00 00 02 80 gives 512 + 128 = 640.
    const auto byte = [&png](std::size_t i) { return static_cast<unsigned char>(png[i]); };
    return static_cast<int>(byte(16) << 24 | byte(17) << 16 | byte(18) << 8 | byte(19));
}

// The emulated printer holds the roll the register is set up for: 80 mm
// paper set through fr_host prints the next receipt with the 64 characters
// of a wide line, on a picture as wide as that paper.
TEST_F(PrintingEndToEnd, ReceiptPrintsOnThePaperWidthOfThePrinterSettings) {
    using testing_support::kAdministrator;
    frhost::HostClient& client = reg_.client();
    Bytes serial{kAdministrator.number};
    le::append32(serial, kAdministrator.password);
    const std::string digits = "0012345678";
    serial.insert(serial.end(), digits.begin(), digits.end());
    ASSERT_EQ(client.call(CommandCode::kSetSerialNumber, 0, serial).answer.status, StatusCode::kOk);
    client.setTimeoutMs(0);
    frhost::DocumentRunner runner(client);
    ASSERT_TRUE(runner.registration(kAdministrator, testing_support::shopRegistration()).ok());
    ASSERT_TRUE(runner.plain(DocumentType::ShiftOpen, kAdministrator).ok());
    // The fr_host runs below use the same host port, so the client's connection is closed before
    // them.
    client.close();
    // The registration and the shift open printed on the narrow roll.
    const std::string narrowPaper = SimRegister::readFile(reg_.paperPath(reg_.cutsSoFar()));
    // Pieces are numbered by their cuts, so the next one printed will be before + 1.
    const int before = reg_.cutsSoFar();

    std::string out;
    const std::vector<std::string> login = {"--cashier", std::to_string(kAdministrator.number),
                                            "--password", std::to_string(kAdministrator.password)};
    std::vector<std::string> set = {"set-printer-settings", "--paper-width", "80"};
    set.insert(set.end(), login.begin(), login.end());
    ASSERT_EQ(cli(set, &out), frhost::kExitOk) << out;
    const std::string sale = reg_.board().root() + "/sale.json";
    std::ofstream(sale) << R"({"items": [{"name": "Молоко", "price": "89.00", "quantity": 2,
        "section": 1, "taxRate": 1}], "payments": {"cash": "200.00"}})";
    // This local hides the fixture's receipt() for the rest of the test; the paper is read by its
    // path instead.
    std::vector<std::string> receipt = {"receipt", sale};
    receipt.insert(receipt.end(), login.begin(), login.end());
    ASSERT_EQ(cli(receipt, &out), frhost::kExitOk) << out;
    for (int i = 0; i < 100 && reg_.cutsSoFar() == before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Exactly one new cut means that changing the setting printed no piece of its own, so before +
    // 1 is the sale.
    ASSERT_EQ(reg_.cutsSoFar(), before + 1);

    // The widest line of a piece in characters, leaving out the lines with
    // the paper's style markers (bold, enlarged), which are no characters.
    const auto widest = [](const std::string& paper) {
        std::size_t most = 0;
        std::istringstream lines(paper);
        for (std::string line; std::getline(lines, line);) {
            if (line.find_first_of("*^") == std::string::npos) {
                // Code page 866 has one byte per character where UTF-8 takes two for a Cyrillic
                // letter: "Молоко" counts 6, not 12. A line with no such form is counted in its
                // UTF-8 bytes.
                most = std::max(most, cp866::fromUtf8(line).value_or(line).size());
            }
        }
        return most;
    };
    const std::string paper = SimRegister::readFile(reg_.paperPath(before + 1));
    EXPECT_EQ(widest(paper), 64u) << paper;
    EXPECT_LE(widest(narrowPaper), 44u) << narrowPaper;
    std::string picture = reg_.paperPath(before + 1);
    // The picture lies beside the text under the same name, so only the four-character extension
    // is swapped.
    picture.replace(picture.size() - 4, 4, ".png");
    // 80 mm at 8 dots a millimetre.
    EXPECT_EQ(pngWidth(SimRegister::readFile(picture)), 640) << picture;
}

}  // namespace
