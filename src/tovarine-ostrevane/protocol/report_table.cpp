// The table-driven engine behind every feature report record.
#include "protocol/report_table.h"

#include <cstdio>
#include <cstring>

#include "protocol/byte_order.h"
#include "tovarine-debug/log.h"

namespace tovarine::protocol {
namespace {

uint8_t* member_of(void* record, const report_field& f) { return static_cast<uint8_t*>(record) + f.member; }
const uint8_t* member_of(const void* record, const report_field& f) {
    return static_cast<const uint8_t*>(record) + f.member;
}

int64_t load_member(const void* record, const report_field& f) {
    return protocol::load_member(record, f.member, f.member_size, f.member_signed);
}

void store_member(void* record, const report_field& f, int64_t value) {
    protocol::store_member(record, f.member, f.member_size, value);
}

int64_t sign_extend(int64_t value, unsigned bits) {
    const uint64_t sign = uint64_t{1} << (bits - 1);
    const uint64_t masked = static_cast<uint64_t>(value) & ((sign << 1) - 1);
    return static_cast<int64_t>((masked ^ sign) - sign);
}

// `wire` is where the field's offsets count from.
int64_t read_wire(const uint8_t* wire, const report_field& f) {
    int64_t value;
    switch (f.wire_width) {
        case 1: value = wire[f.wire_offset]; break;
        case 2: value = read_le16(wire, f.wire_offset); break;
        default: value = read_le32(wire, f.wire_offset) & 0xFFFFFFFFll; break;
    }
    unsigned width = f.wire_width * 8u;
    if (f.bits) {
        value = (value >> f.bit) & ((1 << f.bits) - 1);
        width = f.bits;
    }
    return f.wire_signed ? sign_extend(value, width) : value;
}

void write_wire(uint8_t* wire, const report_field& f, int64_t value) {
    if (f.boolean) value = value != 0;
    if (f.bits) {
        if (f.mask) value &= (1 << f.bits) - 1;
        wire[f.wire_offset] |= static_cast<uint8_t>(value << f.bit);
        return;
    }
    switch (f.write_width) {
        case 1: wire[f.wire_offset] = static_cast<uint8_t>(value); break;
        case 2: write_le16(wire, f.wire_offset, static_cast<uint16_t>(value)); break;
        default: write_le32(wire, f.wire_offset, static_cast<uint64_t>(value)); break;
    }
}

// What printf expects for the first conversion of a table's format.
enum class argument { as_int, as_unsigned, as_long, as_unsigned_long, as_string };

argument argument_of(const char* conversion) {
    const char* p = std::strchr(conversion, '%');
    while (p && p[1] == '%') p = std::strchr(p + 2, '%');
    if (!p) return argument::as_int;
    ++p;
    p += std::strspn(p, "-+ #0123456789.");
    bool wide = false;
    for (; *p == 'h' || *p == 'l'; ++p) wide = wide || *p == 'l';
    switch (*p) {
        case 's': return argument::as_string;
        case 'u':
        case 'x':
        case 'X':
        case 'o': return wide ? argument::as_unsigned_long : argument::as_unsigned;
        default: return wide ? argument::as_long : argument::as_int;
    }
}

const char* name_of(const report_field& f, int64_t value) {
    if (value >= 0 && value < f.name_count && f.names[value]) return f.names[value];
    return "UNKNOWN";
}

void print_number(const report_field& f, unsigned column, const void* record) {
    int64_t value = load_member(record, f);
    if (!f.on_wire && f.bits) value = (value >> f.bit) & static_cast<int64_t>((uint64_t{1} << f.bits) - 1);
    char format[128];
    std::snprintf(format, sizeof format, "%%*s = %s\n", f.conversion);
    const char* name = f.names ? name_of(f, value) : nullptr;
    const int width = static_cast<int>(column);
    switch (argument_of(f.conversion)) {
        case argument::as_unsigned: std::printf(format, width, f.name, static_cast<unsigned>(value), name); break;
        case argument::as_long: std::printf(format, width, f.name, static_cast<long>(value), name); break;
        case argument::as_unsigned_long:
            std::printf(format, width, f.name, static_cast<unsigned long>(value), name);
            break;
        default: std::printf(format, width, f.name, static_cast<int>(value), name); break;
    }
}

void print_text(const report_field& f, unsigned column, const void* record) {
    // The member need not hold a NUL (a full 64-byte error text), so it is
    // bounded by its size here.
    char text[max_report_length + 1];
    std::memcpy(text, member_of(record, f), f.member_size);
    text[f.member_size] = '\0';
    char format[128];
    std::snprintf(format, sizeof format, "%%*s = %s\n", f.conversion);
    std::printf(format, static_cast<int>(column), f.name, text);
}

void print_hex_dump(const report_field& f, unsigned column, const void* record) {
    char label[64];
    std::snprintf(label, sizeof label, "%*s =", static_cast<int>(column), f.name);
    std::puts(label);
    const uint8_t* bytes = member_of(record, f);
    for (unsigned i = 0; i < f.wire_width; ++i) {
        std::printf(f.conversion, bytes[i]);
        if (f.wrap && (i + 1) % f.wrap == 0) std::printf("\n");
    }
    std::printf("\n");
}

void print_dotted(const report_field& f, unsigned column, const void* record) {
    const uint8_t* bytes = member_of(record, f);
    std::printf("%*s = ", static_cast<int>(column), f.name);
    for (unsigned i = 0; i < f.wire_width; ++i) {
        if (i) std::printf(".");
        std::printf(f.conversion, bytes[i]);
    }
    std::printf("\n");
}

}  // namespace

void decode_report(const report_layout& layout, const uint8_t* wire, void* record) {
    *static_cast<uint8_t*>(record) = layout.id;
    decode_fields(field_table(layout.fields, layout.field_count), wire, 0, record);
}

void decode_fields(field_table table, const uint8_t* wire, size_t base, void* record) {
    const uint8_t* origin = wire + base;
    for (size_t i = 0; i < table.count; ++i) {
        const report_field& f = table.fields[i];
        if (!f.on_wire) continue;
        if (f.raw)
            std::memcpy(member_of(record, f), origin + f.wire_offset, f.wire_width);
        else
            store_member(record, f, read_wire(origin, f));
    }
}

void encode_report(const report_layout& layout, const void* record, uint8_t* wire) {
    std::memset(wire, 0, layout.length);
    encode_fields(field_table(layout.fields, layout.field_count), record, wire, 0);
    // Written last: a report_id field at byte 0 does not decide the ID.
    wire[0] = layout.id;
}

void encode_fields(field_table table, const void* record, uint8_t* wire, size_t base) {
    uint8_t* origin = wire + base;
    for (size_t i = 0; i < table.count; ++i) {
        const report_field& f = table.fields[i];
        if (!f.on_wire) continue;
        if (f.raw)
            std::memcpy(origin + f.wire_offset, member_of(record, f), f.wire_width);
        else
            write_wire(origin, f, load_member(record, f));
    }
}

void print_report(const report_layout& layout, const void* record) {
    std::puts(layout.header);
    if (!record) {
        std::puts("  NULL");
        return;
    }
    for (size_t i = 0; i < layout.field_count; ++i) {
        const report_field& f = layout.fields[i];
        if (!f.conversion) continue;
        const unsigned column = f.column_override ? f.column_override : layout.column;
        switch (f.style) {
            case print_style::number: print_number(f, column, record); break;
            case print_style::text: print_text(f, column, record); break;
            case print_style::hex_dump: print_hex_dump(f, column, record); break;
            case print_style::dotted: print_dotted(f, column, record); break;
        }
    }
}

int fetch_report(tovarine_device* device, const report_layout& layout, void* record, size_t record_size) {
    std::memset(record, 0, record_size);
    uint8_t wire[max_report_length];
    std::memset(wire, 0, layout.length);
    wire[0] = layout.id;
    if (tovarine_hid_get_feature_report(device, wire, layout.length) != 1) return 0;
    decode_report(layout, wire, record);
    return 1;
}

int fetch_report_or_warn(tovarine_device* device, const report_layout& layout, void* record, size_t record_size,
                         const char* function, const char* file, uint32_t line) {
    if (fetch_report(device, layout, record, record_size)) return 1;
    if (TOVARINE_LEVEL_WARNING >= tovarine_debug_threshold)
        tovarine_debug_report_message(function, file, line, TOVARINE_LEVEL_WARNING, "Unable to get report: %s",
                                      tovarine_get_last_error());
    return 0;
}

int send_report(tovarine_device* device, const report_layout& layout, const void* record) {
    uint8_t wire[max_report_length];
    encode_report(layout, record, wire);
    return tovarine_hid_set_feature_report(device, wire, layout.length) == 1 ? 1 : 0;
}

}  // namespace tovarine::protocol
