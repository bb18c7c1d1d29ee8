// libcrypto for the addon, loaded when the first device UUID is computed (at
// the first open) instead of when the addon is loaded: loading it takes
// about 3 ms, most of what require() would otherwise cost, and a script may
// never open a pad.
//
// The device library's UUID code calls MD5_Init, MD5_Update and MD5_Final.
// In the addon (and only there: the shared library links libcrypto as
// usual) these definitions, hidden so that the library's calls bind to them
// and not to any other MD5_Init of the process, forward to libcrypto's.
#include <dlfcn.h>
#include <openssl/opensslv.h>

#include <cstring>

#pragma GCC visibility push(hidden)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/md5.h>

namespace {

#define TOVARINE_TEXT(value) #value
#define TOVARINE_SONAME(version) "libcrypto.so." TOVARINE_TEXT(version)

struct Md5Functions {
    decltype(&MD5_Init) init = nullptr;
    decltype(&MD5_Update) update = nullptr;
    decltype(&MD5_Final) final = nullptr;
};

// Loaded once, by the first caller (thread-safe); all null when libcrypto
// cannot be loaded, and every call then fails.
const Md5Functions& Libcrypto() {
    static const Md5Functions functions = [] {
        Md5Functions loaded;
        // Node exports its own OpenSSL's functions to addons (or has loaded
        // libcrypto itself): those first, so that a prebuilt addon needs no
        // libcrypto of the system's, whatever its version.
        // (RTLD_DEFAULT is the null handle.)
        void* library = RTLD_DEFAULT;
        if (dlsym(RTLD_DEFAULT, "MD5_Init") == nullptr) {
            library = dlopen(TOVARINE_SONAME(OPENSSL_SHLIB_VERSION), RTLD_NOW | RTLD_LOCAL);
            if (library == nullptr) return loaded;
        }
        loaded.init = reinterpret_cast<decltype(&MD5_Init)>(dlsym(library, "MD5_Init"));
        loaded.update = reinterpret_cast<decltype(&MD5_Update)>(dlsym(library, "MD5_Update"));
        loaded.final = reinterpret_cast<decltype(&MD5_Final)>(dlsym(library, "MD5_Final"));
        if (loaded.init == nullptr || loaded.update == nullptr || loaded.final == nullptr) return Md5Functions();
        return loaded;
    }();
    return functions;
}

}  // namespace

extern "C" {

int MD5_Init(MD5_CTX* context) {
    const Md5Functions& md5 = Libcrypto();
    if (md5.init == nullptr) {
        std::memset(context, 0, sizeof *context);
        return 0;
    }
    return md5.init(context);
}

int MD5_Update(MD5_CTX* context, const void* data, size_t length) {
    const Md5Functions& md5 = Libcrypto();
    return md5.update != nullptr ? md5.update(context, data, length) : 0;
}

int MD5_Final(unsigned char* digest, MD5_CTX* context) {
    const Md5Functions& md5 = Libcrypto();
    if (md5.final == nullptr) {
        // Never an uninitialised digest: all zeros, as for a pad without a table.
        std::memset(digest, 0, MD5_DIGEST_LENGTH);
        return 0;
    }
    return md5.final(digest, context);
}

}  // extern "C"

#pragma GCC diagnostic pop
#pragma GCC visibility pop
