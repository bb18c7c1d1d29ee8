// fontconfig's configuration is loaded once per process and asked under one
// lock: its thread safety differs between versions, and the lookups are rare
// (a font's opening, a character's first fallback).
#pragma once

#include <fontconfig/fontconfig.h>

#include <mutex>

namespace tovarine_shaped {

inline std::mutex& fontconfig_lock() {
    static std::mutex lock;
    static std::once_flag loaded;
    std::call_once(loaded, [] { FcInit(); });
    return lock;
}

}  // namespace tovarine_shaped
