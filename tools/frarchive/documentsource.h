#pragma once

#include "documents/baseworkdocument.h"
#include "tools/frarchive/journal.h"
#include "tools/frarchive/storeddocument.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace frarchive {

// Stored documents read back for people: each with the registration data
// it was made under, as the register prints its copies.
class DocumentSource {
  public:
    explicit DocumentSource(const Journal& journal) : journal_(journal), reader_(journal.file()) {}

    struct Loaded {
        DocDescriptor descriptor;
        Bytes data;
        StoredData stored;
        std::shared_ptr<BaseWorkDocument> document;
    };
    // False, with the reason, when the number has no document here or its
    // slot or data cannot be read.
    bool load(std::uint32_t number, Loaded& out, std::string& why);

  private:
    bool readStored(std::uint32_t number, Loaded& out, std::string& why);
    RegData regOf(std::uint32_t registrationNumber, std::uint32_t asked);

    const Journal& journal_;
    DataReader reader_;
    std::map<std::uint32_t, RegData> registrations_;
};

}  // namespace frarchive
