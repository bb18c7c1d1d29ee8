#include "errors.h"

namespace tovarine_js {

const char* const kInvalidArgument = "ERR_TOVARINE_INVALID_ARGUMENT";
const char* const kAborted = "ERR_TOVARINE_ABORTED";
const char* const kDestroyed = "ERR_TOVARINE_DESTROYED";
const char* const kAbortMessage = "The operation was aborted";

namespace {

v8::Local<v8::String> Text(const std::string& text) {
    return Nan::New(text.data(), static_cast<int>(text.size())).ToLocalChecked();
}

void Put(v8::Local<v8::Value> error, const char* key, v8::Local<v8::Value> value) {
    if (error->IsObject()) Nan::Set(error.As<v8::Object>(), Nan::New(key).ToLocalChecked(), value).IsJust();
}

}  // namespace

Failure Failure::FromThread() {
    Failure failure;
    const char* text = tovarine_get_thread_last_error();
    failure.message = text != nullptr ? text : "";
    failure.code = tovarine_get_thread_last_error_code();
    if (failure.code == TOVARINE_ERROR_NONE) failure.code = TOVARINE_ERROR_FAILED;
    failure.systemError = tovarine_get_thread_last_error_errno();
    const char* call = tovarine_get_thread_last_error_syscall();
    failure.systemCall = call != nullptr ? call : "";
    failure.abort = failure.code == TOVARINE_ERROR_ABORTED;
    return failure;
}

const char* CodeName(tovarine_error_code code) {
    switch (code) {
        case TOVARINE_ERROR_INVALID_ARGUMENT: return kInvalidArgument;
        case TOVARINE_ERROR_NOT_OPEN: return "ERR_TOVARINE_NOT_OPEN";
        case TOVARINE_ERROR_ALREADY_OPEN: return "ERR_TOVARINE_ALREADY_OPEN";
        case TOVARINE_ERROR_UNPLUGGED: return "ERR_TOVARINE_UNPLUGGED";
        case TOVARINE_ERROR_BUSY: return "ERR_TOVARINE_BUSY";
        case TOVARINE_ERROR_UNSUPPORTED: return "ERR_TOVARINE_UNSUPPORTED";
        case TOVARINE_ERROR_IO: return "ERR_TOVARINE_IO";
        case TOVARINE_ERROR_ABORTED: return kAborted;
        case TOVARINE_ERROR_NONE:
        case TOVARINE_ERROR_FAILED: break;
    }
    return "ERR_TOVARINE_FAILED";
}

v8::Local<v8::Value> CodedError(const std::string& message, const char* code) {
    v8::Local<v8::Value> error = Nan::Error(Text(message));
    Put(error, "code", Nan::New(code).ToLocalChecked());
    return error;
}

v8::Local<v8::Value> FailureError(const Failure& failure) {
    if (failure.abort && failure.bindingCode == nullptr) return AbortError(failure.message, v8::Local<v8::Value>());
    v8::Local<v8::Value> error =
        CodedError(failure.message, failure.bindingCode != nullptr ? failure.bindingCode : CodeName(failure.code));
    if (failure.systemError != 0) Put(error, "errno", Nan::New(failure.systemError));
    if (!failure.systemCall.empty()) Put(error, "syscall", Text(failure.systemCall));
    return error;
}

v8::Local<v8::Value> AbortError(const std::string& message, v8::Local<v8::Value> cause) {
    v8::Local<v8::Value> error = CodedError(message, kAborted);
    Put(error, "name", Nan::New("AbortError").ToLocalChecked());
    if (!cause.IsEmpty()) Put(error, "cause", cause);
    return error;
}

void ThrowCoded(const std::string& message, const char* code) { Nan::ThrowError(CodedError(message, code)); }

}  // namespace tovarine_js
