// Device: the region, screen and resource methods.
#include "device.h"

namespace tovarine_js {

void Device::RegisterRegionMethods(v8::Local<v8::FunctionTemplate>) {}

}  // namespace tovarine_js
