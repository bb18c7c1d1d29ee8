// The host description written once at start-up: executable, architectures,
// distribution and kernel.
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "tovarine-debug/log.h"
#include "tovarine-debug/state.h"

namespace {

// Both texts are computed on first use and kept for the life of the process,
// across teardown and a new init; nothing frees them.
char* osArchitecture = nullptr;
char* osDistro = nullptr;

}  // namespace

void tovarine_debug_print_fingerprint(void) {
    char* name = tovarine_debug_get_current_process_name();
    const char* machine = tovarine_debug_get_native_architecture();
    const char* distribution = tovarine_debug_get_operating_system();
    TOVARINE_LOG(TOVARINE_LEVEL_INFO,
                 "Process starting, proccess name: '%s', process architecture: %s, os version: %s, "
                 "os architecture: %s",
                 name ? name : "", tovarine_debug_get_process_architecture(), distribution ? distribution : "",
                 machine ? machine : "");
    free(name);
}

char* tovarine_debug_get_current_process_name(void) {
    char buffer[1024] = {0};
    if (readlink("/proc/self/exe", buffer, sizeof buffer - 1) < 0) buffer[0] = '\0';
    return strdup(buffer);
}

const char* tovarine_debug_get_native_architecture(void) {
    if (!osArchitecture) {
        struct utsname system;
        if (uname(&system) == 0) {
            TOVARINE_LOG(TOVARINE_LEVEL_INFO, "Linux kernel version is %s - %s", system.release, system.version);
            osArchitecture = strdup(system.machine);
        } else {
            osArchitecture = strdup("");
        }
    }
    return osArchitecture;
}

const char* tovarine_debug_get_process_architecture(void) { return "x64"; }

const char* tovarine_debug_get_operating_system(void) {
    if (!osDistro) osDistro = linux_get_distribution();
    return osDistro;
}
