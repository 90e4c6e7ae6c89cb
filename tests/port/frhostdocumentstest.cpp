#include "codec/commandcode.h"
#include "codec/cp866.h"
#include "codec/hostframe.h"
#include "codec/statuscode.h"
#include "records/counterblock.h"
#include "records/sectiontotals.h"
#include "tools/frhost/answers.h"
#include "tools/frhost/cli.h"
#include "tools/frhost/documentrunner.h"
#include "tools/frhost/hostclient.h"
#include "tools/frhost/jsoninput.h"
#include "tools/frhost/timeouts.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/ptyfixture.h"
#include "support/toolrun.h"

namespace {

using frhost::CallError;
using frhost::CashierLogin;
using testing_support::PtyEnd;

struct Request {
    std::uint8_t code;
    Bytes data;
};

struct Reply {
    std::uint8_t status = 0;
    Bytes data;
};

// A register played by the test on a pseudo-terminal: it keeps every
// request's code and data and answers each with what the script says.
class ScriptedRegister {
  public:
    using Script = std::function<Reply(const Request&)>;

    explicit ScriptedRegister(Script script = [](const Request&) { return Reply{}; })
        : script_(std::move(script)) {
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedRegister() {
        stop_ = true;
        thread_.join();
    }

    frhost::HostClient client() const {
        frhost::HostClient client;
        std::string error;
        EXPECT_TRUE(client.open(pty_.slaveName(), error)) << error;
        client.setTimeoutMs(2000);
        return client;
    }
    const std::string& port() const { return pty_.slaveName(); }

    std::vector<Request> requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    std::vector<std::uint8_t> codes() const {
        std::vector<std::uint8_t> codes;
        for (const Request& request : requests()) {
            codes.push_back(request.code);
        }
        return codes;
    }

  private:
    void serve() {
        Bytes pending;
        while (!stop_) {
            const Bytes got = pty_.read(256, 20);
            pending.insert(pending.end(), got.begin(), got.end());
            while (pending.size() >= hostframe::kHeadSize && pending[0] == hostframe::kStart) {
                const std::size_t length = le::get16(pending.data() + 1);
                const std::size_t frameSize = hostframe::kHeadSize + length + hostframe::kCrcSize;
                if (pending.size() < frameSize || length < 5) {
                    break;
                }
                const std::uint8_t* payload = pending.data() + hostframe::kHeadSize;
                const std::uint32_t id = le::get32(payload + 1);
                const Request request{payload[0], Bytes(payload + 5, payload + length)};
                pending.erase(pending.begin(),
                              pending.begin() + static_cast<std::ptrdiff_t>(frameSize));
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    requests_.push_back(request);
                }
                const Reply reply = script_(request);
                pty_.write(hostframe::answer(reply.status, id, reply.data));
            }
        }
    }

    PtyEnd pty_;
    Script script_;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

Bytes hex(const char* text) {
    Bytes out;
    EXPECT_TRUE(fromHex(text, out)) << text;
    return out;
}

std::string cp(const char* utf8) {
    return *cp866::fromUtf8(utf8);
}

const CashierLogin kLogin{3, 0x01020304};

// ------------------------------------------------------------ requests

struct RequestCase {
    const char* name;
    std::function<frhost::CallResult(frhost::HostClient&)> call;
    std::uint8_t code;
    const char* dataHex;
};

void PrintTo(const RequestCase& c, std::ostream* os) {
    *os << c.name;
}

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
    const RequestCase& c = GetParam();
    ScriptedRegister fake;
    frhost::HostClient client = fake.client();

    const frhost::CallResult result = c.call(client);

