// The reports, copies and the control tape, printed through the core's
// dispatch onto the printer emulator, from a journal that a shop day made
// document by document; and a control tape whose paper runs out half way.

#include "bookkeeping/printtext.h"
#include "codec/commandcode.h"
#include "codec/cp866.h"
#include "codec/statuscode.h"
#include "core/coreworker.h"
#include "devices/printerport.h"
#include "state/frsettings.h"
#include "state/frstatus.h"
#include "stores/cashiertable.h"
#include "stores/sectiontable.h"
#include "tools/printeremu/printeremulator.h"
#include "workers/reportsworker.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/archiveboard.h"
#include "support/processstate.h"
#include "support/ptyfixture.h"
#include "support/shopday.h"

namespace {

using namespace testing_support;
using Lines = std::vector<std::string>;

// Resets the process-wide state on both sides of a test: on construction, so nothing left by an
// earlier test shows, and on destruction, so flags set through FrStatus do not reach the next one.
struct ResetFirst {
    ResetFirst() { resetProcessState(); }
    ~ResetFirst() { resetProcessState(); }
};

// A printed line as a reader sees it: without the emulator's marks for bold
// (**) and enlarged (^^) text, an enlarged line without the gaps between its
// letters, runs of spaces made one, nothing around it.
std::string readable(std::string line) {
    // Asked before the marks are stripped, since the next step removes the only sign that the line
    // is enlarged.
    const bool enlarged = line.find("^^") != std::string::npos;
    line = std::regex_replace(line, std::regex("\\*\\*|\\^\\^"), "");
    if (enlarged) {
        // A real space between enlarged letters has a gap on each side, so three or more spaces
        // mean a word break. It is parked as \x01 while single gaps are dropped: "^^A B   C^^"
        // becomes "A B\x01C", then "AB\x01C", then "AB C". Dropping the single spaces first would
        // join the words.
        line = std::regex_replace(line, std::regex("   +"), "\x01");
        line = std::regex_replace(line, std::regex(" "), "");
        line = std::regex_replace(line, std::regex("\x01"), " ");
    }
    line = std::regex_replace(line, std::regex("  +"), " ");
    const auto first = line.find_first_not_of(' ');
    const auto last = line.find_last_not_of(' ');
    // A line of spaces alone, or an empty one, has no first character to cut from and gives an
    // empty string, which readableLines then leaves out.
    return first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
}

// Splits the paper at line feeds and keeps the readable form of each line that has text. Blank
// lines vanish, so expected lists need not mention them, and an empty result means that no text
// was printed.
Lines readableLines(const std::string& paper) {
    Lines out;
    std::istringstream in(paper);
    for (std::string line; std::getline(in, line);) {
        if (std::string text = readable(line); !text.empty()) {
            out.push_back(text);
        }
    }
    return out;
}

std::string joined(const Lines& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += "  " + line + "\n";
    }
    return out;
}

// Each expected line is one of the paper's lines, in this order; other
// lines may stand between them.
::testing::AssertionResult inOrder(const Lines& paper, const Lines& expected) {
    // Walks the paper once and never goes back, so the position only grows. Lines must match
    // whole, not in part, after readable has worked on them.
    std::size_t at = 0;
    for (const std::string& line : expected) {
        while (at < paper.size() && paper[at] != line) {
            ++at;
        }
        if (at == paper.size()) {
            return ::testing::AssertionFailure()
                   << "no line \"" << line << "\" where expected on the paper:\n"
                   << joined(paper);
        }
        // Steps past the matched line, so a text expected twice needs two lines on the paper. The
        // control tape tests rely on this when they list the separator several times.
        ++at;
    }
    return ::testing::AssertionSuccess();
}

bool hasLine(const Lines& paper, const std::string& line) {
    return std::find(paper.begin(), paper.end(), line) != paper.end();
}

int countOf(const Lines& paper, const std::string& line) {
    return static_cast<int>(std::count(paper.begin(), paper.end(), line));
}

// The cashier numbers must stay in step with the table that ReportsTest::SetUp writes, where each
// gets its rights and the password 1000 plus its number.
constexpr std::uint8_t kAdmin = 1;      // every right
constexpr std::uint8_t kShiftOnly = 2;  // right 2 only
constexpr std::uint8_t kNoReturns = 4;  // rights 1 and 2
constexpr std::uint8_t kSalesOnly = 5;  // right 1 only

// The cashier header that opens these requests: the number in the first byte, the password in the
// four bytes from offset 1. Cashier 1 gets 1001, the same sum that SetUp stores, so the login
// succeeds unless a test builds its own header.
Bytes header(std::uint8_t number = kAdmin) {
    Bytes out(CashierHeader::kSize);
    out[0] = number;
    le::put32(out.data() + 1, 1000u + number);
    return out;
}

// Takes the request by value and returns it longer, so calls can be nested: header, then kind,
// then parameters.
Bytes withData(Bytes request, const Bytes& data) {
    request.insert(request.end(), data.begin(), data.end());
    return request;
}

Bytes u16s(std::uint16_t a, std::uint16_t b) {
    Bytes out(4);
    le::put16(out.data(), a);
    le::put16(out.data() + 2, b);
    return out;
}

Bytes u32(std::uint32_t value) {
    Bytes out(4);
    le::put32(out.data(), value);
    return out;
}

// Lays out a report request as header, one byte of kind, then the parameters of that kind. Kinds
// without parameters leave them empty; a period takes two 32-bit times and a shift range two
// 16-bit numbers.
Bytes reportRequest(std::uint8_t kind, const Bytes& parameters = {},
                    std::uint8_t cashier = kAdmin) {
    return withData(withData(header(cashier), {kind}), parameters);
}

// Formats an expected time with the same printtext function the project provides for dates, so the
// tests do not spell out a date format of their own. The board's 64-bit seconds are narrowed to 32
// bits for it.
std::string date(std::int64_t seconds) {
    return printtext::dateTimeText(static_cast<std::uint32_t>(seconds));
}

