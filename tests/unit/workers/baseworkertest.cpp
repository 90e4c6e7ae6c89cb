#include "codec/statuscode.h"
#include "platform/buildconfig.h"
#include "state/frstatus.h"
#include "stores/cashiertable.h"
#include "workers/baseworker.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/processstate.h"
#include "support/tempboard.h"
#include "support/testboard.h"

namespace {

using testing_support::TempBoard;

Bytes request(std::uint8_t number, std::uint32_t password, const Bytes& rest = {}) {
    Bytes data{number};
    le::append32(data, password);
    data.insert(data.end(), rest.begin(), rest.end());
    return data;
}

class BaseWorkerLogin : public ::testing::Test {
  protected:
    void SetUp() override {
        testing_support::resetProcessState();
        ASSERT_TRUE(prepareCashiers());
    }
    void TearDown() override { testing_support::resetProcessState(); }

    TempBoard board;
};

struct LoginCase {
    const char* name;
    Bytes data;
    std::int32_t status;
};

class BaseWorkerLoginTest : public BaseWorkerLogin,
                            public ::testing::WithParamInterface<LoginCase> {};

TEST_P(BaseWorkerLoginTest, StatusOfTheHeader) {
    EXPECT_EQ(BaseWorker::login(GetParam().data).status, GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, BaseWorkerLoginTest,
    ::testing::Values(LoginCase{"empty", {}, 19}, LoginCase{"fourBytes", {20, 30, 0, 0}, 19},
                      LoginCase{"number0", request(0, FISCAL_ADMIN_PASSWORD_VALUE), 19},
                      LoginCase{"number21", request(21, FISCAL_ADMIN_PASSWORD_VALUE), 19},
                      LoginCase{"wrongPassword", request(20, FISCAL_ADMIN_PASSWORD_VALUE + 1), 18},
                      LoginCase{"unsetCashier", request(3, 0), 18},
                      LoginCase{"administrator", request(20, FISCAL_ADMIN_PASSWORD_VALUE), 0}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(BaseWorkerLogin, SuccessGivesTheCashierAndTheRest) {
    const BaseWorker::LoginResult result =
        BaseWorker::login(request(20, FISCAL_ADMIN_PASSWORD_VALUE, {0xAA, 0xBB}));
    ASSERT_EQ(result.status, StatusCode::kOk);
    EXPECT_EQ(result.cashier.number, 20);
    EXPECT_EQ(result.cashier.rights, Rights::kAdministrator);
    EXPECT_EQ(result.rest, (Bytes{0xAA, 0xBB}));
}

TEST_F(BaseWorkerLogin, WrongPasswordStillYieldsTheRecord) {
    const BaseWorker::LoginResult result =
        BaseWorker::login(request(20, 1 + FISCAL_ADMIN_PASSWORD_VALUE));
    EXPECT_EQ(result.status, StatusCode::kLoginFailed);
    EXPECT_EQ(result.cashier.rights, Rights::kAdministrator);
}

class BaseWorkerClock : public ::testing::Test {
  protected:
    void SetUp() override { testing_support::resetProcessState(); }
    void TearDown() override { testing_support::resetProcessState(); }
};

TEST_F(BaseWorkerClock, BuildTimeIsTheThirdOfAugust2022) {
    // 2022-08-03 09:29:39 in UTC; local time is within a day of it.
    constexpr std::int64_t kUtc = 1659518979;
    EXPECT_LE(std::llabs(BaseWorker::buildTime() - kUtc), 14 * 3600);
}

TEST_F(BaseWorkerClock, ClockMustNotBeBehindTheBuildTime) {
    const std::int64_t built = BaseWorker::buildTime();
    EXPECT_FALSE(BaseWorker::checkClock(built - 1));
    EXPECT_TRUE(BaseWorker::checkClock(built));
    EXPECT_FALSE(BaseWorker::checkClock(0));
}

TEST_F(BaseWorkerClock, ClockMustNotBeBehindTheLastDocument) {
    const std::int64_t lastDocument = BaseWorker::buildTime() + 86400;
    FrStatus::setLastDocumentTime(static_cast<std::uint32_t>(lastDocument));
    EXPECT_FALSE(BaseWorker::checkClock(lastDocument - 1));
    EXPECT_TRUE(BaseWorker::checkClock(lastDocument));

    testing_support::TestBoard board;
    platform::ScopedBoard scoped{board};
    board.setNow(lastDocument - 1);
    EXPECT_FALSE(BaseWorker::checkClock());
    board.setNow(lastDocument + 60);
    EXPECT_TRUE(BaseWorker::checkClock());
}

}  // namespace
