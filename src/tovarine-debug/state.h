// State of the debug log shared by the files of this folder, and the few
// accessors the trace writer needs.
//
// Ownership: debugPath, debugFile and traceFile are heap strings owned by the
// module and freed at teardown. `label` belongs to the caller of
// tovarine_debug_init, which keeps it alive while the log is initialised.
// The trace stream is opened by the trace writer and closed by teardown.
//
// The state changes only during init and teardown and when the handler list
// changes, all under the log's own lock held exclusively; every logging
// thread reads it with the lock held shared (log.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tovarine/debug.h"

namespace tovarine::debug {

struct log_state {
    bool initDone = false;
    const char* label = nullptr;
    tovarine_list* handlers = nullptr;
    bool debugEnabled = false;
    uint32_t debugLevel = TOVARINE_LEVEL_NONE;
    uint32_t maxLevel = TOVARINE_LEVEL_NONE;
    char* debugPath = nullptr;
    char* debugFile = nullptr;
    bool traceEnabled = false;
    char* traceFile = nullptr;
    FILE* traceHandle = nullptr;
    // TOVARINE_TRACE_CARD_DATA: card reports keep their track characters.
    bool traceCardData = false;
};

log_state& state();

// Stores maxLevel and mirrors it into tovarine_debug_threshold while the log
// is initialised (and the never-passing value otherwise).
void set_max_level(uint32_t level);

// The label as a text that is safe to substitute, even when init got none.
const char* label_text();

// Appends a handler while init holds the log exclusively (the environment's
// handler list), and recomputes the threshold.
void add_handler_during_init(tovarine_debug_handler* handler);

// Copies `text` into a new heap string, freeing what `*slot` held before.
void replace_owned(char** slot, const char* text);

// The distribution text from the first of `paths` that names one, else the
// first line of `redhat_path`, else "Linux (Unknown)". New text.
char* distribution_from(const char* const* paths, size_t count, const char* redhat_path);

// The path of the log or trace file `name`: in `directory`, unless the name
// is a whole path of its own.
std::string file_path(const char* directory, const char* name);

// Opens the log or trace file at `path` for writing, with fdopen's `mode`
// (appending): emptied first unless this process wrote it before, so the
// stream is at its end. Null when it cannot be, or may not be, written;
// `what` ("debug log" or "trace") names it in the one stderr line that
// says why: always for a name taken by something else, and for a file that
// cannot be created when `tell_failure` (private_file.cpp).
FILE* open_private_file(const std::string& path, const char* mode, const char* what, bool tell_failure);
// Closes a stream of open_private_file, noting the file as this process
// leaves it, for a later initialisation to continue it.
void close_private_file(FILE* stream);

// First line of the file without its newline; null when missing or empty.
char* first_line_of(const char* path);

}  // namespace tovarine::debug

extern "C" {
// For the trace writer: the trace decision, its file name, the directory it
// shares with the log, and the stream it writes (closed by teardown).
__attribute__((visibility("hidden"))) bool tovarine_debug_is_initialized(void);
__attribute__((visibility("hidden"))) bool tovarine_debug_trace_enabled(void);
__attribute__((visibility("hidden"))) bool tovarine_debug_trace_card_data(void);
__attribute__((visibility("hidden"))) const char* tovarine_debug_get_trace_file(void);
__attribute__((visibility("hidden"))) const char* tovarine_debug_get_debug_path(void);
__attribute__((visibility("hidden"))) const char* tovarine_debug_get_debug_file(void);
__attribute__((visibility("hidden"))) FILE* tovarine_debug_get_trace_stream(void);
__attribute__((visibility("hidden"))) void tovarine_debug_set_trace_stream(FILE* stream);
// Closes the trace stream between two records, never inside one (teardown).
__attribute__((visibility("hidden"))) void tovarine_debug_close_trace_stream(void);
}
