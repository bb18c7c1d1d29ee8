// Device regions, screens and stored resources, as the pad's firmware answers them.
#include "model_internal.h"

namespace virtual_pad {

const std::vector<ReportTable>& screen_tables() {
  static const std::vector<ReportTable> tables = {};
  return tables;
}

void install_screen_reports(PadModel&) {}

}  // namespace virtual_pad
