// Writes the Wireshark dissector for the packet-capture trace: the template
// tovarine.lua.in with its report tables filled in from the library's own
// report catalogue, so the dissector names and decodes every report as the
// library does.
//
//   tovarine-generate-dissector TEMPLATE OUTPUT
//
// The result is committed as tools/wireshark/tovarine.lua (users need only
// Wireshark); the build writes a fresh one and a test compares the two.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "protocol/report_catalog.h"

namespace {

using tovarine::protocol::catalog_entry;
using tovarine::protocol::print_style;
using tovarine::protocol::report_field;

// Copies a template to an output file, putting Lua tables built from the report catalogue in place
// of the marker line. tables() splits the catalogue into whole reports and selector-dependent
// parts, sorts both, and writes their fields through write_fields and write_field, which check
// each filter name against the shared shapes map. Any inconsistency ends the program through
// fail() with status 1. The output file is opened only after the whole text is ready, so such a
// failure leaves an existing file untouched.
constexpr const char* marker = "-- @REPORT_TABLES@";

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "tovarine-generate-dissector: %s\n", why.c_str());
    std::exit(1);
}

const char* use_name(uint8_t uses) {
    switch (uses) {
        case tovarine::protocol::catalog_get: return "get";
        case tovarine::protocol::catalog_set: return "set";
        case tovarine::protocol::catalog_get_set: return "get_set";
        case tovarine::protocol::catalog_input: return "input";
        default: fail("a catalogue entry with uses " + std::to_string(uses));
    }
}

// An input record is a variant of tovarine_input_report; its members are
// named within the variant ("x", not "coordinate.x").
std::string member_name(const catalog_entry& entry, const report_field& field) {
    // Only the text up to the first dot is cut, so "a.b.c" becomes "b.c".
    std::string name = field.name;
    if (entry.uses == tovarine::protocol::catalog_input) {
        const size_t dot = name.find('.');
        if (dot != std::string::npos) name = name.substr(dot + 1);
    }
    return name;
}

