// The feature-report engine: each report is described once, as a table of
// its fields, and one engine decodes, encodes and prints from that table.
//
// A table lives next to the report's public functions:
//
//   using record = tovarine_hid_feature_coordinate_range;
//   constexpr report_field coordinate_range_fields[] = {
//       TOVARINE_FIELD(report_id, 0, 1, "%hhu"),
//       TOVARINE_FIELD(x_min, 1, 2, "%hu"),
//       ...
//   };
//   constexpr report_layout coordinate_range_layout = TOVARINE_LAYOUT(0x17, 9,
//       "tovarine_hid_feature_coordinate_range structure:", 10, coordinate_range_fields);
//
// TOVARINE_FIELD(member, wire offset, wire width, print conversion) takes
// the member's size and signedness from the record type in scope as
// `record`; modifiers refine it: .packed(bit, bits), .masked(), .sign(),
// .flag(), .written_as(bytes), .bytes(), .text(), .hex_dump(wrap),
// .dotted(), .column(n), .named(names), .print_only(). A null conversion
// leaves the field out of the print. TOVARINE_CHECK_LAYOUT checks at compile
// time that every field fits both the wire length and the record.
//
// A table may also describe one part of a larger report (a block of a
// region list, the bytes of one region type): decode_fields and
// encode_fields place it at a base offset and leave every other byte of
// the buffer and member of the record as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "protocol/record_member.h"
#include "tovarine/core.h"
#include "tovarine/reports.h"

namespace tovarine::protocol {

// The longest feature report of the configuration protocol (the
// error-correction table); every wire buffer is this size on the stack.
constexpr uint16_t max_report_length = TOVARINE_ERROR_CORRECTION_TABLE_LENGTH;

enum class print_style : uint8_t {
    number,    // one value through the conversion
    text,      // the member's characters up to NUL, at most its size
    hex_dump,  // a " =" line, then each byte through the conversion, newline every `wrap` bytes and at the end
    dotted,    // each byte through the conversion, joined by '.'
};

struct report_field {
    const char* name;
    uint16_t wire_offset;
    uint16_t wire_width;   // 1, 2 or 4 bytes read; for raw bytes the count
    uint16_t write_width;  // bytes written, the value's low ones; at most wire_width
    uint8_t bit;           // first bit of a packed field
    uint8_t bits;          // 0: whole bytes
    bool wire_signed;      // sign-extend the wire value before storing
    bool member_signed;
    bool boolean;     // sent as 1 when non-zero
    bool mask;        // packed: only the field's own bits are sent
    bool on_wire;     // false: printed from the record only
    bool raw;         // bytes copied one to one
    uint16_t member;  // offsetof in the record
    uint16_t member_size;
    const char* conversion;
    print_style style;
    uint8_t column_override;  // 0: the report's column
    uint16_t wrap;
    const char* const* names;  // "%d: %s" value names by value; null or missing ones print "UNKNOWN"
    uint8_t name_count;

