// Lifecycle of the debug log, its handler list and the reporting path.
//
// Any thread may log at any time, also while another runs tovarine_init or
// tovarine_destroy. Reporting holds `log_lock` shared while it looks at the
// state, walks the handlers and publishes; init, teardown and the changes
// of the handler list hold it exclusively. A message is therefore written
// through live handlers or dropped, never through freed ones. Nothing else
// is taken while it is held, and nothing held logs while holding it
// exclusively (init writes the fingerprint after letting go).
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "tovarine-debug/state.h"
#include "tovarine-debug/trace_hook.h"

// Above every real level, so the macros' one comparison fails until init.
volatile uint32_t tovarine_debug_threshold = 0xFFFFFFFFu;

namespace tovarine::debug {

namespace {
// Constant-initialised, so both are valid before any constructor runs.
log_state g_state;
// Not recursive: a thread that holds it exclusively must not call a function that takes it again,
// such as the reporting path or tovarine_debug_add_handler.
pthread_rwlock_t log_lock = PTHREAD_RWLOCK_INITIALIZER;

// Holds the lock for a scope, so early returns release it as well. Copying is deleted because a
// copy would unlock a second time.
class exclusive_log {
public:
    exclusive_log() { pthread_rwlock_wrlock(&log_lock); }
    ~exclusive_log() { pthread_rwlock_unlock(&log_lock); }
    exclusive_log(const exclusive_log&) = delete;
    exclusive_log& operator=(const exclusive_log&) = delete;
};

class shared_log {
public:
    shared_log() { pthread_rwlock_rdlock(&log_lock); }
    ~shared_log() { pthread_rwlock_unlock(&log_lock); }
    shared_log(const shared_log&) = delete;
    shared_log& operator=(const shared_log&) = delete;
};

// Atomic because the logging macros compare against the threshold without taking the lock. Relaxed
// order is enough: a stale value only lets a message through to the check that the reporting path
// repeats under the lock, or drops one around a level change.
void set_threshold(uint32_t level) { __atomic_store_n(&tovarine_debug_threshold, level, __ATOMIC_RELAXED); }

// Takes the lowest level of any handler, so a message that at least one handler wants gets past
// the first check. Without handlers the result is TOVARINE_LEVEL_NONE. The caller holds the lock
// exclusively.
void recalculate_level() {
    uint32_t level = TOVARINE_LEVEL_NONE;
    tovarine_list* handlers = state().handlers;
    for (tovarine_list_node* node = handlers ? handlers->head : nullptr; node; node = node->next) {
        auto* handler = static_cast<tovarine_debug_handler*>(node->data);
        if (handler->level < level) level = handler->level;
    }
    set_max_level(level);
}
}  // namespace

log_state& state() { return g_state; }

// Before init the level is stored but the threshold stays at its maximum, so `initDone` must be
// set first for a new level to reach the macros.
void set_max_level(uint32_t level) {
    log_state& s = state();
    s.maxLevel = level;
    set_threshold(s.initDone ? level : 0xFFFFFFFFu);
}

// For callers that already hold the lock exclusively, such as the environment setup that `start`
// runs; taking it again here would block the thread on itself.
void add_handler_during_init(tovarine_debug_handler* handler) {
    tovarine_list_add(state().handlers, handler);
    recalculate_level();
}

const char* label_text() {
    const char* label = state().label;
    return label ? label : "";
}

// Copies before freeing, so `text` may point into the old value. The slot owns the copy, and a
// null text empties it.
void replace_owned(char** slot, const char* text) {
    char* copy = text ? strdup(text) : nullptr;
    free(*slot);
    *slot = copy;
}

}  // namespace tovarine::debug

using tovarine::debug::log_state;
using tovarine::debug::set_max_level;
using tovarine::debug::state;