// Fixture that ties a test archive board, the core and a printer emulator together. Tests make
// documents with day, send commands with run and then read what the emulator wrote into its paper
// directory, counting only the pieces cut after set-up.
class ReportsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        printeremu::PrinterEmulatorOptions options;
        options.paperDirectory = board.root() + "/paper";
        options.log = [](std::string_view) {};
        emulator = std::make_unique<printeremu::PrinterEmulator>(options);
        ASSERT_TRUE(emulator->start().isOk());
        // The emulator's device path exists only once it has started, so the link comes after
        // start and before ensureOpen. The core then opens the board's ttyS0 and reaches the
        // emulator.
        std::filesystem::create_symlink(emulator->devicePath(), board.path("/dev/ttyS0"));
        core.printer().ensureOpen();
        ASSERT_TRUE(core.printer().isOpen());
        ASSERT_TRUE(prepareCashiers());
        // One cashier for each set of rights the refusal tests need. Name and password follow from
        // the number, as header expects.
        for (const auto& [number, rights] :
             {std::pair<std::uint8_t, std::uint16_t>{kAdmin, Rights::kAdministrator},
              {kShiftOnly, Rights::kShiftAndCash},
              {kNoReturns, Rights::kSales | Rights::kShiftAndCash},
              {kSalesOnly, Rights::kSales}}) {
            Cashier c;
            c.number = number;
            c.rights = rights;
            c.password = 1000u + number;
            c.name = "Cashier " + std::to_string(number);
            ASSERT_TRUE(writeCashier(c));
        }
        ASSERT_TRUE(loadSections());
        // Section 3 gets a name and section 1 none, so the report with sections shows both forms:
        // "ОТДЕЛ 3 Dairy" and plain "ОТДЕЛ 1".
        ASSERT_TRUE(writeSection(Section(3, "Dairy")));
        // The start-up prints the banner of a new internal storage.
        day.startUp();
        ASSERT_EQ(core.printer().checkPrinter(), StatusCode::kOk);
        // Counted after the start-up has printed and the printer has answered, so that paper does
        // not count as new. Taken earlier, the banner could pass for the first report of a test.
        cutsBefore = cuts();
    }
    // Stops the emulator while the board, whose directory holds its paper, still exists.
    void TearDown() override { emulator.reset(); }

    // Sends a command the way the core receives it, through dispatchCommand, so the choice of the
    // worker is tested along with the worker itself.
    CoreApiResult run(std::uint8_t code, const Bytes& data) {
        CoreTransaction transaction;
        transaction.code = code;
        transaction.data = data;
        return core.dispatchCommand(transaction);
    }

    // The number is padded to four digits to match the emulator's files: piece 7 is
    // receipt-0007.txt.
    std::string paperPath(int n) const {
        char name[32];
        std::snprintf(name, sizeof name, "/receipt-%04d.txt", n);
        return board.root() + "/paper" + name;
    }
    // Counts files from number 1 up to the first one missing, so it depends on the emulator
    // numbering its pieces without gaps.
    int cuts() const {
        int n = 0;
        while (std::filesystem::exists(paperPath(n + 1))) {
            ++n;
        }
        return n;
    }
    // The pieces of paper cut since the set-up, one after another; every
    // report ends with a cut, and its last check has seen the cut through.
    int newCuts() const { return cuts() - cutsBefore; }
    // n counts from 1 among the pieces cut since set-up: with cutsBefore at 2, paper(1) reads
    // receipt-0003.txt. A file that does not exist gives an empty list rather than an error, so
    // tests check newCuts first or look for lines that must be there.
    Lines paper(int n) const {
        std::ifstream in(paperPath(cutsBefore + n), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return readableLines(text.str());
    }
    // Needs at least one new cut. With none, newCuts is 0 and the path is that of the last piece
    // from before the test.
    Lines lastPaper() const { return paper(newCuts()); }
    // What was printed since the last cut.
    Lines uncut() const {
        // Text still waiting for a cut stands in current.txt. A refusal test needs this besides
        // newCuts, because a few lines printed without a cut would leave the count unchanged.
        std::ifstream in(board.root() + "/paper/current.txt", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return readableLines(text.str());
    }

    // Registration, shift 1 with two sales (one with change, in two
    // sections), cash in and out and a sale return; the shift stays open.
    void firstShift() {
        // The documents get the numbers 1 registration, 2 shift open, 3 sale, 4 cash in, 5 sale, 6
        // cash out, 7 return. The control tape tests name receipts by these numbers, so adding or
        // moving a step here changes what they must expect.
        ASSERT_NE(day.registration(std::string("OOO Romashka")), 0u);
        ASSERT_NE(day.shiftOpen(), 0u);
        // Read straight after the opening, since the reports print the time of the shift open
        // document and the tests compare it to the second.
        shiftOpenTime = board.nowSeconds();
        // Prices are in hundredths and Decimal takes the scale first: Decimal(1000, 1500) is 1.5.
        // So 25.00 x 1.5 = 37.50 in section 3 and 30.00 x 2 = 60.00 in section 1 make 97.50. The
        // customer gives 200.00, and the totals must count 97.50 as cash, not the 200.00.
        ASSERT_NE(day.receipt(0,
                              {{"Cheese", 2500, Decimal(1000, 1500), 3, 1},
                               {"Bread", 3000, Decimal(1, 2), 1, 4}},
                              20000, 0),
                  0u);
        ASSERT_NE(day.cashIn(10000), 0u);
        ASSERT_NE(day.sale("Milk", 5000), 0u);
        ASSERT_NE(day.cashOut(4000), 0u);
        // Type 2 is a sale return, type 0 a sale. The return takes 50.00 out of the drawer but is
        // totalled on its own line and does not lower the sum of the sales.
        ASSERT_NE(day.receipt(2, {{"Milk", 5000, Decimal(1, 1), 1, 1}}, 5000, 0), 0u);
    }

    // Declared first on purpose: members are built in this order and destroyed in reverse, so the
    // state is reset before the board and the core exist and again after both are gone.
    ResetFirst reset;
    ArchiveBoard board;
    CoreWorker core;
    // Holds on to board and core, so it has to stay declared after them.
    ShopDay day{board, core};
    std::unique_ptr<printeremu::PrinterEmulator> emulator;
    int cutsBefore = 0;
    std::int64_t shiftOpenTime = 0;
};

// ---------------------------------------------------------------- 177

TEST_F(ReportsTest, XReportOfTheOpenShiftWhileAReceiptIsOpen) {
    // Leaves shift 1 open, which a plain X-report requires.
    firstShift();
    // A report does not look at the open document: its lines go between
    // that document's.
    FrStatus::setOpenDocumentType(3);
    ASSERT_EQ(run(CommandCode::kPrintReport, reportRequest(ReportsWorker::kXReport)).status,
              StatusCode::kOk);
    ASSERT_EQ(newCuts(), 1);
    const Lines x = paper(1);
    // The drawer holds 100.00 in - 40.00 out + 147.50 of sales - 50.00 returned = 157.50. The
    // three receipts are two sales and one return; cash in and cash out are counted on their own
    // lines.
    EXPECT_TRUE(inOrder(x, {"OOO Romashka",
                            "Shop 1",
                            "Tver",
                            std::string("X-Отчет"),
                            std::string("СМЕНА 1"),
                            std::string("ОТКРЫТА ") + date(shiftOpenTime),
                            std::string("ИТОГИ СМЕНЫ"),
                            std::string("ВНЕСЕНИЙ 1 НА 100.00"),
                            std::string("ВЫПЛАТ 1 НА 40.00"),
                            std::string("ВСЕГО ЧЕКОВ 3"),
                            std::string("НАЛ. В КАССЕ 157.50"),
                            std::string("ПРОДАЖ 2 НА 147.50"),
                            std::string("НАЛИЧНЫМИ 147.50"),
                            std::string("БЕЗНАЛИЧНЫМИ 0.00"),
                            "VAT 20 14.59",
                            "NO VAT 60.00",
                            std::string("ПОКУПОК 0 НА 0.00"),
                            std::string("ВОЗВРАТОВ ПРОДАЖ 1 НА 50.00"),
                            std::string("ВОЗВРАТОВ ПОКУПОК 0 НА 0.00"),
                            std::string("ИНН 7701234567"),
                            std::string("ФН 0000000001012345"),
                            std::string("ТЕРН-57-К 0123456789")}));
    EXPECT_FALSE(hasLine(x, std::string("ИТОГИ ПО ОТДЕЛАМ")));
    // Compares only the start of the line, because a closing line would go on with a time that the
    // test has no value for.
    EXPECT_EQ(
        std::count_if(x.begin(), x.end(),
                      [](const std::string& l) { return l.rfind(std::string("ЗАКРЫТА"), 0) == 0; }),
        0);
}

// The two kinds differ once the shift is closed: the plain X-report is refused, the one with
// sections still prints the last shift and adds its closing time.
TEST_F(ReportsTest, XReportWithSectionsAfterTheShiftCloseShowsBothTimes) {
    firstShift();
    ASSERT_NE(day.shiftClose(), 0u);
    const std::int64_t closeTime = board.nowSeconds();
    // Refused without a cut, which is why one new piece is expected below although two requests
    // are sent.
    EXPECT_EQ(run(CommandCode::kPrintReport, reportRequest(ReportsWorker::kXReport)).status,
              StatusCode::kShiftNotOpen);
    ASSERT_EQ(
        run(CommandCode::kPrintReport, reportRequest(ReportsWorker::kXReportWithSections)).status,
        StatusCode::kOk);
    ASSERT_EQ(newCuts(), 1);
    // The sales split by section: 60.00 of bread and 50.00 of milk make 110.00 in section 1, the
    // cheese alone 37.50 in section 3. The returned milk counts in section 1.
    EXPECT_TRUE(inOrder(
        paper(1),
        {std::string("X-Отчет"), std::string("СМЕНА 1"),
         std::string("ОТКРЫТА ") + date(shiftOpenTime), std::string("ЗАКРЫТА ") + date(closeTime),
         std::string("ИТОГИ СМЕНЫ"), std::string("ВСЕГО ЧЕКОВ 3"), std::string("ИТОГИ ПО ОТДЕЛАМ"),
         std::string("ОТДЕЛ 1"), std::string("ПРОДАЖ НА 110.00"), std::string("ПОКУПОК НА 0.00"),
         std::string("ВОЗВРАТОВ ПРОДАЖ НА 50.00"), std::string("ВОЗВРАТОВ ПОКУПОК НА 0.00"),
         std::string("ОТДЕЛ 3 Dairy"), std::string("ПРОДАЖ НА 37.50"),
         std::string("ВОЗВРАТОВ ПРОДАЖ НА 0.00"), std::string("ИНН 7701234567"),
         std::string("ТЕРН-57-К 0123456789")}));
}

TEST_F(ReportsTest, TotalsSinceRegistrationAndOfTheArchive) {
    firstShift();
    ASSERT_NE(day.shiftClose(), 0u);
    ASSERT_NE(day.shiftOpen(), 0u);
    // Shift 2 is left open with one sale, so both reports must count a shift that has no Z-report
    // yet: two shifts, four receipts, sales of 147.50 + 12.34 = 159.84.
    ASSERT_NE(day.sale("Tea", 1234), 0u);

    ASSERT_EQ(
        run(CommandCode::kPrintReport, reportRequest(ReportsWorker::kSinceRegistration)).status,
        StatusCode::kOk);
    ASSERT_EQ(run(CommandCode::kPrintReport, reportRequest(ReportsWorker::kArchiveTotals)).status,
              StatusCode::kOk);
    ASSERT_EQ(newCuts(), 2);
    // The cash in the drawer carries over the shift close: 157.50 from shift 1 plus 12.34 makes
    // 169.84.
    EXPECT_TRUE(inOrder(
        paper(1), {"OOO Romashka", std::string("ИТОГО С ПОСЛЕДНЕЙ РЕГИСТРАЦИИ"),
                   std::string("СМЕН 2"), std::string("ВНЕСЕНИЙ 1 НА 100.00"),
                   std::string("ВСЕГО ЧЕКОВ 4"), std::string("НАЛ. В КАССЕ 169.84"),
                   std::string("ПРОДАЖ 3 НА 159.84"), std::string("ВОЗВРАТОВ ПРОДАЖ 1 НА 50.00"),
                   std::string("ИНН 7701234567"), std::string("ТЕРН-57-К 0123456789")}));
    const Lines archive = paper(2);
    EXPECT_TRUE(
        inOrder(archive, {"OOO Romashka", std::string("ГРОСС ИТОГИ"), std::string("СМЕН 2"),
                          std::string("ВЫПЛАТ 1 НА 40.00"), std::string("ВСЕГО ЧЕКОВ 4"),
                          std::string("ПРОДАЖ 3 НА 159.84"), std::string("НАЛИЧНЫМИ 159.84"),
                          std::string("ИНН 7701234567"), std::string("ТЕРН-57-К 0123456789")}));
    // No drawer and no taxes in the archive's layout.
    EXPECT_FALSE(hasLine(archive, std::string("НАЛ. В КАССЕ 169.84")));
    EXPECT_FALSE(hasLine(archive, "VAT 20 14.59"));
}

// Three shifts: 1 with 147.50 of sales and a return of 50.00; 2 with sales of
// 20.00 and 30.00; 3 with a sale of 40.00 and a return of 5.00. The period
// and shift range sums are those of the Z-reports they cover.
class RangeReportsTest : public ReportsTest {
  protected:
    // Builds on the shift of the base fixture and leaves shift 4 open and without documents, so
    // the range reports also have a shift they must not find.
    void SetUp() override {
        ReportsTest::SetUp();
        firstShift();
        ASSERT_NE(day.shiftClose(), 0u);
        closeTimes.push_back(board.nowSeconds());
        ASSERT_NE(day.shiftOpen(), 0u);
        ASSERT_NE(day.sale("Tea", 2000), 0u);
        ASSERT_NE(day.sale("Tea", 3000), 0u);
        ASSERT_NE(day.shiftClose(), 0u);
        closeTimes.push_back(board.nowSeconds());
        ASSERT_NE(day.shiftOpen(), 0u);
        ASSERT_NE(day.sale("Tea", 4000), 0u);
        ASSERT_NE(day.receipt(2, {{"Tea", 500, Decimal(1, 1), 1, 1}}, 500, 0), 0u);
        ASSERT_NE(day.shiftClose(), 0u);
        closeTimes.push_back(board.nowSeconds());
        ASSERT_NE(day.shiftOpen(), 0u);
    }
    // Closing times in shift order: closeTimes[0] belongs to shift 1. The period tests put their
    // bounds exactly on these values or one second beside them.
    std::vector<std::int64_t> closeTimes;
};

TEST_F(RangeReportsTest, ShiftRangeGivenInReverseOrder) {
    ASSERT_EQ(run(CommandCode::kPrintReport, reportRequest(ReportsWorker::kShiftRange, u16s(3, 2)))
                  .status,
              StatusCode::kOk);
    ASSERT_EQ(newCuts(), 1);
    // The request says 3 to 2 and the heading 2 to 3, so the worker puts the bounds in order.
    // Sales are 20.00 + 30.00 + 40.00 = 90.00, and the four receipts include the return of 5.00.
    EXPECT_TRUE(inOrder(
        paper(1),
        {"OOO Romashka", std::string("ОТЧЕТ ПО ДИАПАЗОНУ СМЕН"), std::string("СМЕНЫ С 2 ПО 3"),
         std::string("ГРОСС ИТОГИ"), std::string("СМЕН 2"), std::string("ВСЕГО ЧЕКОВ 4"),
         std::string("ПРОДАЖ 3 НА 90.00"), std::string("ВОЗВРАТОВ ПРОДАЖ 1 НА 5.00"),
         std::string("ИНН 7701234567"), std::string("ТЕРН-57-К 0123456789")}));
}

TEST_F(RangeReportsTest, PeriodSumsTheShiftClosesWithinItsBounds) {
    // One second after the first close keeps shift 1 out, while the upper bound is the very second
    // of the second close and must still count.
    const auto from = static_cast<std::uint32_t>(closeTimes[0] + 1);
    const auto to = static_cast<std::uint32_t>(closeTimes[1]);
    // The later time is sent first; the heading is expected in rising order all the same.
    Bytes bounds = withData(u32(to), u32(from));
    ASSERT_EQ(run(CommandCode::kPrintReport, reportRequest(ReportsWorker::kPeriod, bounds)).status,
              StatusCode::kOk);
    // Only shift 2 closed in there.
    EXPECT_TRUE(
        inOrder(lastPaper(),
                {std::string("ОТЧЕТ ЗА ПЕРИОД"),
                 // Too long for one line: the bounds break at the tab.
                 std::string("С ") + date(from), std::string("ПО ") + date(to),
                 std::string("ГРОСС ИТОГИ"), std::string("СМЕН 1"), std::string("ВСЕГО ЧЕКОВ 2"),
                 std::string("ПРОДАЖ 2 НА 50.00"), std::string("ВОЗВРАТОВ ПРОДАЖ 0 НА 0.00")}));

    // Both bounds lie exactly on a close, and all three shifts count, so the period includes its
    // ends. Sales: 147.50 + 50.00 + 40.00 = 237.50; returns: 50.00 + 5.00 = 55.00; receipts: 3 + 2
    // + 2 = 7.
    bounds = withData(u32(static_cast<std::uint32_t>(closeTimes[0])),
                      u32(static_cast<std::uint32_t>(closeTimes[2])));
    ASSERT_EQ(run(CommandCode::kPrintReport, reportRequest(ReportsWorker::kPeriod, bounds)).status,
              StatusCode::kOk);
    EXPECT_TRUE(inOrder(
        lastPaper(),
        {std::string("СМЕН 3"), std::string("ВНЕСЕНИЙ 1 НА 100.00"), std::string("ВСЕГО ЧЕКОВ 7"),
         std::string("ПРОДАЖ 5 НА 237.50"), std::string("ВОЗВРАТОВ ПРОДАЖ 2 НА 55.00")}));

    // The open shift 4 has no shift close yet; nothing closed after the last.
    const std::int64_t later = closeTimes[2] + 1;
    bounds = withData(u32(static_cast<std::uint32_t>(later)), u32(0xFFFFFFFFu));
    // The count starts here because the two periods above have already cut their paper.
    const int before = newCuts();
    EXPECT_EQ(run(CommandCode::kPrintReport, reportRequest(ReportsWorker::kPeriod, bounds)).status,
              StatusCode::kNotFound);
    EXPECT_EQ(run(CommandCode::kPrintReport, reportRequest(ReportsWorker::kShiftRange, u16s(4, 4)))
                  .status,
              StatusCode::kNotFound);
    EXPECT_EQ(newCuts(), before);
    EXPECT_TRUE(uncut().empty());
}

// One refused request: what names the test case, request is the whole data of the command with its
// header, status is the expected answer.
struct Refusal {
    const char* what;
    Bytes request;
    std::int32_t status;
};

// gtest finds this overload through the type's namespace and prints the short name in failures
// instead of the raw bytes of the struct.
void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.what;
}

