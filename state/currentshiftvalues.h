#pragma once

#include "records/documentenvironment.h"

// The shift and drawer values a document is handed, as the register's
// status holds them now.
DocumentEnvironment::ShiftValues currentShiftValues();
