// Thin wrappers over POSIX threads; results are the POSIX results.
#include <sys/time.h>

#include "core/mutex_guard.h"
#include "tovarine/core.h"

extern "C" {

int tovarine_mutex_init(tovarine_mutex* mutex) { return pthread_mutex_init(mutex, nullptr); }
int tovarine_mutex_lock(tovarine_mutex* mutex) { return pthread_mutex_lock(mutex); }
int tovarine_mutex_unlock(tovarine_mutex* mutex) { return pthread_mutex_unlock(mutex); }
int tovarine_mutex_destroy(tovarine_mutex* mutex) { return pthread_mutex_destroy(mutex); }

// The event starts unsignalled. Once triggered it stays signalled until tovarine_event_reset, so
// later waits return at once.
tovarine_event* tovarine_event_init(tovarine_event* event) {
    pthread_mutex_init(&event->mutex, nullptr);
    pthread_cond_init(&event->cond, nullptr);
    event->signaled = 0;
    return event;
}

int tovarine_event_trigger(tovarine_event* event) {
    tovarine::mutex_guard guard(event->mutex);
    event->signaled = 1;
    return pthread_cond_signal(&event->cond);
}

int tovarine_event_reset(tovarine_event* event) {
    tovarine::mutex_guard guard(event->mutex);
    if (guard.result() == 0) event->signaled = 0;
    return guard.result();
}

int tovarine_event_wait(tovarine_event* event) {
    tovarine::mutex_guard guard(event->mutex);
    int result = guard.result();
    while (!event->signaled && result == 0) result = pthread_cond_wait(&event->cond, &event->mutex);
    return result;
}

int tovarine_event_destroy(tovarine_event* event) {
    tovarine_event_trigger(event);
    pthread_mutex_destroy(&event->mutex);
    int result = pthread_cond_destroy(&event->cond);
    event->signaled = 0;
    return result;
}

int tovarine_thread_init(tovarine_thread* thread, void* (*start)(void*), void* argument) {
    return pthread_create(thread, nullptr, start, argument);
}

int tovarine_thread_join(tovarine_thread thread) { return pthread_join(thread, nullptr); }

// Milliseconds cut to 32 bits, wrapping about every 49.7 days: 5,000,000 seconds gives
// 705,032,704. Compare two readings by unsigned subtraction, which stays right across one wrap.
uint32_t tovarine_get_ticks(void) {
    struct timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u) + static_cast<uint32_t>(now.tv_usec / 1000);
}

}  // extern "C"
