// Turning the library's fixed-layout records into plain JavaScript values,
// driven by tables of {property, kind, member}: one row per property, in the
// order the properties are set.
#pragma once

#include <nan.h>

#include <cstddef>

#include "record_member.h"

namespace tovarine_js {

// Names indexed by value; a null entry or a value past the end reads "UNKNOWN".
struct NameList {
    const char* const* names;
    size_t count;
};

template <size_t N>
constexpr NameList MakeNames(const char* const (&names)[N]) {
    return NameList{names, N};
}

enum class FieldKind {
    Integer,   // signed 32-bit number; narrower unsigned fields keep their value
    Unsigned,  // unsigned 32-bit number
    Boolean,   // true when non-zero
    Name,      // one name from the list
    BitNames,  // the names of the set bits, in bit order; unnamed bits are ignored
    FirstBit,  // at most one name: that of the lowest set bit that has one
    Bcd,       // two decimal digits per byte: (value >> 4) * 10 + (value & 0x0F)
    Text,      // UTF-8 up to the first zero byte, never past the member's size
};

struct FieldSpec {
    const char* property;
    FieldKind kind;
    Member member;
    const NameList* names;  // Name, BitNames and FirstBit only
};

// A row for `Record::member` (an array element such as `version[1]` works too).
#define TOVARINE_FIELD(property, kind, Record, member, names) \
    ::tovarine_js::FieldSpec { property, ::tovarine_js::FieldKind::kind, TOVARINE_MEMBER(Record, member), names }

// One property's value read from `record`.
v8::Local<v8::Value> ConvertField(const void* record, const FieldSpec& field);
// A new object with one property per row, set in row order.
v8::Local<v8::Object> ConvertRecord(const void* record, const FieldSpec* specs, size_t count);

template <size_t N>
v8::Local<v8::Object> ConvertRecord(const void* record, const FieldSpec (&specs)[N]) {
    return ConvertRecord(record, specs, N);
}

}  // namespace tovarine_js
