/*
 * Checks the host tool against a scripted register, from the bytes of a single call up to the exit
 * code of a whole command line. A test sets the fake register's answers, runs a client call, a
 * DocumentRunner or the tool itself, and then compares the recorded requests with what should have
 * been sent. Answers have to be set before the call that needs them, and a command with no answer
 * set is taken as accepted with no data. The command line tests go through cli(), which also hands
 * back the tool's two output streams, so one run can be judged by its requests, its text and its
 * exit code.
 */
#include "codec/commandcode.h"
#include "codec/cp866.h"
#include "codec/statuscode.h"
#include "records/counterblock.h"
#include "records/sectiontotals.h"
#include "tools/frhost/answers.h"
#include "tools/frhost/cli.h"
#include "tools/frhost/documentrunner.h"
#include "tools/frhost/hostclient.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/fakeregister.h"
#include "support/hexbytes.h"
#include "support/ptyfixture.h"
#include "support/toolrun.h"

namespace {

using frhost::CallError;
using frhost::CashierLogin;
using testing_support::FakeRegister;
using testing_support::hex;
using testing_support::PtyEnd;
using testing_support::ReceivedRequest;

std::string cp(const char* utf8) {
    // The conversion result is dereferenced without a check, so pass only text that code page 866
    // can hold.
    return *cp866::fromUtf8(utf8);
}

// Four different bytes in the second value make its byte order visible: 0x01020304 must go out as
// 04 03 02 01, after the cashier number 03.
const CashierLogin kLogin{3, 0x01020304};

// ------------------------------------------------------------ requests

struct RequestCase {
    const char* name;
    // Holds the typed call with its arguments, so rows with different signatures fit one table;
    // the test supplies the client.
    std::function<frhost::CallResult(frhost::HostClient&)> call;
    std::uint8_t code;
    // The spaces only group the fields for the reader; the test passes the text through hex()
    // before comparing.
    const char* dataHex;
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// RequestCase. Without it a failure would show the row as raw bytes.
void PrintTo(const RequestCase& c, std::ostream* os) {
    *os << c.name;
}

// Fills both the section and the discount number, so the record has every field the WeighedItem
// row lists. The quantity is scale and mantissa: 1500 over 1000 is 1.500. The six inner records
// take 5+5+5+5+6+7 = 33 bytes, which is the length 21 00 after the item's tag.
frhost::ReceiptItem weighedItem() {
    frhost::ReceiptItem item;
    item.name = "A";
    item.priceKopecks = 1099;
    item.quantity = Decimal(1000, 1500);
    item.section = 2;
    item.discount = 3;
    item.taxRate = 1;
    return item;
}

class DocumentRequestTest : public ::testing::TestWithParam<RequestCase> {};

// Each typed call sends its command code and exactly the bytes the register
// reads: cashier header, begin data, tag records, end data.
TEST_P(DocumentRequestTest, SendsTheCommandsBytes) {
    // Each row gets its own fake register and client, so the single recorded request can only come
    // from this row's call.
    const RequestCase& c = GetParam();
    FakeRegister fake;
    frhost::HostClient client = fake.openClient();

    const frhost::CallResult result = c.call(client);

    ASSERT_TRUE(result.ok()) << result.message;
    // Has to be an ASSERT: the lines below index the first request, which must exist.
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(fake.requests()[0].code, c.code);
    // Both sides are turned into hex text, so a mismatch prints as readable bytes and the spacing
    // of the table does not matter.
    EXPECT_EQ(toHex(fake.requests()[0].data), toHex(hex(c.dataHex)));
}

// The last argument names each test after its row, so the names must be unique and, by
// GoogleTest's rules, free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Requests, DocumentRequestTest,
    ::testing::Values(
        RequestCase{
            "ShiftOpenWithoutOperator",
            [](frhost::HostClient& c) { return c.beginDocument(DocumentType::ShiftOpen, kLogin); },
            CommandCode::kBeginShiftOpen, "03 04030201"},
        // The operator name: a length byte, then the name in code page 866.
        RequestCase{"CashOutWithOperator",
                    [](frhost::HostClient& c) {
                        // The length counts bytes after conversion: three Cyrillic letters are 03
                        // and then 88 A2 A0, where UTF-8 would have taken six bytes.
                        return c.beginDocument(DocumentType::CashOut, kLogin, cp("Ива"));
                    },
                    CommandCode::kBeginCashOut, "03 04030201 03 88A2A0"},
        RequestCase{"RegistrationBegin",
                    [](frhost::HostClient& c) {
                        // Without an operator name nothing follows the login, not even a zero
                        // length byte.
                        return c.beginDocument(DocumentType::Registration, kLogin);
                    },
                    CommandCode::kBeginRegistration, "03 04030201"},
        // A receipt's begin data start with the operation type.
        RequestCase{"SaleReturnReceipt",
                    [](frhost::HostClient& c) {
                        // The two 02 bytes mean different things: the first is the operation type,
                        // the second the length of "Bo", whose letters are 42 6F.
                        return c.beginReceipt(kLogin, tag::OperationType::SaleReturn, "Bo");
                    },
                    CommandCode::kBeginReceipt, "03 04030201 02 02 426F"},
        RequestCase{
            "ReceiptBeginByKind",
            [](frhost::HostClient& c) { return c.beginDocument(DocumentType::Receipt, kLogin); },
            CommandCode::kBeginReceipt, "03 04030201 00"},
        // Item 11059 with name, section, discount number, tax rate, price
        // 10.99 (VarUInt 4B 04) and quantity 1.500 (places 3, mantissa
        // 1500), in the order the register stores them.
        RequestCase{"WeighedItem",
                    [](frhost::HostClient& c) { return c.addReceiptItem(weighedItem()); },
                    CommandCode::kAddDocumentTag,
                    "332B 2100 162B 0100 41 252C 0100 02 272C 0100 03 BF2B 0100 01"
                    " 472B 0200 4B04 0F2B 0300 03DC05"},
        // Cash 20.00 and card 10.50, signed 64-bit kopecks.
        RequestCase{"ReceiptEnd", [](frhost::HostClient& c) { return c.endReceipt(2000, 1050); },
                    CommandCode::kEndReceipt, "D007000000000000 1A04000000000000"},
        RequestCase{"CashInEnd", [](frhost::HostClient& c) { return c.endCashIn(100000000000); },
                    CommandCode::kEndCashIn, "00E8764817000000"},
        RequestCase{"CashOutEnd", [](frhost::HostClient& c) { return c.endCashOut(150); },
                    CommandCode::kEndCashOut, "9600000000000000"},
        // The taxpayer number in 12 bytes and the registration number in
        // 16, padded with zero bytes.
        RequestCase{"RegistrationEnd",
                    [](frhost::HostClient& c) {
                        // Both numbers are one short of nothing but their fixed width: 10 digits
                        // get two zero bytes to make 12, and 15 digits get one to make 16, so the
                        // data are 28 bytes.
                        return c.endRegistration("7701234567", "000000000101234");
                    },
                    CommandCode::kEndRegistration,
                    "37373031323334353637 0000 303030303030303030313031323334 00"},
        RequestCase{"RegistrationEndKeepingEarlierNumbers",
                    [](frhost::HostClient& c) { return c.endRegistration("", ""); },
                    CommandCode::kEndRegistration, ""},
        RequestCase{"Preview",
                    [](frhost::HostClient& c) {
                        // Numbers of full width, 12 and 16 digits, leave no room for padding, so
                        // no zero byte ends either of them.
                        return c.previewRegistration("770123456789", "0000000001012345");
                    },
                    CommandCode::kPreviewRegistration,
                    "373730313233343536373839 30303030303030303031303132333435"},
        RequestCase{"ShiftCloseEnd",
                    [](frhost::HostClient& c) { return c.endDocument(DocumentType::ShiftClose); },
                    CommandCode::kEndShiftClose, ""},
        RequestCase{"ArchiveCloseEnd",
                    [](frhost::HostClient& c) { return c.endDocument(DocumentType::ArchiveClose); },
                    CommandCode::kEndArchiveClose, ""},
        RequestCase{"Cancel", [](frhost::HostClient& c) { return c.cancelDocument(); },
                    CommandCode::kCancelDocument, ""},
        RequestCase{"Query", [](frhost::HostClient& c) { return c.queryOpenDocument(); },
                    CommandCode::kQueryOpenDocument, ""},
        RequestCase{"ShiftBlock", [](frhost::HostClient& c) { return c.readShiftBlock(); },
                    CommandCode::kGetShiftBlock, ""},
        RequestCase{"RegistrationBlock",
                    [](frhost::HostClient& c) { return c.readRegistrationBlock(); },
                    CommandCode::kGetRegistrationBlock, ""},
        RequestCase{"ArchiveBlock", [](frhost::HostClient& c) { return c.readArchiveBlock(); },
                    CommandCode::kGetArchiveBlock, ""},
        RequestCase{"SectionTotals", [](frhost::HostClient& c) { return c.readSectionTotals(); },
                    CommandCode::kGetSectionTotals, ""}),
    [](const ::testing::TestParamInfo<RequestCase>& param) { return param.param.name; });

// The records are checked by position, so their order counts as well: user name, settlement
// address, then the tax rates.
TEST(DocumentRequests, RegistrationTagsCarryTextsAndTaxRates) {
    frhost::Registration registration;
    registration.userName = "U";
    registration.settlementAddress = "Adr";
    // Slot 2, method 1, rate 2000 (20.00 %) and the name. The inner records take 5+6+7 = 18 bytes,
    // the 12 00 in the expected text, and 2000 is 0x07D0, sent as D0 07.
    registration.taxRates.push_back({2, 1, 2000, cp("НДС")});

    const std::vector<TagRecord> tags = frhost::registrationTags(registration);

    // The place is empty and is not sent; the rate of slot 2 is tag 13106
    // with method, rate in hundredths of a percent and name.
    ASSERT_EQ(tags.size(), 3u);
    // A record is tag, length and value, with the low byte first: 28 2B is tag 11048, 01 00 is one
    // byte, 55 is the letter U.
    EXPECT_EQ(toHex(tags[0].serialise()), "282B010055");
    EXPECT_EQ(toHex(tags[1].serialise()), "012B0300416472");
    EXPECT_EQ(toHex(tags[2].serialise()), toHex(hex("3233 1200 2E33 0100 01 2F33 0200 D007"
                                                    " 3033 0300 8D8491")));
}

TEST(DocumentRequests, ItemLeavesOutWhatTheHostDidNotGive) {
    frhost::ReceiptItem item;
    item.name = "B";
    // Zero is a price that was given, unlike the section and discount number left unset here, so
    // its record must still appear.
    item.priceKopecks = 0;
    // Scale 1 means no decimal places, so the quantity 2 becomes 00 for the places and 02 for the
    // mantissa.
    item.quantity = Decimal(1, 2);
    item.taxRate = 5;
    item.discountKopecks = 300;
    item.unit = "kg";

    // No section (the register takes section 1), no discount number; the
    // price 0 is sent as one zero byte; the discount amount as 2C 01.
    EXPECT_EQ(toHex(frhost::itemRecord(item).serialise()),
              toHex(hex("332B 2100 162B 0100 42 4C2F 0200 6B67 BF2B 0100 05 472B 0100 00"
                        " 282C 0200 2C01 0F2B 0200 0002")));
}

// One length byte reaches 255, so 256 characters is the shortest name that does not fit; cut to
// one byte, that length would read as 0.
TEST(DocumentRequests, OperatorNameLongerThanItsLengthByteIsNotSent) {
    FakeRegister fake;
    frhost::HostClient client = fake.openClient();

    // Both ways of opening a document are tried, since a receipt puts its operation type before
    // the name and has its own call.
    const frhost::CallResult begin =
        client.beginDocument(DocumentType::ShiftClose, kLogin, std::string(256, 'x'));
    const frhost::CallResult receipt =
        client.beginReceipt(kLogin, tag::OperationType::Sale, std::string(256, 'x'));

    EXPECT_EQ(begin.error, CallError::Malformed);
    EXPECT_EQ(receipt.error, CallError::Malformed);
    // The client has to refuse by itself. A request sent anyway could open a document that nobody
    // then ends or cancels.
    EXPECT_TRUE(fake.requests().empty());
}

// ------------------------------------------------------------ whole documents

TEST(DocumentRunner, RefusedItemCancelsTheReceipt) {
    // The begin and the first item are taken, the second item is refused.
    FakeRegister fake;
    // Queued answers are used up one per request in order: begin, item 1, item 2. The cancel comes
    // after the queue is empty and gets the default acceptance.
    fake.queueAnswer({});
    fake.queueAnswer({});
    fake.queueAnswer({StatusCode::kItemInvalid, {}});
    frhost::HostClient client = fake.openClient();
    frhost::Receipt receipt;
    // A third item is needed to show that the run stops: with two, the refused one would be the
    // last anyway.
    receipt.items = {weighedItem(), weighedItem(), weighedItem()};

    const frhost::DocumentOutcome outcome = frhost::DocumentRunner(client).receipt(kLogin, receipt);

    EXPECT_FALSE(outcome.ok());
    // Items are counted from one in the step's name, so the second element of the list is "item
    // 2".
    EXPECT_EQ(outcome.step, "item 2");
    // The outcome keeps the answer of the step that failed; the later, accepted cancel must not
    // replace it.
    EXPECT_EQ(outcome.result.answer.status, StatusCode::kItemInvalid);
    EXPECT_TRUE(outcome.cancelled());
    // No third item and no end after the refusal: the cancel comes next.
    EXPECT_EQ(fake.codes(), (std::vector<std::uint8_t>{
                                CommandCode::kBeginReceipt, CommandCode::kAddDocumentTag,
                                CommandCode::kAddDocumentTag, CommandCode::kCancelDocument}));
}

TEST(DocumentRunner, RefusedEndCancelsAndKeepsTheMissingTag) {
    FakeRegister fake;
    // This refusal carries data: 0A 2B, low byte first, is tag 11018, the one reported as missing.
    fake.answer(CommandCode::kEndRegistration, {StatusCode::kMissingTag, hex("0A2B")});
    frhost::HostClient client = fake.openClient();
    frhost::Registration registration;
    // The user name and one tax rate give one record each, which accounts for the two tag commands
    // expected below.
    registration.userName = "U";
    registration.taxRates.push_back({1, 1, 2000, "N"});

    const frhost::DocumentOutcome outcome =
        frhost::DocumentRunner(client).registration(kLogin, registration);

    EXPECT_EQ(outcome.step, "end");
    EXPECT_EQ(outcome.result.answer.data, hex("0A2B"));
    EXPECT_TRUE(outcome.cancelled());
    EXPECT_EQ(fake.codes(), (std::vector<std::uint8_t>{
                                CommandCode::kBeginRegistration, CommandCode::kAddDocumentTag,
                                CommandCode::kAddDocumentTag, CommandCode::kEndRegistration,
                                CommandCode::kCancelDocument}));
}

TEST(DocumentRunner, RefusedBeginIsNotCancelled) {
    FakeRegister fake;
    // Every command would be refused here, so the expected codes also show that the run stops at
    // the first refusal.
    fake.answerOthers({StatusCode::kDocumentAlreadyOpen, {}});
    frhost::HostClient client = fake.openClient();

    const frhost::DocumentOutcome outcome = frhost::DocumentRunner(client).cashIn(kLogin, 100);

    // The document already open is another's; a cancel would drop it.
    EXPECT_EQ(outcome.step, "begin");
    // Looks at the cancel itself and not at cancelled(), which alone would not tell a refused
    // cancel from one that was not sent.
    EXPECT_FALSE(outcome.cancel);
    EXPECT_EQ(fake.codes(), std::vector<std::uint8_t>{CommandCode::kBeginCashIn});
}

TEST(DocumentRunner, PreviewIsAlwaysFollowedByCancel) {
    FakeRegister fake;
    frhost::HostClient client = fake.openClient();

    // An empty registration yields no tag records, so the preview follows the begin directly.
    const frhost::DocumentOutcome outcome =
        frhost::DocumentRunner(client).previewRegistration(kLogin, {});

    // A preview does not end the document, so the cancel is the normal last step here and the
    // outcome still counts as a success.
    EXPECT_TRUE(outcome.ok());
    EXPECT_TRUE(outcome.cancelled());
    EXPECT_EQ(fake.codes(), (std::vector<std::uint8_t>{CommandCode::kBeginRegistration,
                                                       CommandCode::kPreviewRegistration,
                                                       CommandCode::kCancelDocument}));
}

// ------------------------------------------------------------ command line

class TempFile {
  public:
    explicit TempFile(const std::string& text) {
        // mkstemp writes the chosen name over the X's, so this must be a writable array, and the
        // path can be taken from it only after the call.
        char pattern[] = "/tmp/frhost-json-XXXXXX";
        const int fd = mkstemp(pattern);
        path_ = pattern;
        // The descriptor is not used for writing: the stream below opens the file again by its
        // name.
        if (fd >= 0) {
            ::close(fd);
        }
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the tool is started to read it.
        std::ofstream(path_, std::ios::binary) << text;
    }
    // The file goes with the object, so a TempFile has to outlive each cli() call that names its
    // path.
    ~TempFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

int cli(const std::string& port, std::vector<std::string> args, std::string& out,
        std::string& err) {
    // The list is a copy, so the caller's arguments stay as they were and can be run again. The
    // port goes in front of the options and the command.
    args.insert(args.begin(), {"--port", port});
    const testing_support::ToolRun run = testing_support::runFrHost(args);
    // Both texts are replaced on each call, so a test can reuse the same two strings without
    // output of an earlier run remaining in them.
    out = run.out;
    err = run.err;
    return run.exit;
}

TEST(DocumentCommandLine, BadJsonIsAUsageErrorAndSendsNothing) {
    FakeRegister fake;
    // The price is a JSON number here, while amounts of money have to be strings such as "10"; the
    // quantity may be a number.
    const TempFile receipt(R"({"items": [{"name": "x", "price": 1.5, "quantity": 1,
                              "taxRate": 1}]})");
    const TempFile registration(R"({"inn": "1"})");
    std::string out;
    std::string err;

    EXPECT_EQ(cli(fake.port(), {"receipt", receipt.path(), "--cashier", "1", "--password", "1"},
                  out, err),
              frhost::kExitUsage);
    // The message counts items from one, so the only item is items[1].
    EXPECT_NE(err.find("items[1].price"), std::string::npos) << err;
    EXPECT_EQ(cli(fake.port(),
                  {"register", registration.path(), "--cashier", "1", "--password", "1"}, out, err),
              frhost::kExitUsage);
    // The file gives a taxpayer number without a registration number, and the message must name
    // the missing field.
    EXPECT_NE(err.find("regNumber"), std::string::npos) << err;
    EXPECT_EQ(cli(fake.port(),
                  {"receipt", "/nonexistent.json", "--cashier", "1", "--password", "1"}, out, err),
              frhost::kExitUsage);
    // 1.005 has a third decimal place, so it is not a whole number of kopecks; it must be refused
    // and not rounded.
    EXPECT_EQ(cli(fake.port(), {"cash-in", "1.005", "--cashier", "1", "--password", "1"}, out, err),
              frhost::kExitUsage);
    EXPECT_TRUE(fake.requests().empty());
}

