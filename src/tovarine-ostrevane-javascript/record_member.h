// One member of a library record, as the conversion tables describe it:
// where it lives, how wide it is and whether it is signed, all taken from
// the member's own declaration so that a table row cannot disagree with the
// header. Shared by the identity, settings and region conversions.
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
#define TOVARINE_MEMBER(Record, member)                                                                \
    ::tovarine_js::Member {                                                                               \
        offsetof(Record, member), sizeof(std::declval<Record&>().member),                                 \
            std::is_signed<std::remove_reference_t<decltype(std::declval<Record&>().member)>>::value      \
    }

// The member's value widened to 64 bits with its own signedness.
int64_t LoadMember(const void* record, const Member& member);
// `value` cut to the member's width (a 64-bit member takes it whole).
void StoreMember(void* record, const Member& member, int64_t value);

// How a number shows in JavaScript: a signed 32-bit number (a 64-bit value
// gives its low 32 bits), an unsigned one, true when non-zero, or the number
// 0 or 1.
enum class Shown { Integer, Unsigned, Boolean, Flag };
v8::Local<v8::Value> ShowNumber(int64_t value, Shown shown);

// How a setter takes a property into a member: MarshalInt, MarshalBoolean
// (stored as 0 or 1) or MarshalLong. On a bad value throws `message` and
// returns false, leaving the member as it was.
enum class Taken { Int, Boolean, Long };
bool TakeMember(Nan::MaybeLocal<v8::Value> value, Taken taken, const char* message, void* record,
                const Member& member);

// An Array of one int per byte.
v8::Local<v8::Array> ByteArray(const uint8_t* bytes, uint32_t count);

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

}  // namespace tovarine_js
