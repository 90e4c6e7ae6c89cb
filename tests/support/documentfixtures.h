#pragma once

#include "model/bytes.h"
#include "model/cp866.h"
#include "storage/modeldata.h"
#include "storage/regdata.h"
#include "storage/taxrate.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "support/eepromrecords.h"

namespace testing_support {

// The device key the document fixtures are sealed with.
inline const Bytes kDocumentKey(16, 0x5A);

// UTF-8 test text in the register's code page.
inline std::string cp(std::string_view utf8) {
    return cp866::fromUtf8(utf8).value_or(std::string("<not cp866>"));
}

inline TaxRate taxRate(std::uint16_t rate, std::uint8_t method, std::string_view utf8Name) {
    TaxRate result;
    result.setRate(rate, method);
    result.setName(cp(utf8Name));
    return result;
}

// A valid registration with four tax rates in use and slot 5 unused:
// 1 "НДС 20%" contained in the amount (method 1), 2 "НДС 10%" on top of it
// (method 2), 3 "БЕЗ НДС" (rate 0), 4 "НСП 5%" (method 0, not taxing).
inline RegData regWithTaxRates(const Bytes& key = kDocumentKey) {
    RegData reg = validReg(key);
    reg.setTaxRate(0, taxRate(2000, 1, "НДС 20%"));
    reg.setTaxRate(1, taxRate(1000, 2, "НДС 10%"));
    reg.setTaxRate(2, taxRate(0, 1, "БЕЗ НДС"));
    reg.setTaxRate(3, taxRate(500, 0, "НСП 5%"));
    reg.computeCheck(kTestSerial, key);
    return reg;
}

}  // namespace testing_support