TEST(DocumentCommandLine, ReceiptShowsItsCloseAnswer) {
    FakeRegister fake;
    // The answer starts with document number 7 and ends with two 64-bit amounts, low byte first:
    // E8 03 is 1000 kopecks, shown as 10.00, and 32 is 50 kopecks, shown as 0.50.
    fake.answer(CommandCode::kEndReceipt, {0, hex("07000000 01000000 00F15365 0300 0C00"
                                                  " E803000000000000 3200000000000000")});
    const TempFile receipt(R"({"items": [{"name": "x", "price": "10", "quantity": 1,
                              "taxRate": 1}], "payments": {"cash": "10.50"}})");
    std::string out;
    std::string err;

    const int rc =
        cli(fake.port(), {"--json", "receipt", receipt.path(), "--cashier", "1", "--password", "1"},
            out, err);

    EXPECT_EQ(rc, frhost::kExitOk) << err;
    EXPECT_NE(out.find(R"("documentNumber":7,)"), std::string::npos) << out;
    EXPECT_NE(out.find(R"("total":"10.00","change":"0.50"})"), std::string::npos) << out;
    const std::vector<ReceivedRequest> sent = fake.requests();
    ASSERT_EQ(sent.size(), 3u);
    // The third request is the end, after the begin and one item. Cash 10.50 is 1050 kopecks,
    // 0x041A, sent as 1A 04 and six zero bytes; the card amount missing from the file goes out as
    // eight more.
    EXPECT_EQ(toHex(sent[2].data), "1A040000000000000000000000000000");
}

