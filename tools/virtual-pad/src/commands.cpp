// Device commands, run modes and firmware download, as the pad's firmware answers them.
#include "model_internal.h"

namespace virtual_pad {

const std::vector<ReportTable>& command_tables() {
  static const std::vector<ReportTable> tables = {};
  return tables;
}

void install_command_reports(PadModel&) {}

}  // namespace virtual_pad
