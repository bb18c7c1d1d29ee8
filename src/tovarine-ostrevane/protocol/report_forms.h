// The public function shapes shared by the feature reports. Each macro
// defines one exported function over a report layout, so a report whose
// rules are all in its table needs no hand-written code.
//
// Older generation: the get does the work and logs a failed read; the
// `_ref` form calls the get and copies the record out.
// Newer generation: the `_ref` form zeroes the caller's record and does the
// work without a failure line; the get calls it on a local record.
#pragma once

#include "protocol/report_table.h"
#include "tovarine-debug/log.h"

#define TOVARINE_DEFINE_REPORT_GET(function, record_type, layout) \
    record_type function(tovarine_device* device) {               \
        TOVARINE_ENTER();                                         \
        record_type result;                                       \
        TOVARINE_READ_REPORT(device, layout, result);             \
        TOVARINE_RETURN(result);                                  \
    }

#define TOVARINE_DEFINE_REPORT_GET_REF(function, record_type, get) \
    void function(tovarine_device* device, record_type* record) {  \
        TOVARINE_ENTER();                                          \
        if (!record) TOVARINE_RETURN();                            \
        *record = get(device);                                     \
        TOVARINE_RETURN();                                         \
    }

#define TOVARINE_DEFINE_REPORT_QUIET_REF(function, record_type, layout)             \
    void function(tovarine_device* device, record_type* record) {                   \
        TOVARINE_ENTER();                                                           \
        if (!record) TOVARINE_RETURN();                                             \
        ::tovarine::protocol::fetch_report(device, layout, record, sizeof *record); \
        TOVARINE_RETURN();                                                          \
    }

#define TOVARINE_DEFINE_REPORT_GET_VIA_REF(function, record_type, ref) \
    record_type function(tovarine_device* device) {                    \
        TOVARINE_ENTER();                                              \
        record_type result;                                            \
        ref(device, &result);                                          \
        TOVARINE_RETURN(result);                                       \
    }

#define TOVARINE_DEFINE_REPORT_PRINT(function, record_type, layout) \
    void function(const record_type* record) {                      \
        TOVARINE_ENTER();                                           \
        ::tovarine::protocol::print_report(layout, record);         \
        TOVARINE_RETURN();                                          \
    }

// Builds the report from the record (its report_id unused) and sends it;
// 1 or 0, the driver's reason left in the last-error buffer.
#define TOVARINE_DEFINE_REPORT_SET(function, record_type, layout)                    \
    int function(tovarine_device* device, record_type record) {                      \
        TOVARINE_ENTER();                                                            \
        TOVARINE_RETURN(::tovarine::protocol::send_report(device, layout, &record)); \
    }

// The older shape in one line: get, get by reference and print.
#define TOVARINE_DEFINE_OLDER_REPORT(name, record_type, layout)                                 \
    TOVARINE_DEFINE_REPORT_GET(tovarine_get_##name, record_type, layout)                        \
    TOVARINE_DEFINE_REPORT_GET_REF(tovarine_get_##name##_ref, record_type, tovarine_get_##name) \
    TOVARINE_DEFINE_REPORT_PRINT(tovarine_print_##name, record_type, layout)

// The newer shape in one line: get by reference, get and print.
#define TOVARINE_DEFINE_NEWER_REPORT(name, record_type, layout)                                     \
    TOVARINE_DEFINE_REPORT_QUIET_REF(tovarine_get_##name##_ref, record_type, layout)                \
    TOVARINE_DEFINE_REPORT_GET_VIA_REF(tovarine_get_##name, record_type, tovarine_get_##name##_ref) \
    TOVARINE_DEFINE_REPORT_PRINT(tovarine_print_##name, record_type, layout)
