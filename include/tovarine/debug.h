/*
 * Debug log: one process-wide log configured from the environment
 * (TOVARINE_DEBUG, TOVARINE_DEBUG_LEVEL, TOVARINE_DEBUG_LOCATION,
 * TOVARINE_DEBUG_FILE, TOVARINE_DEBUG_HANDLERS, TOVARINE_TRACE,
 * TOVARINE_TRACE_FILE), written through a list of handlers.
 */
#ifndef TOVARINE_DEBUG_H
#define TOVARINE_DEBUG_H

#include <stdarg.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

#include "core.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Filters log messages by level and hands them to pluggable handlers. A report call carries the
   source position, level and printf-style text; these make up a message record, which a handler
   sees through its filter, format and publish pointers. The handler list and the threshold are
   shared by the whole process, and until the log is initialised the threshold lies above every
   level, so earlier messages are dropped. The remaining calls read the environment settings and
   describe the process and system. Levels grow with severity: at a threshold of 400, a FINE
   message (300) is dropped and a WARNING (500) passes. */
#define TOVARINE_LEVEL_ALL 0u
#define TOVARINE_LEVEL_FINEST 100u
#define TOVARINE_LEVEL_FINER 200u
#define TOVARINE_LEVEL_FINE 300u
#define TOVARINE_LEVEL_INFO 400u
#define TOVARINE_LEVEL_WARNING 500u
#define TOVARINE_LEVEL_SEVERE 600u
#define TOVARINE_LEVEL_NONE 700u

/* Must stay equal to the size of the buffer that a message record owns. */
#define TOVARINE_DEBUG_MESSAGE_SIZE 8192

/* One log event as handlers receive it. Only the message text is marked as owned; function and
   file are const pointers that must stay valid as long as the record is in use. */
typedef struct tovarine_debug_message {
    uint32_t level;
    char* message; /* owned, 8192-byte buffer */
    time_t time;
    uint32_t thread;
    uint32_t process;
    const char* function;
    const char* file;
    int32_t line;
} tovarine_debug_message;

/* Declared ahead of the struct because its function pointers take the handler type itself. */
typedef struct tovarine_debug_handler tovarine_debug_handler;
/* A log sink as a table of functions. Each one receives the handler, so a single function can
   serve several handlers that differ only in level and data. */
struct tovarine_debug_handler {
    void (*open)(tovarine_debug_handler* handler);
    void (*close)(tovarine_debug_handler* handler);
    void (*flush)(tovarine_debug_handler* handler);
    void (*publish)(tovarine_debug_handler* handler, tovarine_debug_message* message);
    /* Returns the text and reports its length through the last argument. */
    char* (*format)(tovarine_debug_handler* handler, tovarine_debug_message* message, uint32_t* length);
    bool (*filter)(tovarine_debug_handler* handler, tovarine_debug_message* message);
    /* Lowest level this handler accepts. The threshold is a separate variable, so storing a new
       level here does not move it; tovarine_debug_recalculate_debug_level does that. */
    uint32_t level;
    /* Untyped state of the handler; its functions must agree on the type behind it. */
    void* data;
};

typedef struct tovarine_debug_file_state {
    FILE* stream;
    bool open;
} tovarine_debug_file_state;

/* One key and its value as two separate strings; lists of these go to free_keypair_list. */
typedef struct tovarine_keypair {
    char* key;
    char* value;
} tovarine_keypair;

/* A single mutable object for the process: changing its level or functions affects every user of
   the log. */
TOVARINE_API extern tovarine_debug_handler tovarine_debug_file_handler;

/*
 * The cheapest threshold test: messages below this level are dropped. It is
 * the lowest level any handler accepts while the log is initialised, and
 * above every level otherwise, so a disabled log costs one comparison.
 */
TOVARINE_API extern volatile uint32_t tovarine_debug_threshold;