    ASSERT_TRUE(result.ok()) << result.message;
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(fake.requests()[0].code, c.code);
    EXPECT_EQ(toHex(fake.requests()[0].data), toHex(hex(c.dataHex)));
}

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
                        return c.beginDocument(DocumentType::CashOut, kLogin, cp("Ива"));
                    },
                    CommandCode::kBeginCashOut, "03 04030201 03 88A2A0"},
        RequestCase{"RegistrationBegin",
                    [](frhost::HostClient& c) {
                        return c.beginDocument(DocumentType::Registration, kLogin);
                    },
                    CommandCode::kBeginRegistration, "03 04030201"},
        // A receipt's begin data start with the operation type.
        RequestCase{"SaleReturnReceipt",
                    [](frhost::HostClient& c) {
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
                        return c.endRegistration("7701234567", "000000000101234");
                    },
                    CommandCode::kEndRegistration,
                    "37373031323334353637 0000 303030303030303030313031323334 00"},
        RequestCase{"RegistrationEndKeepingEarlierNumbers",
                    [](frhost::HostClient& c) { return c.endRegistration("", ""); },
                    CommandCode::kEndRegistration, ""},
        RequestCase{"Preview",
                    [](frhost::HostClient& c) {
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

TEST(DocumentRequests, RegistrationTagsCarryTextsAndTaxRates) {
    frhost::Registration registration;
    registration.userName = "U";
    registration.settlementAddress = "Adr";
    registration.taxRates.push_back({2, 1, 2000, cp("НДС")});

    const std::vector<TagRecord> tags = frhost::registrationTags(registration);

    // The place is empty and is not sent; the rate of slot 2 is tag 13106
    // with method, rate in hundredths of a percent and name.
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(toHex(tags[0].serialise()), "282B010055");
    EXPECT_EQ(toHex(tags[1].serialise()), "012B0300416472");
    EXPECT_EQ(toHex(tags[2].serialise()), toHex(hex("3233 1200 2E33 0100 01 2F33 0200 D007"
                                                    " 3033 0300 8D8491")));
}

TEST(DocumentRequests, ItemLeavesOutWhatTheHostDidNotGive) {
    frhost::ReceiptItem item;
    item.name = "B";
    item.priceKopecks = 0;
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

TEST(DocumentRequests, OperatorNameLongerThanItsLengthByteIsNotSent) {
    ScriptedRegister fake;
    frhost::HostClient client = fake.client();

    const frhost::CallResult begin =
        client.beginDocument(DocumentType::ShiftClose, kLogin, std::string(256, 'x'));
    const frhost::CallResult receipt =
        client.beginReceipt(kLogin, tag::OperationType::Sale, std::string(256, 'x'));

    EXPECT_EQ(begin.error, CallError::Malformed);
    EXPECT_EQ(receipt.error, CallError::Malformed);
    EXPECT_TRUE(fake.requests().empty());
}

// Every command waits at least as long as a start-up without a printer
// (about 21 s) keeps the register from reading it; the ends, which store
// and print, and the reports wait longer still. One wait set by the caller
// replaces them all.
TEST(CommandTimeouts, EachCommandWaitsForItsWork) {
    constexpr int kStartUpWithoutPrinterMs = 21000;
    frhost::HostClient client;
    for (int code = 0; code <= 0xFF; ++code) {
        EXPECT_GT(client.waitFor(static_cast<std::uint8_t>(code)), kStartUpWithoutPrinterMs)
            << code;
    }
    for (std::uint8_t end :
         {CommandCode::kEndRegistration, CommandCode::kEndShiftOpen, CommandCode::kEndShiftClose,
          CommandCode::kEndReceipt, CommandCode::kEndArchiveClose, CommandCode::kEndCashIn,
          CommandCode::kEndCashOut, CommandCode::kPreviewRegistration}) {
        EXPECT_GT(client.waitFor(end), client.waitFor(CommandCode::kVersion)) << int(end);
    }
    EXPECT_GT(client.waitFor(CommandCode::kPrintReport), client.waitFor(CommandCode::kEndReceipt));
    EXPECT_GT(client.waitFor(CommandCode::kPrintControlTape),
              client.waitFor(CommandCode::kPrintReport));

    client.setTimeoutMs(700);
    EXPECT_EQ(client.waitFor(CommandCode::kEndReceipt), 700);
    client.setTimeoutMs(0);
    EXPECT_EQ(client.waitFor(CommandCode::kEndReceipt), frhost::timeouts::kDocumentEndMs);
}

// ------------------------------------------------------------ answers

std::string fieldOf(const frhost::Fields& fields, const std::string& name) {
    for (const frhost::Field& field : fields) {
        if (field.name == name) {
            return field.value;
        }
    }
    return "(absent)";
}

bool hasField(const frhost::Fields& fields, const std::string& name) {
    return fieldOf(fields, name) != "(absent)";
}

TEST(CloseAnswers, ReceiptAnswerIsDecodedField_by_field) {
    // Number 7, sign 0xA1B2C3D4, time 1700000000, shift 3, receipt 12,
    // total 125.50, change 4.50.
    const Bytes data =
        hex("07000000 D4C3B2A1 00F15365 0300 0C00 0631000000000000 C201000000000000");

    const std::optional<frhost::Fields> fields =
        frhost::decodeCloseAnswer(DocumentType::Receipt, data);

    ASSERT_TRUE(fields);
    EXPECT_EQ(fieldOf(*fields, "documentNumber"), "7");
    EXPECT_EQ(fieldOf(*fields, "fiscalSign"), "2712847316");
    EXPECT_EQ(fieldOf(*fields, "dateTime"), "1700000000");
    EXPECT_EQ(fieldOf(*fields, "shiftNumber"), "3");
    EXPECT_EQ(fieldOf(*fields, "receiptNumber"), "12");
    EXPECT_EQ(fieldOf(*fields, "total"), "125.50");
    EXPECT_EQ(fieldOf(*fields, "change"), "4.50");
}

TEST(CloseAnswers, CashAnswerCarriesTheDrawer) {
    const Bytes data = hex("02000000 01000000 00F15365 0100 10270000000000 00");

    const std::optional<frhost::Fields> fields =
        frhost::decodeCloseAnswer(DocumentType::CashOut, data);

    ASSERT_TRUE(fields);
    EXPECT_EQ(fieldOf(*fields, "shiftNumber"), "1");
    EXPECT_EQ(fieldOf(*fields, "cashInDrawer"), "100.00");
}

// Each kind's answer has one length; any other is not that kind's answer.
TEST(CloseAnswers, OnlyTheKindsOwnLengthIsAccepted) {
    const std::pair<DocumentType, std::size_t> kSizes[] = {
        {DocumentType::Registration, 12}, {DocumentType::ArchiveClose, 12},
        {DocumentType::ShiftOpen, 14},    {DocumentType::ShiftClose, 14},
        {DocumentType::CashIn, 22},       {DocumentType::CashOut, 22},
        {DocumentType::Receipt, 32},
    };
    for (const auto& [kind, size] : kSizes) {
        EXPECT_TRUE(frhost::decodeCloseAnswer(kind, Bytes(size))) << documentKind(kind).name;
        EXPECT_FALSE(frhost::decodeCloseAnswer(kind, Bytes(size - 1))) << documentKind(kind).name;
        EXPECT_FALSE(frhost::decodeCloseAnswer(kind, Bytes(size + 1))) << documentKind(kind).name;
    }
}

TEST(StateSummaries, ReceiptAndOtherDocuments) {
    const std::optional<frhost::Fields> receipt =
        frhost::decodeStateSummary(hex("03 02 0500 0300 E803000000000000"));
    const std::optional<frhost::Fields> shiftOpen = frhost::decodeStateSummary(hex("07"));

    ASSERT_TRUE(receipt);
    EXPECT_EQ(fieldOf(*receipt, "document"), "receipt");
    EXPECT_EQ(fieldOf(*receipt, "operation"), "sale-return");
    EXPECT_EQ(fieldOf(*receipt, "receiptNumber"), "5");
    EXPECT_EQ(fieldOf(*receipt, "items"), "3");
    EXPECT_EQ(fieldOf(*receipt, "total"), "10.00");
    ASSERT_TRUE(shiftOpen);
    EXPECT_EQ(fieldOf(*shiftOpen, "document"), "shift-open");
    // A receipt's summary is 14 bytes; anything else's one.
    EXPECT_FALSE(frhost::decodeStateSummary(hex("03")));
    EXPECT_FALSE(frhost::decodeStateSummary(hex("0700")));
    EXPECT_FALSE(frhost::decodeStateSummary({}));
}

TEST(CounterAnswers, BlockFieldsComeFromTheirOffsets) {
    CounterBlock block;
    block.setHead(4);
    block.setCashInCount(2);
    block.setCashInTotal(50000);
    block.setCashOutCount(1);
    block.setCashOutTotal(12345);
    block.setReceiptCount(9);
    block.setCashBalance(-5);
    block.setCount(OperationKind::kSaleReturn, 1);
    block.setTotal(OperationKind::kSaleReturn, 700);
    block.setCash(OperationKind::kSaleReturn, 600);
    block.setCashless(OperationKind::kSaleReturn, 100);
    block.setOtherPayment(OperationKind::kSale, 2, 11);
    block.setTax(OperationKind::kSale, 5, 333);
    const Bytes data(block.bytes().begin(), block.bytes().end());

    const std::optional<frhost::Fields> fields =
        frhost::decodeCounterBlock(data, "shift.", "shiftNumber");

    ASSERT_TRUE(fields);
    EXPECT_EQ(fieldOf(*fields, "shift.shiftNumber"), "4");
    EXPECT_EQ(fieldOf(*fields, "shift.cashInCount"), "2");
    EXPECT_EQ(fieldOf(*fields, "shift.cashInTotal"), "500.00");
    EXPECT_EQ(fieldOf(*fields, "shift.cashOutCount"), "1");
    EXPECT_EQ(fieldOf(*fields, "shift.cashOutTotal"), "123.45");
    EXPECT_EQ(fieldOf(*fields, "shift.receiptCount"), "9");
    EXPECT_EQ(fieldOf(*fields, "shift.cashBalance"), "-0.05");
    EXPECT_EQ(fieldOf(*fields, "shift.saleReturn.count"), "1");
    EXPECT_EQ(fieldOf(*fields, "shift.saleReturn.total"), "7.00");
    EXPECT_EQ(fieldOf(*fields, "shift.saleReturn.cash"), "6.00");
    EXPECT_EQ(fieldOf(*fields, "shift.saleReturn.cashless"), "1.00");
    EXPECT_EQ(fieldOf(*fields, "shift.sale.otherPayment3"), "0.11");
    EXPECT_EQ(fieldOf(*fields, "shift.sale.tax5"), "3.33");
    // Zero tax and further payment sums are left out.
    EXPECT_FALSE(hasField(*fields, "shift.sale.tax1"));
    EXPECT_FALSE(hasField(*fields, "shift.saleReturn.otherPayment1"));
    EXPECT_FALSE(frhost::decodeCounterBlock(Bytes(405), "", "head"));
}

TEST(CounterAnswers, SummaryHasNoBalanceAndNoTaxes) {
    CounterSummary summary;
    summary.setHead(6);
    summary.setCount(OperationKind::kPurchaseReturn, 2);
    summary.setCashless(OperationKind::kPurchaseReturn, 990);
    const Bytes data(summary.bytes().begin(), summary.bytes().end());

    const std::optional<frhost::Fields> fields =
        frhost::decodeCounterSummary(data, "", "shiftNumber");

    ASSERT_TRUE(fields);
    EXPECT_EQ(fieldOf(*fields, "shiftNumber"), "6");
    EXPECT_EQ(fieldOf(*fields, "purchaseReturn.count"), "2");
    EXPECT_EQ(fieldOf(*fields, "purchaseReturn.cashless"), "9.90");
    EXPECT_FALSE(hasField(*fields, "cashBalance"));
    EXPECT_FALSE(frhost::decodeCounterSummary(Bytes(406), "", "shiftNumber"));
}

TEST(CounterAnswers, SectionTotalsNameKindAndSection) {
    Bytes data(4 * SectionTotals::kSize);
    // Sales in section 1 and 20; purchase returns in section 3.
    le::put64(data.data(), 1250);
    le::put64(data.data() + 19 * 8, 1);
    le::put64(data.data() + 3 * SectionTotals::kSize + 2 * 8, static_cast<std::uint64_t>(-300));

    const std::optional<frhost::Fields> fields = frhost::decodeSectionTotals(data, "sections.");

    ASSERT_TRUE(fields);
    ASSERT_EQ(fields->size(), 3u);
    EXPECT_EQ(fieldOf(*fields, "sections.sale.section1"), "12.50");
    EXPECT_EQ(fieldOf(*fields, "sections.sale.section20"), "0.01");
    EXPECT_EQ(fieldOf(*fields, "sections.purchaseReturn.section3"), "-3.00");
    EXPECT_FALSE(frhost::decodeSectionTotals(Bytes(639), ""));
}

// ------------------------------------------------------------ amounts

TEST(Amounts, TextIsReadExactly) {
    const std::pair<const char*, std::optional<std::int64_t>> kCases[] = {
        {"12.50", 1250},
        {"12.5", 1250},
        {"7", 700},
        {"0.05", 5},
        {"1000000000000", 100000000000000},
        {"1000000000000.01", 100000000000001},
        {"1000000000001", std::nullopt},
        {"12.505", std::nullopt},
        {"-1", std::nullopt},
        {"1.", std::nullopt},
        {".5", std::nullopt},
        {"", std::nullopt},
        {"1e3", std::nullopt},
        {"12,50", std::nullopt},
        {" 1", std::nullopt},
    };
    for (const auto& [text, kopecks] : kCases) {
        EXPECT_EQ(frhost::parseHundredths(text), kopecks) << text;
    }
}

TEST(Amounts, QuantityKeepsItsPlaces) {
    const std::optional<Decimal> weighed = frhost::parseQuantity("0.350");
    const std::optional<Decimal> whole = frhost::parseQuantity("2");
    ASSERT_TRUE(weighed);
    EXPECT_EQ(weighed->scale(), 1000u);
    EXPECT_EQ(weighed->mantissa(), 350);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->scale(), 1u);
    EXPECT_EQ(whole->mantissa(), 2);
    for (const char* bad : {"0", "0.000", "-1", "1.1234567", "", "1.", "abc", "1234567890"}) {
        EXPECT_FALSE(frhost::parseQuantity(bad)) << bad;
    }
}

// ------------------------------------------------------------ JSON input

TEST(ReceiptJson, ReadsEveryField) {
    std::string error;
    const std::optional<frhost::Receipt> receipt = frhost::parseReceiptJson(R"({
        "operation": "sale-return",
        "items": [
            {"name": "Сыр", "price": "450.00", "quantity": "0.350", "unit": "кг",
             "section": 2, "taxRate": 1, "discount": 3, "code": "46001", "text": "t"},
            {"name": "Хлеб", "price": "45", "quantity": 2, "taxRate": 2,
             "discountAmount": "5.50"}
        ],
        "payments": {"cash": "200.00", "card": "0.01"}
    })",
                                                                            error);

    ASSERT_TRUE(receipt) << error;
    EXPECT_EQ(receipt->operation, tag::OperationType::SaleReturn);
    ASSERT_EQ(receipt->items.size(), 2u);
    const frhost::ReceiptItem& cheese = receipt->items[0];
    EXPECT_EQ(cheese.name, cp("Сыр"));
    EXPECT_EQ(cheese.unit, cp("кг"));
    EXPECT_EQ(cheese.priceKopecks, 45000);
    EXPECT_EQ(cheese.quantity, Decimal(1000, 350));
    EXPECT_EQ(cheese.section, 2);
    EXPECT_EQ(cheese.taxRate, 1);
    EXPECT_EQ(cheese.discount, 3);
    EXPECT_EQ(cheese.code, "46001");
    EXPECT_EQ(cheese.extraText, "t");
    const frhost::ReceiptItem& bread = receipt->items[1];
    EXPECT_EQ(bread.quantity, Decimal(1, 2));
    EXPECT_EQ(bread.section, 0);
    EXPECT_EQ(bread.discountKopecks, 550);
    EXPECT_EQ(receipt->cashKopecks, 20000);
    EXPECT_EQ(receipt->cardKopecks, 1);
}

