#pragma once

// The common base of the workers that serve core commands.
class BaseWorker {
  public:
    virtual ~BaseWorker() = default;
};