class ReportRefusalTest : public ReportsTest, public ::testing::WithParamInterface<Refusal> {};

// Each refusal prints nothing at all.
TEST_P(ReportRefusalTest, RefusedBeforeAnythingIsPrinted) {
    // With a registration and an open shift in place, the answers come from the request itself and
    // not from the state of the register.
    firstShift();
    EXPECT_EQ(run(CommandCode::kPrintReport, GetParam().request).status, GetParam().status);
    EXPECT_EQ(newCuts(), 0);
    EXPECT_TRUE(uncut().empty());
}

// The kinds are written as numbers here: 5 is a period, 6 a shift range, and 0 and 7 lie just
// outside the range of kinds. The wrong sizes sit one byte beside the right ones, 4 for a shift
// range and 8 for a period. Shift 1 is still open, so a range of 1 to 1 finds no close.
INSTANTIATE_TEST_SUITE_P(
    Requests, ReportRefusalTest,
    ::testing::Values(
        Refusal{"short header", {1, 0x51, 0x04, 0}, StatusCode::kBadCashierHeader},
        Refusal{"cashier 21", withData({21, 0, 0, 0, 0}, {1}), StatusCode::kBadCashierHeader},
        Refusal{"wrong password", withData({kAdmin, 0, 0, 0, 0}, {1}), StatusCode::kLoginFailed},
        Refusal{"no right 2", reportRequest(1, {}, kSalesOnly), StatusCode::kNoRight},
        Refusal{"header only", header(), StatusCode::kBadRequest},
        Refusal{"kind 0", reportRequest(0), StatusCode::kWrongDocumentType},
        Refusal{"kind 7", reportRequest(7), StatusCode::kWrongDocumentType},
        Refusal{"shift range of 3 bytes", reportRequest(6, {1, 0, 2}), StatusCode::kBadRequest},
        Refusal{"shift range of 5 bytes", reportRequest(6, {1, 0, 2, 0, 0}),
                StatusCode::kBadRequest},
        Refusal{"period of 7 bytes", reportRequest(5, Bytes(7, 1)), StatusCode::kBadRequest},
        Refusal{"current shift has no close", reportRequest(6, u16s(1, 1)), StatusCode::kNotFound}),
    [](const auto& caseInfo) {
        // gtest accepts only letters, digits and underscores in the name of a parameterized test,
        // so "short header" becomes "short_header". A new case needs a unique text made of
        // letters, digits and spaces.
        std::string name = caseInfo.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST_F(ReportsTest, RefusalsOfTheRegisterState) {
    ASSERT_NE(day.registration(std::string("OOO Romashka")), 0u);
    // No shift was ever opened.
    for (std::uint8_t kind : {std::uint8_t{2}, std::uint8_t{3}, std::uint8_t{4}}) {
        EXPECT_EQ(run(CommandCode::kPrintReport, reportRequest(kind)).status, StatusCode::kNotFound)
            << int{kind};
    }
    // Kind 1 asks for an open shift and says so, while kinds 2 to 4 above answer that there is
    // nothing to report on.
    EXPECT_EQ(run(CommandCode::kPrintReport, reportRequest(1)).status, StatusCode::kShiftNotOpen);
    ASSERT_NE(day.shiftOpen(), 0u);
    ASSERT_NE(day.shiftClose(), 0u);
    ASSERT_NE(day.archiveClose(), 0u);
    EXPECT_EQ(run(CommandCode::kPrintReport, reportRequest(2)).status, StatusCode::kArchiveClosed);
    // Lifts the closed state by hand, so that the rest of the test is not answered with
    // kArchiveClosed.
    FrStatus::setFlags(FrStatus::kArchiveClosed, false);
    // The printer check comes before the kind and the state.
    emulator->setState(printeremu::PrinterState::paperOut);
    // Kind 9 does not exist, yet the answer is the missing paper, which shows the order of the
    // checks.
    EXPECT_EQ(run(CommandCode::kPrintReport, reportRequest(9)).status, StatusCode::kPaperOut);
    EXPECT_EQ(newCuts(), 0);
    emulator->setState(printeremu::PrinterState::ready);
    // The same request that was refused twice above now prints, so neither refusal left anything
    // behind that blocks a later report.
    EXPECT_EQ(run(CommandCode::kPrintReport, reportRequest(2)).status, StatusCode::kOk);
    EXPECT_EQ(newCuts(), 1);
}

// ---------------------------------------------------------------- 178

// A journal of every document type over two registrations: 1 registration,
// 2 shift open, 3 sale with change, 4 cash in, 5 cash out, 6 sale return,
// 7 shift close, 8 re-registration with another taxpayer, 9 shift open,
// 10 sale, 11 shift close, 12 archive close.
class CopyTest : public ReportsTest {
  protected:
    // Each number is checked exactly, not just for being nonzero, because the copy cases pick
    // their documents by number. One step more or less would otherwise surface as a puzzling
    // mismatch on paper.
    void SetUp() override {
        ReportsTest::SetUp();
        ASSERT_EQ(day.registration(std::string("OOO Romashka")), 1u);
        ASSERT_EQ(day.shiftOpen(), 2u);
        ASSERT_EQ(day.receipt(0, {{"Cheese", 2500, Decimal(1000, 1500), 3, 1}}, 5000, 0), 3u);
        ASSERT_EQ(day.cashIn(10000), 4u);
        ASSERT_EQ(day.cashOut(4000), 5u);
        ASSERT_EQ(day.receipt(2, {{"Milk", 5000, Decimal(1, 1), 1, 1}}, 5000, 0), 6u);
        ASSERT_EQ(day.shiftClose(), 7u);
        // The second registration changes both heading and taxpayer, so a copy of an older
        // document shows whether it uses the registration of its own time or the latest one.
        ASSERT_EQ(day.registration(std::string("OOO Vasilek"), "7709876543"), 8u);
        ASSERT_EQ(day.shiftOpen(), 9u);
        ASSERT_EQ(day.sale("Tea", 1234), 10u);
        ASSERT_EQ(day.shiftClose(), 11u);
        // The copies are therefore all taken with the archive closed, a state in which
        // kPrintReport is refused but a copy is not.
        ASSERT_EQ(day.archiveClose(), 12u);
    }

    // Prints one copy and returns its paper. The request comes from the cashier with right 2 only,
    // so each success also shows that this right is enough. The checks are EXPECT, as gtest's
    // ASSERT macros cannot be used in a function that returns a value.
    Lines copyOf(std::uint32_t number) {
        const int before = newCuts();
        const CoreApiResult result =
            run(CommandCode::kPrintDocumentCopy, withData(header(kShiftOnly), u32(number)));
        EXPECT_EQ(result.status, StatusCode::kOk) << number;
        EXPECT_EQ(newCuts(), before + 1) << number;
        return lastPaper();
    }
};

// A document number and the lines its copy must show, in order. Lines left out of a case are not
// checked, because inOrder passes over them.
struct CopyCase {
    std::uint32_t number;
    Lines lines;
};

void PrintTo(const CopyCase& c, std::ostream* os) {
    *os << "document " << c.number;
}

class CopyOfEveryTypeTest : public CopyTest, public ::testing::WithParamInterface<CopyCase> {};

// Each copy shows its registration's heading and requisites, the copy line
// after its header and its own content, and its number and sign.
TEST_P(CopyOfEveryTypeTest, PrintsTheDocumentWithTheCopyLine) {
    EXPECT_TRUE(inOrder(copyOf(GetParam().number), GetParam().lines));
}

// Documents 9 and 11 have no case of their own; their types are those of 2 and 7. Receipt numbers
// start again with each shift, so document 10 is receipt 1 of shift 2, while shift numbers run on
// over the re-registration. Document 12 shows both sums: one shift since the last registration,
// two shifts and 2 + 1 = 3 receipts in all.
INSTANTIATE_TEST_SUITE_P(
    Journal, CopyOfEveryTypeTest,
    ::testing::Values(
        CopyCase{
            1,
            {"OOO Romashka", std::string("Отчет о фискализации/перерегистрации"),
             std::string("КАССИР Ivanova"), std::string("(КОПИЯ)"), std::string("ИНН 7701234567"),
             std::string("ФН 0000000001012345"), std::string("ФД 1 ТЕРН-57-К 0123456789")}},
        CopyCase{2,
                 {"OOO Romashka", std::string("Открытие смены"), std::string("СМЕНА 1"),
                  std::string("НАЛ. В КАССЕ 0.00"), std::string("(КОПИЯ)"),
                  std::string("ИНН 7701234567"), std::string("ФД 2 ТЕРН-57-К 0123456789")}},
        // A receipt of the earlier registration, with that registration's
        // heading and taxpayer.
        CopyCase{3,
                 {"OOO Romashka", std::string("ФИСКАЛЬНЫЙ КАССОВЫЙ ЧЕК НА ТОВАРЫ (УСЛУГИ)"),
                  std::string("ПРОДАЖА ЧЕК 1 СМЕНА 1"), std::string("(КОПИЯ)"), "Cheese",
                  "25.00 x 1.5 = 37.50", "VAT 20 6.25", std::string("ИТОГО 37.50"),
                  std::string("НАЛИЧНЫМИ 37.50"), std::string("ИНН 7701234567"),
                  std::string("ФД 3 ТЕРН-57-К 0123456789")}},
        CopyCase{4,
                 {"OOO Romashka", std::string("Внесение"), std::string("СМЕНА 1"),
                  std::string("(КОПИЯ)"), std::string("НАЛ. 100.00"), std::string("ИНН 7701234567"),
                  std::string("ФД 4 ТЕРН-57-К 0123456789")}},
        CopyCase{5,
                 {"OOO Romashka", std::string("Выплата"), std::string("СМЕНА 1"),
                  std::string("(КОПИЯ)"), std::string("НАЛ. 40.00"), std::string("ИНН 7701234567"),
                  std::string("ФД 5 ТЕРН-57-К 0123456789")}},
        CopyCase{6,
                 {std::string("ФИСКАЛЬНЫЙ КАССОВЫЙ ЧЕК ВЫДАЧИ СРЕДСТВ"),
                  std::string("ВОЗВРАТ ПРОДАЖИ ЧЕК 2 СМЕНА 1"), std::string("(КОПИЯ)"), "Milk",
                  std::string("ИТОГО 50.00"), std::string("ФД 6 ТЕРН-57-К 0123456789")}},
        CopyCase{7,
                 {"OOO Romashka", std::string("Z-Отчет"), std::string("СМЕНА 1"),
                  std::string("(КОПИЯ)"), std::string("ИТОГИ СМЕНЫ"),
                  std::string("ВНЕСЕНИЙ 1 НА 100.00"), std::string("ВСЕГО ЧЕКОВ 2"),
                  std::string("ПРОДАЖ 1 НА 37.50"), std::string("ВОЗВРАТОВ ПРОДАЖ 1 НА 50.00"),
                  std::string("ИНН 7701234567"), std::string("ФД 7 ТЕРН-57-К 0123456789")}},
        // The re-registration carries the totals of the period it ended.
        CopyCase{8,
                 {"OOO Vasilek", std::string("Отчет о фискализации/перерегистрации"),
                  std::string("(КОПИЯ)"), std::string("ИТОГО С ПОСЛЕДНЕЙ РЕГИСТРАЦИИ"),
                  std::string("СМЕН 1"), std::string("ВСЕГО ЧЕКОВ 2"),
                  std::string("ИНН 7709876543"), std::string("ФД 8 ТЕРН-57-К 0123456789")}},
        CopyCase{10,
                 {"OOO Vasilek", std::string("ПРОДАЖА ЧЕК 1 СМЕНА 2"), std::string("(КОПИЯ)"),
                  "Tea", std::string("ИТОГО 12.34"), std::string("ИНН 7709876543"),
                  std::string("ФД 10 ТЕРН-57-К 0123456789")}},
        CopyCase{12,
                 {"OOO Vasilek", std::string("Отчет о закрытии архива"), std::string("(КОПИЯ)"),
                  std::string("ИТОГО С ПОСЛЕДНЕЙ РЕГИСТРАЦИИ"), std::string("СМЕН 1"),
                  std::string("ГРОСС ИТОГИ"), std::string("СМЕН 2"), std::string("ВСЕГО ЧЕКОВ 3"),
                  std::string("ИНН 7709876543"), std::string("ФД 12 ТЕРН-57-К 0123456789")}}),
    [](const auto& caseInfo) { return "document" + std::to_string(caseInfo.param.number); });

// The cases above check only what must be there. This one checks what must not: totals before any
// period has ended, and the later taxpayer on earlier documents.
TEST_F(CopyTest, TheFirstRegistrationCarriesNoTotalsAndTheOldOneKeepsItsTaxpayer) {
    const Lines first = copyOf(1);
    EXPECT_FALSE(hasLine(first, std::string("ИТОГО С ПОСЛЕДНЕЙ РЕГИСТРАЦИИ")));
    EXPECT_FALSE(hasLine(first, "OOO Vasilek"));
    const Lines oldReceipt = copyOf(3);
    EXPECT_FALSE(hasLine(oldReceipt, std::string("ИНН 7709876543")));
    // The copy line must stand once, not again with another part of the receipt.
    EXPECT_EQ(countOf(oldReceipt, std::string("(КОПИЯ)")), 1);
}

TEST_F(CopyTest, CopyRefusals) {
    const int before = newCuts();
    // The journal ends at 12, so 13 is the first number with no document.
    EXPECT_EQ(run(CommandCode::kPrintDocumentCopy, withData(header(), u32(13))).status,
              StatusCode::kNotFound);
    // Zero is not treated as a document that is merely missing: it gets the answer of a fault.
    EXPECT_EQ(run(CommandCode::kPrintDocumentCopy, withData(header(), u32(0))).status,
              StatusCode::kArchiveFault);
    // The number must be exactly four bytes long; three and five are both refused, although the
    // first byte names an existing document.
    EXPECT_EQ(run(CommandCode::kPrintDocumentCopy, withData(header(), {3, 0, 0})).status,
              StatusCode::kBadRequest);
    EXPECT_EQ(run(CommandCode::kPrintDocumentCopy, withData(header(), {3, 0, 0, 0, 0})).status,
              StatusCode::kBadRequest);
    EXPECT_EQ(run(CommandCode::kPrintDocumentCopy, withData(header(kSalesOnly), u32(3))).status,
              StatusCode::kNoRight);
    // Comes last because the flag stays set for any command that follows in this test.
    FrStatus::setFlags(FrStatus::kEepromFault, true);
    EXPECT_EQ(run(CommandCode::kPrintDocumentCopy, withData(header(), u32(3))).status,
              StatusCode::kEepromFault);
    EXPECT_EQ(newCuts(), before);
}

// Without a card there is no archive object: the copy is refused like every
// other report instead of reading from nothing.
TEST_F(CopyTest, WithoutACardTheCopyIsRefused) {
    // Takes the archive away from the core while the journal made in SetUp stays on the board, so
    // only the missing object can cause the answers below.
    core.setArchive(nullptr);
    FrStatus::setFlags(FrStatus::kSdCardPresent | FrStatus::kArchiveUsable, false);
    EXPECT_EQ(run(CommandCode::kPrintDocumentCopy, withData(header(), u32(3))).status,
              StatusCode::kNoCard);
    // The flags say a card is there, but the archive could not be made.
    FrStatus::setFlags(FrStatus::kSdCardPresent | FrStatus::kArchiveUsable, true);
    EXPECT_EQ(run(CommandCode::kPrintDocumentCopy, withData(header(), u32(3))).status,
              StatusCode::kArchiveFault);
    // SetUp ended with the archive close. With that flag still up the report would be answered
    // with kArchiveClosed, and the missing archive would not be reached.
    FrStatus::setFlags(FrStatus::kArchiveClosed, false);
    EXPECT_EQ(run(CommandCode::kPrintReport, reportRequest(3)).status, StatusCode::kArchiveFault);
    // The last shift is closed, and the tape answers with that before it comes to the archive.
    EXPECT_EQ(run(CommandCode::kPrintControlTape, header()).status, StatusCode::kShiftNotOpen);
}

TEST_F(ReportsTest, CopyShowsTheOriginalsAmountsAfterTheRoundingChanged) {
    ASSERT_NE(day.registration(std::string("OOO Romashka")), 0u);
    ASSERT_NE(day.shiftOpen(), 0u);
    // 0.25 x 0.5 = 0.125: 0.12 rounding half to even, 0.13 half up.
    day.setEnvironment(documentEnvironment(false, Decimal::Rounding::HalfToEven));
    // Decimal(10, 5) is 0.5, so the product 0.125 lies exactly between two hundredths. That is the
    // case where the two rounding modes differ.
    const std::uint32_t number = day.receipt(0, {{"Nails", 25, Decimal(10, 5), 1, 4}}, 0, 0);
    ASSERT_NE(number, 0u);
    // From here on the register rounds half up. A copy that worked the amount out again would
    // print 0.13, so 0.12 shows that the amount comes from the stored document.
    FrSettings settings;
    settings.roundingMode = FrSettings::kRoundHalfUp;
    ASSERT_TRUE(saveFrSettings(settings));
    ASSERT_EQ(run(CommandCode::kPrintDocumentCopy, withData(header(), u32(number))).status,
              StatusCode::kOk);
    EXPECT_TRUE(inOrder(lastPaper(), {"Nails", "0.25 x 0.5 = 0.12", std::string("ИТОГО 0.12"),
                                      std::string("НАЛИЧНЫМИ 0.12")}));
}

// ---------------------------------------------------------------- 58

// Shift 1 of firstShift: receipts 3, 5 and 7 between cash documents 4 and 6.
class ControlTapeTest : public ReportsTest {
  protected:
    void SetUp() override {
        ReportsTest::SetUp();
        firstShift();
    }
    // The tape draws its rules with 44 dashes. Lines are compared whole, so a change of the
    // printed width must be followed here.
    const std::string separator = std::string(44, '-');
};

TEST_F(ControlTapeTest, FreshTapeHasTheShiftHeadingItsTotalsAndEveryReceipt) {
    const CoreApiResult result = run(CommandCode::kPrintControlTape, header());
    ASSERT_EQ(result.status, StatusCode::kOk);
    // A tape printed to its end returns no data; a receipt number comes back only when the paper
    // runs out on the way.
    EXPECT_TRUE(result.data.empty());
    ASSERT_EQ(newCuts(), 1);
    const Lines tape = paper(1);
    EXPECT_TRUE(inOrder(tape, {"OOO Romashka",
                               std::string("КОНТРОЛЬНАЯ ЛЕНТА"),
                               std::string("СМЕНА 1"),
                               std::string("ОТКРЫТА ") + date(shiftOpenTime),
                               std::string("ИТОГИ СМЕНЫ"),
                               std::string("ВСЕГО ЧЕКОВ 3"),
                               separator,
                               std::string("КАССИР Ivanova"),
                               std::string("ПРОДАЖА ЧЕК 1 ФД 3"),
                               "Cheese",
                               "25.00 x 1.5 = 37.50",
                               "Bread",
                               "30.00 x 2 = 60.00",
                               std::string("ИТОГО 97.50"),
                               std::string("НАЛИЧНЫМИ 97.50"),
                               std::string("БЕЗНАЛИЧНЫМИ 0.00"),
                               "VAT 20 6.25",
                               "NO VAT 60.00",
                               separator,
                               std::string("ПРОДАЖА ЧЕК 2 ФД 5"),
                               "Milk",
                               std::string("ИТОГО 50.00"),
                               separator,
                               std::string("ВОЗВРАТ ПРОДАЖИ ЧЕК 3 ФД 7"),
                               "Milk",
                               std::string("ИТОГО 50.00"),
                               separator,
                               std::string("ИНН 7701234567"),
                               std::string("ФН 0000000001012345"),
                               std::string("ТЕРН-57-К 0123456789")}));
    EXPECT_FALSE(hasLine(tape, std::string("(ПРОДОЛЖЕНИЕ)")));
    // "Внесение" is the title a cash-in document has on its copy. The tape sums up such documents
    // in the totals and does not list them.
    EXPECT_FALSE(hasLine(tape, std::string("Внесение")));
    // One separator stands before each of the three receipts and one after the last: 3 + 1 = 4.
    EXPECT_EQ(countOf(tape, separator), 4);
}

TEST_F(ControlTapeTest, ContinuedFromANumberLeavesOutTheShiftHeadingAndTotals) {
    // Number 4 is the cash-in, not a receipt. The tape starts with the next receipt from there on,
    // which is document 5.
    ASSERT_EQ(run(CommandCode::kPrintControlTape, withData(header(), u32(4))).status,
              StatusCode::kOk);
    const Lines tape = lastPaper();
    EXPECT_TRUE(inOrder(
        tape,
        {"OOO Romashka", std::string("КОНТРОЛЬНАЯ ЛЕНТА"), std::string("(ПРОДОЛЖЕНИЕ)"), separator,
         std::string("ПРОДАЖА ЧЕК 2 ФД 5"), separator, std::string("ВОЗВРАТ ПРОДАЖИ ЧЕК 3 ФД 7"),
         separator, std::string("ТЕРН-57-К 0123456789")}));
    EXPECT_FALSE(hasLine(tape, std::string("ИТОГИ СМЕНЫ")));
    EXPECT_FALSE(hasLine(tape, std::string("ПРОДАЖА ЧЕК 1 ФД 3")));

    // From the shift open's number or below, or with a number of another
    // size, it is a fresh tape again.
    for (const Bytes& from : {u32(2), u32(1), Bytes{5, 0}}) {
        // The shift open is document 2, so 2 and 1 both mean the whole shift. The two-byte
        // parameter is ignored rather than refused, unlike a wrong size in a report or copy
        // request.
        ASSERT_EQ(run(CommandCode::kPrintControlTape, withData(header(), from)).status,
                  StatusCode::kOk);
        const Lines again = lastPaper();
        EXPECT_TRUE(
            inOrder(again, {std::string("КОНТРОЛЬНАЯ ЛЕНТА"), std::string("СМЕНА 1"),
                            std::string("ИТОГИ СМЕНЫ"), std::string("ПРОДАЖА ЧЕК 1 ФД 3")}));
        EXPECT_FALSE(hasLine(again, std::string("(ПРОДОЛЖЕНИЕ)")));
    }
}

TEST_F(ReportsTest, ControlTapeWithOnlyCashDocumentsAndRightAfterTheShiftOpen) {
    ASSERT_NE(day.registration(std::string("OOO Romashka")), 0u);
    ASSERT_NE(day.shiftOpen(), 0u);
    // A shift with no document after its opening gives no tape at all, not one with empty totals.
    EXPECT_EQ(run(CommandCode::kPrintControlTape, header()).status, StatusCode::kNotFound);
    EXPECT_EQ(newCuts(), 0);
    EXPECT_TRUE(uncut().empty());

    ASSERT_NE(day.cashIn(10000), 0u);
    ASSERT_NE(day.cashOut(2500), 0u);
    // Cash documents are enough for a tape: the heading and totals are printed, though there is no
    // receipt to list.
    ASSERT_EQ(run(CommandCode::kPrintControlTape, header()).status, StatusCode::kOk);
    ASSERT_EQ(newCuts(), 1);
    const Lines tape = paper(1);
    const std::string separator(44, '-');
    EXPECT_TRUE(inOrder(
        tape, {std::string("КОНТРОЛЬНАЯ ЛЕНТА"), std::string("СМЕНА 1"), std::string("ИТОГИ СМЕНЫ"),
               std::string("ВНЕСЕНИЙ 1 НА 100.00"), std::string("ВЫПЛАТ 1 НА 25.00"), separator,
               std::string("ИНН 7701234567"), std::string("ТЕРН-57-К 0123456789")}));
    // The separator that closes the list is there even with no receipts, hence 0 + 1 = 1.
    EXPECT_EQ(countOf(tape, separator), 1);
    EXPECT_FALSE(hasLine(tape, std::string("КАССИР Ivanova")));

    // Beyond the last document there is nothing to print.
    EXPECT_EQ(run(CommandCode::kPrintControlTape, withData(header(), u32(9))).status,
              StatusCode::kNotFound);
}

TEST_F(ControlTapeTest, Refusals) {
    // Rights 1 and 2 together do not suffice for the tape, nor does right 2 alone. The tapes in
    // the other tests are printed by the administrator.
    EXPECT_EQ(run(CommandCode::kPrintControlTape, header(kNoReturns)).status, StatusCode::kNoRight);
    EXPECT_EQ(run(CommandCode::kPrintControlTape, header(kShiftOnly)).status, StatusCode::kNoRight);
    EXPECT_EQ(run(CommandCode::kPrintControlTape, {kAdmin, 1, 2}).status,
              StatusCode::kBadCashierHeader);
    // Reports and copies need right 2 only.
    EXPECT_EQ(run(CommandCode::kPrintReport, reportRequest(1, {}, kShiftOnly)).status,
              StatusCode::kOk);
    // The X-report above needs the shift open, so the close comes after it. That report has cut
    // paper, so the count is taken again below.
    ASSERT_NE(day.shiftClose(), 0u);
    const int before = newCuts();
    EXPECT_EQ(run(CommandCode::kPrintControlTape, header()).status, StatusCode::kShiftNotOpen);
    EXPECT_EQ(newCuts(), before);
}

// A printer on a pseudo-terminal that answers every status query at once:
// ready until a given text has come down the line, then out of paper.
class PaperPullPrinter {
  public:
    // The thread starts reading as soon as the object exists, so no status query goes unanswered
    // before the first pullAfter. With the trigger still empty, the printer is ready.
    PaperPullPrinter() : thread_([this] { serve(); }) {}
    // The thread uses the other members, so it must end before they are destroyed; joining here
    // makes sure of that.
    ~PaperPullPrinter() {
        stop_ = true;
        thread_.join();
    }
    const PtyEnd& line() const { return pty_; }

    // The paper runs out once text has been printed; empty keeps it in.
    void pullAfter(std::string text) {
        // Sets the trigger, forgets the earlier output and puts the paper back in one locked step.
        // Without the clearing, a text printed in an earlier part of the test could count as the
        // new trigger.
        std::lock_guard<std::mutex> lock(mutex_);
        trigger_ = std::move(text);
        printed_.clear();
        out_ = false;
    }
    // Returns a copy made under the lock, since the thread may still be appending.
    std::string printed() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return printed_;
    }

  private:
    void serve() {
        // Kept outside the loop, so a status query whose two bytes arrive in separate reads is
        // still recognised.
        std::uint8_t previous = 0;
        while (!stop_) {
            // The read must come back even when nothing arrives, because stop_ is looked at only
            // between reads and the destructor waits for this loop.
            for (std::uint8_t byte : pty_.read(256, 10)) {
                std::lock_guard<std::mutex> lock(mutex_);
                // The pair 0x1B 0x76 is the status query. It is answered at once, with 0x0C when
                // the paper is out and 0x00 otherwise, and its second byte is not recorded as
                // print.
                if (previous == 0x1B && byte == 0x76) {
                    pty_.write({static_cast<std::uint8_t>(out_ ? 0x0C : 0x00)});
                } else {
                    // Bytes are recorded even after the paper has run out, so a test can see how
                    // much the worker still sent before it noticed. Control codes land in this
                    // text too, which is why the tests search for pieces of it.
                    printed_.push_back(static_cast<char>(byte));
                    // Stays true once set; only pullAfter puts the paper back. The search covers
                    // all text since then, so a trigger split over several reads is found as well.
                    out_ =
                        out_ || (!trigger_.empty() && printed_.find(trigger_) != std::string::npos);
                }
                previous = byte;
            }
        }
    }

    PtyEnd pty_;
    mutable std::mutex mutex_;
    std::string trigger_;
    std::string printed_;
    bool out_ = false;
    std::atomic<bool> stop_{false};
    // Must remain the last member. Members are built in order of declaration, and the thread
    // starts at once using the line, the mutex and the flags above.
    std::thread thread_;
};

// The paper runs out while the third receipt (number 7) is printed: the
// answer names the second (5), and the tape goes on from the next number
// after the paper change.
TEST_F(ControlTapeTest, PaperPulledDuringTheThirdReceiptThenContinued) {
    // This printer is used instead of the emulator because it can run out of paper at an exact
    // point of the text.
    PaperPullPrinter printer;
    ASSERT_TRUE(printer.line().ok());
    PrinterPort port(printer.line().slaveName());
    port.ensureOpen();
    ASSERT_TRUE(port.isOpen());
    // The worker is built directly, with the core's archive but a port of its own. Going through
    // the dispatch would print on the emulator.
    ReportsWorker worker(core.archive(), port);
    CoreTransaction tape{CommandCode::kPrintControlTape, 0, header()};

    // "ФД 7" stands in the title line of the third receipt, so the paper ends when that receipt
    // has only just begun. The line carries the printer's own encoding, so texts searched in it go
    // through cp, unlike those compared with the emulator's paper files.
    printer.pullAfter(cp("ФД 7"));
    const CoreApiResult pulled = worker.printControlTape(tape);
    EXPECT_EQ(pulled.status, StatusCode::kPaperOut);
    EXPECT_EQ(pulled.data, u32(5));
    EXPECT_NE(printer.printed().find(cp("ПРОДАЖА ЧЕК 2")), std::string::npos);
    // The item name would come after the title. Its absence shows that the worker asked for the
    // status again between the two and stopped.
    EXPECT_EQ(printer.printed().find("Milk\n", printer.printed().find(cp("ФД 7"))),
              std::string::npos)
        << "nothing of receipt 7 after its first print job";

    printer.pullAfter("");
    // The failed print left the paper-out flag set in the shared status. New paper in this printer
    // does not clear it, so the test does.
    FrStatus::setFlags(FrStatus::kPaperOut, false);
    // Continues from 5 + 1 = 6. That is the cash-out, so the first receipt on the new paper is 7,
    // printed again from its beginning.
    tape.data = withData(header(), u32(le::get32(pulled.data.data()) + 1));
    const CoreApiResult continued = worker.printControlTape(tape);
    EXPECT_EQ(continued.status, StatusCode::kOk);
    EXPECT_TRUE(continued.data.empty());
    const std::string text = printer.printed();
    EXPECT_NE(text.find(cp("(ПРОДОЛЖЕНИЕ)")), std::string::npos);
    EXPECT_NE(text.find(cp("ВОЗВРАТ ПРОДАЖИ ЧЕК 3")), std::string::npos);
    // Receipt 2 was printed whole before the paper change and must not appear twice. pullAfter
    // emptied the record, so its earlier print is not found here.
    EXPECT_EQ(text.find(cp("ПРОДАЖА ЧЕК 2")), std::string::npos);

    // Out of paper in the first receipt: no receipt was printed whole.
    printer.pullAfter(cp("ФД 3"));
    tape.data = header();
    const CoreApiResult first = worker.printControlTape(tape);
    EXPECT_EQ(first.status, StatusCode::kPaperOut);
    // Zero says that the receipts had begun but none was finished. Adding one as above gives 1,
    // which is not past the shift open, so the next request would start a fresh tape.
    EXPECT_EQ(first.data, u32(0));
    // Before the first receipt is reached, the answer carries nothing.
    printer.pullAfter(cp("КОНТРОЛЬНАЯ"));
    // Cleared again because the run above ended without paper; otherwise the old flag, not the new
    // trigger, could decide the answer.
    FrStatus::setFlags(FrStatus::kPaperOut, false);
    const CoreApiResult early = worker.printControlTape(tape);
    EXPECT_EQ(early.status, StatusCode::kPaperOut);
    // Empty data differs from zero: the paper ended in the heading, before the list of receipts
    // was begun.
    EXPECT_TRUE(early.data.empty());
}

}  // namespace