TEST(DocumentCommandLine, RefusedStepIsOneJsonObjectWithTheCancel) {
    FakeRegister fake;
    // Only the tag command is refused; the begin and the cancel get the default acceptance.
    fake.answer(CommandCode::kAddDocumentTag, {StatusCode::kBadSection, {}});
    const TempFile receipt(R"({"items": [{"name": "x", "price": "10", "quantity": 1,
                              "section": 9, "taxRate": 1}]})");
    std::string out;
    std::string err;

    const int rc =
        cli(fake.port(), {"--json", "receipt", receipt.path(), "--cashier", "1", "--password", "1"},
            out, err);

    EXPECT_EQ(rc, frhost::kExitRefused);
    // The first line break is also the last character, so the refusal and the cancel are reported
    // in one object and not in two.
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix.
    EXPECT_EQ(out.rfind(R"({"status":43,)", 0), 0u) << out;
    EXPECT_NE(out.find(R"("step":"item 1","cancelled":true})"), std::string::npos) << out;
    EXPECT_NE(err.find("the document was cancelled"), std::string::npos) << err;
}

TEST(DocumentCommandLine, CountersAreOneObjectOfFourBlocks) {
    CounterBlock shift;
    // A shift number other than zero shows that the shift fields come from the shift block, as the
    // other blocks are filled with zeros.
    shift.setHead(2);
    FakeRegister fake;
    fake.answer(CommandCode::kGetShiftBlock,
                {0, Bytes(shift.bytes().begin(), shift.bytes().end())});
    fake.answer(CommandCode::kGetRegistrationBlock, {0, Bytes(CounterBlock::kSize)});
    // The archive answer has the size of a CounterSummary, not of a CounterBlock like the two
    // before it.
    fake.answer(CommandCode::kGetArchiveBlock, {0, Bytes(CounterSummary::kSize)});
    // The remaining query is the one for section totals; its answer is four records long, all
    // zero.
    fake.answerOthers({0, Bytes(4 * SectionTotals::kSize, 0)});
    std::string out;
    std::string err;

    EXPECT_EQ(cli(fake.port(), {"--json", "counters"}, out, err), frhost::kExitOk) << err;
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
    EXPECT_NE(out.find(R"("shift.shiftNumber":2,)"), std::string::npos) << out;
    EXPECT_NE(out.find(R"("registration.shiftsOpened":0,)"), std::string::npos) << out;
    EXPECT_NE(out.find(R"("archive.receiptCount":0,)"), std::string::npos) << out;
    EXPECT_EQ(fake.codes(), (std::vector<std::uint8_t>{
                                CommandCode::kGetShiftBlock, CommandCode::kGetRegistrationBlock,
                                CommandCode::kGetArchiveBlock, CommandCode::kGetSectionTotals}));
}

}  // namespace

