/*
 * Drives the configuration commands through CoreWorker's dispatch against a temporary board and
 * checks the status, the answer bytes, the files and the state in memory. SetUp clears the
 * process-wide caches, fixes the clock and writes a staff of cashiers whose rights differ, so a
 * test can pick a login with just the right it needs. Requests are mostly built from a header of
 * cashier number and password followed by the command's own bytes. A snapshot of the files before
 * and after shows whether a command changed anything, and write failures are produced by
 * installing FailingWrites for one path.
 */
#include "codec/commandcode.h"
#include "codec/statuscode.h"
#include "core/configworker.h"
#include "core/coreworker.h"
#include "platform/boardfile.h"
#include "platform/buildconfig.h"
#include "state/frsettings.h"
#include "state/frstatus.h"
#include "state/printersettings.h"
#include "state/printstyle.h"
#include "stores/cashiertable.h"
#include "stores/discounttable.h"
#include "stores/sectiontable.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/tempboard.h"

namespace {

using testing_support::TempBoard;

// Comes from the build configuration, so the tests must not assume a number; kAdmin + 1 serves as
// a wrong password.
constexpr std::uint32_t kAdmin = FISCAL_ADMIN_PASSWORD_VALUE;
// "ЦТО", the administrator's name on a fresh register.
const std::string kAdministratorName = "\x96\x92\x8E";

// Cashiers of the fixture, each with the rights its name says.
constexpr std::uint8_t kClerk = 3;          // sales only
constexpr std::uint8_t kTableKeeper = 4;    // both table rights, no configuration right
constexpr std::uint8_t kConfigurator = 5;   // the configuration right only
constexpr std::uint8_t kDeputy = 6;         // every right, but not the administrator
constexpr std::uint8_t kCashierKeeper = 7;  // the cashier table only
constexpr std::uint8_t kGoodsKeeper = 8;    // the section and discount tables only

// Clerk 3 gets 300, deputy 6 gets 600, so the staff logins differ; the administrator keeps the
// password the register was prepared with.
std::uint32_t passwordOf(std::uint8_t number) {
    return number == Cashier::kAdministratorNumber ? kAdmin : 100u * number;
}

// The login that opens a request: one byte of number and four of password, low byte first. Cashier
// 3 with password 300 gives 03 2C 01 00 00.
Bytes header(std::uint8_t number, std::uint32_t password) {
    Bytes data{number};
    le::append32(data, password);
    return data;
}

Bytes header(std::uint8_t number) {
    return header(number, passwordOf(number));
}

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes u32(std::uint32_t value) {
    Bytes out;
    le::append32(out, value);
    return out;
}

Cashier cashier(std::uint8_t number, std::uint16_t rights, std::string name,
                std::uint32_t password) {
    Cashier c;
    c.number = number;
    c.rights = rights;
    c.name = std::move(name);
    c.password = password;
    return c;
}

Discount discount(std::uint8_t number, std::uint32_t kind, std::int64_t value, std::string name) {
    Discount d;
    d.number = number;
    d.kind = kind;
    d.value = value;
    d.name = std::move(name);
    return d;
}

// Fails every write to one board file, as a full or broken medium would.
class FailingWrites : public platform::WriteFaults {
  public:
    explicit FailingWrites(std::string boardPath) : boardPath_(std::move(boardPath)) {}
    // Only the chosen path gets ENOSPC, the error for a full medium; other paths get no error, so
    // a test can break one file and still rely on the rest.
    Verdict beforeWrite(std::string_view boardPath, std::int64_t, std::size_t) override {
        return boardPath == boardPath_ ? Verdict{0, ENOSPC} : Verdict{0, 0};
    }

  private:
    std::string boardPath_;
};

// A freshly started register on a fresh board with a fixed clock: the tables
// prepared as the start-up prepares them, plus a few cashiers with chosen
// rights. Every command goes through the dispatch, as from the host.
class ConfigWorkerTest : public ::testing::Test {
  protected:
    static constexpr std::int64_t kNow = 1767225600;  // 2026-01-01 00:00:00 UTC

    // The order matters: the old state is dropped before the tables are loaded, or records of the
    // previous test's board could be served. The staff is then written straight to the store, not
    // through the commands under test.
    void SetUp() override {
        forgetState();
        board_.setNow(kNow);
        ASSERT_TRUE(prepareCashiers());
        ASSERT_TRUE(loadSections());
        ASSERT_TRUE(loadDiscounts());
        const struct {
            std::uint8_t number;
            std::uint16_t rights;
        } staff[] = {
            {kClerk, Rights::kSales},
            {kTableKeeper, Rights::kCashierTable | Rights::kGoodsTables},
            {kConfigurator, Rights::kConfiguration},
            {kDeputy, Rights::kAdministrator},
            {kCashierKeeper, Rights::kCashierTable},
            {kGoodsKeeper, Rights::kGoodsTables},
        };
        for (const auto& member : staff) {
            ASSERT_TRUE(writeCashier(cashier(member.number, member.rights,
                                             "Cashier " + std::to_string(member.number),
                                             passwordOf(member.number))));
        }
    }