TEST(ReceiptJson, PaymentsAndOperationMayBeLeftOut) {
    std::string error;
    const std::optional<frhost::Receipt> receipt = frhost::parseReceiptJson(
        R"({"items": [{"name": "x", "price": "1", "quantity": 1, "taxRate": 1}]})", error);

    ASSERT_TRUE(receipt) << error;
    EXPECT_EQ(receipt->operation, tag::OperationType::Sale);
    EXPECT_EQ(receipt->cashKopecks, 0);
    EXPECT_EQ(receipt->cardKopecks, 0);
}

struct BadJsonCase {
    const char* name;
    const char* json;
    const char* errorStart;  // the field the message names
};

void PrintTo(const BadJsonCase& c, std::ostream* os) {
    *os << c.name;
}

class BadReceiptJsonTest : public ::testing::TestWithParam<BadJsonCase> {};

TEST_P(BadReceiptJsonTest, MessageNamesTheField) {
    std::string error;
    EXPECT_FALSE(frhost::parseReceiptJson(GetParam().json, error));
    EXPECT_EQ(error.rfind(GetParam().errorStart, 0), 0u) << error;
}

#define ITEM(extra) \
    R"({"items": [{"name": "x", "price": "1", "quantity": 1, "taxRate": 1)" extra "}]}"

