// Running under libumockdev-preload: the testbed's process must itself be
// preloaded, so a program that links the virtual pad re-executes itself with
// the preload before main() runs. glibc passes argc/argv/envp to the
// functions of .init_array, which is how the initializer gets the arguments.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "virtual_pad/virtual_pad.h"

namespace virtual_pad {

namespace {
constexpr const char* kPreload = "libumockdev-preload.so.0";
}

bool under_preload() {
  const char* preload = getenv("LD_PRELOAD");
  return preload && strstr(preload, "libumockdev-preload.so");
}

void ensure_preloaded(int argc, char** argv) {
  if (under_preload() || argc < 1 || !argv || !argv[0]) return;
  const char* disabled = getenv("TOVARINE_VIRTUAL_PAD_NO_REEXEC");
  if (disabled && *disabled && strcmp(disabled, "0") != 0) return;
  const char* old = getenv("LD_PRELOAD");
  std::string preload = kPreload;
  if (old && *old) preload += std::string(":") + old;
  setenv("LD_PRELOAD", preload.c_str(), 1);
  // ASan insists on being first in the link order, which the preload breaks.
  const char* asan = getenv("ASAN_OPTIONS");
  std::string asan_options = asan && *asan ? std::string(asan) + ":verify_asan_link_order=0" : "verify_asan_link_order=0";
  setenv("ASAN_OPTIONS", asan_options.c_str(), 1);
  execv("/proc/self/exe", argv);
  fprintf(stderr, "virtual pad: cannot re-execute %s under %s: %s\n", argv[0], kPreload, strerror(errno));
}

namespace {
void reexec_at_load(int argc, char** argv, char**) { ensure_preloaded(argc, argv); }
__attribute__((section(".init_array"), used)) void (*const reexec_entry)(int, char**, char**) = reexec_at_load;
}  // namespace

}  // namespace virtual_pad
