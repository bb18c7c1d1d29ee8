// The environment the debug log and the trace read: a test that sets any of
// it clears all of it first and puts it back after, so that tests neither
// see the caller's settings nor leave their own behind.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// Every variable the log and the trace read.
inline const std::vector<std::string>& log_variables() {
    static const std::vector<std::string> names = {"TOVARINE_DEBUG",
                                                   "TOVARINE_DEBUG_LEVEL",
                                                   "TOVARINE_DEBUG_LOCATION",
                                                   "TOVARINE_DEBUG_FILE",
                                                   "TOVARINE_DEBUG_HANDLERS",
                                                   "TOVARINE_TRACE",
                                                   "TOVARINE_TRACE_FILE",
                                                   "TMPDIR",
                                                   "TEMP",
                                                   "TMP"};
    return names;
}

// Unsets every variable of log_variables(), remembering what it was;
// restore() puts them back as they were.
class SavedLogEnvironment {
public:
    void clear() {
        for (const std::string& name : log_variables()) {
            const char* value = getenv(name.c_str());
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name.c_str());
        }
    }
    void restore() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        saved_.clear();
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace test_support