namespace {

// ------------------------------------------------------------ command line

// A register status answer (0x30): the serial number, then 21 bytes whose
// first two are the status flags.
Bytes registerStatus(std::uint16_t flags) {
    const std::string serial = "0012345678";
    Bytes data(serial.begin(), serial.end());
    // Gives 10 + 21 = 31 bytes. It must come before the flags are written, because it creates the
    // bytes they go into.
    data.resize(serial.size() + 21, 0);
    // The flags are stored low byte first at offsets 10 and 11, so 0x2000 becomes 00 20.
    le::put16(data.data() + serial.size(), flags);
    return data;
}

TEST(HostCommandLine, SerialNumberIsCheckedBeforeAnythingIsSent) {
    FakeRegister fake;
    std::string out;
    std::string err;
    // One digit too few, one too many, a letter among ten characters, and an empty argument.
    for (const char* digits : {"001234567", "00123456789", "00123a5678", ""}) {
        SCOPED_TRACE(digits);
        EXPECT_EQ(cli(fake.port(), {"set-serial", digits, "--cashier", "20", "--password", "30"},
                      out, err),
                  frhost::kExitUsage);
        EXPECT_NE(err.find("10 digits"), std::string::npos) << err;
    }
    EXPECT_TRUE(fake.requests().empty());

    EXPECT_EQ(cli(fake.port(), {"set-serial", "0012345678", "--cashier", "20", "--password", "30"},
                  out, err),
              frhost::kExitOk)
        << err;
    const std::vector<ReceivedRequest> sent = fake.requests();
    // A single request also shows that the four refused runs before it sent nothing.
    ASSERT_EQ(sent.size(), 1u);
    // Cashier 20 is 14 and password 30 is 1E 00 00 00. The serial number follows as ten characters
    // of text, which keeps its leading zeros.
    EXPECT_EQ(sent[0].code, CommandCode::kSetSerialNumber);
    EXPECT_EQ(toHex(sent[0].data),
              "141E000000" + toHex(Bytes{'0', '0', '1', '2', '3', '4', '5', '6', '7', '8'}));
}

// Commands whose success carries no data say what they did in one line,
// and --json keeps an object: the status with that line.
TEST(HostCommandLine, CommandWithoutDataSaysWhatWasDone) {
    const struct {
        std::vector<std::string> args;
        std::uint8_t code;
        const char* line;
    } cases[] = {
        {{"set-serial", "0012345678", "--cashier", "20", "--password", "30"},
         CommandCode::kSetSerialNumber,
         "serial number set"},
        {{"print", "hello"}, CommandCode::kPrintFormattedText, "text printed"},
        {{"print-raw", "0A"}, CommandCode::kPrintRaw, "bytes sent to the printer"},
        {{"cut"}, CommandCode::kCutPaper, "paper cut"},
        {{"cancel"}, CommandCode::kCancelDocument, "document cancelled"},
        {{"report", "x", "--cashier", "1", "--password", "1"},
         CommandCode::kPrintReport,
         "printed report x"},
        {{"report", "shifts", "1", "2", "--cashier", "1", "--password", "1"},
         CommandCode::kPrintReport,
         "printed report shifts"},
        {{"copy", "12", "--cashier", "1", "--password", "1"},
         CommandCode::kPrintDocumentCopy,
         "printed copy of document 12"},
        {{"control-tape", "4", "--cashier", "1", "--password", "1"},
         CommandCode::kPrintControlTape,
         "printed control tape"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // A new register for each row, so its list of codes holds nothing from the row before.
        FakeRegister fake;
        fake.answerOthers({0, {}});
        std::string out;
        std::string err;
        EXPECT_EQ(cli(fake.port(), c.args, out, err), frhost::kExitOk) << err;
        EXPECT_EQ(out, std::string(c.line) + "\n");
        // Has to be checked before the --json run below, which sends the same command to this
        // register again.
        EXPECT_EQ(fake.codes(), std::vector<std::uint8_t>{c.code});

        std::vector<std::string> json = c.args;
        json.insert(json.begin(), "--json");
        EXPECT_EQ(cli(fake.port(), json, out, err), frhost::kExitOk) << err;
        // For the paper cut this is {"status":0,"done":"paper cut"} and a line break.
        EXPECT_EQ(out, std::string(R"({"status":0,"done":")") + c.line + "\"}\n");
    }
}

TEST(HostCommandLine, DoneLineNeedsAnAnswerWithoutDataAndNotARefusal) {
    FakeRegister fake;
    std::string out;
    std::string err;
    // One byte of data where the command expects none: the status is 0, yet the tool must not
    // claim that the paper was cut.
    fake.answerOthers({0, {0x01}});
    EXPECT_EQ(cli(fake.port(), {"cut"}, out, err), frhost::kExitBadFrame);
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("unexpected shape"), std::string::npos) << err;

    // Replaces the answer set above, so the same register now refuses the command.
    fake.answerOthers({StatusCode::kPaperOut, {}});
    EXPECT_EQ(cli(fake.port(), {"cut"}, out, err), frhost::kExitRefused);
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("paper out"), std::string::npos) << err;

