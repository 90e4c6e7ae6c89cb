#pragma once

#include "state/coretransaction.h"

#include <cstdint>

class CoreWorker;

// The core's commands: which worker serves a command code, and with which of
// its operations. The workers other than the core worker are made afresh for
// each command and gone when it returns, so that nothing outlives a command
// but the process-wide state and what the core worker owns.
namespace DispatchTable {

using Handler = CoreApiResult (*)(CoreWorker& core, const CoreTransaction& transaction);

// The handler of the command code, or nullptr for a code that no worker
// serves.
Handler find(std::uint32_t code);

}  // namespace DispatchTable
