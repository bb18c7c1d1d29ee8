// Library records <-> plain JavaScript values, driven by tables of rows: one
// row per property, read (setters) or set (getters) in row order, which is
// the order of the keys in the API. A row names the key, where its member
// lives and how wide it is (taken from the member's own declaration, so that
// a row cannot disagree with the header), how a getter shows it and how a
// setter takes it. Setters cut numbers to the member's width without range
// checks: the pad's values are its own.
//
//   using Info = tovarine_device_region_info;
//   const Field kRegionCommon[] = {
//       TOVARINE_JS_FIELD(Info, "regionNumber", Integer, region_number),
//       TOVARINE_JS_FIELD(Info, "acceptTouch", Boolean, accept_touch),
//       TOVARINE_JS_FIELDS(Info, "reserved", Integer, reserved1, 1, 9),  // reserved1 .. reserved9
//   };
//
// Modifiers refine a row: .named(names), .takes(taken), .says(ending),
// .readFrom(key).
#pragma once

#include <nan.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace tovarine_js {

struct Member {
    size_t offset;
    size_t width;
    bool isSigned;
};

// `Record::member`; an array element such as `version[1]` works too.
#define TOVARINE_MEMBER(Record, member)                                                              \
    ::tovarine_js::Member {                                                                          \
        offsetof(Record, member), sizeof(std::declval<Record&>().member),                            \
            std::is_signed<std::remove_reference_t<decltype(std::declval<Record&>().member)>>::value \
    }

// A fixed name for a number.
struct NamedValue {
    const char* name;
    int32_t value;
};

struct NamedValues {
    const NamedValue* table;
    size_t count;
    template <size_t N>
    constexpr NamedValues(const NamedValue (&rows)[N]) : table(rows), count(N) {}  // NOLINT: tables convert implicitly
    constexpr NamedValues(const NamedValue* rows, size_t n) : table(rows), count(n) {}
};

// The first name of `value`, or `fallback`.
const char* NameOf(NamedValues names, int32_t value, const char* fallback = "UNKNOWN");
// The value of the name `length` bytes long at `text`, matched whole and
// case-sensitively (a name with a zero byte inside never matches its prefix).
bool ValueOf(NamedValues names, const char* text, size_t length, int32_t* out);
// The value that the JavaScript string `value` names, the whole string
// compared with each name, case included: "PEN\0" and "\u0150EN" name
// nothing. False for a string that names nothing and for any other value.
bool ValueOfString(v8::Local<v8::Value> value, NamedValues names, int32_t* out);

// What a row's property is, in JavaScript.
enum class Kind : uint8_t {
    Integer,   // a signed 32-bit number (a 64-bit member gives its low 32 bits)
    Number,    // as Integer; its setter's message says "a number"
    Long,      // as Integer; its setter takes the whole 64-bit number
    Unsigned,  // an unsigned 32-bit number
    Boolean,   // true when non-zero; its setter takes a boolean
    Flag,      // the number 0 or 1; its setter takes a boolean
    Name,      // the value's name, or "UNKNOWN" (getters only)
    BitNames,  // an Array of the names of the set bits, lowest first; unnamed bits are left out (getters only)
    FirstBit,  // the same Array cut to its first name (getters only)
    Bcd,       // two decimal digits a byte: (value >> 4) * 10 + (value & 0x0F) (getters only)
    Text,      // UTF-8 up to the first zero byte, never past the member (getters only)
};

// How a setter takes a property into a member: MarshalInt, MarshalBoolean
// (stored as 0 or 1) or MarshalLong.
enum class Taken : uint8_t { Int, Boolean, Long };

// The endings of a setter's message "Index <key> must be set and ...".
inline constexpr char kMustBeNumeric[] = " must be set and numeric.";
inline constexpr char kMustBeANumber[] = " must be set and a number.";
inline constexpr char kMustBeABoolean[] = " must be set and a boolean.";

