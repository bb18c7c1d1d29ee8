// Test helpers for the device library: a fixture that initialises the
// library against a fresh virtual testbed, and a capture of the debug log.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
    // The message lines (the line after each header), in order.
    std::vector<std::string> messages() const {
        std::vector<std::string> result;
        std::istringstream in(text());
        for (std::string line; std::getline(in, line);)
            if (line.rfind("   ", 0) == 0) result.push_back(line.substr(3));
        return result;
    }
    int count(const std::string& message) const {
        int n = 0;
        for (const auto& m : messages()) n += m == message;
        return n;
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

}  // namespace test_support
