// Argument conversion shared by the Device methods. Each function takes the
// value read from an argument object (an empty MaybeLocal when the read
// itself threw) and the message to throw; on failure it throws
// Error(message) and returns false, and the caller returns at once without
// calling the library.
#pragma once

#include <nan.h>

#include <cstddef>
#include <cstdint>

namespace tovarine_js {

bool MarshalInt(Nan::MaybeLocal<v8::Value> value, const char* message, int32_t* out);
bool MarshalLong(Nan::MaybeLocal<v8::Value> value, const char* message, int64_t* out);
// A Boolean only: 1 and 0 are refused.
bool MarshalBoolean(Nan::MaybeLocal<v8::Value> value, const char* message, bool* out);
// For text that the pad stores as raw bytes (captions, serial numbers): one
// byte per UTF-16 unit, at most `size` bytes, no terminator; callers zero the
// buffer first. `written` gets the byte count. Only U+0000 to U+00FF have a
// byte of their own: a character above U+00FF among the bytes to be written
// throws an Error naming `argument` and the character, and nothing is written.
bool MarshalString(Nan::MaybeLocal<v8::Value> value, char* buffer, size_t size, const char* message, size_t* written,
                   const char* argument);
// For text that the library draws or measures: the string's UTF-8 bytes (a
// lone surrogate as U+FFFD), at most `size` of them, cut before a character
// that does not fit whole; no terminator. `written` gets the byte count.
bool MarshalText(Nan::MaybeLocal<v8::Value> value, char* buffer, size_t size, const char* message, size_t* written);
// An Array of exactly `count` Numbers; stores the low 8 bits of each.
bool MarshalUint8Array(Nan::MaybeLocal<v8::Value> value, uint8_t* buffer, uint32_t count, const char* message);
// As MarshalUint8Array, and also a Uint8Array (a Buffer too) of exactly
// `count` bytes, copied as they are.
bool MarshalBytes(Nan::MaybeLocal<v8::Value> value, uint8_t* buffer, uint32_t count, const char* message);

// Throws Error(message) and returns false, for argument checks.
bool Refuse(const char* message);

}  // namespace tovarine_js