INSTANTIATE_TEST_SUITE_P(
    Faults, BadReceiptJsonTest,
    ::testing::Values(
        BadJsonCase{"NotJson", R"({"items": [)", "not valid JSON"},
        BadJsonCase{"NotAnObject", R"([1])", "the document"},
        BadJsonCase{"NoItems", R"({"payments": {}})", "items: is required"},
        BadJsonCase{"EmptyItems", R"({"items": []})", "items: must be"},
        BadJsonCase{"UnknownTopField", R"({"item": []})", "item: unknown field"},
        BadJsonCase{"UnknownItemField", ITEM(R"(, "qty": 2)"), "items[1].qty: unknown field"},
        BadJsonCase{"PriceAsFloat", R"({"items": [{"name": "x", "price": 0.1, "quantity": 1,
                    "taxRate": 1}]})",
                    "items[1].price: must be text"},
        BadJsonCase{"PriceWithThreeDecimals",
                    R"({"items": [{"name": "x", "price": "1.005", "quantity": 1,
                    "taxRate": 1}]})",
                    "items[1].price: must be a number"},
        BadJsonCase{"QuantityAsFloat", R"({"items": [{"name": "x", "price": "1", "quantity": 0.35,
                    "taxRate": 1}]})",
                    "items[1].quantity: must be a whole number, or text"},
        BadJsonCase{"QuantityZero",
                    R"({"items": [{"name": "x", "price": "1", "quantity": "0", "taxRate": 1}]})",
                    "items[1].quantity: must be above 0"},
        BadJsonCase{"NoName", R"({"items": [{"price": "1", "quantity": 1, "taxRate": 1}]})",
                    "items[1].name: is required"},
        BadJsonCase{"NameNotInCodePage", ITEM(R"(, "code": "€")"), "items[1].code: has characters"},
        BadJsonCase{"NoTaxRate", R"({"items": [{"name": "x", "price": "1", "quantity": 1}]})",
                    "items[1].taxRate: is required"},
        BadJsonCase{"DiscountTwentyOne", ITEM(R"(, "section": 1, "discount": 21)"),
                    "items[1].discount: must be a whole number from 1 to 20"},
        BadJsonCase{"TaxRateSix",
                    R"({"items": [{"name": "x", "price": "1", "quantity": 1, "taxRate": 6}]})",
                    "items[1].taxRate: must be a whole number from 1 to 5"},
        BadJsonCase{"SectionNegative", ITEM(R"(, "section": -1)"),
                    "items[1].section: must be a whole number"},
        BadJsonCase{"BothDiscounts", ITEM(R"(, "discount": 1, "discountAmount": "1")"),
                    "items[1]: give either"},
        BadJsonCase{"UnitTooLong", ITEM(R"(, "unit": "1234567890123456")"),
                    "items[1].unit: must be 0 to 15"},
        BadJsonCase{"UnknownOperation",
                    R"({"operation": "refund", "items": [{"name": "x", "price": "1",
                    "quantity": 1, "taxRate": 1}]})",
                    "operation: must be"},
        BadJsonCase{"PaymentAsNumber",
                    R"({"items": [{"name": "x", "price": "1", "quantity": 1, "taxRate": 1}],
                    "payments": {"cash": 100}})",
                    "payments.cash: must be text"},
        BadJsonCase{"UnknownPayment",
                    R"({"items": [{"name": "x", "price": "1", "quantity": 1, "taxRate": 1}],
                    "payments": {"bonus": "1"}})",
                    "payments.bonus: unknown field"}),
    [](const ::testing::TestParamInfo<BadJsonCase>& param) { return param.param.name; });

