/*
 * Keeps the text of one JavaScript expression that yields an array of small functions, compiles it
 * on first use and stores each function in a table indexed by JsHelper. CallJsHelper is the way
 * in: it compiles if the table is not ready, then calls the chosen entry with undefined as
 * receiver. Only position links a function to its enum value, so both lists must change together.
 */
#include "js_helpers.h"

namespace tovarine_js {

namespace {

// In the order of JsHelper.
const char kHelperSource[] = R"JS((function () {
  'use strict';
  return [
    (x, y, down, dataSource, reserved1, reserved2) =>
      ({ type: 'Coordinate', x, y, sampleInfo: { down, dataSource, reserved1, reserved2 } }),
    (x, y, region, down, dataSource, reserved1, reserved2) =>
      ({ type: 'ExtendedCoordinate', x, y, region, sampleInfo: { down, dataSource, reserved1, reserved2 } }),
    (hostTime) => ({ hostTime }),
    (array, count) => {
      const bytes = new Uint8Array(count);
      for (let i = 0; i < count; i++) {
        const value = array[i];
        if (typeof value !== 'number') return null;
        bytes[i] = value;
      }
      return bytes;
    },
  ];
})())JS";

// kCount stands last in the enum, so its value is the number of helpers before it, 4 here.
constexpr int kHelperCount = static_cast<int>(JsHelper::kCount);

// Eternal handles: nothing to release at exit, when the isolate is gone.
v8::Eternal<v8::Function> helpers[kHelperCount];
bool helpersReady = false;

bool CompileHelpers(v8::Isolate* isolate, v8::Local<v8::Context> context) {
    v8::Local<v8::Script> script;
    v8::Local<v8::Value> result;
    if (!v8::Script::Compile(context, Nan::New(kHelperSource).ToLocalChecked()).ToLocal(&script) ||
        !script->Run(context).ToLocal(&result) || !result->IsArray())
        return false;
    v8::Local<v8::Array> list = result.As<v8::Array>();
    // Notices a helper added on one side only; two helpers in swapped order would pass.
    if (list->Length() != kHelperCount) return false;
    for (int i = 0; i < kHelperCount; ++i) {
        v8::Local<v8::Value> function;
        if (!list->Get(context, i).ToLocal(&function) || !function->IsFunction()) return false;
        helpers[i].Set(isolate, function.As<v8::Function>());
    }
    // Set only after the loop has filled each slot, so CallJsHelper does not call through an empty
    // handle.
    helpersReady = true;
    return true;
}

}  // namespace

v8::MaybeLocal<v8::Value> CallJsHelper(JsHelper which, int argc, v8::Local<v8::Value>* argv) {
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    Nan::TryCatch tryCatch;
    if (!helpersReady && !CompileHelpers(isolate, context)) return v8::MaybeLocal<v8::Value>();
    return helpers[static_cast<int>(which)].Get(isolate)->Call(context, v8::Undefined(isolate), argc, argv);
}

}  // namespace tovarine_js
