// The binding's one way to make an Error: the message, and a `code` from
// the table below (README, index.d.ts), plus `errno` and `syscall` when a
// system call failed, as Node's own system errors have them.
//
// The messages are the library's last-error texts and the binding's fixed
// argument messages, unchanged; the code says what happened.
//
//   ERR_TOVARINE_INVALID_ARGUMENT  an argument refused, by the binding or the library
//   ERR_TOVARINE_NOT_OPEN          the pad is not open (never opened, or closed)
//   ERR_TOVARINE_ALREADY_OPEN      open() of an open pad
//   ERR_TOVARINE_UNPLUGGED         the pad went away
//   ERR_TOVARINE_BUSY              the firmware interlock or the initialisation timed out
//   ERR_TOVARINE_UNSUPPORTED       a report the pad does not declare
//   ERR_TOVARINE_IO                a system call failed (errno, syscall)
//   ERR_TOVARINE_ABORTED           an AbortSignal, or close() during a wait (name AbortError)
//   ERR_TOVARINE_DESTROYED         DeviceManager.destroy() ended or dropped the call
//   ERR_TOVARINE_FAILED            anything else
#pragma once

#include <nan.h>

#include <string>

#include "tovarine/core.h"

namespace tovarine_js {

extern const char* const kInvalidArgument;
extern const char* const kAborted;
extern const char* const kDestroyed;

// Node's own text for an aborted operation, used when a signal aborts a call.
extern const char* const kAbortMessage;

// One failure on its way from a worker to JavaScript: plain data only.
struct Failure {
    std::string message;
    tovarine_error_code code = TOVARINE_ERROR_FAILED;
    int systemError = 0;
    std::string systemCall;
    // A code of the binding's own (ERR_TOVARINE_DESTROYED), else null.
    const char* bindingCode = nullptr;
    bool abort = false;  // name AbortError

    // What the calling thread's last library failure was, read right after it.
    static Failure FromThread();
};

// "ERR_TOVARINE_..." for a library code.
const char* CodeName(tovarine_error_code code);

// Error(message) with `code`.
v8::Local<v8::Value> CodedError(const std::string& message, const char* code);
// The Error for a failure: its code, and `errno`/`syscall` when known.
v8::Local<v8::Value> FailureError(const Failure& failure);
// An Error named AbortError with code ERR_TOVARINE_ABORTED; `cause` when not empty.
v8::Local<v8::Value> AbortError(const std::string& message, v8::Local<v8::Value> cause);

// Throws CodedError(message, code).
void ThrowCoded(const std::string& message, const char* code);

}  // namespace tovarine_js
