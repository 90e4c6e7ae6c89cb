// Transactions straight to the core's handlers (configuration, documents,
// reports, the register's identity and the printer) on a register in the
// state the input's first byte chooses: fresh, registered, with a shift
// open, or with a receipt open. Nothing may crash or read out of bounds; a
// begin the register answered 0 must leave a document open, and an end it
// answered 0 must leave none.
//
// Input: the state, then transactions: a selector byte (the command code
// from the table below; 0x80 puts the administrator's cashier header first,
// 0x40 takes a second length byte for data past 255 bytes), the data's
// length and the data.

#include "codec/commandcode.h"
#include "codec/documenttype.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzzregister.h"

namespace {

constexpr const char* kTarget = "workerfuzz";

namespace C = CommandCode;

constexpr std::array<std::uint8_t, 38> kCodes{
    C::kReadTableRecord,
    C::kWriteTableRecord,
    C::kReadClock,
    C::kSetClock,
    C::kReadSetting,
    C::kWriteSetting,
    C::kReadPrinterSetting,
    C::kWritePrinterSetting,
    C::kCancelDocument,
    C::kAddDocumentTag,
    C::kBeginRegistration,
    C::kEndRegistration,
    C::kBeginShiftOpen,
    C::kEndShiftOpen,
    C::kBeginShiftClose,
    C::kEndShiftClose,
    C::kBeginReceipt,
    C::kEndReceipt,
    C::kBeginArchiveClose,
    C::kEndArchiveClose,
    C::kPreviewRegistration,
    C::kBeginCashIn,
    C::kEndCashIn,
    C::kBeginCashOut,
    C::kEndCashOut,
    C::kQueryOpenDocument,
    C::kGetShiftBlock,
    C::kGetRegistrationBlock,
    C::kGetArchiveBlock,
    C::kGetSectionTotals,
    C::kPrintControlTape,
    C::kPrintReport,
    C::kPrintDocumentCopy,
    C::kSetSerialNumber,
    C::kPrinterStatus,
    C::kPrintFormattedText,
    C::kPrintRaw,
    C::kCutPaper,
};

void require(bool condition, const char* what) {
    if (!condition) {
        fuzzing::fail(kTarget, what);
    }
}

bool documentOpen() {
    OpenDocumentSlot::Access slot;
    return !slot.isEmpty();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The core's log lines would only slow the search down.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    std::size_t at = 0;
    auto next = [&] { return at < size ? data[at++] : std::uint8_t{0}; };
    fuzzing::FuzzRegister reg(fuzzing::registerStateOf(next()));
    while (at < size) {
        const std::uint8_t selector = next();
        const std::uint8_t code = kCodes[selector % kCodes.size()];
        std::size_t length = next();
        if (selector & 0x40) {
            length |= static_cast<std::size_t>(next() & 3) << 8;
        }
        length = std::min(length, size - at);
        Bytes request(data + at, data + at + length);
        at += length;
        if (selector & 0x80) {
            request = fuzzing::withAdmin(request);
        }
        const CoreApiResult result = reg.run(code, request);
        if (result.status != StatusCode::kOk) {
            continue;
        }
        if (isDocumentBegin(code)) {
            require(documentOpen(), "a begun document is not open");
        } else if (isDocumentEnd(code)) {
            require(!documentOpen(), "a stored document stayed open");
        }
    }
    return 0;
}
