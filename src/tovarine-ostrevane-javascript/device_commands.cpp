// Device: the command and firmware methods.
#include "device.h"

namespace tovarine_js {

void Device::RegisterCommandMethods(v8::Local<v8::FunctionTemplate>) {}

}  // namespace tovarine_js
