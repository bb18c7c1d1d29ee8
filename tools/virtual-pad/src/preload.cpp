// Running under libumockdev-preload: the testbed's process must itself be
// preloaded, so a program that links the virtual pad re-executes itself with
// the preload before main() runs. glibc passes argc/argv/envp to the
// functions of .init_array, which is how the initializer gets the arguments.
//
// In front of umockdev's goes the descriptor-queue preload
// (queue_preload.cpp), which every process of the testbed needs for input
// reports. It is looked up next to the program (the launcher's build or
// install directory), in the install tree's library directory, then in the
// build tree.
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "virtual_pad/virtual_pad.h"

namespace virtual_pad {

namespace {
constexpr const char* kPreload = "libumockdev-preload.so.0";
constexpr const char* kQueuePreload = "libtovarine-virtual-pad-preload.so";

bool preloaded(const char* name) {
    const char* preload = getenv("LD_PRELOAD");
    return preload && strstr(preload, name);
}

bool readable(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

// Where the queue preload is; empty when nowhere.
std::string queue_preload_path() {
    const char* chosen = getenv("TOVARINE_VIRTUAL_PAD_PRELOAD");
    if (chosen && *chosen) return chosen;
    char exe[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length > 0) {
        const std::string program(exe, size_t(length));
        const std::string dir = program.substr(0, program.rfind('/'));
        for (const std::string& candidate :
             {dir + "/" + kQueuePreload, dir + "/../" TOVARINE_VIRTUAL_PAD_INSTALL_LIBDIR "/" + kQueuePreload})
            if (readable(candidate)) return candidate;
    }
    return readable(TOVARINE_VIRTUAL_PAD_BUILD_PRELOAD) ? TOVARINE_VIRTUAL_PAD_BUILD_PRELOAD : std::string();
}
}  // namespace

bool under_preload() { return preloaded("libumockdev-preload.so"); }

void ensure_preloaded(int argc, char** argv) {
    const bool queues = preloaded(kQueuePreload);
    if ((under_preload() && queues) || argc < 1 || !argv || !argv[0]) return;
    const char* disabled = getenv("TOVARINE_VIRTUAL_PAD_NO_REEXEC");
    if (disabled && *disabled && strcmp(disabled, "0") != 0) return;
    const char* old = getenv("LD_PRELOAD");
    std::string preload = old && *old ? old : "";
    if (!under_preload()) preload = kPreload + (preload.empty() ? "" : ":" + preload);
    if (!queues) {
        const std::string path = queue_preload_path();
        if (path.empty()) {
            fprintf(stderr, "virtual pad: %s not found; input reports will not reach any reader\n", kQueuePreload);
            if (under_preload()) return;
        } else {
            preload = path + ":" + preload;
        }
    }
    setenv("LD_PRELOAD", preload.c_str(), 1);
    // ASan insists on being first in the link order, which the preload breaks.
    const char* asan = getenv("ASAN_OPTIONS");
    std::string asan_options =
        asan && *asan ? std::string(asan) + ":verify_asan_link_order=0" : "verify_asan_link_order=0";
    setenv("ASAN_OPTIONS", asan_options.c_str(), 1);
    execv("/proc/self/exe", argv);
    fprintf(stderr, "virtual pad: cannot re-execute %s under %s: %s\n", argv[0], kPreload, strerror(errno));
}

namespace {
void reexec_at_load(int argc, char** argv, char**) { ensure_preloaded(argc, argv); }
__attribute__((section(".init_array"), used)) void (*const reexec_entry)(int, char**, char**) = reexec_at_load;
}  // namespace

}  // namespace virtual_pad
