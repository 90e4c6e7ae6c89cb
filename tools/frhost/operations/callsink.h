#pragma once

#include "tools/frhost/fields.h"
#include "tools/frhost/hostclient.h"

#include <string>

namespace frhost {

// Where the answers of an operation's calls go: the command line prints
// them, the service builds its reply of them. Each call's failure or
// refusal is reported by the sink, in its own form, and ends the
// operation.
class CallSink {
  public:
    virtual ~CallSink() = default;

    // A call whose decoded answer is the operation's output. Under group,
    // the fields are kept apart: "shift" names a block of its own, and a
    // group ending in "[]" is one entry of a list. False when the call
    // failed, was refused or its answer had not the command's shape.
    virtual bool show(const CallResult& result, const Decoder& decode,
                      const std::string& group) = 0;
    // A call that must succeed, whose answer the operation reads itself
    // and nobody is shown.
    virtual bool check(const CallResult& result, const Decoder& decode) = 0;
    // What the register sent cannot be used: the operation ends here.
    virtual void unusable(const std::string& message) = 0;
};

}  // namespace frhost
