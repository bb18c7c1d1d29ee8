// Parameter, output, peripheral and calibration reports, as the pad's firmware answers them.
#include "model_internal.h"

namespace virtual_pad {

const std::vector<ReportTable>& parameter_tables() {
  static const std::vector<ReportTable> tables = {};
  return tables;
}

void install_parameter_reports(PadModel&) {}

}  // namespace virtual_pad
