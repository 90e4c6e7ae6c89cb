#pragma once

#include "documents/baseworkdocument.h"
#include "records/cashier.h"
#include "records/modeldata.h"
#include "records/regdata.h"

#include <cstdint>
#include <memory>

// A new document of type (1 to 7) with copies of the records and the
// cashier; none for any other type. A registration report starts with an
// empty registration record whatever reg holds.
std::shared_ptr<BaseWorkDocument> createDocument(std::uint8_t type, const ModelData* model,
                                                 const RegData* reg, const Cashier* cashier);
