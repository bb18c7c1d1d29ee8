// Device: the identity and status methods.
#include "device.h"

namespace tovarine_js {

void Device::RegisterIdentityMethods(v8::Local<v8::FunctionTemplate>) {}

}  // namespace tovarine_js
