/*
 * Picks a command's answer wait by testing for document ends and begins first and then for single
 * codes, so a code caught by either test never reaches the switch.
 */
#include "tools/frhost/timeouts.h"

#include "codec/commandcode.h"
#include "codec/documenttype.h"

namespace frhost {

int commandTimeoutMs(std::uint8_t code) {
    if (isDocumentEnd(code)) {
        return timeouts::kDocumentEndMs;
    }
    if (isDocumentBegin(code)) {
        return timeouts::kDocumentStepMs;
    }
    switch (code) {
        case CommandCode::kPreviewRegistration:
            return timeouts::kDocumentEndMs;
        case CommandCode::kAddDocumentTag:
        case CommandCode::kCancelDocument:
            return timeouts::kDocumentStepMs;
        case CommandCode::kPrintReport:
        case CommandCode::kPrintDocumentCopy:
            return timeouts::kReportMs;
        case CommandCode::kPrintControlTape:
            return timeouts::kControlTapeMs;
        // Codes not listed, unknown ones included, still wait 33 seconds, enough for a start-up.
        default:
            return timeouts::kStartUpMs;
    }
}

}  // namespace frhost
