// The one place where an internal status becomes a result of the exported functions: kOk is
// success, every failure of the record, the estimator or the codec is "conversion failed". (A
// null required pointer, result 2, is found by the exported functions themselves.)
#pragma once

#include <cstdint>

#include "KivExportRawToISO.h"
#include "support/status.h"

namespace kiv {

inline int32_t ResultOfStatus(Status status) { return status == kOk ? kResultOk : kResultFailed; }

}  // namespace kiv