    // Runs again after the test, because the caches outlive the fixture and its board.
    void TearDown() override { forgetState(); }

    // This state is held outside the fixture, so a new board alone does not give a fresh register.
    // The paper width is reset here too, as a printer setting command changes it in memory.
    static void forgetState() {
        FrStatus::resetStatus();
        forgetCashiers();
        forgetSections();
        forgetDiscounts();
        forgetFrSettings();
        setDefaultPaperWidth(kInitialDefaultPaperWidth);
    }

    // Builds one transaction and hands it to the dispatch, so the lookup of the command is covered
    // along with its work. The id is fixed, as no test here looks at it.
    CoreApiResult run(std::uint8_t code, const Bytes& data) {
        CoreTransaction transaction;
        transaction.code = code;
        transaction.id = 7;
        transaction.data = data;
        return core_.dispatchCommand(transaction);
    }

    // Every file that a configuration command may change, as it is now.
    std::vector<Bytes> files() const {
        std::vector<Bytes> out;
        for (const char* path : {kCashiersPath, kSectionsPath, kDiscountsPath, kFrSettingsPath,
                                 kPrinterSettingsPath, "/sim/clock_offset"}) {
            // A missing file gets a marker of its own, so a command that creates a file shows up
            // as a change just as one that alters it.
            out.push_back(board_.exists(path) ? board_.readFile(path) : toBytes("(none)"));
        }
        return out;
    }

    Cashier storedCashier(int number) const {
        Cashier c;
        EXPECT_TRUE(readCashier(number, c));
        return c;
    }

