/*
 * Ostrevane Native library: core records, primitives, lifecycle, transfers,
 * callbacks, opening and closing.
 *
 * The library is a process-wide singleton: every registry is a global and
 * every function is a plain `tovarine_` function. Results are 1 for success
 * and 0 for failure unless stated; the reason for a failure is left in the
 * last-error buffer (tovarine_get_last_error).
 */
#ifndef TOVARINE_CORE_H
#define TOVARINE_CORE_H

#include <pthread.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TOVARINE_API __attribute__((visibility("default")))

/* ---- list ---------------------------------------------------------------- */

typedef struct tovarine_list_node {
    void* data; /* the element; never owned by the list */
    struct tovarine_list_node* next;
    struct tovarine_list_node* prev;
} tovarine_list_node;

typedef struct tovarine_list {
    tovarine_list_node* head;
    tovarine_list_node* tail;
} tovarine_list;

TOVARINE_API tovarine_list* tovarine_create_list(void);
TOVARINE_API tovarine_list_node* tovarine_list_add(tovarine_list* list, void* element);
TOVARINE_API int tovarine_list_remove(tovarine_list* list, tovarine_list_node* node);
TOVARINE_API tovarine_list_node* tovarine_list_find(tovarine_list* list, void* element);
TOVARINE_API int tovarine_list_remove_ptr(tovarine_list* list, void* element);
TOVARINE_API uint32_t tovarine_list_count(tovarine_list* list);
TOVARINE_API void tovarine_list_free(tovarine_list* list);

/* ---- primitives ---------------------------------------------------------- */

typedef pthread_mutex_t tovarine_mutex;
typedef pthread_t tovarine_thread;

/* Manual-reset event: once triggered it stays signalled until reset. */
typedef struct tovarine_event {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    uint8_t signaled;
} tovarine_event;

TOVARINE_API int tovarine_mutex_init(tovarine_mutex* mutex);
TOVARINE_API int tovarine_mutex_lock(tovarine_mutex* mutex);
TOVARINE_API int tovarine_mutex_unlock(tovarine_mutex* mutex);
TOVARINE_API int tovarine_mutex_destroy(tovarine_mutex* mutex);

TOVARINE_API tovarine_event* tovarine_event_init(tovarine_event* event);
TOVARINE_API int tovarine_event_trigger(tovarine_event* event);
TOVARINE_API int tovarine_event_reset(tovarine_event* event);
TOVARINE_API int tovarine_event_wait(tovarine_event* event);
TOVARINE_API int tovarine_event_destroy(tovarine_event* event);

TOVARINE_API int tovarine_thread_init(tovarine_thread* thread, void* (*start)(void*), void* argument);
TOVARINE_API int tovarine_thread_join(tovarine_thread thread);

/* Wall-clock milliseconds modulo 2^32 (wraps about every 49.7 days). */
TOVARINE_API uint32_t tovarine_get_ticks(void);

/* ---- last error ---------------------------------------------------------- */

#define TOVARINE_ERROR_BUFFER_SIZE 1024

TOVARINE_API int tovarine_report_error_internal(const char* format, ...) __attribute__((format(printf, 1, 2)));
TOVARINE_API char* tovarine_get_last_error_internal(void);
/* The most recent failure reported by any thread of the process. */
TOVARINE_API const char* tovarine_get_last_error(void);
/*
 * The most recent failure reported by the calling thread ("" before its
 * first). Another thread's failure never changes it, so read right after a
 * failed call it is that call's own reason, even while a reader thread or
 * another caller reports failures of their own.
 */
TOVARINE_API const char* tovarine_get_thread_last_error(void);

