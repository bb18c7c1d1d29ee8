// The module initialiser: the input queue first, then the two classes of
// each API.
#include <nan.h>
#include <node.h>

#include <cstdlib>

#include "device.h"
#include "device_manager.h"
#include "errors.h"
#include "input_queue.h"
#include "loop_references.h"
#include "pad_queue.h"

namespace tovarine_js {

namespace {

v8::Isolate* owningIsolate = nullptr;
const char* const kPromisesKey = "tovarine-ostrevane.promises";

void ShutdownHook(void*) { ShutdownForExit(); }
void ShutdownAtExit() { ShutdownForExit(); }

}  // namespace

void Init(v8::Local<v8::Object> exports, v8::Local<v8::Value>, v8::Local<v8::Context> context, void*) {
    // The isolate that runs this module's initialisation (V8 14, Node 26, has
    // no Context::GetIsolate any more).
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    // The queues' wake-up handles live on the default loop, whose callbacks
    // run on the main thread: a worker that loaded the module first would
    // have its listeners called on the wrong thread. Refuse every loop but
    // that one, not merely every thread after the first.
    if ((owningIsolate != nullptr && owningIsolate != isolate) ||
        node::GetCurrentEventLoop(isolate) != uv_default_loop()) {
        ThrowCoded("tovarine-ostrevane can be loaded by the main thread only.", CodeName(TOVARINE_ERROR_FAILED));
        return;
    }
    if (owningIsolate == nullptr) {
        owningIsolate = isolate;
        uv_loop_t* loop = uv_default_loop();
        CreateInputQueue(loop);
        CreateCallCompletion(loop);
        DeviceManager::CreateHotplugPlumbing(loop);
        // Background threads must end before the process tears down: on a
        // normal end (environment cleanup), on process.exit() and on an exit
        // from an uncaught exception (both reach exit()).
        node::AddEnvironmentCleanupHook(isolate, ShutdownHook, nullptr);
        std::atexit(ShutdownAtExit);
    }
    // The promise API's classes, for promises.js: under a symbol, so that
    // the module's own exports stay the two classes.
    v8::Local<v8::Object> promises = Nan::New<v8::Object>();
    Device::Init(exports, promises);
    DeviceManager::Init(exports, promises);
    v8::Local<v8::Symbol> key = v8::Symbol::For(isolate, Nan::New(kPromisesKey).ToLocalChecked());
    exports->DefineOwnProperty(context, key, promises, v8::DontEnum).Check();
}

}  // namespace tovarine_js

NODE_MODULE_CONTEXT_AWARE(addon, tovarine_js::Init)
