// Test helpers for the device library: a fixture that initialises the
// library against a fresh virtual testbed, and a capture of the debug log.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/open_registry.h"
#include "tovarine/ostrevane.h"
#include "virtual_pad/virtual_pad.h"

namespace test_support {

// Turns the debug log on, into a fresh directory, for the next tovarine_init.
class LogCapture {
public:
    explicit LogCapture(const char* level = "ALL") {
        char pattern[] = "/tmp/tovarine-test-log-XXXXXX";
        dir_ = mkdtemp(pattern);
        setenv("TOVARINE_DEBUG", "1", 1);
        setenv("TOVARINE_DEBUG_LEVEL", level, 1);
        setenv("TOVARINE_DEBUG_LOCATION", dir_.c_str(), 1);
        setenv("TOVARINE_DEBUG_FILE", "test.log", 1);
        setenv("TOVARINE_TRACE", "0", 1);
        unsetenv("TOVARINE_DEBUG_HANDLERS");
    }
    ~LogCapture() {
        unsetenv("TOVARINE_DEBUG");
        unsetenv("TOVARINE_DEBUG_LEVEL");
        unsetenv("TOVARINE_DEBUG_LOCATION");
        unsetenv("TOVARINE_DEBUG_FILE");
        unsetenv("TOVARINE_TRACE");
        unlink(path().c_str());
        rmdir(dir_.c_str());
    }
    std::string path() const { return dir_ + "/test.log"; }
    std::string text() const {
        std::ifstream in(path());
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // One message: the function and level of its header line, and its text.
    struct Entry {
        std::string function;
        std::string level;
        std::string text;
    };
    // Every message written so far, in order (the log is flushed first).
    std::vector<Entry> entries() const {
        tovarine_debug_file_handler_flush(&tovarine_debug_file_handler);
        std::vector<Entry> result;
        std::istringstream in(text());
        Entry current;
        bool have_header = false;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("   ", 0) == 0 && have_header) {
                current.text = line.substr(3);
                result.push_back(current);
                have_header = false;
                continue;
            }
            const auto paren = line.find("() [level: ");
            if (paren == std::string::npos) continue;  // the rest of a multi-line message
            current.function = line.substr(0, paren);
            const auto level = paren + 11;
            current.level = line.substr(level, line.find(',', level) - level);
            have_header = true;
        }
        return result;
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> result;
        for (const auto& entry : entries()) result.push_back(entry.text);
        return result;
    }
    int count(const std::string& message) const {
        int n = 0;
        for (const auto& m : messages()) n += m == message;
        return n;
    }
    std::vector<Entry> starting(const std::string& prefix) const {
        std::vector<Entry> found;
        for (const auto& entry : entries())
            if (entry.text.rfind(prefix, 0) == 0) found.push_back(entry);
        return found;
    }

private:
    std::string dir_;
};

// Each test starts with an empty testbed and an initialised library.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        virtual_pad::Testbed::instance().reset();
        tovarine_init();
    }
    void TearDown() override {
        tovarine_destroy();
        virtual_pad::Testbed::instance().reset();
    }
    virtual_pad::Testbed& bed() { return virtual_pad::Testbed::instance(); }

    // Lists the pads and keeps the chain for TearDown-independent freeing.
    struct DeviceList {
        tovarine_device* head = nullptr;
        ~DeviceList() { tovarine_free_device_list(head); }
        std::vector<tovarine_device*> all() const {
            std::vector<tovarine_device*> v;
            for (auto* d = head; d; d = d->next) v.push_back(d);
            return v;
        }
    };
};

// One virtual pad and the one record that listing gives for it; the record
// is stopped, closed and freed after the test.
class OnePadTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        pad = bed().add_pad();
        tovarine_list_devices(&list.head);
        ASSERT_EQ(tovarine_count_device_list(list.head), 1u);
        device = list.head;
    }
    void TearDown() override {
        tovarine_device_read_done(device);
        if (tovarine_device_is_open(device)) tovarine_close_device(device);
        tovarine_free_device_list(list.head);
        list.head = nullptr;
        LibraryTest::TearDown();
    }
    virtual_pad::Pad pad;
    DeviceList list;
    tovarine_device* device = nullptr;
};

// Lists the pads into *list and opens the record of `pad` with `open`
// (tovarine_open_device for the whole open, tovarine_real_open_device for the
// hidraw node only), leaving it in *device. The one set-up of the fixtures
// that talk to a single pad; a failure says which step failed.
inline ::testing::AssertionResult open_listed_pad(const virtual_pad::Pad& pad, tovarine_device** list,
                                                  tovarine_device** device, int (*open)(tovarine_device*)) {
    *device = nullptr;
    if (tovarine_list_devices(list) < 0) return ::testing::AssertionFailure() << "listing failed";
    for (tovarine_device* d = *list; d; d = d->next)
        if (d->path && pad.devnode() == d->path) *device = d;
    if (!*device) return ::testing::AssertionFailure() << "the virtual pad " << pad.devnode() << " was not listed";
    if (open(*device) != 1) return ::testing::AssertionFailure() << "open failed: " << tovarine_get_last_error();
    return ::testing::AssertionSuccess();
}

}  // namespace test_support
