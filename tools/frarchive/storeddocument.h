#pragma once

#include "codec/bytes.h"
#include "codec/taglist.h"
#include "documents/baseworkdocument.h"
#include "records/docdescriptor.h"
#include "records/modeldata.h"
#include "records/regdata.h"

#include <cstddef>
#include <memory>
#include <string>

namespace frarchive {

// One document's data as the archive keeps them: the type byte, then tag
// records up to the last byte.
struct StoredData {
    TagList records;
    // The bytes the descriptor's data CRC covers: a receipt's head, which
    // ends before its tax rates, sections and lines; all of any other
    // document.
    std::size_t crcBytes = 0;
};

// False, with the reason, when the data are empty or their records do not
// end exactly at the last byte.
bool parseStoredData(std::uint8_t type, const Bytes& data, StoredData& out, std::string& why);

// The document read back as the register reads it: made by the
// descriptor's type with the records in force and a cashier of the
// descriptor's number, its fields from the descriptor, then every record.
// Nothing for a type that names no document.
std::shared_ptr<BaseWorkDocument> buildDocument(const DocDescriptor& descriptor,
                                                const TagList& records, const ModelData& model,
                                                const RegData& reg);

// The document types by name, as the tool prints them.
std::string typeName(std::uint8_t type);

}  // namespace frarchive
