/*
 * Builds a plain JavaScript object from a fixed-layout record by walking a table of rows.
 * ConvertRecord asks ConvertField for each row's value and sets it under the row's property. Text
 * is read straight from the record's bytes; every other kind is first loaded as one 64-bit integer
 * and then shown as a number, a boolean or names. No state is kept between calls.
 */
#include "convert_identity.h"

#include <cstdint>
#include <cstring>

#include "js_object.h"

namespace tovarine_js {

namespace {

const char* IndexName(const NameList* list, int64_t value) {
    if (list == nullptr || value < 0 || static_cast<uint64_t>(value) >= list->count) return "UNKNOWN";
    const char* name = list->names[value];
    return name != nullptr ? name : "UNKNOWN";
}

v8::Local<v8::Array> BitNames(const NameList* list, uint64_t bits, bool firstOnly) {
    v8::Local<v8::Array> array = Nan::New<v8::Array>();
    uint32_t used = 0;
    // The 64 limit keeps the shift inside the mask when a list is longer. `used` counts names, not
    // bits: with bits 0 and 2 set and only bit 2 named, that name lands at index 0.
    for (size_t bit = 0; list != nullptr && bit < list->count && bit < 64; ++bit) {
        if ((bits & (uint64_t{1} << bit)) == 0 || list->names[bit] == nullptr) continue;
        Nan::Set(array, used++, Nan::New(list->names[bit]).ToLocalChecked());
        if (firstOnly) break;
    }
    return array;
}

}  // namespace

v8::Local<v8::Value> ConvertField(const void* record, const FieldSpec& field) {
    if (field.kind == FieldKind::Text) {
        const char* text = static_cast<const char*>(record) + field.member.offset;
        // A text that fills its member has no zero byte, so the width has to bound the search.
        size_t length = strnlen(text, field.member.width);
        return Nan::New(text, static_cast<int>(length)).ToLocalChecked();
    }
    int64_t value = LoadMember(record, field.member);
    switch (field.kind) {
        case FieldKind::Integer:
            return ShowNumber(value, Shown::Integer);
        case FieldKind::Unsigned:
            return ShowNumber(value, Shown::Unsigned);
        case FieldKind::Boolean:
            return ShowNumber(value, Shown::Boolean);
        case FieldKind::Name:
            return Nan::New(IndexName(field.names, value)).ToLocalChecked();
        case FieldKind::BitNames:
        case FieldKind::FirstBit:
            return BitNames(field.names, static_cast<uint64_t>(value), field.kind == FieldKind::FirstBit);
        case FieldKind::Bcd: {
            uint32_t raw = static_cast<uint32_t>(value);
            // 0x25 gives 2 * 10 + 5, so JavaScript sees 25.
            return Nan::New<v8::Int32>(static_cast<int32_t>((raw >> 4) * 10 + (raw & 0x0F)));
        }
        case FieldKind::Text:
            break;
    }
    return Nan::Undefined();
}

v8::Local<v8::Object> ConvertRecord(const void* record, const FieldSpec* specs, size_t count) {
    v8::Local<v8::Object> object = Nan::New<v8::Object>();
    for (size_t i = 0; i < count; ++i) SetProperty(object, specs[i].property, ConvertField(record, specs[i]));
    return object;
}

}  // namespace tovarine_js