namespace {

void free_text(char** slot) {
    free(*slot);
    *slot = nullptr;
}

// The state from nothing to initialised, under the exclusive lock; false
// when it was initialised already.
bool start(const char* label) {
    log_state& s = state();
    if (s.initDone) return false;

    s.initDone = true;
    free_text(&s.debugPath);
    free_text(&s.debugFile);
    free_text(&s.traceFile);
    s.traceHandle = nullptr;
    s.debugLevel = TOVARINE_LEVEL_NONE;
    set_max_level(TOVARINE_LEVEL_NONE);
    s.debugEnabled = false;
    s.traceEnabled = false;
    s.traceCardData = false;
    s.label = label;
    s.handlers = tovarine_create_list();

    tovarine_debug_setup();

    set_max_level(s.debugLevel);
    for (tovarine_list_node* node = s.handlers ? s.handlers->head : nullptr; node; node = node->next) {
        auto* handler = static_cast<tovarine_debug_handler*>(node->data);
        handler->level = s.debugLevel;
        handler->open(handler);
    }
    return true;
}

}  // namespace

void tovarine_debug_init(const char* label) {
    {
        tovarine::debug::exclusive_log exclusive;
        // A second init without a destroy in between changes nothing: the first label and files
        // stay, and no second fingerprint is written.
        if (!start(label)) return;
    }
    tovarine_debug_print_fingerprint();
}

// Does nothing unless the log is initialised. A thread already past the macro's comparison waits
// for the lock, then finds `initDone` false and drops its message. The handlers are closed while
// the list still exists, and the texts are freed last.
void tovarine_debug_destroy(void) {
    tovarine::debug::exclusive_log exclusive;
    log_state& s = state();
    if (!s.initDone) return;

    // Drop every message from here on before the handlers go away.
    tovarine::debug::set_threshold(0xFFFFFFFFu);
    for (tovarine_list_node* node = s.handlers ? s.handlers->head : nullptr; node; node = node->next) {
        auto* handler = static_cast<tovarine_debug_handler*>(node->data);
        handler->close(handler);
    }
    tovarine_list_free(s.handlers);
    s.handlers = nullptr;

    tovarine::debug::stop_trace();
    free_text(&s.debugPath);
    free_text(&s.debugFile);
    free_text(&s.traceFile);
    s.initDone = false;
}

// Links the handler and recalculates the level, but does not call its `open`. The pointer is
// stored as given, so the handler must stay alive while it is in the list.
void tovarine_debug_add_handler(tovarine_debug_handler* handler) {
    tovarine::debug::exclusive_log exclusive;
    tovarine::debug::add_handler_during_init(handler);
}

// Does not call the handler's `close`, and the maximum level keeps its value until
// tovarine_debug_recalculate_debug_level runs.
void tovarine_debug_remove_handler(tovarine_debug_handler* handler) {
    tovarine::debug::exclusive_log exclusive;
    tovarine_list_remove_ptr(state().handlers, handler);
}

void tovarine_debug_recalculate_debug_level(void) {
    tovarine::debug::exclusive_log exclusive;
    tovarine::debug::recalculate_level();
}

tovarine_list* tovarine_debug_get_handlers(void) { return state().handlers; }

void tovarine_debug_report_message(const char* function, const char* file, uint32_t line, uint32_t level,
                                   const char* format, ...) {
    va_list args;
    va_start(args, format);
    tovarine_debug_report_message_va(function, file, line, level, format, args);
    va_end(args);
}