#undef ITEM

TEST(RegistrationJson, ReadsRequisitesAndRates) {
    std::string error;
    const std::optional<frhost::Registration> registration = frhost::parseRegistrationJson(R"({
        "inn": "7701234567", "regNumber": "0000000001012345",
        "userName": "ООО Ромашка", "settlementPlace": "Магазин", "settlementAddress": "Москва",
        "taxRates": [{"number": 1, "method": 1, "rate": "20.00", "name": "НДС 20%"},
                     {"number": 5, "method": 0, "rate": "0", "name": "БЕЗ НДС"}]
    })",
                                                                                           error);

    ASSERT_TRUE(registration) << error;
    EXPECT_EQ(registration->inn, "7701234567");
    EXPECT_EQ(registration->regNumber, "0000000001012345");
    EXPECT_EQ(registration->userName, cp("ООО Ромашка"));
    ASSERT_EQ(registration->taxRates.size(), 2u);
    EXPECT_EQ(registration->taxRates[0].number, 1);
    EXPECT_EQ(registration->taxRates[0].method, 1);
    EXPECT_EQ(registration->taxRates[0].hundredthsOfPercent, 2000);
    EXPECT_EQ(registration->taxRates[0].name, cp("НДС 20%"));
    EXPECT_EQ(registration->taxRates[1].number, 5);
}

