// Screen, screen edit and resource objects (key tables as in convert_regions.cpp).
#include <algorithm>
#include <string>

#include "convert_regions.h"
#include "js_object.h"
#include "marshal.h"
#include "record_fields.h"

namespace tovarine_js {

namespace {

// ---- screens --------------------------------------------------------------------

using Screen = tovarine_hid_feature_screen;
static_assert(offsetof(Screen, reserved14) == offsetof(Screen, reserved1) + 13, "reserved1..14 are consecutive");

#define TOVARINE_JS_SCREEN_HEAD                           \
    TOVARINE_JS_FIELD(Screen, "number", Integer, number), \
        TOVARINE_JS_FIELD(Screen, "resetTimeoutOnActivity", Boolean, reset_timeout_on_activity)
#define TOVARINE_JS_SCREEN_RESERVED TOVARINE_JS_FIELDS(Screen, "reserved", Integer, reserved1, 1, 14)
#define TOVARINE_JS_SCREEN_TIMEOUT                          \
    TOVARINE_JS_FIELD(Screen, "timeout", Integer, timeout), \
        TOVARINE_JS_FIELD(Screen, "timeoutScreenNext", Integer, timeout_screen_next)

const Field kScreenOut[] = {TOVARINE_JS_SCREEN_HEAD, TOVARINE_JS_SCREEN_RESERVED, TOVARINE_JS_SCREEN_TIMEOUT};
const Field kScreenIn[] = {TOVARINE_JS_SCREEN_HEAD, TOVARINE_JS_SCREEN_TIMEOUT, TOVARINE_JS_SCREEN_RESERVED};

const char kScreenArrays[] = "Indexes regions and screensNext must be set and an array of dynamic and equal length.";
const char kScreenElements[] = "Detected a non-numeric value in regions or screensNext array.";
// The record holds 100 entries and counts them in one byte: longer arrays
// cannot be represented at all. (Up to 100 the library itself refuses what
// a screen report cannot carry.)
const char kScreenTooLong[] = "Indexes regions and screensNext must hold at most 100 entries.";

bool ReadScreenArrays(v8::Local<v8::Object> source, Screen* screen) {
    v8::Local<v8::Value> regions, nexts;
    if (!Nan::Get(source, Key("regions")).ToLocal(&regions) || !Nan::Get(source, Key("screensNext")).ToLocal(&nexts)) {
        Refuse(kScreenArrays);
        return false;
    }
    const int64_t count = ArrayLength(regions);
    if (count < 0 || count != ArrayLength(nexts)) {
        Refuse(kScreenArrays);
        return false;
    }
    if (count > TOVARINE_SCREEN_ENTRIES_MAX) {
        Refuse(kScreenTooLong);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        int32_t region = 0, next = 0;
        if (!NumberElement(regions.As<v8::Array>(), i, &region) || !NumberElement(nexts.As<v8::Array>(), i, &next)) {
            Refuse(kScreenElements);
            return false;
        }
        screen->regions[i] = static_cast<uint8_t>(region);
        screen->screens_next[i] = static_cast<uint8_t>(next);
    }
    screen->count = static_cast<uint8_t>(count);
    return true;
}

using Edit = tovarine_hid_feature_edit_screen;
static_assert(offsetof(Edit, reserved6) == offsetof(Edit, reserved1) + 5, "reserved1..6 are consecutive");

const Field kEditHead[] = {
    TOVARINE_JS_FIELDS(Edit, "reserved", Integer, reserved1, 1, 6),
    TOVARINE_JS_FIELD(Edit, "screen", Integer, screen),
};
const Field kEditAdd[] = {
    TOVARINE_JS_FIELD(Edit, "region", Integer, region),
    TOVARINE_JS_FIELD(Edit, "nextScreen", Integer, next_screen),
};
const Field kEditDelete[] = {TOVARINE_JS_FIELD(Edit, "region", Integer, region)};
const Field kEditTimeout[] = {
    TOVARINE_JS_FIELD(Edit, "timeout", Integer, timeout_value),
    TOVARINE_JS_FIELD(Edit, "timeoutScreenNext", Integer, timeout_screen_next),
};

// The object under `key` in *out, or an empty handle when the key holds
// anything else. A read that throws abandons the call, as the marshal
// helpers do: ignoring it would send an edit the caller never finished
// describing, with the caller's exception still pending.
bool ObjectKey(v8::Local<v8::Object> source, const char* key, v8::Local<v8::Object>* out) {
    v8::Local<v8::Value> value;
    if (!Nan::Get(source, Key(key)).ToLocal(&value)) {
        const std::string message = std::string("Index ") + key + " must be set.";
        Refuse(message.c_str());
        return false;
    }
    *out = value->IsObject() ? value.As<v8::Object>() : v8::Local<v8::Object>();
    return true;
}

// ---- resources ------------------------------------------------------------------

using Chunk = tovarine_hid_feature_resource;
using Info = tovarine_hid_feature_resource_info;
using Availability = tovarine_hid_feature_resource_availability;
static_assert(offsetof(Chunk, reserved8) == offsetof(Chunk, reserved3) + 5, "reserved3..8 are consecutive");
static_assert(offsetof(Info, reserved9) == offsetof(Info, reserved2) + 7, "reserved2..9 are consecutive");
static_assert(offsetof(Availability, reserved12) == offsetof(Availability, reserved1) + 11 * sizeof(uint32_t),
              "reserved1..12 are consecutive words");

const NamedValue kResourceTypes[] = {
    {"GRAPHIC", TOVARINE_RESOURCE_GRAPHIC}, {"TEXT", TOVARINE_RESOURCE_TEXT}, {"INVALID", TOVARINE_RESOURCE_INVALID}};
const char kResourceTypeMessage[] = "Index type must be a string: GRAPHIC, TEXT, INVALID.";

const Field kChunkIn[] = {
    TOVARINE_JS_FIELD(Chunk, "number", Integer, number),
    TOVARINE_JS_FIELD(Chunk, "size", Integer, size),
    TOVARINE_JS_FIELD(Chunk, "crc", Integer, crc),
    TOVARINE_JS_FIELDS(Chunk, "reserved", Integer, reserved1, 1, 2),
    TOVARINE_JS_FIELDS(Chunk, "reserved", Integer, reserved3, 3, 6),
};
// Both with the type between number and the rest.
const Field kChunkNumber[] = {TOVARINE_JS_FIELD(Chunk, "number", Integer, number)};
const Field kChunkOut[] = {
    TOVARINE_JS_FIELD(Chunk, "reserved1", Integer, reserved1),
    TOVARINE_JS_FIELD(Chunk, "size", Unsigned, size),
    TOVARINE_JS_FIELD(Chunk, "crc", Unsigned, crc),
    TOVARINE_JS_FIELD(Chunk, "reserved2", Integer, reserved2),
    TOVARINE_JS_FIELDS(Chunk, "reserved", Integer, reserved3, 3, 6),
};
const Field kInfoNumber[] = {TOVARINE_JS_FIELD(Info, "number", Integer, number)};
const Field kInfoOut[] = {
    TOVARINE_JS_FIELD(Info, "reserved1", Integer, reserved1),
    TOVARINE_JS_FIELD(Info, "size", Unsigned, size),
    TOVARINE_JS_FIELD(Info, "crc", Unsigned, crc),
    TOVARINE_JS_FIELDS(Info, "reserved", Integer, reserved2, 2, 8),
};
const Field kAvailability[] = {
    TOVARINE_JS_FIELD(Availability, "available", Integer, available),
    TOVARINE_JS_FIELD(Availability, "bytesAvailable", Unsigned, bytes_available),
    TOVARINE_JS_FIELDS(Availability, "reserved", Unsigned, reserved1, 1, 12),
};

const char* ResourceTypeName(uint32_t type) { return NameOf(kResourceTypes, static_cast<int32_t>(type), "INVALID"); }

}  // namespace

bool ReadScreen(v8::Local<v8::Object> source, Screen* screen) {
    return ReadFields(source, kScreenIn, screen) && ReadScreenArrays(source, screen);
}

v8::Local<v8::Object> ScreenObject(const Screen& screen) {
    Nan::EscapableHandleScope scope;
    v8::Local<v8::Object> object = Nan::New<v8::Object>();
    WriteFields(object, kScreenOut, &screen);
    const uint32_t count = std::min<uint32_t>(screen.count, TOVARINE_SCREEN_ENTRIES_MAX);
    SetProperty(object, "regions", ByteArray(screen.regions, count));
    SetProperty(object, "screensNext", ByteArray(screen.screens_next, count));
    return scope.Escape(object);
}

bool ReadScreenEdit(v8::Local<v8::Object> source, Edit* edit) {
    if (!ReadFields(source, kEditHead, edit)) return false;
    v8::Local<v8::Object> part;
    if (!ObjectKey(source, "add", &part)) return false;
    if (!part.IsEmpty()) {
        edit->add = 1;
        if (!ReadFields(part, kEditAdd, edit)) return false;
    } else {
        if (!ObjectKey(source, "delete", &part)) return false;
        if (!part.IsEmpty()) {
            edit->remove = 1;
            if (!ReadFields(part, kEditDelete, edit)) return false;
        }
    }
    if (!ObjectKey(source, "timeout", &part)) return false;
    if (!part.IsEmpty()) {
        edit->timeout = 1;
        if (!ReadFields(part, kEditTimeout, edit)) return false;
    }
    return true;
}

bool ReadResourceHeader(v8::Local<v8::Object> source, Chunk* chunk) {
    uint32_t type = 0;
    if (!ReadFields(source, kChunkIn, chunk) ||
        !ReadChoice(source, "type", kResourceTypes, kResourceTypeMessage, kResourceTypeMessage, &type))
        return false;
    chunk->type = type;
    return true;
}

v8::Local<v8::Object> ResourceHeaderObject(const Chunk& chunk) {
    Nan::EscapableHandleScope scope;
    v8::Local<v8::Object> object = Nan::New<v8::Object>();
    WriteFields(object, kChunkNumber, &chunk);
    SetText(object, "type", ResourceTypeName(chunk.type));
    WriteFields(object, kChunkOut, &chunk);
    return scope.Escape(object);
}

v8::Local<v8::Object> ResourceInfoObject(const Info& info) {
    Nan::EscapableHandleScope scope;
    v8::Local<v8::Object> object = Nan::New<v8::Object>();
    WriteFields(object, kInfoNumber, &info);
    SetText(object, "type", ResourceTypeName(info.type));
    WriteFields(object, kInfoOut, &info);
    return scope.Escape(object);
}

v8::Local<v8::Object> ResourceAvailabilityObject(const Availability& availability) {
    Nan::EscapableHandleScope scope;
    v8::Local<v8::Object> object = Nan::New<v8::Object>();
    WriteFields(object, kAvailability, &availability);
    return scope.Escape(object);
}

}  // namespace tovarine_js