// Builds the message once and offers the same object to each handler in turn. The shared lock lets
// several threads publish at the same time, so handler callbacks must cope with that, and they
// must not call anything that takes the lock exclusively.
void tovarine_debug_report_message_va(const char* function, const char* file, uint32_t line, uint32_t level,
                                      const char* format, va_list args) {
    tovarine::debug::shared_log shared;
    log_state& s = state();
    // Repeats the macro's check under the lock, where the state cannot change, and covers callers
    // that come here without the macro.
    if (!s.initDone || level < s.maxLevel) return;

    uint32_t thread = tovarine_debug_get_current_thread_id();
    uint32_t process = tovarine_debug_get_current_process_id();
    time_t now = time(nullptr);
    tovarine_debug_message* message =
        tovarine_debug_create_message(function, file, line, now, process, thread, level, format, args);
    if (!message) return;

    for (tovarine_list_node* node = s.handlers ? s.handlers->head : nullptr; node; node = node->next) {
        auto* handler = static_cast<tovarine_debug_handler*>(node->data);
        // Needed because the maximum is the lowest of all handler levels. With handlers at 300 and
        // 500 the maximum is 300, so a message at 400 gets this far; the first handler takes it
        // and the second is skipped.
        if (handler->level > level) continue;
        if (handler->filter(handler, message)) {
            handler->publish(handler, message);
            // Flushed per message, so the text leaves the process's buffer before the next one is
            // handled.
            handler->flush(handler);
        }
    }
    tovarine_debug_free_message(message);
}

// Returns null when memory runs out, with nothing left allocated. Only the formatted text belongs
// to the message: `function` and `file` are kept as pointers, so they must stay valid until it is
// freed.
tovarine_debug_message* tovarine_debug_create_message(const char* function, const char* file, uint32_t line,
                                                      time_t time, uint32_t process, uint32_t thread, uint32_t level,
                                                      const char* format, va_list args) {
    auto* message = static_cast<tovarine_debug_message*>(calloc(1, sizeof(tovarine_debug_message)));
    if (!message) return nullptr;
    message->message = static_cast<char*>(calloc(1, TOVARINE_DEBUG_MESSAGE_SIZE));
    if (!message->message) {
        free(message);
        return nullptr;
    }
    // The limit is one byte short of the buffer, so at most 8190 characters stay.
    va_list copy;
    // Formatting uses up a va_list, so a copy is consumed and the caller's stays usable.
    va_copy(copy, args);
    vsnprintf(message->message, TOVARINE_DEBUG_MESSAGE_SIZE - 1, format, copy);
    va_end(copy);

    message->level = level;
    message->time = time;
    message->thread = thread;
    message->process = process;
    message->function = function;
    message->file = file;
    message->line = static_cast<int32_t>(line);
    return message;
}

// Leaves `function` and `file` alone, as the message only borrows them.
void tovarine_debug_free_message(tovarine_debug_message* message) {
    if (!message) return;
    free(message->message);
    free(message);
}

// Matches exact values only; a level between two named ones gives UNKNOWN.
const char* tovarine_debug_get_level_name(uint32_t level) {
    switch (level) {
        case TOVARINE_LEVEL_ALL: return "ALL";
        case TOVARINE_LEVEL_FINEST: return "FINEST";
        case TOVARINE_LEVEL_FINER: return "FINER";
        case TOVARINE_LEVEL_FINE: return "FINE";
        case TOVARINE_LEVEL_INFO: return "INFO";
        case TOVARINE_LEVEL_WARNING: return "WARNING";
        case TOVARINE_LEVEL_SEVERE: return "SEVERE";
        case TOVARINE_LEVEL_NONE: return "NONE";
        default: return "UNKNOWN";
    }
}

uint32_t tovarine_debug_get_current_process_id(void) { return static_cast<uint32_t>(getpid()); }

uint32_t tovarine_debug_get_current_thread_id(void) { return static_cast<uint32_t>(syscall(SYS_gettid)); }

bool tovarine_debug_is_initialized(void) { return state().initDone; }
bool tovarine_debug_trace_enabled(void) { return state().traceEnabled; }
bool tovarine_debug_trace_card_data(void) { return state().traceCardData; }
const char* tovarine_debug_get_trace_file(void) { return state().traceFile; }
const char* tovarine_debug_get_debug_path(void) { return state().debugPath; }
const char* tovarine_debug_get_debug_file(void) { return state().debugFile; }
FILE* tovarine_debug_get_trace_stream(void) { return state().traceHandle; }
void tovarine_debug_set_trace_stream(FILE* stream) { state().traceHandle = stream; }