class BadRegistrationJsonTest : public ::testing::TestWithParam<BadJsonCase> {};

TEST_P(BadRegistrationJsonTest, MessageNamesTheField) {
    std::string error;
    EXPECT_FALSE(frhost::parseRegistrationJson(GetParam().json, error));
    EXPECT_EQ(error.rfind(GetParam().errorStart, 0), 0u) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BadRegistrationJsonTest,
    ::testing::Values(
        BadJsonCase{"InnWithoutRegNumber", R"({"inn": "7701234567"})", "regNumber: is required"},
        BadJsonCase{"InnTooLong", R"({"inn": "7701234567890", "regNumber": "1"})",
                    "inn: must be 1 to 12"},
        BadJsonCase{"RegNumberTooLong", R"({"inn": "1", "regNumber": "12345678901234567"})",
                    "regNumber: must be 1 to 16"},
        BadJsonCase{"EmptyUserName", R"({"userName": ""})", "userName: must be 1 to 255"},
        BadJsonCase{"RateAboveLimit",
                    R"({"taxRates": [{"number": 1, "method": 1, "rate": "100", "name": "n"}]})",
                    "taxRates[1].rate: must be a percentage"},
        BadJsonCase{"RateNumberSix",
                    R"({"taxRates": [{"number": 6, "method": 1, "rate": "1", "name": "n"}]})",
                    "taxRates[1].number: must be a whole number from 1 to 5"},
        BadJsonCase{"RateNameTooLong",
                    R"({"taxRates": [{"number": 1, "method": 1, "rate": "1",
                    "name": "1234567890123456789012345678901"}]})",
                    "taxRates[1].name: must be 1 to 30"},
        BadJsonCase{"RateWithoutMethod", R"({"taxRates": [{"number": 1, "rate": "1",
                    "name": "n"}]})",
                    "taxRates[1].method: is required"},
        BadJsonCase{"UnknownField", R"({"address": "x"})", "address: unknown field"}),
    [](const ::testing::TestParamInfo<BadJsonCase>& param) { return param.param.name; });

// ------------------------------------------------------------ whole documents

TEST(DocumentRunner, RefusedItemCancelsTheReceipt) {
    auto itemsSeen = std::make_shared<std::atomic<int>>(0);
    ScriptedRegister fake([itemsSeen](const Request& request) {
        const bool second = request.code == CommandCode::kAddDocumentTag && ++*itemsSeen == 2;
        return Reply{static_cast<std::uint8_t>(second ? StatusCode::kItemInvalid : 0), {}};
    });
    frhost::HostClient client = fake.client();
    frhost::Receipt receipt;
    receipt.items = {weighedItem(), weighedItem(), weighedItem()};

    const frhost::DocumentOutcome outcome = frhost::DocumentRunner(client).receipt(kLogin, receipt);

    EXPECT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.step, "item 2");
    EXPECT_EQ(outcome.result.answer.status, StatusCode::kItemInvalid);
    EXPECT_TRUE(outcome.cancelled());
    // No third item and no end after the refusal: the cancel comes next.
    EXPECT_EQ(fake.codes(), (std::vector<std::uint8_t>{
                                CommandCode::kBeginReceipt, CommandCode::kAddDocumentTag,
                                CommandCode::kAddDocumentTag, CommandCode::kCancelDocument}));
}