TOVARINE_API void tovarine_debug_init(const char* label);
TOVARINE_API void tovarine_debug_destroy(void);
TOVARINE_API void tovarine_debug_setup(void);
TOVARINE_API void tovarine_read_env_debug_path(void);
TOVARINE_API void tovarine_read_env_debug_level(void);
TOVARINE_API void tovarine_read_env_debug_file(void);
TOVARINE_API void tovarine_read_env_trace_file(void);
TOVARINE_API void tovarine_read_env_handlers(void);
TOVARINE_API void tovarine_debug_file_sub(char** name);
/* Takes the address of the text pointer because the result may need another buffer, for instance
   when the value is longer than the token. Callers must reread the pointer afterwards and keep no
   pointers into the old text. */
TOVARINE_API void replace_token(char** text, const char* token, const char* value);

TOVARINE_API void tovarine_debug_add_handler(tovarine_debug_handler* handler);
TOVARINE_API void tovarine_debug_remove_handler(tovarine_debug_handler* handler);
TOVARINE_API void tovarine_debug_recalculate_debug_level(void);
TOVARINE_API tovarine_list* tovarine_debug_get_handlers(void);

/* The attribute makes the compiler check the arguments from the sixth on against the format, which
   is the fifth; both numbers must follow a change of the parameter list. */
TOVARINE_API void tovarine_debug_report_message(const char* function, const char* file, uint32_t line, uint32_t level,
                                                const char* format, ...) __attribute__((format(printf, 5, 6)));
/* For callers that already hold a va_list. The list is indeterminate once its arguments have been
   read, so the caller may only end it afterwards. */
TOVARINE_API void tovarine_debug_report_message_va(const char* function, const char* file, uint32_t line,
                                                   uint32_t level, const char* format, va_list args);
/* Time, process and thread are passed in, not implied, so the record can describe the moment and
   origin of the event. Release the result with tovarine_debug_free_message. */
TOVARINE_API tovarine_debug_message* tovarine_debug_create_message(const char* function, const char* file,
                                                                   uint32_t line, time_t time, uint32_t process,
                                                                   uint32_t thread, uint32_t level, const char* format,
                                                                   va_list args);
TOVARINE_API void tovarine_debug_free_message(tovarine_debug_message* message);

TOVARINE_API char* tovarine_debug_default_formatter(tovarine_debug_handler* handler, tovarine_debug_message* message,
                                                    uint32_t* length);
TOVARINE_API void tovarine_debug_file_publisher(tovarine_debug_handler* handler, tovarine_debug_message* message);
TOVARINE_API void tovarine_debug_file_handler_open(tovarine_debug_handler* handler);
TOVARINE_API void tovarine_debug_file_handler_close(tovarine_debug_handler* handler);
TOVARINE_API void tovarine_debug_file_handler_flush(tovarine_debug_handler* handler);
TOVARINE_API bool tovarine_debug_default_filter(tovarine_debug_handler* handler, tovarine_debug_message* message);

TOVARINE_API const char* tovarine_debug_get_level_name(uint32_t level);
TOVARINE_API uint32_t tovarine_debug_get_current_process_id(void);
TOVARINE_API uint32_t tovarine_debug_get_current_thread_id(void);

TOVARINE_API void tovarine_debug_print_fingerprint(void);
TOVARINE_API char* tovarine_debug_get_current_process_name(void);
TOVARINE_API const char* tovarine_debug_get_native_architecture(void);
TOVARINE_API const char* tovarine_debug_get_process_architecture(void);
TOVARINE_API const char* tovarine_debug_get_operating_system(void);
TOVARINE_API char* linux_get_distribution(void);
TOVARINE_API char* linux_get_redhat_distribution(void);
TOVARINE_API bool read_key_value_pair_file(const char* path, tovarine_list* list);
TOVARINE_API void free_keypair_list(tovarine_list* list);

#ifdef __cplusplus
}
#endif

#endif
