#include "tools/frhost/timeouts.h"

#include "codec/commandcode.h"

namespace frhost {

int commandTimeoutMs(std::uint8_t code) {
    switch (code) {
        case CommandCode::kEndRegistration:
        case CommandCode::kEndShiftOpen:
        case CommandCode::kEndShiftClose:
        case CommandCode::kEndReceipt:
        case CommandCode::kEndArchiveClose:
        case CommandCode::kEndCashIn:
        case CommandCode::kEndCashOut:
        case CommandCode::kPreviewRegistration:
            return timeouts::kDocumentEndMs;
        case CommandCode::kBeginRegistration:
        case CommandCode::kBeginShiftOpen:
        case CommandCode::kBeginShiftClose:
        case CommandCode::kBeginReceipt:
        case CommandCode::kBeginArchiveClose:
        case CommandCode::kBeginCashIn:
        case CommandCode::kBeginCashOut:
        case CommandCode::kAddDocumentTag:
        case CommandCode::kCancelDocument:
            return timeouts::kDocumentStepMs;
        case CommandCode::kPrintReport:
        case CommandCode::kPrintDocumentCopy:
            return timeouts::kReportMs;
        case CommandCode::kPrintControlTape:
            return timeouts::kControlTapeMs;
        default:
            return timeouts::kStartUpMs;
    }
}

}  // namespace frhost
