#pragma once

#include "codec/bytes.h"
#include "records/modeldata.h"
#include "records/regdata.h"

#include <memory>
#include <mutex>

// The process-wide copies of the EEPROM records and the device key, shared by
// the core thread and the host-link thread. Readers get a snapshot taken under
// the holder's mutex, so a record is never seen half written.
class EepromDataHolder {
  public:
    static EepromDataHolder& instance();

    ModelData modelData() const;
    void setModelData(const ModelData& record);
    RegData regData() const;
    void setRegData(const RegData& record);
    Bytes deviceKey() const;
    void setDeviceKey(const Bytes& key);
    bool hasDeviceKey() const { return !deviceKey().empty(); }

    // Back to the fresh records and no key; for tests.
    void reset();

  private:
    EepromDataHolder() = default;

    mutable std::mutex mutex_;
    std::shared_ptr<ModelData> model_ = std::make_shared<ModelData>();
    std::shared_ptr<RegData> reg_ = std::make_shared<RegData>();
    Bytes key_;
};
