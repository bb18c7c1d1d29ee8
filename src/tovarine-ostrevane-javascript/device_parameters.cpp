// Device: the parameter methods.
#include "device.h"

namespace tovarine_js {

void Device::RegisterParameterMethods(v8::Local<v8::FunctionTemplate>) {}

}  // namespace tovarine_js
