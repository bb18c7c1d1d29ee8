// The shared libraries export the interface's names and nothing else: every
// helper stays hidden, so applications cannot come to depend on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> exported(const char* library) {
    std::string command = std::string("nm -D --defined-only --format=posix ") + library;
    std::vector<std::string> names;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return names;
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
        std::string text(line);
        names.push_back(text.substr(0, text.find(' ')));
    }
    pclose(pipe);
    return names;
}

bool allowed(const std::string& name) {
    static const char* prefixes[] = {"tovarine_",
                                     "enhanced_",
                                     "ubuntu_mono_",
                                     "u_strlen32",
                                     "linux_get_",
                                     "read_key_value_pair_file",
                                     "free_keypair_list",
                                     "replace_token",
                                     "wait_for_interlock",
                                     "fill_hid_report_map",
                                     "parse_hid_descriptor",
                                     "parse_string_encoding"};
    for (const char* prefix : prefixes)
        if (name.rfind(prefix, 0) == 0) return true;
    // The sanitizer builds add their own bookkeeping symbols.
    if (name.rfind("__odr_asan", 0) == 0 || name.rfind("__asan", 0) == 0) return true;
    return name == "_init" || name == "_fini";
}

TEST(Exports, OnlyTheInterfaceIsVisible) {
    for (const char* library : {TOVARINE_DEVICE_LIBRARY, TOVARINE_GRAPHICS_LIBRARY}) {
        auto names = exported(library);
        EXPECT_GT(names.size(), 20u) << library;
        for (const auto& name : names) EXPECT_TRUE(allowed(name)) << library << " exports " << name;
    }
}

TEST(Exports, TheDeviceLibraryCarriesItsEntryPoints) {
    auto names = exported(TOVARINE_DEVICE_LIBRARY);
    for (const char* name : {"tovarine_init", "tovarine_open_device", "tovarine_real_driver", "tovarine_debug_init",
                             "tovarine_get_capabilities", "tovarine_parse_input_report", "tovarine_get_regions"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

TEST(Exports, TheGraphicsLibraryCarriesTheShapedTextCalls) {
    auto names = exported(TOVARINE_GRAPHICS_LIBRARY);
    for (const char* name : {"tovarine_shaped_font_open_file", "tovarine_shaped_font_open_family",
                             "tovarine_shaped_font_close", "tovarine_shaped_text_measure", "tovarine_shaped_text_draw"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    auto device = exported(TOVARINE_DEVICE_LIBRARY);
    EXPECT_NE(std::find(device.begin(), device.end(), "tovarine_device_set_text_font"), device.end());
}

}  // namespace
