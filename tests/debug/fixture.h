// Shared fixture of the debug log tests: a clean environment, a fresh
// directory for the log, and readers for what the log wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/log_environment.h"
#include "tovarine/debug.h"

namespace debug_test {

std::string make_temp_dir();
void remove_tree(const std::string& path);
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);
bool exists(const std::string& path);
std::vector<std::string> list_dir(const std::string& path);

// One message as the default formatter wrote it: the header line's fields
// and the message text of the second line.
struct entry {
    std::string function;
    std::string level;
    std::string time;
    unsigned process = 0;
    unsigned thread = 0;
    std::string file;
    int line = 0;
    std::string text;
};

// Splits a log into its messages; fails the test on a line of another shape.
std::vector<entry> parse_log(const std::string& content);
std::vector<std::string> texts_of(const std::vector<entry>& entries);

class DebugLogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static void set(const char* name, const char* value) { setenv(name, value, 1); }
    static void unset(const char* name) { unsetenv(name); }

    // TOVARINE_DEBUG=1 and the log in this test's directory under `name`.
    void enable_log(const char* name = "log.txt");
    std::string path_of(const std::string& name) const { return dir_ + "/" + name; }
    std::vector<entry> log_entries(const std::string& name = "log.txt") const {
        return parse_log(read_file(path_of(name)));
    }

    std::string dir_;

private:
    test_support::SavedLogEnvironment environment_;
};

}  // namespace debug_test