/*
 * What kind of failure the last-error text describes. Every failure sets a
 * code beside its text, kept the same two ways: the process-wide code goes
 * with tovarine_get_last_error, the calling thread's own with
 * tovarine_get_thread_last_error. The text stays the message the failing
 * call has always written; the code says what really happened when the text
 * cannot (a transfer on a pad that was never opened fails with "Report id
 * ... isn't supported by this device." and TOVARINE_ERROR_NOT_OPEN).
 *
 *   NONE              no failure reported yet
 *   FAILED            any failure the codes below do not name (an input report
 *                     that does not parse, memory, a call refused in a callback)
 *   INVALID_ARGUMENT  a null record or parameter, a value out of range, a
 *                     placement off the display, text that does not convert
 *   NOT_OPEN          the record is not open: never opened, or closed by
 *                     tovarine_close_device (also "Device is already closed.")
 *   ALREADY_OPEN      tovarine_open_device of an open record
 *   UNPLUGGED         the pad went away: the record was closed by its reader
 *                     after a failed read, or a system call failed with ENODEV
 *                     or (opening) ENOENT
 *   BUSY              the firmware interlock timed out, or an open failed after
 *                     the pad was still initialising when the wait gave up
 *   UNSUPPORTED       the open pad's descriptor does not declare the report ID
 *   IO                a system call failed; its errno and name below
 *   ABORTED           a wait was interrupted (tovarine_interrupt_device)
 */
typedef enum tovarine_error_code {
    TOVARINE_ERROR_NONE = 0,
    TOVARINE_ERROR_FAILED = 1,
    TOVARINE_ERROR_INVALID_ARGUMENT = 2,
    TOVARINE_ERROR_NOT_OPEN = 3,
    TOVARINE_ERROR_ALREADY_OPEN = 4,
    TOVARINE_ERROR_UNPLUGGED = 5,
    TOVARINE_ERROR_BUSY = 6,
    TOVARINE_ERROR_UNSUPPORTED = 7,
    TOVARINE_ERROR_IO = 8,
    TOVARINE_ERROR_ABORTED = 9
} tovarine_error_code;

/*
 * Reports a failure with its code, as tovarine_report_error_internal does
 * (which reports TOVARINE_ERROR_FAILED). `system_error` is the errno of a
 * failed system call and `system_call` its name ("ioctl", "open", ...), a
 * string that lives as long as the process (it is kept, not copied), or 0 and
 * null for a failure that is not a system call's.
 */