    constexpr report_field packed(uint8_t first, uint8_t count) const {
        report_field f = *this;
        f.bit = first;
        f.bits = count;
        return f;
    }
    // Only the field's own bits go out; without it an oversized value
    // spills into the neighbouring bits.
    constexpr report_field masked() const {
        report_field f = *this;
        f.mask = true;
        return f;
    }
    // Read as wire_width bytes, written as the low `count` of them: the
    // bytes after them are not written at all.
    constexpr report_field written_as(uint16_t count) const {
        report_field f = *this;
        f.write_width = count;
        return f;
    }
    constexpr report_field sign() const {
        report_field f = *this;
        f.wire_signed = true;
        return f;
    }
    constexpr report_field flag() const {
        report_field f = *this;
        f.boolean = true;
        return f;
    }
    constexpr report_field bytes() const {
        report_field f = *this;
        f.raw = true;
        return f;
    }
    constexpr report_field text() const {
        report_field f = bytes();
        f.style = print_style::text;
        return f;
    }
    constexpr report_field hex_dump(uint16_t every) const {
        report_field f = bytes();
        f.style = print_style::hex_dump;
        f.wrap = every;
        return f;
    }
    constexpr report_field dotted() const {
        report_field f = bytes();
        f.style = print_style::dotted;
        return f;
    }
    constexpr report_field column(uint8_t at) const {
        report_field f = *this;
        f.column_override = at;
        return f;
    }
    template <size_t N>
    constexpr report_field named(const char* const (&list)[N]) const {
        report_field f = *this;
        f.names = list;
        f.name_count = static_cast<uint8_t>(N);
        return f;
    }
    constexpr report_field print_only() const {
        report_field f = *this;
        f.on_wire = false;
        return f;
    }
};

template <class Member>
constexpr report_field make_field(const char* name, size_t member, uint16_t offset, uint16_t width,
                                  const char* conversion) {
    report_field f{};
    f.name = name;
    f.wire_offset = offset;
    f.wire_width = width;
    f.write_width = width;
    f.member_signed = std::is_signed<Member>::value;
    f.on_wire = true;
    f.member = static_cast<uint16_t>(member);
    f.member_size = static_cast<uint16_t>(sizeof(Member));
    f.conversion = conversion;
    f.style = print_style::number;
    return f;
}

// A table of fields on its own, for a part of a report that the caller
// places (see decode_fields).
struct field_table {
    const report_field* fields;
    size_t count;
    template <size_t N>
    constexpr field_table(const report_field (&rows)[N])
        : fields(rows), count(N) {}  // NOLINT: tables convert implicitly
    constexpr field_table(const report_field* rows, size_t n) : fields(rows), count(n) {}
};

struct report_layout {
    uint8_t id;
    uint16_t length;  // the whole report, ID byte included
    const char* header;
    uint8_t column;  // where " = " starts
    const report_field* fields;
    size_t field_count;
};

// Compile-time check of a table against its wire length and record size.
template <size_t N>
constexpr bool fields_fit(const report_field (&fields)[N], uint16_t length, size_t record_size) {
    for (size_t i = 0; i < N; ++i) {
        const report_field& f = fields[i];
        if (f.member + f.member_size > record_size) return false;
        if (f.raw) {
            if (f.wire_width > f.member_size || f.write_width != f.wire_width) return false;
        } else {
            if (f.member_size != 1 && f.member_size != 2 && f.member_size != 4 && f.member_size != 8) return false;
            if (f.wire_width != 1 && f.wire_width != 2 && f.wire_width != 4) return false;
            if (f.write_width != 1 && f.write_width != 2 && f.write_width != 4) return false;
            if (f.write_width > f.wire_width) return false;
            // On the wire a packed field lies within one byte; a printed
            // view of a record's bits lies within its member.
            if (f.bits && f.on_wire && (f.wire_width != 1 || f.bit + f.bits > 8)) return false;
            if (f.bits && !f.on_wire && (f.bits >= 64 || f.bit + f.bits > f.member_size * 8)) return false;
        }
        if (f.on_wire && f.wire_offset + f.wire_width > length) return false;
    }
    return length <= max_report_length;
}

// Decodes the fields of `wire` into `record`, which the caller has zeroed;
// report_id is first set to the report's ID, then fields at byte 0 copy it.
void decode_report(const report_layout& layout, const uint8_t* wire, void* record);

// Decodes the table's fields, whose offsets count from `wire + base`, into
// their members of `record`; every other member is left as it is.
void decode_fields(field_table table, const uint8_t* wire, size_t base, void* record);

// Writes the table's fields at `wire + base` into a buffer the caller has
// prepared: nothing is cleared first, bytes no field names keep their
// value, and packed fields are ORed into theirs. Fields at offset 0 are
// written too (a part has no ID byte of its own).
void encode_fields(field_table table, const void* record, uint8_t* wire, size_t base);

// Builds the report in `wire` (at least layout.length bytes): zero-fills it,
// writes every field, then the ID; the record's report_id is not used.
// Packed fields are ORed in unmasked unless marked .masked(), so an
// oversized value spills into its neighbours' bits, as the pad's own tools
// expect.
void encode_report(const report_layout& layout, const void* record, uint8_t* wire);

// puts of the header, then "  NULL" or one line per printed field.
void print_report(const report_layout& layout, const void* record);

// Zeroes the record and reads the report into it; 1 on success. Logs nothing
// of its own: the driver has left its reason in the last-error buffer.
int fetch_report(tovarine_device* device, const report_layout& layout, void* record, size_t record_size);

// As fetch_report, and on failure logs WARNING "Unable to get report: %s"
// under the caller's name (use TOVARINE_READ_REPORT).
int fetch_report_or_warn(tovarine_device* device, const report_layout& layout, void* record, size_t record_size,
                         const char* function, const char* file, uint32_t line);

// Builds the report from the record and sends it; the driver's result.
int send_report(tovarine_device* device, const report_layout& layout, const void* record);

}  // namespace tovarine::protocol

#define TOVARINE_FIELD(member_name, offset, width, conversion)                                                   \
    ::tovarine::protocol::make_field<decltype(record::member_name)>(#member_name, offsetof(record, member_name), \
                                                                    offset, width, conversion)

#define TOVARINE_LAYOUT(id, length, header, column, fields) \
    ::tovarine::protocol::report_layout { id, length, header, column, fields, sizeof(fields) / sizeof((fields)[0]) }

#define TOVARINE_CHECK_LAYOUT(fields, length) \
    static_assert(::tovarine::protocol::fields_fit(fields, length, sizeof(record)), #fields " does not fit")

#define TOVARINE_READ_REPORT(device, layout, record_lvalue)                                                       \
    ::tovarine::protocol::fetch_report_or_warn(device, layout, &(record_lvalue), sizeof(record_lvalue), __func__, \
                                               __FILE__, __LINE__)
