#include "tools/frhost/serve/registerline.h"

#include "codec/commandcode.h"
#include "codec/statuscode.h"

#include <chrono>
#include <thread>

namespace frhost::serve {
namespace {

std::int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

RegisterLine::RegisterLine(LineOptions options) : options_(std::move(options)) {
    if (options_.requestSent) {
        client_.setRequestSentHook(options_.requestSent);
    }
}

bool RegisterLine::open(std::string& error) {
    if (!client_.isOpen() && !client_.open(options_.port, error)) {
        fault_ = error;
        return false;
    }
    return true;
}

bool RegisterLine::probe() {
    // A line that failed is opened again: a USB line pulled and put back is
    // another device behind the same path.
    std::string error;
    if (!open(error)) {
        return false;
    }
    client_.setTimeoutMs(options_.probeMs);
    // A resend is answered by the link itself and changes nothing.
    const CallResult answer = client_.resend();
    client_.setTimeoutMs(options_.timeoutMs);
    note(answer);
    return answering_;
}

bool RegisterLine::ready() {
    if (!answering_ && !probe()) {
        return false;
    }
    if (documentMayBeOpen_) {
        const CallResult cancelled = client_.cancelDocument();
        note(cancelled);
        if (!answering_) {
            return false;
        }
        // Cancelled, or there was nothing open: either way nothing is.
        documentMayBeOpen_ = false;
    }
    return true;
}

void RegisterLine::note(const CallResult& result) {
    if (result.error == CallError::Port) {
        // A USB line that was pulled must be opened again once it is back.
        client_.close();
    }
    answering_ = result.error != CallError::Port && result.error != CallError::Timeout;
    if (!answering_) {
        fault_ = result.message;
    }
}

std::optional<CallResult> RegisterLine::waitForStatus() {
    const std::int64_t deadline = steadyMs() + options_.recoveryWaitMs;
    while (true) {
        if (probe()) {
            CallResult status = client_.call(CommandCode::kRegisterStatus);
            note(status);
            if (status.ok()) {
                return status;
            }
        }
        if (steadyMs() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace frhost::serve
