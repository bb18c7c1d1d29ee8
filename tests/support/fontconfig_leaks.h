// fontconfig keeps blocks of its configuration, read once per process, where
// LeakSanitizer cannot see them reached (libexpat's parse of fonts.conf): not
// a leak of ours. Include this header in exactly one file of each test
// program that opens fonts by family or falls back through fontconfig.
#pragma once

// Visible: gcc's sanitizer runtime is a shared library that looks it up.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so";
}
