#pragma once

#include "core/baseworker.h"
#include "core/coretransaction.h"
#include "core/processingqueue.h"

#include <cstdint>
#include <functional>
#include <map>

// What the core thread runs: owns the core's queue and turns each transaction
// taken from it into a result by the command code's row of the dispatch table.
class CoreWorker : public BaseWorker {
  public:
    using Handler = std::function<CoreApiResult(CoreWorker&, const CoreTransaction&)>;

    CoreWorker();
    ~CoreWorker() override = default;

    void startUp();
    CoreApiResult dispatchCommand(const CoreTransaction& transaction);

    // One round of the core loop: serve the oldest waiting transaction, if
    // any. Whether one was served.
    bool serveOne();

    CoreQueue& queue() { return queue_; }

  private:
    CoreQueue queue_;
    std::map<std::uint32_t, Handler> handlers_;
};
