// The error-correction table's layout, shared by its read and its write.
#pragma once

#include "protocol/report_table.h"

namespace tovarine::protocol {

extern const report_layout error_correction_table_layout;

}  // namespace tovarine::protocol
