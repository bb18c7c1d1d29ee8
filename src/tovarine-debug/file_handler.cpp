// The built-in handler: one formatted line per message, appended to the log
// file and flushed at once so that a crash loses nothing.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "tovarine-debug/state.h"

// Writes each log message as two lines of text to a private file. Opening builds the path from the
// configured directory and name and keeps the stream in a state block hung on the handler's data
// pointer, which the other callbacks look up. Publishing goes through the handler's own format
// pointer, writes the text it returns and frees it, while flushing is a separate call that the
// reporter makes after each publish. Closing frees the block and clears the pointer, so the same
// static handler can be opened again by a later init.
tovarine_debug_handler tovarine_debug_file_handler = {
    tovarine_debug_file_handler_open,
    tovarine_debug_file_handler_close,
    tovarine_debug_file_handler_flush,
    tovarine_debug_file_publisher,
    tovarine_debug_default_formatter,
    tovarine_debug_default_filter,
    0,
    nullptr,
};

namespace {

tovarine_debug_file_state* file_state(tovarine_debug_handler* handler) {
    return handler ? static_cast<tovarine_debug_file_state*>(handler->data) : nullptr;
}

bool has_stream(const tovarine_debug_file_state* state) { return state && state->stream && state->open; }

}  // namespace

void tovarine_debug_file_handler_open(tovarine_debug_handler* handler) {
    if (!handler) return;
    auto* state = file_state(handler);
    if (!state) {
        state = static_cast<tovarine_debug_file_state*>(calloc(1, sizeof(tovarine_debug_file_state)));
        if (!state) return;
        handler->data = state;
    }
    if (has_stream(state)) return;

    // The directory is used as configured, so "/tmp/" gives a doubled
    // separator, which the system accepts.
    const std::string path =
        tovarine::debug::file_path(tovarine_debug_get_debug_path(), tovarine_debug_get_debug_file());
    state->stream = tovarine::debug::open_private_file(path, "a", "debug log", false);
    state->open = state->stream != nullptr;
}

void tovarine_debug_file_handler_close(tovarine_debug_handler* handler) {
    auto* state = file_state(handler);
    if (!state) return;
    if (state->open && state->stream) tovarine::debug::close_private_file(state->stream);
    free(state);
    handler->data = nullptr;
}

void tovarine_debug_file_handler_flush(tovarine_debug_handler* handler) {
    auto* state = file_state(handler);
    if (has_stream(state)) fflush(state->stream);
}

// The formatter hands over ownership of its text, so a replacement for `format` must return memory
// that free() accepts, or null to write nothing.
void tovarine_debug_file_publisher(tovarine_debug_handler* handler, tovarine_debug_message* message) {
    if (!handler || !message) return;
    uint32_t length = 0;
    char* text = handler->format(handler, message, &length);
    auto* state = file_state(handler);
    // One write call per message: the stream's own lock keeps lines of
    // different threads whole.
    if (text && has_stream(state)) fwrite(text, 1, length, state->stream);
    free(text);
}

// Returns a heap buffer the caller must free; the stored length leaves out the terminator.
char* tovarine_debug_default_formatter(tovarine_debug_handler* handler, tovarine_debug_message* message,
                                       uint32_t* length) {
    (void)handler;
    if (!message) return nullptr;
    // Stays empty when the time cannot be converted; a normal date takes 19 characters and the
    // terminator.
    char when[30] = "";
    struct tm local;
    time_t time = message->time;
    if (localtime_r(&time, &local)) strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);

    // Zero-filled, so that even the whole-buffer length of a failed format
    // never writes uninitialised bytes.
    char* text = static_cast<char*>(calloc(1, TOVARINE_DEBUG_MESSAGE_SIZE));
    if (!text) {
        if (length) *length = 0;
        return nullptr;
    }
    int printed = snprintf(text, TOVARINE_DEBUG_MESSAGE_SIZE,
                           "%s() [level: %s, time: %s, process: %u, thread: %u, location: %s:%d]\n   %s\n",
                           message->function ? message->function : "", tovarine_debug_get_level_name(message->level),
                           when, message->process, message->thread, message->file ? message->file : "", message->line,
                           message->message ? message->message : "");
    // snprintf returns the length the full text would need, not what it stored. With an 8192-byte
    // buffer, a text of 9000 gives 8191 here, and the closing newline is among what was cut.
    uint32_t result;
    if (printed < 0)
        result = TOVARINE_DEBUG_MESSAGE_SIZE;
    else if (printed >= TOVARINE_DEBUG_MESSAGE_SIZE)
        result = TOVARINE_DEBUG_MESSAGE_SIZE - 1;
    else
        result = static_cast<uint32_t>(printed);
    if (length) *length = result;
    return text;
}

bool tovarine_debug_default_filter(tovarine_debug_handler* handler, tovarine_debug_message* message) {
    (void)handler;
    (void)message;
    return true;
}
