// Device: the drawing methods.
#include "device.h"

namespace tovarine_js {

void Device::RegisterDrawingMethods(v8::Local<v8::FunctionTemplate>) {}

}  // namespace tovarine_js
