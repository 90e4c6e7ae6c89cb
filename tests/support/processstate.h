#pragma once

#include "core/frsettings.h"
#include "core/frstatus.h"
#include "core/processingqueue.h"
#include "print/printstyle.h"
#include "storage/cashiertable.h"
#include "storage/discounttable.h"
#include "storage/eepromdataholder.h"
#include "storage/sectiontable.h"
#include "workers/opendocumentslot.h"

namespace testing_support {

// Puts every piece of fiscal_core's process-wide state back as a freshly
// started process has it, so that no test sees what an earlier one left.
// Tests call it before and after they run; a new piece of such state is
// added here, and only here.
inline void resetProcessState() {
    CoreQueue::resetShared();
    OpenDocumentSlot::reset();
    FrStatus::resetStatus();
    EepromDataHolder::instance().reset();
    forgetCashiers();
    forgetSections();
    forgetDiscounts();
    forgetFrSettings();
    setDefaultPaperWidth(kInitialDefaultPaperWidth);
}

}  // namespace testing_support
