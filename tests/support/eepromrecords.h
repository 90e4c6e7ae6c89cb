#pragma once

#include "codec/bytes.h"
#include "records/modeldata.h"
#include "records/regdata.h"

#include <string>

namespace testing_support {

constexpr const char* kTestSerial = "0123456789";

// A factory record with a serial, sealed with key.
inline ModelData validModel(const Bytes& key, const std::string& serial = kTestSerial) {
    ModelData model;
    model.setSerialNumber(serial);
    model.computeCheck(key);
    return model;
}

// A registration record that passes every validity rule, sealed for the
// test serial and key; no tax rates.
inline RegData validReg(const Bytes& key) {
    RegData reg;
    reg.setRegNumber("0000000001012345");
    reg.setInn("7701234567");
    reg.setUserName("OOO Romashka");
    reg.setSettlementPlace("Shop 1");
    reg.setSettlementAddress("Moscow");
    reg.setRegDateTime(1700000000);
    reg.computeCheck(kTestSerial, key);
    return reg;
}

}  // namespace testing_support
