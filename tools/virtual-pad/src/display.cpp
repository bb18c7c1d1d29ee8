// Display content, display chunks and the framebuffer they draw into, as the pad's firmware answers them.
#include "model_internal.h"

namespace virtual_pad {

const std::vector<ReportTable>& display_tables() {
  static const std::vector<ReportTable> tables = {};
  return tables;
}

void install_display_reports(PadModel&) {}

}  // namespace virtual_pad
