// The small engine under the region, screen and resource conversions: a
// record member is read from an argument object, or written to a result
// object, by one table row {key, kind, offset, width}. Rows are read and
// written in table order, which is the order of the keys in the API.
#pragma once

#include <nan.h>

#include <cstddef>
#include <cstdint>

#include "record_member.h"
#include "tovarine/regions.h"

namespace tovarine_js {
namespace region_fields {

enum class Kind : uint8_t {
    Numeric,   // common number: "must be set and numeric.", returned as int
    Number,    // type-specific number: "must be set and a number.", returned as int
    Boolean,   // "must be set and a boolean.", returned as bool
    Flag,      // accepted as a boolean, returned as the int 0 or 1
    Unsigned,  // accepted as Numeric, returned as uint32
};

// One member, or `count` consecutive members of one width whose keys are the
// key followed by first, first + 1, ... ("reserved1" to "reserved14").
struct Field {
    const char* key;
    Kind kind;
    Member member;  // 1, 2, 4, or 8 bytes wide (a 64-bit member holding a 32-bit wire value)
    uint8_t first;  // 0: the key as it is
    uint8_t count;
};

#define TOVARINE_JS_FIELDS(Record, key, kind, member, first, count)                                         \
    ::tovarine_js::region_fields::Field {                                                                   \
        key, ::tovarine_js::region_fields::Kind::kind, TOVARINE_MEMBER(Record, member), first, count         \
    }
#define TOVARINE_JS_FIELD(Record, key, kind, member) TOVARINE_JS_FIELDS(Record, key, kind, member, 0, 1)

struct Table {
    const Field* fields;
    size_t count;
    template <size_t N>
    constexpr Table(const Field (&rows)[N]) : fields(rows), count(N) {}  // NOLINT: tables convert implicitly
};

// Reads every row from `source` into the zeroed `record`. On the first key
// that is missing or of the wrong kind, throws "Index <prefix.>key ..." and
// returns false; the rest of the record is then undefined.
bool Read(v8::Local<v8::Object> source, Table table, void* record, const char* prefix = nullptr);
// Sets every row of `record` on `target`, in order.
void Write(v8::Local<v8::Object> target, Table table, const void* record);

// Whether `value` is a string that names one of the choices exactly (case
// included): 1 with `out` set, 0 for a string that names none, -1 for
// anything but a string.
int MatchChoice(v8::Local<v8::Value> value, NamedValues choices, uint32_t* out);
// The value named by the string `key` of `source`: not a string throws
// `notString`, a string that names none of the choices (exactly, case
// included) throws `unknown`.
bool ReadChoice(v8::Local<v8::Object> source, const char* key, NamedValues choices, const char* notString,
                const char* unknown, uint32_t* out);
// The first name of `value`, or `fallback`.
const char* ChoiceName(NamedValues choices, uint32_t value, const char* fallback);

// The colour object {red, green, blue, alpha} under `key` of `source`.
bool ReadColor(v8::Local<v8::Object> source, const char* key, tovarine_region_color* color);
v8::Local<v8::Object> ColorObject(const tovarine_region_color& color);

// Element count of `value` when it is an Array, else -1.
int64_t ArrayLength(v8::Local<v8::Value> value);
// Element i of `array` as a Number's 32-bit integer value; false when it is not a Number.
bool NumberElement(v8::Local<v8::Array> array, uint32_t i, int32_t* out);

}  // namespace region_fields
}  // namespace tovarine_js
