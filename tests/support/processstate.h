#pragma once

#include "state/eepromdataholder.h"
#include "state/frsettings.h"
#include "state/frstatus.h"
#include "state/printstyle.h"
#include "state/processingqueue.h"
#include "stores/cashiertable.h"
#include "stores/discounttable.h"
#include "stores/sectiontable.h"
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
