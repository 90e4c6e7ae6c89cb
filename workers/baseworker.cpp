#include "workers/baseworker.h"

#include "platform/board.h"
#include "platform/localtime.h"
#include "state/frstatus.h"
#include "stores/cashiertable.h"

#include <algorithm>

#include <time.h>

namespace {

constexpr const char* kBuildTimeText = "Aug  3 2022 09:29:39";
constexpr const char* kBuildTimeFormat = "%b %d %Y %H:%M:%S";

std::int64_t parseBuildTime() {
    std::tm parts{};
    if (::strptime(kBuildTimeText, kBuildTimeFormat, &parts) == nullptr) {
        return 0;
    }
    return platform::LocalTime::secondsOf(parts).value_or(0);
}

// Read once, before the entry point runs, in the time zone the process
// starts with.
const std::int64_t kBuildTimeSeconds = parseBuildTime();

}  // namespace

BaseWorker::LoginResult BaseWorker::login(const Bytes& requestData) {
    LoginResult result;
    if (requestData.size() < CashierHeader::kSize) {
        return result;
    }
    CashierHeader header;
    header.number = requestData[0];
    header.password = le::get32(requestData.data() + 1);
    if (!Cashier::isNumber(header.number)) {
        return result;
    }
    if (!loginCashier(header.number, header.password, result.cashier)) {
        result.status = StatusCode::kLoginFailed;
        return result;
    }
    result.status = StatusCode::kOk;
    result.rest.assign(requestData.begin() + CashierHeader::kSize, requestData.end());
    return result;
}

bool BaseWorker::checkClock(std::int64_t seconds) {
    const std::int64_t lastDocument = FrStatus::getLastDocumentTime();
    return seconds >= std::max(lastDocument, buildTime());
}

bool BaseWorker::checkClock() {
    return checkClock(platform::board().nowSeconds());
}

std::int64_t BaseWorker::buildTime() {
    return kBuildTimeSeconds;
}
