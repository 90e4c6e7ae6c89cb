#pragma once

#include "codec/bytes.h"
#include "codec/statuscode.h"
#include "records/cashier.h"

#include <cstddef>
#include <cstdint>

// The prefix of every request made in a cashier's name: the cashier number
// and the password (u32 LE).
struct CashierHeader {
    static constexpr std::size_t kSize = 5;

    std::uint8_t number = 0;
    std::uint32_t password = 0;
};

// The common base of the workers that serve core commands, with the two
// checks that many commands begin with.
class BaseWorker {
  public:
    struct LoginResult {
        Status status = StatusCode::kBadCashierHeader;
        // As far as the lookup got: a wrong password still yields the record.
        Cashier cashier;
        // The request data after the header.
        Bytes rest;
    };

    virtual ~BaseWorker() = default;

    // Logs in the cashier named by the request's header: 19 for a request
    // shorter than the header or a number outside 1 to 20, 18 when the
    // cashier is unknown, has another password or is not valid, else 0.
    [[nodiscard]] static LoginResult login(const Bytes& requestData);

    // Whether seconds is not behind the last document nor the time this
    // firmware was built: a clock set back would number documents out of
    // time order.
    [[nodiscard]] static bool checkClock(std::int64_t seconds);
    // The same for the board's clock now.
    [[nodiscard]] static bool checkClock();

    // The firmware's build time as local time, in seconds since the epoch.
    static std::int64_t buildTime();
};
