#include "core/coreworker.h"

#include "core/frstatus.h"

namespace {
constexpr int kUnknownCommand = 10;
}  // namespace

CoreWorker::CoreWorker() = default;

void CoreWorker::startUp() {
    FrStatus::resetStatus();
}

CoreApiResult CoreWorker::dispatchCommand(const CoreTransaction& transaction) {
    auto it = handlers_.find(transaction.code);
    if (it == handlers_.end()) {
        return CoreApiResult(kUnknownCommand);
    }
    return it->second(*this, transaction);
}

bool CoreWorker::serveOne() {
    CoreTransaction transaction;
    if (!queue_.take(transaction)) {
        return false;
    }
    CoreApiResult result = dispatchCommand(transaction);
    result.id = transaction.id;
    queue_.postResult(result);
    return true;
}
