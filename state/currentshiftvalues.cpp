#include "state/currentshiftvalues.h"

#include "state/frstatus.h"

DocumentEnvironment::ShiftValues currentShiftValues() {
    DocumentEnvironment::ShiftValues values;
    values.shiftNumber = FrStatus::getShiftNumber();
    values.receiptCounter = FrStatus::getReceiptCounter();
    values.cashInDrawer = FrStatus::getCashInDrawer();
    return values;
}
