#include "pad_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tovarine/debug.h"
#include "tovarine/linux.h"

namespace protocol_test {

void PadTest::SetUp() {
    auto& bed = virtual_pad::Testbed::instance();
    bed.reset();
    pad_ = bed.add_pad();

    char pattern[] = "/tmp/tovarine-protocol-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    log_path_ = dir_ + "/protocol.log";
    // The directory is taken as a prefix, so it carries its separator.
    setenv("TOVARINE_DEBUG", "1", 1);
    setenv("TOVARINE_DEBUG_LEVEL", "ALL", 1);
    setenv("TOVARINE_DEBUG_LOCATION", (dir_ + "/").c_str(), 1);
    setenv("TOVARINE_DEBUG_FILE", "protocol.log", 1);
    setenv("TOVARINE_TRACE", "0", 1);
    unsetenv("TOVARINE_DEBUG_HANDLERS");

    tovarine_init();
    ASSERT_GE(tovarine_list_devices(&list_), 0);
    for (tovarine_device* d = list_; d; d = d->next)
        if (d->path && pad_.devnode() == d->path) device_ = d;
    ASSERT_NE(device_, nullptr) << "the virtual pad " << pad_.devnode() << " was not listed";
    ASSERT_EQ(tovarine_real_open_device(device_), 1) << tovarine_get_last_error();
    pad_.clear_log();
}

void PadTest::TearDown() {
    tovarine_set_legacy_firmware(0, false);
    if (device_) tovarine_real_close_device(device_);
    tovarine_free_device_list(list_);
    tovarine_destroy();
    virtual_pad::Testbed::instance().reset();
    for (const char* name : {"TOVARINE_DEBUG", "TOVARINE_DEBUG_LEVEL", "TOVARINE_DEBUG_LOCATION",
                             "TOVARINE_DEBUG_FILE", "TOVARINE_TRACE"})
        unsetenv(name);
    unlink(log_path_.c_str());
    rmdir(dir_.c_str());
}

std::vector<log_line> PadTest::log() const {
    tovarine_debug_file_handler_flush(&tovarine_debug_file_handler);
    std::ifstream in(log_path_);
    std::vector<log_line> lines;
    log_line current;
    bool have_header = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("   ", 0) == 0 && have_header) {
            current.text = line.substr(3);
            lines.push_back(current);
            have_header = false;
            continue;
        }
        const auto paren = line.find("() [level: ");
        if (paren == std::string::npos) continue;  // continuation of a multi-line message
        current.function = line.substr(0, paren);
        const auto level = paren + 11;
        current.level = line.substr(level, line.find(',', level) - level);
        have_header = true;
    }
    return lines;
}

int PadTest::count_messages(const std::string& text) const {
    int n = 0;
    for (const auto& line : log()) n += line.text == text;
    return n;
}

std::vector<log_line> PadTest::messages_starting(const std::string& prefix) const {
    std::vector<log_line> found;
    for (const auto& line : log())
        if (line.text.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
}

std::vector<virtual_pad::LoggedReport> PadTest::traffic_of(uint8_t id) const {
    std::vector<virtual_pad::LoggedReport> found;
    for (const auto& report : traffic())
        if (report.report_id == id) found.push_back(report);
    return found;
}

Bytes PadTest::request(uint8_t id, size_t length) {
    Bytes bytes(length, 0);
    bytes[0] = id;
    return bytes;
}

}  // namespace protocol_test