    TempBoard board_;
    CoreWorker core_;
};

// ---------------------------------------------------------------- refusals

struct Refusal {
    const char* name;
    std::uint8_t code;
    Bytes data;
    std::int32_t status;
    Bytes answer;
};

// The refusals share one board. Where two checks could refuse, the expected status fixes the
// order: a clerk without table rights asking for kind 4 gets kUnknownSetting, not kNoRight.
TEST_F(ConfigWorkerTest, RefusalsAnswerTheirStatusAndChangeNothing) {
    const Bytes sectionImage5 = sectionImage(Section(5, "Bakery"));
    const Bytes administrator = cashierImage(cashier(20, Rights::kAdministrator, "New", 1234));
    const Bytes shortSection(sectionImage5.begin(), sectionImage5.end() - 1);
    Bytes section0 = sectionImage5;
    // Byte 0 of the image is the record number, and 0 is not a valid one.
    section0[0] = 0;
    // The build time itself is accepted, as a later test shows, so this is the latest time that is
    // still refused.
    const std::uint32_t beforeBuild = static_cast<std::uint32_t>(BaseWorker::buildTime() - 1);

    using namespace CommandCode;
    using namespace StatusCode;
    // A missing kind byte is handled as a kind that needs the goods right: without it the answer
    // is kNoRight, with it a read gives kBadCashierHeader and a write kUnknownSetting. The
    // deputy's case shows that the administrator's record is guarded by the number of the login,
    // since the deputy holds every right and is still refused.
    const Refusal cases[] = {
        // Every command but the clock query begins with the login.
        {"read: no header", kReadTableRecord, {}, kBadCashierHeader, {}},
        {"read: four header bytes", kReadTableRecord, {20, 1, 2, 3}, kBadCashierHeader, {}},
        {"read: cashier 21",
         kReadTableRecord,
         concat(header(21, kAdmin), {2, 1}),
         kBadCashierHeader,
         {}},
        {"read: wrong password",
         kReadTableRecord,
         concat(header(20, kAdmin + 1), {2, 1}),
         kLoginFailed,
         {}},
        {"read: unset cashier", kReadTableRecord, concat(header(9, 0), {2, 1}), kLoginFailed, {}},
        {"set clock: wrong password",
         kSetClock,
         concat(header(20, kAdmin + 1), u32(kNow)),
         kLoginFailed,
         {}},
        {"read setting: no header", kReadSetting, {1}, kBadCashierHeader, {}},
        {"write printer setting: wrong password",
         kWritePrinterSetting,
         concat(header(20, kAdmin + 1), {1, 80}),
         kLoginFailed,
         {}},

        // Table commands: the kind first, then the kind's right.
        {"read: kind 4 without any table right",
         kReadTableRecord,
         concat(header(kClerk), {4, 1}),
         kUnknownSetting,
         {}},
        {"read: kind 0 as administrator",
         kReadTableRecord,
         concat(header(20), {0, 1}),
         kUnknownSetting,
         {}},
        {"read: no kind without the goods right",
         kReadTableRecord,
         header(kCashierKeeper),
         kNoRight,
         {}},
        {"read: no kind with the goods right",
         kReadTableRecord,
         header(kGoodsKeeper),
         kBadCashierHeader,
         {}},
        {"read: cashiers without the cashier right",
         kReadTableRecord,
         concat(header(kGoodsKeeper), {1, 1}),
         kNoRight,
         {}},
        {"read: sections without the goods right",
         kReadTableRecord,
         concat(header(kCashierKeeper), {2, 1}),
         kNoRight,
         {}},
        {"read: discounts without the goods right",
         kReadTableRecord,
         concat(header(kCashierKeeper), {3, 1}),
         kNoRight,
         {}},
        {"read: kind without a number",
         kReadTableRecord,
         concat(header(20), {2}),
         kBadCashierHeader,
         {}},
        {"read: section 21", kReadTableRecord, concat(header(20), {2, 21}), kNotFound, {}},
        {"read: section 0", kReadTableRecord, concat(header(20), {2, 0}), kNotFound, {}},
        {"read: cashier 21", kReadTableRecord, concat(header(20), {1, 21}), kNotFound, {}},
        {"read: discount 21", kReadTableRecord, concat(header(20), {3, 21}), kNotFound, {}},

        // Writes echo what followed the kind byte, or the header when the
        // kind was never read.
        {"write: wrong password", kWriteTableRecord,
         concat(header(20, kAdmin + 1), concat({2}, sectionImage5)), kLoginFailed,
         concat({2}, sectionImage5)},
        {"write: cashier 0",
         kWriteTableRecord,
         concat(header(0, kAdmin), {2, 9}),
         kBadCashierHeader,
         {2, 9}},
        {"write: kind 4", kWriteTableRecord, concat(header(20), concat({4}, sectionImage5)),
         kUnknownSetting, sectionImage5},
        {"write: no kind with the goods right",
         kWriteTableRecord,
         header(kGoodsKeeper),
         kUnknownSetting,
         {}},
        {"write: no kind without the goods right", kWriteTableRecord, header(kClerk), kNoRight, {}},
        {"write: sections without the goods right", kWriteTableRecord,
         concat(header(kCashierKeeper), concat({2}, sectionImage5)), kNoRight, sectionImage5},
        {"write: short image", kWriteTableRecord, concat(header(20), concat({2}, shortSection)),
         kBadRequest, shortSection},
        {"write: image of section 0", kWriteTableRecord, concat(header(20), concat({2}, section0)),
         kBadRequest, section0},
        {"write: cashier image as a discount", kWriteTableRecord,
         concat(header(20), concat({3}, administrator)), kBadRequest, administrator},
        {"write: administrator by another cashier with every right", kWriteTableRecord,
         concat(header(kDeputy), concat({1}, administrator)), kNoRight, administrator},

        // The clock.
        {"set clock: no configuration right",
         kSetClock,
         concat(header(kTableKeeper), u32(kNow)),
         kNoRight,
         {}},
        {"set clock: three bytes",
         kSetClock,
         concat(header(kConfigurator), {1, 2, 3}),
         kBadRequest,
         {}},
        {"set clock: five bytes",
         kSetClock,
         concat(header(kConfigurator), {1, 2, 3, 4, 5}),
         kBadRequest,
         {}},
        {"set clock: before the build",
         kSetClock,
         concat(header(kConfigurator), u32(beforeBuild)),
         kClockBehind,
         {}},

        // Register settings.
        {"read setting: no number", kReadSetting, header(kClerk), kBadRequest, {}},
        {"read setting: 0", kReadSetting, concat(header(kClerk), {0}), kUnknownSetting, {}},
        {"read setting: 2", kReadSetting, concat(header(kClerk), {2}), kUnknownSetting, {}},
        {"write setting: no configuration right",
         kWriteSetting,
         concat(header(kClerk), {1, 1}),
         kNoRight,
         {}},
        {"write setting: number without a value",
         kWriteSetting,
         concat(header(kConfigurator), {1}),
         kBadRequest,
         {}},
        {"write setting: 2",
         kWriteSetting,
         concat(header(kConfigurator), {2, 1}),
         kUnknownSetting,
         {}},

        // Printer settings.
        {"read printer setting: no number", kReadPrinterSetting, header(kClerk), kBadRequest, {}},
        {"read printer setting: 3",
         kReadPrinterSetting,
         concat(header(kClerk), {3}),
         kUnknownSetting,
         {}},
        {"write printer setting: no configuration right",
         kWritePrinterSetting,
         concat(header(kClerk), {1, 80}),
         kNoRight,
         {}},
        {"write printer setting: number without a value",
         kWritePrinterSetting,
         concat(header(kConfigurator), {1}),
         kBadRequest,
         {}},
        {"write printer setting: 3",
         kWritePrinterSetting,
         concat(header(kConfigurator), {3, 1, 2, 3, 4}),
         kUnknownSetting,
         {}},
        {"write printer setting: flags of three bytes",
         kWritePrinterSetting,
         concat(header(kConfigurator), {2, 1, 2, 3}),
         kUnknownSetting,
         {}},
    };

    const std::vector<Bytes> before = files();
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        const CoreApiResult result = run(c.code, c.data);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.data, c.answer);
    }
    // Compared once after the loop, so a difference here does not say which request caused it; run
    // the cases singly to find out.
    EXPECT_EQ(files(), before);
    EXPECT_EQ(storedCashier(20).name, kAdministratorName);
    // The files alone would not show a setting changed in memory.
    EXPECT_EQ(defaultPaperWidth(), kInitialDefaultPaperWidth);
    EXPECT_EQ(board_.nowSeconds(), kNow);
}