    // With --verbose the answer's identifier comes first.
    fake.answerOthers({0, {}});
    EXPECT_EQ(cli(fake.port(), {"-v", "cut"}, out, err), frhost::kExitOk) << err;
    EXPECT_EQ(out.rfind("id: ", 0), 0u) << out;
    // The line break in front proves that the done line stands on a line of its own after the
    // identifier.
    EXPECT_NE(out.find("\npaper cut\n"), std::string::npos) << out;
}

TEST(HostCommandLine, PrinterStatusShowsEverySensor) {
    const struct {
        const char* name;
        // The answer to the printer check, which decides the exit code; the flags below come from
        // the separate status query.
        std::uint8_t checkStatus;
        // In these rows 0x2000 goes with paper near its end, and 0x6000 is that bit together with
        // 0x4000 for paper out. 0x0002 has no effect on the sensors shown.
        std::uint16_t flags;
        int exit;
        const char* text;
    } cases[] = {
        {"paper fine", 0, 0x0002, frhost::kExitOk,
         "status: 0\nprinterResponding: true\npaperNearEnd: false\npaperOut: false\n"},
        {"near end", 0, 0x2000, frhost::kExitOk,
         "status: 0\nprinterResponding: true\npaperNearEnd: true\npaperOut: false\n"},
        {"paper out", StatusCode::kPaperOut, 0x6000, frhost::kExitRefused,
         "status: 54\nmessage: paper out\nprinterResponding: true\npaperNearEnd: true\n"
         "paperOut: true\n"},
        {"not responding", StatusCode::kPrinterNotResponding, 0x1000, frhost::kExitRefused,
         "status: 53\nmessage: printer not responding\nprinterResponding: false\n"
         "paperNearEnd: false\npaperOut: false\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRegister fake;
        // The tool sends two queries, so the printer check gets its own answer and the register
        // status falls to the general one.
        fake.answer(CommandCode::kPrinterStatus, {c.checkStatus, {}});
        fake.answerOthers({0, registerStatus(c.flags)});
        std::string out;
        std::string err;
        EXPECT_EQ(cli(fake.port(), {"printer-status"}, out, err), c.exit) << err;
        EXPECT_EQ(out, c.text);
        // The status query follows even when the printer check was refused; that is how the sensor
        // lines get printed beside the refusal.
        EXPECT_EQ(fake.codes(), (std::vector<std::uint8_t>{CommandCode::kPrinterStatus,
                                                           CommandCode::kRegisterStatus}));
    }
}

TEST(HostCommandLine, PrinterStatusWithoutTheStatusQueryStillAnswers) {
    // A register without a serial number refuses the status query.
    FakeRegister fake;
    fake.answer(CommandCode::kPrinterStatus, {0, {}});
    fake.answerOthers({StatusCode::kModelDataInvalid, {}});
    std::string out;
    std::string err;
    EXPECT_EQ(cli(fake.port(), {"--json", "printer-status"}, out, err), frhost::kExitOk) << err;
    // The sensor fields are left out and not shown as false, and the remark goes to the error
    // stream, so the output remains one JSON object.
    EXPECT_EQ(out, "{\"status\":0}\n");
    EXPECT_NE(err.find("the paper sensors are not known"), std::string::npos) << err;
}

TEST(HostCommandLine, IdentifierOnlyWithVerboseAndFlagNamesAsAnArray) {
    FakeRegister fake;
    // 0x000A is 10, the bits 0x0002 and 0x0008 together, which gives the two flag names expected
    // below.
    fake.answerOthers({0, registerStatus(0x000A)});
    std::string out;
    std::string err;

    ASSERT_EQ(cli(fake.port(), {"--json", "status"}, out, err), frhost::kExitOk) << err;
    EXPECT_EQ(out.rfind(R"({"serialNumber":"0012345678","flags":10,)"
                        R"("flagNames":["registered","shift-open"],)",
                        0),
              0u)
        << out;
    EXPECT_EQ(out.find("\"id\""), std::string::npos) << out;

    ASSERT_EQ(cli(fake.port(), {"status", "--verbose"}, out, err), frhost::kExitOk) << err;
    EXPECT_EQ(out.rfind("id: ", 0), 0u) << out;
    // Plain text joins the names with a comma on one line, where JSON has an array.
    EXPECT_NE(out.find("\nflagNames: registered,shift-open\n"), std::string::npos) << out;

    // The identifier that the request carried comes back with the answer.
    ASSERT_EQ(cli(fake.port(), {"-v", "--json", "raw", "0x30", "0x1234"}, out, err),
              frhost::kExitOk)
        << err;
    // 0x1234 given on the command line is 4660 in the JSON output.
    EXPECT_EQ(out.rfind(R"({"id":4660,"status":0,)", 0), 0u) << out;
}

TEST(HostCommandLine, RefusalShowsTheIdentifierOnlyWithVerbose) {
    FakeRegister fake;
    fake.answerOthers({StatusCode::kNoRight, {}});
    std::string out;
    std::string err;
    EXPECT_EQ(cli(fake.port(), {"--json", "raw", "1", "77"}, out, err), frhost::kExitRefused);
    // The wording comes from statusText(), so this test pins the shape of the object and not the
    // message itself.
    EXPECT_EQ(out,
              "{\"status\":16,\"message\":\"" + frhost::statusText(StatusCode::kNoRight) + "\"}\n");
    EXPECT_EQ(cli(fake.port(), {"--json", "--verbose", "raw", "1", "77"}, out, err),
              frhost::kExitRefused);
    // In a refusal the identifier stands after the status, while a successful answer puts it
    // first.
    EXPECT_EQ(out.rfind(R"({"status":16,"id":77,"message":)", 0), 0u) << out;
}

TEST(HostCommandLine, FailedCallsHaveTheirOwnExitCodes) {
    std::string out;
    std::string err;
    {
        // Nobody answers on this line.
        PtyEnd silent;
        // The line exists but has no register behind it, so opening it works and only the wait for
        // an answer fails.
        EXPECT_EQ(cli(silent.slaveName(), {"--timeout", "100", "version"}, out, err),
                  frhost::kExitTimeout);
    }
    FakeRegister fake;
    // The frame itself arrives, but two bytes are not the shape of a version answer; that counts
    // as a bad frame and not as a refusal.
    fake.answerOthers({0, Bytes{1, 2}});
    EXPECT_EQ(cli(fake.port(), {"version"}, out, err), frhost::kExitBadFrame);
    EXPECT_NE(err.find("unexpected shape"), std::string::npos) << err;
}

}  // namespace
