#pragma once

#include "codec/bytes.h"
#include "codec/documenttype.h"
#include "records/cashier.h"
#include "records/modeldata.h"
#include "records/regdata.h"

#include <cstdint>
#include <memory>
#include <string>

// What every fiscal document holds: its type, copies of the factory and
// registration records as they were when it was made, its shift, date and
// time, fiscal sign and cashier. Documents live on the heap under shared
// ownership and are never copied as values; clone makes a new one.
class BaseDocument {
  public:
    virtual ~BaseDocument() = default;
    BaseDocument(const BaseDocument&) = delete;
    BaseDocument& operator=(const BaseDocument&) = delete;

    // Signed, of a known type, and made by a cashier who may log in.
    virtual bool isComplete() const;
    virtual std::shared_ptr<BaseDocument> clone() const = 0;
    virtual bool verifySign(const Bytes& deviceKey, const std::string& serial) const = 0;
    virtual bool computeSign(const Bytes& deviceKey, const std::string& serial) = 0;
    virtual std::string title() const = 0;
    // The registration heading (when the data is valid), the title centred
    // and bold, and the cashier line.
    virtual Bytes printHeader() const;
    virtual Bytes printFooter(bool cut) const = 0;

    // Copies this document's fields into other when it is of the same type;
    // other is given back, unchanged when its type differs.
    std::shared_ptr<BaseDocument> copyTo(std::shared_ptr<BaseDocument> other) const;

    DocumentType type() const { return type_; }
    std::uint8_t typeByte() const { return toByte(type_); }
    const ModelData& modelData() const { return modelData_; }
    void setModelData(const ModelData& model) { modelData_ = model; }
    const RegData& regData() const { return regData_; }
    void setRegData(const RegData& reg) { regData_ = reg; }
    std::uint16_t shift() const { return shift_; }
    void setShift(std::uint16_t shift) { shift_ = shift; }
    std::uint32_t dateTime() const { return dateTime_; }
    void setDateTime(std::uint32_t value) { dateTime_ = value; }
    std::uint32_t fiscalSign() const { return fiscalSign_; }
    void setFiscalSign(std::uint32_t value) { fiscalSign_ = value; }
    const Cashier& cashier() const { return cashier_; }
    void setCashier(const Cashier& cashier) { cashier_ = cashier; }
    void setCashierName(std::string name) { cashier_.name = std::move(name); }

  protected:
    // Null records give a default factory record and an empty registration.
    BaseDocument(DocumentType type, const ModelData* model, const RegData* reg);

    // Copies the fields of this class and, in derived classes, their own;
    // other is of the same type, so of the same class.
    virtual void copyFieldsTo(BaseDocument& other) const;

    RegData& mutableRegData() { return regData_; }

  private:
    DocumentType type_;
    ModelData modelData_;
    RegData regData_;
    std::uint16_t shift_ = 0;
    std::uint32_t dateTime_ = 0;
    std::uint32_t fiscalSign_ = 0;
    Cashier cashier_;
};
