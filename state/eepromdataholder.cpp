#include "state/eepromdataholder.h"

EepromDataHolder& EepromDataHolder::instance() {
    static EepromDataHolder holder;
    return holder;
}

ModelData EepromDataHolder::modelData() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return *model_;
}

void EepromDataHolder::setModelData(const ModelData& record) {
    std::lock_guard<std::mutex> lock(mutex_);
    *model_ = record;
}

RegData EepromDataHolder::regData() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return *reg_;
}

void EepromDataHolder::setRegData(const RegData& record) {
    std::lock_guard<std::mutex> lock(mutex_);
    *reg_ = record;
}

Bytes EepromDataHolder::deviceKey() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return key_;
}

void EepromDataHolder::setDeviceKey(const Bytes& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    key_ = key;
}

void EepromDataHolder::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    *model_ = ModelData();
    *reg_ = RegData();
    key_.clear();
}
