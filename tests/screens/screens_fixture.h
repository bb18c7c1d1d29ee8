// A pad opened through the real driver, with what the screen, region and
// resource tests ask of the traffic: the reports other than the status
// polls, and how many polls the pad saw around each of them.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "protocol/pad_fixture.h"
#include "tovarine/screens.h"

namespace screens_test {

using protocol_test::Image;
using virtual_pad::Bytes;
using virtual_pad::Direction;
using virtual_pad::LoggedReport;

constexpr uint8_t status_id = 0x0D;

// The interlock's time-out text for `polls` and `mask` with `status` busy.
inline std::string interlock_timeout(unsigned polls, unsigned mask, unsigned status) {
    return "Problem waiting for firmware interlock: device didn't respond in time, sleep: " + std::to_string(polls) +
           ", requested interlock: " + std::to_string(mask) + ", Returned status: " + std::to_string(status);
}

// The interlock's success line.
inline std::string interlock_passed(unsigned polls, unsigned mask, unsigned status, unsigned took) {
    return "Firmware interlock successfully waited for, sleep: " + std::to_string(polls) +
           ", requested interlock: " + std::to_string(mask) + ", returned status: " + std::to_string(status) +
           ", took: " + std::to_string(took);
}

// The exchanges of a call and the status polls before each of them; the
// last entry of `polls` counts the polls after the last exchange.
struct Traffic {
    std::vector<LoggedReport> exchanges;
    std::vector<size_t> polls{0};
};

class ScreensTest : public protocol_test::PadTest {
protected:
    // The pad's display information as an open would have cached it: 16 regions, captions of 20.
    void SetUp() override {
        protocol_test::PadTest::SetUp();
        if (!device_) return;
        set_display(16, 20);
        pad_.clear_log();
    }

    Traffic traffic_split() const {
        Traffic t;
        for (const LoggedReport& r : pad_.log()) {
            if (r.report_id == status_id) {
                ++t.polls.back();
            } else {
                t.exchanges.push_back(r);
                t.polls.push_back(0);
            }
        }
        return t;
    }
    std::vector<LoggedReport> exchanges() const { return traffic_split().exchanges; }

    // The display's caption length and region count, on the pad and in the
    // record, as an open would have read them.
    void set_display(uint8_t regions, uint8_t caption_length) {
        pad_.set_field("display_info.region_count", std::to_string(regions));
        pad_.set_field("display_info.max_caption_length", std::to_string(caption_length));
        device_->display_info.region_count = regions;
        device_->display_info.max_caption_length = caption_length;
    }

    void load_region_cache() {
        tovarine_replace_region_cache(device_, tovarine_get_regions(device_));
        ASSERT_NE(device_->regions, nullptr) << tovarine_get_last_error();
        pad_.clear_log();
    }

    // Puts a stale text in the last-error buffer, so a test sees whether a failure wrote its own.
    static void mark_last_error() { tovarine_report_error_internal("stale"); }
};

template <class Record>
Record zeroed() {
    Record r;
    std::memset(&r, 0, sizeof r);
    return r;
}

template <class Record>
bool same_bytes(const Record& a, const Record& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace screens_test
