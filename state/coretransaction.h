#pragma once

#include "codec/bytes.h"

#include <cstdint>
#include <utility>

// One host command on its way from the host link to the core.
struct CoreTransaction {
    std::uint32_t code = 0;
    std::uint32_t id = 0;
    Bytes data;
};

// The core's answer to one transaction. Status 0 is success; a default
// result is the "not answered" status 255.
struct CoreApiResult {
    CoreApiResult() = default;
    explicit CoreApiResult(std::int32_t status_, Bytes data_ = {})
        : status(status_), data(std::move(data_)) {}

    std::int32_t status = 255;
    std::uint32_t id = 0;
    Bytes data;
};

// An intermediate message about a running transaction. Nothing in the
// register sends one yet; the queue carries them for hosts that may.
struct CoreApiNotification {
    std::uint32_t id = 0;
    Bytes data;
};
