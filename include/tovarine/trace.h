/*
 * Packet-capture trace of report traffic: each report becomes one record of a
 * classic pcap file, wrapped in a synthetic Ethernet, IPv4 and UDP frame whose
 * addresses give the direction (a read from 1.0.0.0 to 2.0.0.0, a write back;
 * at the Ethernet level a read goes to 01:00:00:00:00:00 from
 * 02:00:00:00:00:00 and a write to 02:00:00:00:00:00 from the unicast
 * 02:00:00:00:00:01, since no frame may come from a group address). A report longer
 * than 65,493 bytes becomes several records in a row, each a whole datagram
 * of the next part, the later ones from UDP port 1001. A card report read
 * from the pad (ID 12) keeps its first five bytes and its length; its track
 * characters are zeros unless TOVARINE_TRACE_CARD_DATA is true.
 *
 * The debug log decides whether the trace is on (TOVARINE_TRACE) and names
 * its file (TOVARINE_TRACE_FILE, in the log's directory unless a whole
 * path); a later initialisation in the same process goes on in the file the
 * earlier one left. When it is on,
 * tovarine_init creates the file and the library records every report it
 * exchanges with every pad: a feature get as a write record of the request
 * and a read record of the answer, a feature set or output report as a write
 * record, each input report its reader reads as a read record. An empty read
 * record follows a transfer that failed. tools/wireshark/tovarine.lua decodes
 * the file.
 *
 * A caller with transfer functions of its own (not the library's) can trace
 * them too: it wraps them with tovarine_debug_trace_wrap_dispatch. The file
 * holds one header; tovarine_debug_write_trace_header writes it only when it
 * creates the file.
 */
#ifndef TOVARINE_TRACE_H
#define TOVARINE_TRACE_H

#include <stdbool.h>
#include <stdint.h>

#include "core.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TOVARINE_TRACE_READ 1u  /* pad to host */
#define TOVARINE_TRACE_WRITE 2u /* host to pad */

/* Sends `length` bytes of `buffer`, report ID first. */
typedef int (*tovarine_trace_write_function)(uint8_t* buffer, uint32_t length);
/* Reads one report of at most `capacity` bytes; stores how many it read. */
typedef int (*tovarine_trace_read_function)(uint8_t* buffer, uint32_t capacity, uint32_t* length);

/* A caller's pair of transfer functions; either may be null. */
typedef struct tovarine_trace_dispatch {
    tovarine_trace_write_function write;
    tovarine_trace_read_function read;
} tovarine_trace_dispatch;

/* Creates the trace file and writes the 24-byte pcap header, unless the file is open already. */
TOVARINE_API void tovarine_debug_write_trace_header(void);
/* Appends one record; `direction` is TOVARINE_TRACE_READ or TOVARINE_TRACE_WRITE. */
TOVARINE_API void tovarine_debug_write_trace(const unsigned char* buffer, uint32_t length, uint32_t direction);
/*
 * When the trace is on, keeps the table's functions (one pair per process)
 * and puts the wrappers in their place.
 */
TOVARINE_API void tovarine_debug_trace_wrap_dispatch(tovarine_trace_dispatch* dispatch);
/* Traces the report, then sends it with the kept write function. */
TOVARINE_API int tovarine_debug_trace_write_wrapper(uint8_t* buffer, uint32_t length);
/* Reads with the kept read function, then traces what it read. */
TOVARINE_API int tovarine_debug_trace_reader_wrapper(uint8_t* buffer, uint32_t capacity, uint32_t* length);

#ifdef __cplusplus
}
#endif

#endif
