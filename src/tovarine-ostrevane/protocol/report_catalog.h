// The catalogue of every report the library exchanges with a pad, for the
// tools that read its traffic: the packet-capture dissector
// (tools/wireshark) is generated from it, so that it names and decodes each
// report exactly as the library builds and parses it.
//
// A report with a field table is listed beside its table:
//
//   TOVARINE_CATALOG(capabilities::layout, "capabilities", get);
//
// The last argument says which way the library exchanges it: get, set,
// get_set or input.
//
// A report whose bytes the library builds by hand is listed by ID alone, in
// report_catalog.cpp. A report whose fields depend on one of its bytes (a
// device region by its type) lists each part with TOVARINE_CATALOG_PART.
//
// Each entry links itself into the catalogue when its object file is
// loaded; catalog_entries() gives those of the running image, in no
// particular order. A program that links the library's archive sees only the
// entries of the object files it pulled in.
#pragma once

#include <cstdint>
#include <vector>

#include "protocol/report_table.h"

namespace tovarine::protocol {

// Which way the library exchanges a report.
enum catalog_use : uint8_t {
    catalog_get = 1,  // feature report read from the pad
    catalog_set = 2,  // feature report sent to the pad
    catalog_get_set = catalog_get | catalog_set,
    catalog_input = 4,  // input report the reader reads; its record is a variant of tovarine_input_report
};

struct catalog_entry {
    const char* name;  // lower case with underscores, as the record or function is named
    uint8_t id;
    uint8_t uses;                 // catalog_use bits
    const report_layout* layout;  // null: the bytes are built or parsed by hand
    int16_t selector;             // -1; or the fields apply when wire byte `selector`...
    uint8_t selector_value;       // ...holds this value
};

// One entry of the catalogue, linked in by its constructor.
struct catalog_registration {
    explicit catalog_registration(const catalog_entry& listed);
    catalog_entry entry;
    const catalog_registration* next;
};

std::vector<const catalog_entry*> catalog_entries();

}  // namespace tovarine::protocol

#define TOVARINE_CATALOG_JOIN2(a, b) a##b
#define TOVARINE_CATALOG_JOIN(a, b) TOVARINE_CATALOG_JOIN2(a, b)
#define TOVARINE_CATALOG_ENTRY(...)                                                                                \
    const ::tovarine::protocol::catalog_registration TOVARINE_CATALOG_JOIN(tovarine_catalog_entry_, __COUNTER__) { \
        ::tovarine::protocol::catalog_entry { __VA_ARGS__ }                                                        \
    }
#define TOVARINE_CATALOG_USE(uses) ::tovarine::protocol::catalog_##uses

#define TOVARINE_CATALOG(layout, name, uses) \
    TOVARINE_CATALOG_ENTRY(name, (layout).id, TOVARINE_CATALOG_USE(uses), &(layout), -1, 0)
#define TOVARINE_CATALOG_PART(layout, name, uses, selector, value) \
    TOVARINE_CATALOG_ENTRY(name, (layout).id, TOVARINE_CATALOG_USE(uses), &(layout), selector, value)
#define TOVARINE_CATALOG_BYTES(id, name, uses) \
    TOVARINE_CATALOG_ENTRY(name, id, TOVARINE_CATALOG_USE(uses), nullptr, -1, 0)