TOVARINE_API int tovarine_report_error_code_internal(tovarine_error_code code, int system_error,
                                                     const char* system_call, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
/* The code of the most recent failure of any thread, beside tovarine_get_last_error. */
TOVARINE_API tovarine_error_code tovarine_get_last_error_code(void);
/* The calling thread's own, beside tovarine_get_thread_last_error. */
TOVARINE_API tovarine_error_code tovarine_get_thread_last_error_code(void);
/* For the calling thread's last failure: the errno of the system call that failed, else 0. */
TOVARINE_API int tovarine_get_thread_last_error_errno(void);
/* For the calling thread's last failure: the name of that system call, else "". */
TOVARINE_API const char* tovarine_get_thread_last_error_syscall(void);

/* ---- records ------------------------------------------------------------- */

/* Display geometry, feature report 0x64 (cached in the device record at open). */
typedef struct tovarine_hid_feature_display_info {
    uint8_t report_id;
    uint16_t width;
    uint16_t height;
    uint8_t color_depth;
    uint8_t text_width;
    uint8_t text_height;
    uint8_t region_count;
    uint8_t max_caption_length;
} tovarine_hid_feature_display_info;

/* Kernel and firmware versions, feature report 0x16 (cached at open). */
typedef struct tovarine_hid_feature_version {
    uint8_t report_id;
    uint8_t kernel_version[3];
    uint8_t firmware_version[3];
    uint16_t asic_signature;
} tovarine_hid_feature_version;

struct tovarine_device_region_info; /* region list entry (regions.h) */
struct tovarine_enhanced_font;      /* graphics library font record */
struct tovarine_shaped_font;        /* graphics library shaped-text font (shaped_text.h) */
struct tovarine_device_driver;

typedef struct tovarine_device {
    char* path;
    uint16_t product_id;
    uint16_t vendor_id;
    char* product;
    char* manufacturer;
    uint8_t* uuid; /* 16 bytes while open, else null */
    uint8_t is_open;
    uint8_t button_down;
    uint8_t button_region; /* 1-based, valid while button_down */
    tovarine_hid_feature_display_info display_info;
    tovarine_hid_feature_version version;
    struct tovarine_device_region_info* regions; /* display_info.region_count entries */
    tovarine_list* input_callbacks;
    void* user_data;
    struct tovarine_device* next;
    struct tovarine_device_driver* driver;
    const struct tovarine_enhanced_font* font;
    int fd;
    tovarine_thread read_thread; /* zero when there is no reader */
    uint8_t report_ids[256];

    /*
     * The record's locks, outermost first (the order of all the library's
     * locks is written once, in the "locks" section below). Each is set up by the
     * driver that creates the record and released by its free_device; a
     * zero-filled lock is a valid default mutex on glibc, so records of
     * other drivers work unchanged.
     *
     * `lifecycle_lock` serialises opening, starting a reader and stopping
     * one: tovarine_open_device holds it from its check of `is_open` until
     * the record is published open, and `read_thread` is read, set, joined
     * and cleared only under it, so each reader is joined exactly once. The
     * reader thread never takes it.
     *
     * `reader_lock`, the reader exclusion, makes the reader's
     * read-and-dispatch step (the input callbacks run inside it), close,
     * and every change of the region table mutually exclusive; a reader
     * lets every other thread that waits for it in before it takes it for
     * its next report (`exclusion_waiters`), so no one waits behind a flood.
     * `wake_fd` is an eventfd the reader waits on beside `fd`, so closing
     * wakes it at once.
     *
     * `descriptor_lock` is held for every use of `fd` by a feature transfer
     * and while the driver's open and close change `fd`, so a transfer
     * never reaches a descriptor number that close has given back to the
     * system.
     */
    pthread_mutex_t reader_lock;
    int wake_fd;
    pthread_mutex_t descriptor_lock;
    pthread_mutex_t lifecycle_lock;

    /*
     * 1 when the record was last closed because its pad went away (its
     * reader's read failed), 0 once it opens again or is closed by
     * tovarine_close_device: calls on the closed record then fail with
     * TOVARINE_ERROR_UNPLUGGED rather than TOVARINE_ERROR_NOT_OPEN.
     */
    uint8_t unplugged;
    /*
     * The interrupt of the record's waits (tovarine_interrupt_device). Made
     * by the core when tovarine_list_devices returns the record, or by the
     * first tovarine_interrupt_device of a record made otherwise; freed by
     * tovarine_free_device_list. Null in a zero-filled record, whose waits
     * then sleep plainly until it is interrupted once.
     */
    void* interrupt;
    /*
     * The host font that text output uses instead of `font` while set
     * (tovarine_device_set_text_font, display.h); null for the built-in
     * font. Owned by the record, released when the record is freed.
     */
    struct tovarine_shaped_font* text_font;
    /*
     * For a reader started by tovarine_device_read_behind (read_behind.cpp):
     * the longest it leaves a caller that keeps up alone; when a read of the
     * caller (tovarine_device_read_available) last left nothing waiting
     * (CLOCK_MONOTONIC nanoseconds); how many reads the caller has begun;
     * and how many reports any reader of the record has read. The last
     * three are atomic; the first three stay zero for an ordinary reader.
     */
    uint32_t backstop_ms;
    uint64_t caller_read_time;
    uint64_t caller_reads;
    uint64_t reports_read;
    /*
     * How many threads other than the readers wait for reader_lock now
     * (atomic): a reader lets them in before it takes the lock for its next
     * report (core/exclusion_guard.h).
     */
    uint32_t exclusion_waiters;
} tovarine_device;

/*
 * `is_open` drops to 0 on the reader thread when a read fails (the pad was
 * unplugged); other threads read it through this accessor.
 */
static inline uint8_t tovarine_device_is_open(const tovarine_device* device) {
    return __atomic_load_n(&device->is_open, __ATOMIC_ACQUIRE);
}

/* ---- driver interface ---------------------------------------------------- */

/*
 * A driver's table: the operations a driver provides (marked "driver") and
 * the core services that tovarine_add_device_driver fills in ("core").
 *
 * Threads and locks: unless a member says otherwise it is called on the
 * caller's thread (in the binding, the JavaScript thread) with no library
 * lock held. The one lock a driver meets is a record's `reader_lock`, the
 * reader exclusion: a member that is called with it held must not take it
 * again nor call a library function that does (closing, the region calls,
 * registering input callbacks). Failures follow the library's convention: 0,
 * with the reason left in the last-error buffer through `report_error`.
 */
typedef struct tovarine_device_driver {
    /*
     * driver. Starts the driver, once per tovarine_init. Whatever the driver
     * runs in the background (the Linux driver's hotplug monitor thread, and
     * the hotplug callback registry it walks) exists when it returns, so no
     * event after tovarine_init is missed. Returns 1; anything else leaves
     * the driver registered with `initialized` 0: listing skips it and
     * `destroy` is not called, `shutdown` still is.
     */
    int (*init)(void);

    /*
     * driver. Stops what `init` started and waits for it: once it returns no
     * background thread of the driver runs and no hotplug callback is
     * called. Called by tovarine_destroy for an initialised driver only.
     * Returns 1; the result is not checked.
     */
    int (*destroy)(struct tovarine_device_driver* driver);

    /*
     * driver. Opens the OS handle of a closed record and fills the
     * driver-private fields (`fd`, `report_ids`). Called by
     * tovarine_open_device before it takes the record's `reader_lock`, once
     * a reader left over from an earlier opening has been joined. Returns 1,
     * or 0 with nothing left open; the core returns the result unchanged.
     */
    int (*open_device)(tovarine_device* device);

    /*
     * driver. Closes the OS handle and wakes a reader waiting in
     * `device_read` at once (the Linux driver signals `wake_fd`), so that it
     * sees the record closed. Called with the record's `reader_lock` held,
     * by tovarine_close_device and by the reader itself when a read fails,
     * after `is_open` has dropped to 0 and the callback list, region table
     * and UUID are released; and by tovarine_open_device when the fetches
     * after opening fail, before either. Returns 1, or 0 when the OS
     * refused; the handle is unusable either way.
     */
    int (*close_device)(tovarine_device* device);

    /*
     * driver. Builds a chain (through `next`) of new, zero-filled device
     * records, one for each attached pad, with `path`, `vendor_id`,
     * `product_id`, `product`, `manufacturer` and `driver` set (a zero-filled
     * `reader_lock` is a valid default mutex); stores its head, or null,
     * through `list`.
     * Called by tovarine_list_devices for an initialised driver. Returns 1;
     * on 0 this driver's pads are left out of the listing.
     */
    int (*list_devices)(struct tovarine_device_driver* driver, tovarine_device** list);

    /*
     * driver. One step of the reader, on the reader thread, entered with no
     * lock held: waits outside the lock, at most about a second and no
     * longer than until `close_device` wakes it, for one input report; then,
     * holding the record's `reader_lock`, checks that the record is still
     * open, reads the report and hands it to `get_driver_input_report`. A
     * failed read closes the record from here, under the same lock. Returns
     * 1 while reading should go on (also after a wait that timed out), 0 when
     * it must stop (closed, or the read failed).
     */
    int (*device_read)(tovarine_device* device);

    /*
     * driver. Transfers one report whose first byte is its ID; `length`
     * counts that byte. The feature-report pair is the only path by which the
     * library reaches a pad's configuration and display, and may be called
     * with or without the record's `reader_lock` held (open fetches under it;
     * an input callback may send reports), never taking it. A report ID the
     * pad does not declare fails without a transfer, as does a closed record.
     * `hid_get_feature_report` fills `buffer` with the answer, ID included.
     * Return 1 or 0. (The Linux driver has no output-report path: its
     * `hid_set_output_report` sends nothing and returns 1.)
     */
    int (*hid_set_output_report)(tovarine_device* device, uint8_t* buffer, uint32_t length);
    int (*hid_set_feature_report)(tovarine_device* device, uint8_t* buffer, uint32_t length);
    int (*hid_get_feature_report)(tovarine_device* device, uint8_t* buffer, uint32_t length);

    /* driver. A short constant name ("REAL" for the Linux driver); any thread. */
    const char* (*get_driver_name)(void);

    /*
     * driver. Whether the driver's hotplug monitor loop is meant to run, and
     * a wait for the monitor thread to end (the join's result). Offered to a
     * host; the library itself calls neither.
     */
    uint8_t (*thread_running)(void);
    int (*thread_wait)(void);

    /* core. 1 when `init` returned 1 during tovarine_init, else 0. */
    uint8_t initialized;

    /*
     * driver. The last call to the driver, by tovarine_destroy, for every
     * registered driver, initialised or not, after every `destroy`.
     */
    void (*shutdown)(void);

    /*
     * core. The hotplug callback registry. A driver walks it, and calls each
     * callback, holding the hotplug registry lock
     * (tovarine_lock_device_callbacks).
     */
    tovarine_list* (*get_device_callbacks)(void);

    /*
     * driver. Frees a record this driver created, with everything it owns
     * (strings, region table, UUID, the input callback list but not its
     * entries) and whatever it set up in the record (the Linux driver's
     * `reader_lock` and `wake_fd`). Called by
     * tovarine_free_device_list for a record that is closed and whose reader
     * has been joined, after the record has left the open-device registry.
     * Returns 1.
     */
    int (*free_device)(tovarine_device* device);

    /* core. tovarine_report_error_internal: writes the last-error buffer. */
    int (*report_error)(const char* format, ...);

    /* core. tovarine_debug_report_message: the debug log. */
    void (*debug_report_message)(const char* function, const char* file, uint32_t line, uint32_t level,
                                 const char* format, ...);

    /*
     * core. tovarine_get_driver_input_report: parses one raw input report and
     * calls the record's input callbacks before it returns. The driver calls
     * it on the reader thread holding the record's `reader_lock`; `buffer` is
     * needed during the call only.
     */
    void (*get_driver_input_report)(tovarine_device* device, uint8_t* buffer, uint32_t length);
} tovarine_device_driver;

/* ---- locks ---------------------------------------------------------------- */

/*
 * Every lock of the library and of the binding, in the order they are taken:
 * a thread that holds one takes only locks further down the list.
 *
 *   1. the hotplug registry lock (tovarine_lock_device_callbacks); the
 *      monitor thread holds it while the hotplug callbacks run, and the
 *      binding's DeviceManager::hotplugMutex is taken inside it
 *   2. a record's lifecycle_lock (open, starting and stopping a reader)
 *   3. a record's reader_lock; the input callbacks run inside it, and the
 *      binding's deviceInputMutex is taken inside them
 *   4. a record's descriptor_lock (each feature transfer), or the text-font
 *      lock (display/text_font.cpp: while text is measured or rendered in a
 *      record's host font, never around a transfer)
 *   5. open_mutex (tovarine_lock_open_devices), the last-error lock and the
 *      debug log's lock: under these nothing else is taken and no callback
 *      runs
 *
 * Locks of one level are never held for two records at once: inside an
 * input callback of one record, the calls on another record are feature
 * transfers only (level 4), as the callback rules below make sure.
 */

/* ---- registries ---------------------------------------------------------- */

TOVARINE_API tovarine_list* tovarine_get_open_devices(void);
TOVARINE_API void tovarine_set_open_devices(tovarine_list* list);
TOVARINE_API void tovarine_lock_open_devices(void);
TOVARINE_API void tovarine_unlock_open_devices(void);
TOVARINE_API tovarine_list* tovarine_get_device_callbacks(void);
TOVARINE_API void tovarine_set_device_callbacks(tovarine_list* list);
/* The hotplug registry lock (lock 1 above): held while the registry is changed or walked. */
TOVARINE_API void tovarine_lock_device_callbacks(void);
TOVARINE_API void tovarine_unlock_device_callbacks(void);

/* ---- drivers and listing ------------------------------------------------- */

TOVARINE_API void tovarine_add_device_driver(tovarine_device_driver* driver);
TOVARINE_API int tovarine_remove_device_driver(tovarine_device_driver* driver);
TOVARINE_API uint32_t tovarine_get_driver_count(void);
TOVARINE_API tovarine_list* tovarine_get_drivers(void);

/* Stores in *list the head of a new chain of records, one per attached pad of
 * every initialised driver (null when none is attached, or before
 * tovarine_init), and returns 1; listing has no failure result. The caller
 * owns the chain and frees it with tovarine_free_device_list. Any thread. */
TOVARINE_API int tovarine_list_devices(tovarine_device** list);
/* The number of records in the chain (0 for null). */
TOVARINE_API uint32_t tovarine_count_device_list(tovarine_device* list);
/* Frees every record of the chain, each after taking it out of the
 * open-device registry. Close the records first (and stop their readers with
 * tovarine_device_read_done); to free one record alone, set its next to null
 * first. Never from a callback of a record of the chain. */
TOVARINE_API void tovarine_free_device_list(tovarine_device* list);

/* ---- lifecycle and versions ---------------------------------------------- */

/* Start-up: opens the debug log, registers and initialises the Linux driver,
 * which starts the hotplug monitor thread. No result. Not again before
 * tovarine_destroy; never from a callback. */
TOVARINE_API void tovarine_init(void);
/* Shut-down: stops and joins the hotplug monitor (no hotplug callback runs
 * once it returns), frees the registries and closes the debug log. It closes
 * no pad and frees no record: close and free them first. tovarine_init may
 * follow. Never from a callback. */
TOVARINE_API void tovarine_destroy(void);
TOVARINE_API const char* tovarine_get_ostrevane_version(void);
TOVARINE_API int tovarine_get_ostrevane_version_major(void);
TOVARINE_API int tovarine_get_ostrevane_version_minor(void);
TOVARINE_API int tovarine_get_ostrevane_version_release(void);
TOVARINE_API const char* tovarine_get_ostrevane_build_date(void);

/* Hooks of the lifecycle; they do nothing in this system. */
TOVARINE_API void tovarine_os_init(void);
TOVARINE_API void tovarine_load_additional_drivers(void);
TOVARINE_API void tovarine_os_destroy(void);

/* ---- transfers and callbacks --------------------------------------------- */

struct tovarine_input_report;

typedef enum tovarine_hotplug_type {
    TOVARINE_HOTPLUG_ATTACHED = 0,
    TOVARINE_HOTPLUG_DETACHED = 1
} tovarine_hotplug_type;

/*
 * Callbacks and what they may call.
 *
 * An input callback runs on its record's reader thread, inside the record's
 * reader exclusion (lock 3 above); the report and the raw bytes are valid
 * during the call only. Inside it:
 *   - allowed: every report exchange with any open pad (the get, set and
 *     print functions, commands, drawing, the interlock), tovarine_get_regions
 *     and the other reads, the pure functions (parsing, lists, last error);
 *     and, on the callback's own record only, tovarine_set_region and
 *     tovarine_clear_screen, which rewrite one entry of the region table in
 *     place under the exclusion the reader already holds;
 *   - refused with "<function> cannot be called from an input callback.",
 *     because they would wait for the exclusion the reader holds, for the
 *     reader itself, or free what the running dispatch uses:
 *     tovarine_open_device, tovarine_close_device, tovarine_device_read,
 *     tovarine_device_read_until_done, tovarine_device_read_done,
 *     tovarine_device_read_behind, tovarine_device_read_available,
 *     tovarine_register_input_callback, tovarine_unregister_input_callback,
 *     tovarine_register_hotplug_callback, tovarine_unregister_hotplug_callback,
 *     tovarine_replace_region_cache (which frees the table handed to it) and
 *     tovarine_set_region_contents;
 *   - refused with "<function> cannot be called from an input callback of
 *     another device.": tovarine_set_region and tovarine_clear_screen on any
 *     other record (two readers could each wait for the other's exclusion);
 *   - not allowed, and not checked: tovarine_init, tovarine_destroy, and
 *     freeing the record or its device list.
 *
 * A hotplug callback runs on the monitor thread under the hotplug registry
 * lock (lock 1); the path is valid during the call only. Inside it every
 * call is allowed (listing, opening and closing pads included) except
 * tovarine_register_hotplug_callback, tovarine_unregister_hotplug_callback,
 * tovarine_init and tovarine_destroy, which are refused with "<function>
 * cannot be called from a hotplug callback." (the last two would stop or
 * start the very thread that runs the callback).
 *
 * A refused call changes nothing, leaves its message in the last error and
 * returns its failure value.
 */
typedef void (*tovarine_input_callback)(tovarine_device* device, struct tovarine_input_report* report, uint8_t type,
                                        uint8_t* raw, uint32_t length);
typedef void (*tovarine_hotplug_callback)(tovarine_hotplug_type type, const char* path);

/* One step of a pad's reader: waits for the pad's next input report, reads,
 * parses and hands it to the record's input callbacks. 1 while reading should
 * go on, 0 when it must stop (the pad is closed, or the read failed: then the
 * pad has been closed). The reader thread of tovarine_device_read_until_done
 * calls it in a loop; a caller that runs its own loop calls it on one thread
 * only and never beside that reader. */
TOVARINE_API int tovarine_device_read(tovarine_device* device);
/* The pad's report transfers: buffer[0] is the report ID and length counts it.
 * 1 on success, 0 on failure with the reason in the last error; a report the
 * pad's descriptor does not declare is refused before anything is sent. Any
 * thread, and inside an input callback (see above); transfers of one record
 * are serialised by its descriptor lock. */
TOVARINE_API int tovarine_hid_set_output_report(tovarine_device* device, uint8_t* buffer, uint32_t length);
TOVARINE_API int tovarine_hid_set_feature_report(tovarine_device* device, uint8_t* buffer, uint32_t length);
TOVARINE_API int tovarine_hid_get_feature_report(tovarine_device* device, uint8_t* buffer, uint32_t length);

/* Adds or removes one of the record's input callbacks; they run on the pad's
 * reader thread in the order they were added. Only an open record has a
 * callback list (the open creates it, the close frees it): register after
 * tovarine_open_device. Not from an input callback. */
TOVARINE_API void tovarine_register_input_callback(tovarine_device* device, tovarine_input_callback callback);
TOVARINE_API void tovarine_unregister_input_callback(tovarine_device* device, tovarine_input_callback callback);
/* Adds or removes a process-wide hotplug callback, called on the monitor
 * thread for every hidraw node added or removed (of any vendor: re-list to
 * see whether it is a pad). Between tovarine_init and tovarine_destroy; not
 * from a hotplug callback. */
TOVARINE_API void tovarine_register_hotplug_callback(tovarine_hotplug_callback callback);
TOVARINE_API void tovarine_unregister_hotplug_callback(tovarine_hotplug_callback callback);
/* Tells the drivers that the node at path is gone (the driver's notify-close
 * hook, which in the Linux driver only logs). Nothing is closed here: an open
 * pad whose node disappears is closed by its own reader when its next read
 * fails. */
TOVARINE_API void tovarine_handle_device_unplug(const char* path);

/* ---- opening, closing, reading ------------------------------------------- */

/* Opens the pad's hidraw node, waits while the pad initialises (at least
 * 100 ms, at most about 10 s), then caches its display information,
 * versions, region list and UUID and creates its callback list. 1 on
 * success; 0 with the reason in the last error, the record then closed and
 * still owned by its list. It starts no reader: see
 * tovarine_device_read_until_done. Blocks the calling thread; one open or
 * close of a record at a time (its lifecycle lock). */
TOVARINE_API int tovarine_open_device(tovarine_device* device);
/* Closes the pad: frees its callback list, region table and UUID and closes
 * the node, as one step that the record's reader waits for; returns the
 * driver's result, 0 ("Device is already closed.") for a closed record. It
 * does not join the reader: tovarine_device_read_done does. Not from an
 * input callback. */
TOVARINE_API int tovarine_close_device(tovarine_device* device);
/* Sends the pad's clear-error command (it zeroes the error fields of the
 * pad's status report); 1 when sent. The library's last error is untouched. */
TOVARINE_API int tovarine_clear_last_error(tovarine_device* device);

/* Starts the record's reader thread and returns at once; no result. The
 * thread calls tovarine_device_read until the pad is closed or a read fails
 * (an unplug: the thread then closes the pad itself and ends). Open the pad
 * and register the input callbacks first; one reader per record; every
 * started reader must be stopped with tovarine_device_read_done before the
 * record is freed. */
TOVARINE_API void tovarine_device_read_until_done(tovarine_device* device);
/* Stops the reader: closes the pad (when the reader has not closed it
 * already) and waits for the reader thread to end, which it does at once.
 * Does nothing for a record that never had a reader. Not from an input
 * callback. */
TOVARINE_API void tovarine_device_read_done(tovarine_device* device);

/* ---- interrupting a wait on a pad ---------------------------------------- */

/*
 * Two things in the library wait on a pad: tovarine_open_device while the
 * pad says it is still initialising (up to about ten seconds), and the
 * firmware interlock (wait_for_interlock), which polls the device status
 * every millisecond, up to 2.2 seconds, before and after most display,
 * region, screen, command and calibration exchanges. Both sleep on the
 * record's interrupt, an eventfd, instead of a plain sleep, so another
 * thread can end them at once:
 *
 * tovarine_interrupt_device(device) sets the record's interrupt and wakes
 * the wait that runs on it now. From then on every wait on the record fails
 * at once, until tovarine_clear_device_interrupt: an interrupt that comes
 * just before a wait begins is not lost. An interrupted interlock fails with
 * TOVARINE_ERROR_ABORTED and "Problem waiting for firmware interlock: the
 * wait was interrupted, sleep: %u, requested interlock: %u, Returned status:
 * %u" (its caller then skips its exchange, as after a time-out); an
 * interrupted open fails with TOVARINE_ERROR_ABORTED and "Opening was
 * interrupted while the device was initialising." and leaves the record
 * closed. Transfers already under way are not cut short. Any thread may
 * interrupt; for a record from tovarine_list_devices it is also safe in a
 * signal handler (an atomic store and a write). Both return 1, or 0 for a
 * null record.
 *
 * A typical caller runs a call on a worker, interrupts it from the thread
 * that wants to cancel, and clears the interrupt once the worker's call has
 * returned, before the next call on the record.
 */
TOVARINE_API int tovarine_interrupt_device(tovarine_device* device);
TOVARINE_API int tovarine_clear_device_interrupt(tovarine_device* device);
/* 1 while the record's interrupt is set, else 0. */
TOVARINE_API int tovarine_device_interrupted(tovarine_device* device);

/*
 * Reading on the caller's own thread, for a caller with an event loop of its
 * own (the Node.js binding):
 *
 * tovarine_device_input_descriptor gives a duplicate of the open pad's input
 * descriptor, to wait on for readiness (never to read from); the caller
 * closes it. -1 when the pad is not open.
 *
 * tovarine_device_read_available reads, parses and dispatches to the input
 * callbacks, on the calling thread and in one reader exclusion, the reports
 * that are waiting now, at most `max_reports`. Returns how many it read, or
 * -1 when the pad is not open (a failed read, as after an unplug, closes it
 * first, as the reader does).
 *
 * tovarine_device_read_behind starts the pad's reader as a backstop to that:
 * it sleeps while nothing arrives, and reads itself, as the ordinary reader
 * does, only input the caller leaves waiting: input that comes when no read
 * of the caller has emptied the queue for a while (a quiet pad, or a busy
 * caller), or that the caller has not taken within a short grace of its
 * arrival. A caller that has shown it keeps up is left alone for at most
 * `backstop_ms` milliseconds, less while reports come fast, so that the
 * descriptor's queue cannot fill meanwhile. A read of the caller always
 * goes first: the backstop yields the exclusion to it after the report it is
 * reading. Reports reach the callbacks in the order the pad sent them,
 * whichever thread read them. tovarine_device_read_done stops it.
 */
TOVARINE_API int tovarine_device_input_descriptor(tovarine_device* device);
TOVARINE_API int tovarine_device_read_available(tovarine_device* device, uint32_t max_reports);
TOVARINE_API void tovarine_device_read_behind(tovarine_device* device, uint32_t backstop_ms);

#ifdef __cplusplus
}
#endif

#endif