TEST(DocumentRunner, RefusedEndCancelsAndKeepsTheMissingTag) {
    ScriptedRegister fake([](const Request& request) {
        if (request.code == CommandCode::kEndRegistration) {
            return Reply{StatusCode::kMissingTag, hex("0A2B")};
        }
        return Reply{};
    });
    frhost::HostClient client = fake.client();
    frhost::Registration registration;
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
    ScriptedRegister fake([](const Request&) {
        return Reply{StatusCode::kDocumentAlreadyOpen, {}};
    });
    frhost::HostClient client = fake.client();

    const frhost::DocumentOutcome outcome = frhost::DocumentRunner(client).cashIn(kLogin, 100);

    // The document already open is another's; a cancel would drop it.
    EXPECT_EQ(outcome.step, "begin");
    EXPECT_FALSE(outcome.cancel);
    EXPECT_EQ(fake.codes(), std::vector<std::uint8_t>{CommandCode::kBeginCashIn});
}

TEST(DocumentRunner, PreviewIsAlwaysFollowedByCancel) {
    ScriptedRegister fake([](const Request&) { return Reply{}; });
    frhost::HostClient client = fake.client();

    const frhost::DocumentOutcome outcome =
        frhost::DocumentRunner(client).previewRegistration(kLogin, {});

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
        char pattern[] = "/tmp/frhost-json-XXXXXX";
        const int fd = mkstemp(pattern);
        path_ = pattern;
        if (fd >= 0) {
            ::close(fd);
        }
        std::ofstream(path_, std::ios::binary) << text;
    }
    ~TempFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

int cli(const std::string& port, std::vector<std::string> args, std::string& out,
        std::string& err) {
    args.insert(args.begin(), {"--port", port});
    const testing_support::ToolRun run = testing_support::runFrHost(args);
    out = run.out;
    err = run.err;
    return run.exit;
}

TEST(DocumentCommandLine, BadJsonIsAUsageErrorAndSendsNothing) {
    ScriptedRegister fake;
    const TempFile receipt(R"({"items": [{"name": "x", "price": 1.5, "quantity": 1,
                              "taxRate": 1}]})");
    const TempFile registration(R"({"inn": "1"})");
    std::string out;
    std::string err;

    EXPECT_EQ(cli(fake.port(), {"receipt", receipt.path(), "--cashier", "1", "--password", "1"},
                  out, err),
              frhost::kExitUsage);
    EXPECT_NE(err.find("items[1].price"), std::string::npos) << err;
    EXPECT_EQ(cli(fake.port(),
                  {"register", registration.path(), "--cashier", "1", "--password", "1"}, out, err),
              frhost::kExitUsage);
    EXPECT_NE(err.find("regNumber"), std::string::npos) << err;
    EXPECT_EQ(cli(fake.port(),
                  {"receipt", "/nonexistent.json", "--cashier", "1", "--password", "1"}, out, err),
              frhost::kExitUsage);
    EXPECT_EQ(cli(fake.port(), {"cash-in", "1.005", "--cashier", "1", "--password", "1"}, out, err),
              frhost::kExitUsage);
    EXPECT_TRUE(fake.requests().empty());
}

TEST(DocumentCommandLine, ReceiptShowsItsCloseAnswer) {
    ScriptedRegister fake([](const Request& request) {
        if (request.code == CommandCode::kEndReceipt) {
            return Reply{0, hex("07000000 01000000 00F15365 0300 0C00 E803000000000000"
                                " 3200000000000000")};
        }
        return Reply{};
    });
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
    const std::vector<Request> sent = fake.requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(toHex(sent[2].data), "1A040000000000000000000000000000");
}

TEST(DocumentCommandLine, RefusedStepIsOneJsonObjectWithTheCancel) {
    ScriptedRegister fake([](const Request& request) {
        if (request.code == CommandCode::kAddDocumentTag) {
            return Reply{StatusCode::kBadSection, {}};
        }
        return Reply{};
    });
    const TempFile receipt(R"({"items": [{"name": "x", "price": "10", "quantity": 1,
                              "section": 9, "taxRate": 1}]})");
    std::string out;
    std::string err;

    const int rc =
        cli(fake.port(), {"--json", "receipt", receipt.path(), "--cashier", "1", "--password", "1"},
            out, err);

    EXPECT_EQ(rc, frhost::kExitRefused);
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
    EXPECT_EQ(out.rfind(R"({"status":43,)", 0), 0u) << out;
    EXPECT_NE(out.find(R"("step":"item 1","cancelled":true})"), std::string::npos) << out;
    EXPECT_NE(err.find("the document was cancelled"), std::string::npos) << err;
}

