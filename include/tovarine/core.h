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
     * and every change of the region table mutually exclusive. `wake_fd` is
     * an eventfd the reader waits on beside `fd`, so closing wakes it at
     * once.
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
     * For a reader started by tovarine_device_read_behind: how long it
     * leaves a caller that keeps up alone, and when a read of the caller
     * (tovarine_device_read_available) last left nothing waiting
     * (CLOCK_MONOTONIC nanoseconds, atomic). Zero for an ordinary reader.
     */
    uint32_t backstop_ms;
    uint64_t caller_read_time;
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
 *   4. a record's descriptor_lock (each feature transfer)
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

TOVARINE_API int tovarine_list_devices(tovarine_device** list);
TOVARINE_API uint32_t tovarine_count_device_list(tovarine_device* list);
TOVARINE_API void tovarine_free_device_list(tovarine_device* list);

/* ---- lifecycle and versions ---------------------------------------------- */

TOVARINE_API void tovarine_init(void);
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

TOVARINE_API int tovarine_device_read(tovarine_device* device);
TOVARINE_API int tovarine_hid_set_output_report(tovarine_device* device, uint8_t* buffer, uint32_t length);
TOVARINE_API int tovarine_hid_set_feature_report(tovarine_device* device, uint8_t* buffer, uint32_t length);
TOVARINE_API int tovarine_hid_get_feature_report(tovarine_device* device, uint8_t* buffer, uint32_t length);

TOVARINE_API void tovarine_register_input_callback(tovarine_device* device, tovarine_input_callback callback);
TOVARINE_API void tovarine_unregister_input_callback(tovarine_device* device, tovarine_input_callback callback);
TOVARINE_API void tovarine_register_hotplug_callback(tovarine_hotplug_callback callback);
TOVARINE_API void tovarine_unregister_hotplug_callback(tovarine_hotplug_callback callback);
TOVARINE_API void tovarine_handle_device_unplug(const char* path);

/* ---- opening, closing, reading ------------------------------------------- */

TOVARINE_API int tovarine_open_device(tovarine_device* device);
TOVARINE_API int tovarine_close_device(tovarine_device* device);
TOVARINE_API int tovarine_clear_last_error(tovarine_device* device);

TOVARINE_API void tovarine_device_read_until_done(tovarine_device* device);
TOVARINE_API void tovarine_device_read_done(tovarine_device* device);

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
 * it sleeps while nothing arrives; input that the caller has not read within
 * a millisecond of its arrival (its thread is busy, or it reads less than
 * comes), or that comes when no read of the caller has emptied the queue for
 * `backstop_ms` milliseconds, it reads itself, as the ordinary reader does,
 * until a read of the caller empties the queue again; a caller that has
 * shown it keeps up is left alone for `backstop_ms`. Reports reach the callbacks in the order the pad
 * sent them, whichever thread read them. tovarine_device_read_done stops it.
 */
TOVARINE_API int tovarine_device_input_descriptor(tovarine_device* device);
TOVARINE_API int tovarine_device_read_available(tovarine_device* device, uint32_t max_reports);
TOVARINE_API void tovarine_device_read_behind(tovarine_device* device, uint32_t backstop_ms);

#ifdef __cplusplus
}
#endif

#endif
