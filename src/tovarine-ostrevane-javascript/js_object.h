// Building plain JavaScript objects property by property, in order.
#pragma once

#include <nan.h>

#include <cstdint>
#include <cstring>

namespace tovarine_js {

// Property names are internalised, as literal keys in JavaScript are, so
// that objects of one shape share their hidden class.
inline v8::Local<v8::String> Key(const char* name) {
    return v8::String::NewFromUtf8(v8::Isolate::GetCurrent(), name, v8::NewStringType::kInternalized).ToLocalChecked();
}

inline void SetProperty(v8::Local<v8::Object> object, const char* name, v8::Local<v8::Value> value) {
    Nan::Set(object, Key(name), value);
}
inline void SetInt(v8::Local<v8::Object> object, const char* name, int32_t value) {
    SetProperty(object, name, Nan::New<v8::Int32>(value));
}
inline void SetUint(v8::Local<v8::Object> object, const char* name, uint32_t value) {
    SetProperty(object, name, Nan::New<v8::Uint32>(value));
}
inline void SetBool(v8::Local<v8::Object> object, const char* name, bool value) {
    SetProperty(object, name, Nan::New(value));
}
inline void SetText(v8::Local<v8::Object> object, const char* name, const char* value) {
    SetProperty(object, name, Nan::New(value).ToLocalChecked());
}
// Text from a fixed-width field: UTF-8 up to the first zero byte, never past `width`.
inline void SetField(v8::Local<v8::Object> object, const char* name, const char* field, size_t width) {
    size_t length = strnlen(field, width);
    SetProperty(object, name, Nan::New(field, static_cast<int>(length)).ToLocalChecked());
}

}  // namespace tovarine_js
