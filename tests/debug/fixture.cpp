/*
 * Gives each log test a private directory and a cleared environment, and turns the written log
 * back into fields a test can compare. SetUp prepares both before the body runs; a test then sets
 * variables, calls init, and reads the result through read_file and parse_log. TearDown closes the
 * log before it restores the environment and deletes the directory. The file helpers report
 * absence as an empty result and do not fail the test.
 */
#include "fixture.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

namespace debug_test {

std::string make_temp_dir() {
    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/tovarine-debug-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    return made ? made : "";
}

void remove_tree(const std::string& path) {
    if (path.empty()) return;
    for (const std::string& name : list_dir(path)) {
        std::string child = path + "/" + name;
        struct stat info;
        // lstat sees a symbolic link as a link, so it is unlinked and the directory it may point
        // to is left alone.
        if (lstat(child.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            remove_tree(child);
        else
            unlink(child.c_str());
    }
    rmdir(path.c_str());
}

std::string read_file(const std::string& path) {
    // A missing file reads as an empty string, just like an empty one; use exists() to tell them
    // apart.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

bool exists(const std::string& path) {
    struct stat info;
    // A dangling symbolic link counts as existing.
    return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> list_dir(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = opendir(path.c_str());
    if (!dir) return names;
    while (struct dirent* item = readdir(dir)) {
        std::string name = item->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    // readdir promises no order, and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<entry> parse_log(const std::string& content) {
    static const std::regex header(
        R"(^(\w*)\(\) \[level: (\w+), time: (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d), process: (\d+), thread: (\d+), )"
        R"(location: (.*):(-?\d+)\]$)");
    std::vector<entry> entries;
    std::istringstream in(content);
    std::string first;
    while (std::getline(in, first)) {
        std::smatch match;
        if (!std::regex_match(first, match, header)) {
            ADD_FAILURE() << "not a message header: " << first;
            // Once a line does not fit, headers and texts can no longer be paired, so the entries
            // read so far are returned and the test is marked failed.
            break;
        }
        std::string second;
        if (!std::getline(in, second) || second.compare(0, 3, "   ") != 0) {
            ADD_FAILURE() << "message line without its three-space indent: " << second;
            break;
        }
        entry e;
        e.function = match[1];
        e.level = match[2];
        e.time = match[3];
        e.process = static_cast<unsigned>(std::stoul(match[4]));
        e.thread = static_cast<unsigned>(std::stoul(match[5]));
        e.file = match[6];
        e.line = std::stoi(match[7]);
        e.text = second.substr(3);
        entries.push_back(e);
    }
    return entries;
}

std::vector<std::string> texts_of(const std::vector<entry>& entries) {
    std::vector<std::string> texts;
    for (const entry& e : entries) texts.push_back(e.text);
    return texts;
}

void DebugLogTest::SetUp() {
    environment_.clear();
    dir_ = make_temp_dir();
    // A fatal failure here keeps the test body from running without a directory.
    ASSERT_FALSE(dir_.empty());
}

void DebugLogTest::TearDown() {
    // Also covers a test that stopped halfway: the next init would otherwise keep its
    // configuration.
    tovarine_debug_destroy();
    environment_.restore();
    remove_tree(dir_);
}

void DebugLogTest::enable_log(const char* name) {
    set("TOVARINE_DEBUG", "1");
    set("TOVARINE_DEBUG_LOCATION", dir_.c_str());
    set("TOVARINE_DEBUG_FILE", name);
}

}  // namespace debug_test
