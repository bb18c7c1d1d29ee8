// tovarine_get_driver_input_report: parse, then every input callback in order.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tovarine/input.h"

namespace {

// Checks what the driver entry point hands to input callbacks and what it does when there are
// none. Each record<N> callback appends its arguments to the global calls vector, which the tests
// then compare with the raw bytes they sent. Values from the report are copied out during the
// callback, while raw is kept as a bare pointer, so its identity can be checked. The fixture
// empties calls before each test.
struct call {
    int callback;
    tovarine_device* device;
    uint8_t type;
    uint8_t report_id;
    uint16_t x;
    uint8_t* raw;
    uint32_t length;
};

std::vector<call> calls;

// N makes every instantiation a function of its own, so the log shows which callback ran. The
// report is read without a null check, so it must be valid on each call.
template <int N>
void record(tovarine_device* device, tovarine_input_report* report, uint8_t type, uint8_t* raw, uint32_t length) {
    calls.push_back({N, device, type, report->report_id, report->coordinate.x, raw, length});
}

class DriverInputReport : public testing::Test {
protected:
    void SetUp() override {
        calls.clear();
        std::memset(&device_, 0, sizeof device_);
    }
    void TearDown() override { tovarine_list_free(device_.input_callbacks); }

    // Creates the list on first use only. A test that never calls this leaves input_callbacks
    // null, which is the case WithoutCallbackListStillParses needs.
    void add(tovarine_input_callback callback) {
        if (!device_.input_callbacks) device_.input_callbacks = tovarine_create_list();
        tovarine_list_add(device_.input_callbacks, reinterpret_cast<void*>(callback));
    }

    tovarine_device device_;
};

TEST_F(DriverInputReport, CallsEveryCallbackInOrderWithTheRawBytes) {
    add(record<1>);
    add(record<2>);
    // The same callback a second time: duplicates are kept, and each entry is called in its own
    // place.
    add(record<1>);
    uint8_t raw[6] = {1, 1, 0x34, 0x12, 0, 0};
    tovarine_get_driver_input_report(&device_, raw, sizeof raw);
    ASSERT_EQ(calls.size(), 3u);
    const int order[] = {1, 2, 1};
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].callback, order[i]);
        EXPECT_EQ(calls[i].device, &device_);
        EXPECT_EQ(calls[i].type, 1);
        EXPECT_EQ(calls[i].report_id, 1);
        EXPECT_EQ(calls[i].x, 0x1234);
        // The address must match, not just the contents: callbacks get the caller's own buffer.
        EXPECT_EQ(calls[i].raw, raw);
        EXPECT_EQ(calls[i].length, sizeof raw);
    }
}

TEST_F(DriverInputReport, TypeIsTheParsedReportId) {
    tovarine_device_region_info regions[1];
    std::memset(regions, 0, sizeof regions);
    regions[0].type = TOVARINE_REGION_BUTTON;
    device_.regions = regions;
    // region_number stays 0 in this table, yet region 1 is found as a button: the lookup goes by
    // position, region 1 being regions[0].
    device_.display_info.region_count = 1;
    add(record<1>);
    uint8_t raw[7] = {2, 1, 0, 0, 0, 0, 1};
    tovarine_get_driver_input_report(&device_, raw, sizeof raw);
    ASSERT_EQ(calls.size(), 1u);
    // The raw ID is 2, but the sample over a button became a ButtonDown, and that is the type the
    // callback sees.
    EXPECT_EQ(calls[0].type, TOVARINE_INPUT_BUTTON_DOWN);
    EXPECT_EQ(device_.button_down, 1);
}

TEST_F(DriverInputReport, MalformedReportCallsNothing) {
    add(record<1>);
    // One byte short of the six that a coordinate report needs.
    uint8_t raw[5] = {1, 1, 0, 0, 0};
    tovarine_get_driver_input_report(&device_, raw, sizeof raw);
    EXPECT_TRUE(calls.empty());
    EXPECT_STREQ(tovarine_get_last_error(), "Buffer was too small to be an input coordinate buffer.");
}

TEST_F(DriverInputReport, WithoutCallbackListStillParses) {
    tovarine_device_region_info regions[1];
    std::memset(regions, 0, sizeof regions);
    regions[0].type = TOVARINE_REGION_BUTTON;
    device_.regions = regions;
    device_.display_info.region_count = 1;
    uint8_t raw[7] = {2, 1, 0, 0, 0, 0, 1};
    tovarine_get_driver_input_report(&device_, raw, sizeof raw);
    // The press is tracked even when nobody listens, so a callback added later finds the right
    // state.
    EXPECT_EQ(device_.button_down, 1);
}

}  // namespace