// A display filter name: letters, digits, '_' and '.', array subscripts as "_N".
std::string abbreviation(const std::string& report, const std::string& member) {
    std::string out = "tovarine." + report + ".";
    // Report "Info" with member "Key[2].X" gives "tovarine.info.key_2.x". Names that differ only
    // in case end up the same, and write_field then requires their shapes to match.
    for (char c : member) {
        if (c == '[')
            out += '_';
        else if (c != ']')
            out += c;
    }
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

std::string field_type(const report_field& field) {
    // Raw fields take their type from the print style. The rest are integers sized from the width
    // in bytes: a signed field of width 2 is "int16".
    if (field.raw) {
        if (field.style == print_style::text) return "string";
        if (field.style == print_style::dotted) return "dotted";
        return "bytes";
    }
    const char* sign = field.wire_signed ? "int" : "uint";
    return sign + std::to_string(field.wire_width * 8);
}

// As the library prints it; Wireshark shows signed values in decimal only.
bool shown_in_hex(const report_field& field) {
    return !field.wire_signed && field.conversion &&
           (std::strchr(field.conversion, 'x') || std::strchr(field.conversion, 'X'));
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string hex(unsigned value, int digits) {
    char text[16];
    // The digit count is a minimum: with 2 digits, 5 prints as 0x05 and 0x1A0 stays whole.
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// What the dissector registers once per filter name; two reports may share
// a field only when they describe it alike.
struct field_shape {
    std::string type, base, names;
    unsigned mask;
    bool operator==(const field_shape& other) const {
        return std::tie(type, base, names, mask) == std::tie(other.type, other.base, other.names, other.mask);
    }
};
// Filled across all reports and parts, so a clash is found even between fields of different
// reports.
std::map<std::string, field_shape> shapes;

void write_field(std::ostream& out, const catalog_entry& entry, const report_field& field, const char* indent) {
    const std::string member = member_name(entry, field);
    const std::string abbrev = abbreviation(entry.name, member);
    field_shape shape{field_type(field), shown_in_hex(field) ? "hex" : "dec", "", 0};
    // With bits = 3 and bit = 2 the mask is 7 << 2 = 0x1C. A field without a bit count keeps mask
    // 0, and no mask is written for it.
    if (field.bits) shape.mask = ((1u << field.bits) - 1) << field.bit;
    if (field.names) {
        std::ostringstream names;
        // Each name carries its explicit index, so gaps left by null names do not shift later
        // values. Lua accepts the trailing comma.
        for (unsigned value = 0; value < field.name_count; ++value)
            if (field.names[value]) names << "[" << value << "] = " << quoted(field.names[value]) << ", ";
        shape.names = names.str();
    }
    if (auto known = shapes.find(abbrev); known != shapes.end() && !(known->second == shape))
        fail(abbrev + " is described in two different ways");
    shapes[abbrev] = shape;

    out << indent << "{ member = " << quoted(member) << ", abbrev = " << quoted(abbrev)
        << ", offset = " << field.wire_offset << ", width = " << field.wire_width << ", type = " << quoted(shape.type);
    if (!field.raw) out << ", base = " << quoted(shape.base);
    if (shape.mask) out << ", mask = " << hex(shape.mask, 2);
    if (!shape.names.empty()) out << ", names = { " << shape.names << "}";
    out << " },\n";
}

// The layout is used unchecked here, so callers must first rule out entries without one.
void write_fields(std::ostream& out, const catalog_entry& entry, const char* indent) {
    for (size_t i = 0; i < entry.layout->field_count; ++i) {
        const report_field& field = entry.layout->fields[i];
        // The report ID has a field of its own, tovarine.report_id.
        const bool report_id = field.wire_offset == 0 && std::strcmp(field.name, "report_id") == 0;
        if (field.on_wire && !report_id) write_field(out, entry, field, indent);
    }
}

std::string tables() {
    // A negative selector marks a whole report. Otherwise the entry is a part, whose selector and
    // selector_value are written out as its byte and value.
    std::vector<const catalog_entry*> reports, parts;
    for (const catalog_entry* listed : tovarine::protocol::catalog_entries()) {
        const catalog_entry& entry = *listed;
        if (!entry.name || !*entry.name) fail("a catalogue entry without a name");
        (entry.selector < 0 ? reports : parts).push_back(&entry);
    }
    if (reports.empty()) fail("the catalogue is empty: was the library linked in whole?");
    // Sorting makes the output independent of the catalogue's own order, which a byte-for-byte
    // comparison with the committed file relies on. Names are wrapped in std::string to compare
    // their text rather than their pointers.
    auto order = [](const catalog_entry* a, const catalog_entry* b) {
        return std::make_tuple(a->id, a->uses, a->selector, a->selector_value, std::string(a->name)) <
               std::make_tuple(b->id, b->uses, b->selector, b->selector_value, std::string(b->name));
    };
    std::sort(reports.begin(), reports.end(), order);
    std::sort(parts.begin(), parts.end(), order);

    std::ostringstream out;
    out << "-- Generated by tovarine-generate-dissector from the library's report catalogue:\n"
           "-- regenerate with `cmake --build build --target tovarine-update-dissector`.\n"
           "local reports = {\n";
    for (size_t i = 0; i < reports.size(); ++i) {
        const catalog_entry& entry = *reports[i];
        // Two reports may share an ID only if their uses have no bit in common. Comparing with
        // earlier entries alone covers each pair once.
        for (size_t j = 0; j < i; ++j)
            if (reports[j]->id == entry.id && (reports[j]->uses & entry.uses))
                fail(std::string(entry.name) + " and " + reports[j]->name + " are both report " + hex(entry.id, 2) +
                     " " + use_name(entry.uses & reports[j]->uses));
        out << "  { id = " << hex(entry.id, 2) << ", name = " << quoted(entry.name)
            << ", uses = " << quoted(use_name(entry.uses));
        // A report without a layout gets only its ID, name and uses, and the loop over parts is
        // skipped for it.
        if (!entry.layout) {
            out << " },\n";
            continue;
        }
        out << ", length = " << entry.layout->length << ",\n    fields = {\n";
        write_fields(out, entry, "      ");
        out << "    },\n";
        bool any_part = false;
        for (const catalog_entry* part : parts) {
            // A part belongs to a report only if ID, uses and name all agree.
            if (part->id != entry.id || part->uses != entry.uses || std::strcmp(part->name, entry.name) != 0) continue;
            if (!part->layout) fail(std::string(part->name) + ": a part without fields");
            // The parts table is opened at the first match, so a report without parts gets no such
            // key.
            if (!any_part) out << "    parts = {\n";
            any_part = true;
            // The cast makes the value print as a number even if its type is character-sized.
            out << "      { byte = " << part->selector << ", value = " << unsigned(part->selector_value)
                << ", fields = {\n";
            write_fields(out, *part, "        ");
            out << "      } },\n";
        }
        if (any_part) out << "    },\n";
        out << "  },\n";
    }
    out << "}\n";
    // Parts that matched no report with a layout were passed over above; this pass turns that
    // silent loss into an error.
    for (const catalog_entry* part : parts) {
        bool placed = false;
        for (const catalog_entry* entry : reports)
            placed |= entry->layout && part->id == entry->id && part->uses == entry->uses &&
                      std::strcmp(part->name, entry->name) == 0;
        if (!placed) fail(std::string(part->name) + ": a part of no listed report");
    }
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    // Wrong usage returns 2, apart from the 1 that fail() gives.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TEMPLATE OUTPUT\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) fail(std::string("cannot read ") + argv[1]);
    std::ostringstream text;
    bool filled = false;
    for (std::string line; std::getline(in, line);) {
        // The whole line must equal the marker; with a trailing space it would be copied as
        // ordinary text.
        if (line == marker) {
            text << tables();
            filled = true;
        } else {
            text << line << '\n';
        }
    }
    if (!filled) fail(std::string(argv[1]) + " has no line " + marker);
    // Binary mode keeps line ends as a bare newline on every platform.
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text.str();
    // Flushing here brings out late write errors, and a failed open also shows up in this check.
    if (!out.flush()) fail(std::string("cannot write ") + argv[2]);
    return 0;
}
