#pragma once

#include "tools/frhost/hostclient.h"
#include "tools/frhost/operations/callsink.h"
#include "tools/frhost/operations/requests.h"

#include <cstdint>
#include <string>

namespace frhost {

// The operations that the command line and the service both offer, made
// once: each sends its calls through the client and hands every answer to
// the sink, which shows it or reports why the operation ended.
class RegisterOperations {
  public:
    RegisterOperations(HostClient& client, CallSink& sink) : client_(client), sink_(sink) {}

    // Every registration tag the register holds, each one entry of "tags".
    void readRegistrationTags();

    void readRecord(const CashierLogin& login, TableKind kind, std::uint8_t number);
    // A record is read before it is changed, so that the fields the request
    // does not name keep their stored values; then it is written.
    void changeCashier(const CashierLogin& login, const CashierChange& change);
    void changeDiscount(const CashierLogin& login, const DiscountChange& change);
    // A section has only its name to change: it is written at once.
    void changeSection(const CashierLogin& login, const SectionChange& change);

    void setClock(const CashierLogin& login, std::uint32_t seconds);

    // The settings, one read per setting, as one set of fields; a change
    // is read back the same way.
    void readSettings(const CashierLogin& login);
    void readPrinterSettings(const CashierLogin& login);
    void changeSettings(const CashierLogin& login, std::uint8_t roundingMode);
    void changePrinterSettings(const CashierLogin& login, const PrinterSettingsChange& change);

  private:
    // The stored image of one record, or nothing when the sink has said why.
    std::optional<Bytes> storedImage(const CashierLogin& login, TableKind kind,
                                     std::uint8_t number);

    HostClient& client_;
    CallSink& sink_;
};

}  // namespace frhost
