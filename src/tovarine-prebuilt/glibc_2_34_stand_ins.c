/* Linked into every prebuilt binary, which must run with glibc 2.34.
 *
 * The static libstdc++ they carry (random.o: std::random_device and the
 * Mersenne twister) calls arc4random, which glibc has only from 2.36 on.
 * This one, hidden so that it answers for the binary alone, draws from the
 * kernel as glibc's does, through getrandom (glibc 2.25). */
#include <errno.h>
#include <stdint.h>
#include <sys/random.h>

__attribute__((visibility("hidden"))) uint32_t arc4random(void) {
    uint32_t value = 0;
    for (;;) {
        const ssize_t got = getrandom(&value, sizeof value, 0);
        if (got == (ssize_t)sizeof value) return value;
        if (got < 0 && errno != EINTR) return value;
    }
}
