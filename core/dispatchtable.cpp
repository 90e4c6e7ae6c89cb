#include "core/dispatchtable.h"

#include "core/commandcode.h"
#include "core/coreworker.h"

#include <array>

namespace DispatchTable {
namespace {

template <CoreApiResult (CoreWorker::*operation)(const CoreTransaction&)>
CoreApiResult onCore(CoreWorker& core, const CoreTransaction& transaction) {
    return (core.*operation)(transaction);
}

struct Row {
    std::uint8_t code;
    Handler handler;
};

constexpr std::array kRows{
    Row{CommandCode::kSetSerialNumber, &onCore<&CoreWorker::setSerialNumber>},
    Row{CommandCode::kPrinterStatus, &onCore<&CoreWorker::printerStatus>},
    Row{CommandCode::kPrintFormattedText, &onCore<&CoreWorker::printFormattedText>},
    Row{CommandCode::kPrintRaw, &onCore<&CoreWorker::printRaw>},
    Row{CommandCode::kCutPaper, &onCore<&CoreWorker::cutPaper>},
};

}  // namespace

Handler find(std::uint32_t code) {
    for (const Row& row : kRows) {
        if (row.code == code) {
            return row.handler;
        }
    }
    return nullptr;
}

}  // namespace DispatchTable