// ---------------------------------------------------------------- tables

TEST_F(ConfigWorkerTest, WrittenRecordsReadBackAsTheirImages) {
    // The login is the table keeper, which has no configuration right, so the table rights are
    // shown to be enough. Discounts and sections share one right, the cashiers have another.
    const struct {
        const char* name;
        std::uint8_t kind;
        std::uint8_t number;
        Bytes image;
    } cases[] = {
        {"cashier", 1, 9, cashierImage(cashier(9, Rights::kSales | Rights::kReturns, "Anna", 909))},
        {"section", 2, 5, sectionImage(Section(5, "Bakery"))},
        {"discount", 3, 7, discountImage(discount(7, Discount::kPercentage, 1050, "Loyal"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CoreApiResult written = run(CommandCode::kWriteTableRecord,
                                          concat(header(kTableKeeper), concat({c.kind}, c.image)));
        EXPECT_EQ(written.status, StatusCode::kOk);
        // A write echoes the image without the kind byte, and a read gives the very same bytes.
        EXPECT_EQ(written.data, c.image);
        const CoreApiResult read =
            run(CommandCode::kReadTableRecord, concat(header(kTableKeeper), {c.kind, c.number}));
        EXPECT_EQ(read.status, StatusCode::kOk);
        EXPECT_EQ(read.data, c.image);
    }
    // The new cashier is on file and may log in.
    forgetCashiers();
    // With the cache dropped, the login of cashier 9 with password 909 has to find the record just
    // written. Reading a setting needs a login but no configuration right, which makes it a handy
    // probe.
    EXPECT_EQ(run(CommandCode::kReadSetting, concat(header(9, 909), {1})).status, StatusCode::kOk);
}

TEST_F(ConfigWorkerTest, FreshRecordsReadWithOnlyTheirNumber) {
    Bytes section(Section::kImageSize, 0);
    // A section never written is all zeros but for its number in byte 0.
    section[0] = 12;
    EXPECT_EQ(run(CommandCode::kReadTableRecord, concat(header(kGoodsKeeper), {2, 12})).data,
              section);
    const CoreApiResult unset =
        run(CommandCode::kReadTableRecord, concat(header(kGoodsKeeper), {3, 7}));
    EXPECT_EQ(unset.status, StatusCode::kOk);
    // An unset discount is still found and answered with kOk; the kind kNotSet is what tells it
    // apart.
    EXPECT_EQ(unset.data, discountImage(discount(7, Discount::kNotSet, 0, "")));
    const CoreApiResult clerk =
        run(CommandCode::kReadTableRecord, concat(header(kCashierKeeper), {1, 19}));
    EXPECT_EQ(clerk.data, cashierImage(cashier(19, 0, "", 0)));
}

TEST_F(ConfigWorkerTest, OnlyTheAdministratorReadsTheAdministratorsPassword) {
    const Bytes full =
        cashierImage(cashier(20, Rights::kAdministrator, kAdministratorName, kAdmin));
    Bytes hidden = full;
    // Bytes 3 to 6 of a cashier image hold the password. Only these four are zeroed for other
    // readers; number, rights and name stay visible.
    std::fill(hidden.begin() + 3, hidden.begin() + 7, 0);

    // Two readers, one with every right and one with the cashier table only, get the hidden form,
    // so no right opens the password. It is hidden for record 20 alone: the deputy's 600 is still
    // readable.
    const struct {
        const char* name;
        std::uint8_t reader;
        std::uint8_t record;
        Bytes image;
    } cases[] = {
        {"administrator reads itself", 20, 20, full},
        {"cashier with every right reads the administrator", kDeputy, 20, hidden},
        {"cashier table keeper reads the administrator", kCashierKeeper, 20, hidden},
        {"other passwords stay readable", kCashierKeeper, kDeputy,
         cashierImage(cashier(kDeputy, Rights::kAdministrator, "Cashier 6", passwordOf(kDeputy)))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CoreApiResult read =
            run(CommandCode::kReadTableRecord, concat(header(c.reader), {1, c.record}));
        EXPECT_EQ(read.status, StatusCode::kOk);
        EXPECT_EQ(read.data, c.image);
    }
    // The hidden password is not a zero on file: the administrator still
    // logs in with the real one.
    forgetCashiers();
    EXPECT_EQ(storedCashier(20).password, kAdmin);
}

// An empty name and a password of 0 mean keep what is stored, and the rights sent are replaced by
// kAdministrator in either case. A record sent with sales rights, no name and password 0 is
// therefore stored with the old name and kAdmin.
TEST_F(ConfigWorkerTest, AdministratorRecordKeepsNameAndPasswordAndGetsEveryRight) {
    const struct {
        const char* name;
        Cashier sent;
        Cashier stored;
    } cases[] = {
        {"empty name, password 0, few rights", cashier(20, Rights::kSales, "", 0),
         cashier(20, Rights::kAdministrator, kAdministratorName, kAdmin)},
        {"new name and password", cashier(20, 0, "Boss", 4242),
         cashier(20, Rights::kAdministrator, "Boss", 4242)},
    };
    // The cases depend on their order: the second changes the password to 4242, which the checks
    // after the loop rely on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes image = cashierImage(c.sent);
        // The administrator logs in with the password of the moment.
        const Bytes login = header(20, storedCashier(20).password);
        const CoreApiResult written =
            run(CommandCode::kWriteTableRecord, concat(login, concat({1}, image)));
        EXPECT_EQ(written.status, StatusCode::kOk);
        // The echo is the image as sent, not the record as stored; only a new read shows the kept
        // name and the full rights.
        EXPECT_EQ(written.data, image);
        forgetCashiers();
        const Cashier stored = storedCashier(20);
        EXPECT_EQ(stored.rights, c.stored.rights);
        EXPECT_EQ(stored.name, c.stored.name);
        EXPECT_EQ(stored.password, c.stored.password);
    }
    // After the change the old password is refused and 4242 logs in.
    EXPECT_EQ(run(CommandCode::kReadSetting, concat(header(20, kAdmin), {1})).status,
              StatusCode::kLoginFailed);
    EXPECT_EQ(run(CommandCode::kReadSetting, concat(header(20, 4242), {1})).status,
              StatusCode::kOk);
}

TEST_F(ConfigWorkerTest, RecordThatCannotBeWrittenAnswers21AndKeepsTheOldOne) {
    // The old record must be in place before the faults are installed, or this write would fail as
    // well.
    ASSERT_TRUE(writeSection(Section(5, "Dairy")));
    const Bytes onFile = board_.readFile(kSectionsPath);
    const Bytes image = sectionImage(Section(5, "Bakery"));
    FailingWrites faults(kSectionsPath);
    // Declared after faults, so it is destroyed first and the faults object outlives its
    // installation.
    platform::ScopedWriteFaults installed(faults);

    const CoreApiResult written =
        run(CommandCode::kWriteTableRecord, concat(header(20), concat({2}, image)));
    EXPECT_EQ(written.status, StatusCode::kWriteFailed);
    // The image is echoed on failure too, so the status is what tells the host that nothing was
    // stored.
    EXPECT_EQ(written.data, image);
    EXPECT_EQ(board_.readFile(kSectionsPath), onFile);
    // Sections are served from the loaded table, so this shows that the failed write did not leave
    // the new record in memory.
    EXPECT_EQ(run(CommandCode::kReadTableRecord, concat(header(20), {2, 5})).data,
              sectionImage(Section(5, "Dairy")));
}

TEST_F(ConfigWorkerTest, RecordsThatCannotBeReadAnswer17) {
    // Cashiers are read from the file at each request; the logins below come
    // from the cache.
    ASSERT_EQ(run(CommandCode::kReadTableRecord, concat(header(20), {1, 1})).status,
              StatusCode::kOk);
    // The file now has three blank images: number 3 is the last that can be read, and 4 lies past
    // its end. The administrator's own record, number 20, is gone too, and the commands go on
    // working only because the login is cached.
    board_.writeFile(kCashiersPath, Bytes(Cashier::kImageSize * 3, 0));
    EXPECT_EQ(run(CommandCode::kReadTableRecord, concat(header(20), {1, 3})).status,
              StatusCode::kOk);
    EXPECT_EQ(run(CommandCode::kReadTableRecord, concat(header(20), {1, 4})).status,
              StatusCode::kNotFound);
    std::filesystem::remove(board_.path(kCashiersPath));
    EXPECT_EQ(run(CommandCode::kReadTableRecord, concat(header(20), {1, 1})).status,
              StatusCode::kNotFound);
    // Sections are served from the table that the start-up loaded.
    forgetSections();
    // Once the table is dropped, a read does not load it again but answers kNotFound.
    EXPECT_EQ(run(CommandCode::kReadTableRecord, concat(header(20), {2, 1})).status,
              StatusCode::kNotFound);
}

// ---------------------------------------------------------------- clock

TEST_F(ConfigWorkerTest, ClockQueryNeedsNoHeader) {
    // Empty data, a stray byte and a login with a wrong password are answered alike, so what the
    // host sends along makes no difference.
    for (const Bytes& data : {Bytes{}, Bytes{0xFF}, header(20, kAdmin + 1)}) {
        const CoreApiResult read = run(CommandCode::kReadClock, data);
        EXPECT_EQ(read.status, StatusCode::kOk);
        EXPECT_EQ(read.data, u32(static_cast<std::uint32_t>(kNow)));
    }
}

TEST_F(ConfigWorkerTest, ClockSetIsReadBackAndKeptByTheBoard) {
    // Both ends of the range are covered: the build time is the lowest value allowed, and
    // 0xFFFFFFFF the highest that four bytes can hold. 0x7FFFFFFF and 0x80000000 lie on either
    // side of the signed limit, where a signed 32-bit time would turn negative.
    const std::uint32_t cases[] = {static_cast<std::uint32_t>(kNow + 3600),
                                   static_cast<std::uint32_t>(BaseWorker::buildTime()), 0x7FFFFFFFu,
                                   0x80000000u, 0xFFFFFFFFu};
    for (const std::uint32_t t : cases) {
        SCOPED_TRACE(t);
        const CoreApiResult set =
            run(CommandCode::kSetClock, concat(header(kConfigurator), u32(t)));
        EXPECT_EQ(set.status, StatusCode::kOk);
        EXPECT_EQ(set.data, u32(t));
        EXPECT_EQ(run(CommandCode::kReadClock, {}).data, u32(t));
        // A board started afresh on the same root runs at the new time.
        const testing_support::TestBoard restarted(board_.root());
        // The new board was given no fixed time here, so its clock may run on between start and
        // check; two seconds of leeway cover that.
        EXPECT_NEAR(static_cast<double>(restarted.nowSeconds()), static_cast<double>(t), 2.0);
    }
}

TEST_F(ConfigWorkerTest, ClockMayMeetButNotGoBehindTheLastDocument) {
    // The times are unsigned: past January 2038 the check compares them as
    // before, up to the last second the clock holds.
    const std::uint32_t lastDocuments[] = {static_cast<std::uint32_t>(kNow + 86400), 0x80000000u,
                                           0xFFFFFFFFu};
    for (const std::uint32_t lastDocument : lastDocuments) {
        SCOPED_TRACE(lastDocument);
        const std::int64_t clockBefore = board_.nowSeconds();
        FrStatus::setLastDocumentTime(lastDocument);
        // One second behind is refused and the same second is accepted. In the first round the
        // last document is at kNow + 86400: kNow + 86399 gives kClockBehind, kNow + 86400 gives
        // kOk.
        EXPECT_EQ(run(CommandCode::kSetClock, concat(header(kConfigurator), u32(lastDocument - 1)))
                      .status,
                  StatusCode::kClockBehind);
        EXPECT_EQ(board_.nowSeconds(), clockBefore);
        // The offset file appears with the first time accepted. In round one the clock is still
        // kNow and no file may exist after the refusal; later rounds find the one written before.
        EXPECT_EQ(board_.exists("/sim/clock_offset"), clockBefore != kNow);
        EXPECT_EQ(
            run(CommandCode::kSetClock, concat(header(kConfigurator), u32(lastDocument))).status,
            StatusCode::kOk);
        EXPECT_EQ(board_.nowSeconds(), lastDocument);
    }
}

TEST_F(ConfigWorkerTest, ClockTheBoardCannotSetAnswers8) {
    // With a plain file where the board keeps its state, the clock cannot be
    // set.
    board_.writeFile("/sim", toBytes("not a directory"));
    // The time is valid in itself, so that only the board's failure can cause the status.
    const CoreApiResult set =
        run(CommandCode::kSetClock, concat(header(kConfigurator), u32(kNow + 60)));
    EXPECT_EQ(set.status, StatusCode::kNotExecuted);
    EXPECT_EQ(set.data, Bytes{});
    // The host still reads the old time, so a failed set leaves no trace in the running clock.
    EXPECT_EQ(run(CommandCode::kReadClock, {}).data, u32(static_cast<std::uint32_t>(kNow)));
}

// ---------------------------------------------------------------- settings

TEST_F(ConfigWorkerTest, RegisterSettingIsWrittenThroughAndReadFromTheFile) {
    // Bytes{0} is a list of one zero byte, not an empty value: a fresh register reports mode 0.
    EXPECT_EQ(run(CommandCode::kReadSetting, concat(header(kClerk), {1})).data, Bytes{0});
    // The setting number 1, its value 1, and a surplus 9 that is ignored: the file ends up with
    // one byte.
    const CoreApiResult written =
        run(CommandCode::kWriteSetting, concat(header(kConfigurator), {1, 1, 9}));
    EXPECT_EQ(written.status, StatusCode::kOk);
    EXPECT_EQ(written.data, Bytes{});
    EXPECT_EQ(board_.readFile(kFrSettingsPath), Bytes{1});
    EXPECT_TRUE(currentFrSettings().roundsHalfToEven());
    EXPECT_EQ(run(CommandCode::kReadSetting, concat(header(kClerk), {1})).data, Bytes{1});

    // A read looks at the file again, not only at the copy.
    board_.writeFile(kFrSettingsPath, {7});
    // The 7 is passed on as found in the file, and the read also refreshes the copy in memory,
    // which the last check sees.
    const CoreApiResult read = run(CommandCode::kReadSetting, concat(header(kClerk), {1}));
    EXPECT_EQ(read.status, StatusCode::kOk);
    EXPECT_EQ(read.data, Bytes{7});
    EXPECT_EQ(currentFrSettings().roundingMode, 7);
}

TEST_F(ConfigWorkerTest, PrinterSettingsAreSavedAndThePaperWidthTakesEffectAtOnce) {
    const CoreApiResult width =
        run(CommandCode::kWritePrinterSetting, concat(header(kConfigurator), {1, 80}));
    EXPECT_EQ(width.status, StatusCode::kOk);
    EXPECT_EQ(width.data, Bytes{});
    // No restart or reload lies between the command and this check: the write changes the width in
    // memory along with the file.
    EXPECT_EQ(defaultPaperWidth(), 80);
    EXPECT_FALSE(PrintStyle::defaultStyle().isNarrowPaper());

    EXPECT_EQ(run(CommandCode::kWritePrinterSetting,
                  concat(header(kConfigurator), {2, 0x04, 0x03, 0x02, 0x01}))
                  .status,
              StatusCode::kOk);
    // Width and flags share one file, width first. The flags keep the order in which they were
    // sent, and writing them has left the width at 80.
    EXPECT_EQ(board_.readFile(kPrinterSettingsPath), (Bytes{80, 0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(run(CommandCode::kReadPrinterSetting, concat(header(kClerk), {1})).data, Bytes{80});
    EXPECT_EQ(run(CommandCode::kReadPrinterSetting, concat(header(kClerk), {2})).data,
              (Bytes{0x04, 0x03, 0x02, 0x01}));

    // Reads come from the file, which another program may have changed.
    board_.writeFile(kPrinterSettingsPath, {58});
    // The file is now one byte long: the width is read from it, and the missing flags count as
    // zero instead of failing the read.
    EXPECT_EQ(run(CommandCode::kReadPrinterSetting, concat(header(kClerk), {1})).data, Bytes{58});
    EXPECT_EQ(run(CommandCode::kReadPrinterSetting, concat(header(kClerk), {2})).data,
              (Bytes{0, 0, 0, 0}));
}

// A save that fails must not be answered as success, and what the register
// goes on using must stay what the file holds.
TEST_F(ConfigWorkerTest, FailedSavesAnswer21AndKeepMemoryAsTheFile) {
    // The settings are first saved as 1 and 58, which differ from the 0 and 80 tried below.
    // Otherwise an unchanged memory could not be told from a changed one.
    ASSERT_EQ(run(CommandCode::kWriteSetting, concat(header(kConfigurator), {1, 1})).status,
              StatusCode::kOk);
    ASSERT_EQ(run(CommandCode::kWritePrinterSetting, concat(header(kConfigurator), {1, 58})).status,
              StatusCode::kOk);
    const std::vector<Bytes> before = files();

    const struct {
        const char* name;
        const char* path;
        std::uint8_t code;
        Bytes request;
    } cases[] = {
        {"rounding mode", kFrSettingsPath, CommandCode::kWriteSetting, {1, 0}},
        {"paper width", kPrinterSettingsPath, CommandCode::kWritePrinterSetting, {1, 80}},
        {"printer flags", kPrinterSettingsPath, CommandCode::kWritePrinterSetting, {2, 1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FailingWrites faults(c.path);
        // Lives for one turn of the loop, so the next case starts with these faults removed and
        // only its own path failing.
        platform::ScopedWriteFaults installed(faults);
        const CoreApiResult result = run(c.code, concat(header(kConfigurator), c.request));
        EXPECT_EQ(result.status, StatusCode::kWriteFailed);
        EXPECT_EQ(result.data, Bytes{});
        // Both values are checked in each case, so a failed save of one file may not disturb the
        // other setting either.
        EXPECT_EQ(currentFrSettings().roundingMode, 1);
        EXPECT_EQ(defaultPaperWidth(), 58);
    }
    EXPECT_EQ(files(), before);
}

}  // namespace

namespace {

// A name or a printed text holding a printer command (ESC @ resets the
// printer mid-receipt) is a bad record or a bad request: 22, and nothing of
// it is stored or sent to the printer. Tab and line feed are layout.
TEST_F(ConfigWorkerTest, TextsWithAControlByteAreRefusedAndNothingStoredOrPrinted) {
    // The byte is joined as a char, not as a C string, so a zero byte stays inside the text: Br,
    // 00, ead is six characters long.
    const auto named = [](char byte) { return std::string("Br") + byte + "ead"; };
    struct Table {
        std::uint8_t kind;
        std::function<Bytes(const std::string& name)> image;
    };
    // Each entry builds a record that is valid but for the name, so a refusal can only be due to
    // the byte in it.
    const Table tables[] = {
        {ConfigWorker::kCashierTable,
         [](const std::string& name) {
             return cashierImage(cashier(9, Rights::kSales, name, 900));
         }},
        {ConfigWorker::kSectionTable,
         [](const std::string& name) { return sectionImage(Section(5, name)); }},
        {ConfigWorker::kDiscountTable,
         [](const std::string& name) {
             return discountImage(discount(4, Discount::kPercentage, 500, name));
         }},
    };
    // The text command is sent without a login header: four style bytes, then the text.
    const Bytes styles = {0, 0, 0, 0};
    for (char bad : {'\x00', '\x07', '\x0D', '\x1B', '\x1F', '\x7F'}) {
        // A zero byte ends a record's fixed-width name, as its padding does:
        // the name is what comes before it.
        for (const Table& table : tables) {
            // Leaves the loop over the tables only; the print check below still runs for the zero
            // byte and expects a refusal, since a printed text is not padded to a fixed width.
            if (bad == '\0') {
                break;
            }
            const std::vector<Bytes> before = files();
            const Bytes image = table.image(named(bad));
            const CoreApiResult written = run(CommandCode::kWriteTableRecord,
                                              concat(header(20), concat({table.kind}, image)));
            EXPECT_EQ(written.status, StatusCode::kBadRequest)
                << "table " << int(table.kind) << " byte " << int(bad);
            EXPECT_EQ(files(), before) << "table " << int(table.kind) << " byte " << int(bad);
        }
        // Without the rule the text would reach the printer, which this
        // board does not have.
        const std::string text = "Total" + named(bad);
        EXPECT_EQ(run(CommandCode::kPrintFormattedText, concat(styles, toBytes(text))).status,
                  StatusCode::kBadRequest)
            << int(bad);
    }
    for (char layout : {'\t', '\n'}) {
        for (const Table& table : tables) {
            EXPECT_EQ(run(CommandCode::kWriteTableRecord,
                          concat(header(20), concat({table.kind}, table.image(named(layout)))))
                          .status,
                      StatusCode::kOk)
                << "table " << int(table.kind) << " byte " << int(layout);
        }
        // Any status but kBadRequest will do: the text passes the check, and with no printer on
        // this board the command need not succeed.
        EXPECT_NE(
            run(CommandCode::kPrintFormattedText, concat(styles, toBytes(named(layout)))).status,
            StatusCode::kBadRequest);
    }
    // The line feed is written last, so its name is the one on file, kept with the layout byte in
    // it.
    EXPECT_EQ(storedCashier(9).name, named('\n'));
}

}  // namespace
