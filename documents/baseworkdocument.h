#pragma once

#include "codec/bytes.h"
#include "codec/tagrecord.h"
#include "codec/tags.h"
#include "documents/basedocument.h"
#include "records/docdescriptor.h"
#include "records/documentenvironment.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// A document the register numbers, signs and stores: the life cycle that
// the documents worker drives (begin, addTag, finish), the seal the SD
// archive applies, the stored form as tag records and the reading back.
// Operations give status codes (codec/statuscode.h).
class BaseWorkDocument : public BaseDocument {
  public:
    static constexpr std::size_t kMaxStoredSize = 4096;
    static constexpr std::size_t kCloseAnswerSize = 12;

    bool isComplete() const override;
    bool verifySign(const Bytes& deviceKey, const std::string& serial) const override;
    bool computeSign(const Bytes& deviceKey, const std::string& serial) override;
    // The requisites, date and time, document number and model, and the
    // fiscal sign line, which ends with the cut when asked for.
    Bytes printFooter(bool cut) const override;

    // Numbered, with valid factory and registration records.
    virtual bool canOpen() const;
    // hostData: an optional length byte and the cashier's name. 39 when the
    // name is shorter than announced (the cashier then stays as it was).
    virtual std::int32_t begin(const Bytes& hostData);
    // Takes only the cashier name (11021); 34 for any other tag. printText
    // gets what is to be printed at once, if anything.
    virtual std::int32_t addTag(const TagRecord& record, Bytes& printText);
    // now is the register's clock; missingTag is set with status 37.
    virtual std::int32_t finish(std::uint32_t now, const Bytes& deviceKey, const Bytes& hostData,
                                tag::Number& missingTag) = 0;
    // Number, fiscal sign and date and time.
    virtual Bytes closeAnswer() const;
    virtual Bytes stateSummary() const;
    // Reads one record of the stored form back; unknown tags are logged.
    virtual void setStoredTag(const TagRecord& record);
    virtual std::shared_ptr<DocDescriptor> makeDescriptor() const;
    // The type byte and the header records, then the class's own records.
    virtual Bytes toStored() const;
    virtual std::size_t maxStoredSize() const { return kMaxStoredSize; }
    // The bytes the fiscal sign covers after the device key and serial; they
    // always carry a fiscal sign of 0 wherever they hold one.
    virtual Bytes signData() const = 0;

    // Numbers and signs the document and builds its stored form and
    // descriptor; false (nothing to store) when it is not complete or its
    // stored form is too long.
    bool seal(std::shared_ptr<DocDescriptor>& descriptor, Bytes& data, std::uint32_t number,
              std::uint32_t registrationNumber, const Bytes& deviceKey, std::uint64_t dataOffset);

    std::uint32_t number() const { return number_; }
    void setNumber(std::uint32_t value) { number_ = value; }
    std::uint32_t registrationNumber() const { return registrationNumber_; }
    void setRegistrationNumber(std::uint32_t value) { registrationNumber_ = value; }

    const DocumentEnvironment& environment() const { return environment_; }
    void setEnvironment(DocumentEnvironment environment) { environment_ = std::move(environment); }
    // The shift and drawer alone, when the rest of the environment must stay
    // as it was handed over before.
    void setShiftValues(const DocumentEnvironment::ShiftValues& values) {
        environment_.shiftValues = values;
    }

  protected:
    BaseWorkDocument(DocumentType type, const ModelData* model, const RegData* reg)
        : BaseDocument(type, model, reg) {}

    void copyFieldsTo(BaseDocument& other) const override;

    // The type byte and the five header records, with this fiscal sign.
    Bytes storedHeader(std::uint32_t sign) const;
    // The CRC-32 over the device key, the serial and the signed data.
    std::uint32_t signOver(const Bytes& deviceKey, const std::string& serial) const;

  private:
    std::uint32_t number_ = 0;
    std::uint32_t registrationNumber_ = 0;
    DocumentEnvironment environment_;
};

// Appends the little-endian forms to out.
void appendU16(Bytes& out, std::uint16_t value);
void appendU32(Bytes& out, std::uint32_t value);
void appendU64(Bytes& out, std::uint64_t value);