struct Field {
    const char* key;
    Member member;
    Kind kind;
    Taken taken;
    const char* ending;     // of the setter's message, after "Index <key>"
    const char* setterKey;  // the setter's key when it is not `key`
    NamedValues names;      // Name, BitNames (by bit value) and FirstBit
    uint8_t first;          // repeated rows: `count` members of one width, keys
    uint8_t count;          // key + first, key + first + 1, ...; first 0: the key as it is

    // The way a setter takes the property, with that way's message.
    constexpr Field takes(Taken how) const {
        Field f = *this;
        f.taken = how;
        f.ending = how == Taken::Boolean ? kMustBeABoolean : kMustBeNumeric;
        return f;
    }
    constexpr Field says(const char* text) const {
        Field f = *this;
        f.ending = text;
        return f;
    }
    constexpr Field named(NamedValues list) const {
        Field f = *this;
        f.names = list;
        return f;
    }
    constexpr Field readFrom(const char* otherKey) const {
        Field f = *this;
        f.setterKey = otherKey;
        return f;
    }
};

constexpr Field MakeField(const char* key, Member member, Kind kind, uint8_t first = 0, uint8_t count = 1) {
    const bool flag = kind == Kind::Boolean || kind == Kind::Flag;
    return Field{key,
                 member,
                 kind,
                 flag                 ? Taken::Boolean
                 : kind == Kind::Long ? Taken::Long
                                      : Taken::Int,
                 flag                   ? kMustBeABoolean
                 : kind == Kind::Number ? kMustBeANumber
                                        : kMustBeNumeric,
                 nullptr,
                 NamedValues{nullptr, 0},
                 first,
                 count};
}

#define TOVARINE_JS_FIELD(Record, key, kind, member) \
    ::tovarine_js::MakeField(key, TOVARINE_MEMBER(Record, member), ::tovarine_js::Kind::kind)
// `count` consecutive members of one width from `member`, keyed key + first, key + first + 1, ...
#define TOVARINE_JS_FIELDS(Record, key, kind, member, first, count) \
    ::tovarine_js::MakeField(key, TOVARINE_MEMBER(Record, member), ::tovarine_js::Kind::kind, first, count)

struct FieldTable {
    const Field* fields;
    size_t count;
    template <size_t N>
    constexpr FieldTable(const Field (&rows)[N]) : fields(rows), count(N) {}  // NOLINT: tables convert implicitly
};

// Reads every row from `source` into `record`, which the caller has zeroed.
// On the first key that is missing or of the wrong kind, throws "Index
// <prefix.>key ..." and returns false; the rest of the record is then
// undefined.
bool ReadFields(v8::Local<v8::Object> source, FieldTable table, void* record, const char* prefix = nullptr);
// Sets every row of `record` on `target`, in order.
void WriteFields(v8::Local<v8::Object> target, FieldTable table, const void* record);
// A new object with every row of `record`.
v8::Local<v8::Object> ConvertRecord(const void* record, FieldTable table);
// The one property of a single-member row (a method that returns one value).
v8::Local<v8::Value> ConvertField(const void* record, const Field& field);

// An Array of one int per byte.
v8::Local<v8::Array> ByteArray(const uint8_t* bytes, uint32_t count);

// Whether `value` is a string that names one of the choices exactly (case
// included): 1 with `out` set, 0 for a string that names none, -1 for
// anything but a string.
int MatchChoice(v8::Local<v8::Value> value, NamedValues choices, uint32_t* out);
// The value named by the string `key` of `source`: not a string throws
// `notString`, a string that names none of the choices (exactly, case
// included) throws `unknown`.
bool ReadChoice(v8::Local<v8::Object> source, const char* key, NamedValues choices, const char* notString,
                const char* unknown, uint32_t* out);

// Element count of `value` when it is an Array, else -1.
int64_t ArrayLength(v8::Local<v8::Value> value);
// Element i of `array` as a Number's 32-bit integer value; false when it is not a Number.
bool NumberElement(v8::Local<v8::Array> array, uint32_t i, int32_t* out);

}  // namespace tovarine_js