TEST(DocumentCommandLine, CountersAreOneObjectOfFourBlocks) {
    ScriptedRegister fake([](const Request& request) {
        switch (request.code) {
            case CommandCode::kGetShiftBlock: {
                CounterBlock block;
                block.setHead(2);
                return Reply{0, Bytes(block.bytes().begin(), block.bytes().end())};
            }
            case CommandCode::kGetRegistrationBlock:
                return Reply{0, Bytes(CounterBlock::kSize)};
            case CommandCode::kGetArchiveBlock:
                return Reply{0, Bytes(CounterSummary::kSize)};
            default:
                return Reply{0, Bytes(4 * SectionTotals::kSize, 0)};
        }
    });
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
    data.resize(serial.size() + 21, 0);
    le::put16(data.data() + serial.size(), flags);
    return data;
}

TEST(HostCommandLine, SerialNumberIsCheckedBeforeAnythingIsSent) {
    ScriptedRegister fake;
    std::string out;
    std::string err;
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
    const std::vector<Request> sent = fake.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, CommandCode::kSetSerialNumber);
    EXPECT_EQ(toHex(sent[0].data),
              "141E000000" + toHex(Bytes{'0', '0', '1', '2', '3', '4', '5', '6', '7', '8'}));
}

TEST(HostCommandLine, PrinterStatusShowsEverySensor) {
    const struct {
        const char* name;
        std::uint8_t checkStatus;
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
        ScriptedRegister fake([&c](const Request& request) {
            if (request.code == CommandCode::kPrinterStatus)
                return Reply{c.checkStatus, {}};
            return Reply{0, registerStatus(c.flags)};
        });
        std::string out;
        std::string err;
        EXPECT_EQ(cli(fake.port(), {"printer-status"}, out, err), c.exit) << err;
        EXPECT_EQ(out, c.text);
        EXPECT_EQ(fake.codes(), (std::vector<std::uint8_t>{CommandCode::kPrinterStatus,
                                                           CommandCode::kRegisterStatus}));
    }
}

TEST(HostCommandLine, PrinterStatusWithoutTheStatusQueryStillAnswers) {
    // A register without a serial number refuses the status query.
    ScriptedRegister fake([](const Request& request) {
        if (request.code == CommandCode::kPrinterStatus)
            return Reply{0, {}};
        return Reply{StatusCode::kModelDataInvalid, {}};
    });
    std::string out;
    std::string err;
    EXPECT_EQ(cli(fake.port(), {"--json", "printer-status"}, out, err), frhost::kExitOk) << err;
    EXPECT_EQ(out, "{\"status\":0}\n");
    EXPECT_NE(err.find("the paper sensors are not known"), std::string::npos) << err;
}

TEST(HostCommandLine, IdentifierOnlyWithVerboseAndFlagNamesAsAnArray) {
    ScriptedRegister fake([](const Request&) { return Reply{0, registerStatus(0x000A)}; });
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
    EXPECT_NE(out.find("\nflagNames: registered,shift-open\n"), std::string::npos) << out;

    // The identifier that the request carried comes back with the answer.
    ASSERT_EQ(cli(fake.port(), {"-v", "--json", "raw", "0x30", "0x1234"}, out, err),
              frhost::kExitOk)
        << err;
    EXPECT_EQ(out.rfind(R"({"id":4660,"status":0,)", 0), 0u) << out;
}

TEST(HostCommandLine, RefusalShowsTheIdentifierOnlyWithVerbose) {
    ScriptedRegister fake([](const Request&) { return Reply{StatusCode::kNoRight, {}}; });
    std::string out;
    std::string err;
    EXPECT_EQ(cli(fake.port(), {"--json", "raw", "1", "77"}, out, err), frhost::kExitRefused);
    EXPECT_EQ(out,
              "{\"status\":16,\"message\":\"" + frhost::statusText(StatusCode::kNoRight) + "\"}\n");
    EXPECT_EQ(cli(fake.port(), {"--json", "--verbose", "raw", "1", "77"}, out, err),
              frhost::kExitRefused);
    EXPECT_EQ(out.rfind(R"({"status":16,"id":77,"message":)", 0), 0u) << out;
}

TEST(HostCommandLine, FailedCallsHaveTheirOwnExitCodes) {
    std::string out;
    std::string err;
    {
        // Nobody answers on this line.
        PtyEnd silent;
        EXPECT_EQ(cli(silent.slaveName(), {"--timeout", "100", "version"}, out, err),
                  frhost::kExitTimeout);
    }
    ScriptedRegister fake([](const Request&) { return Reply{0, Bytes{1, 2}}; });
    EXPECT_EQ(cli(fake.port(), {"version"}, out, err), frhost::kExitBadFrame);
    EXPECT_NE(err.find("unexpected shape"), std::string::npos) << err;
}

}  // namespace
