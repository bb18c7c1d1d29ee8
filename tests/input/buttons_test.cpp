// The button state machine: extended-coordinate samples over the device's
// region table become ButtonDown, ButtonMove, ButtonPress and ButtonUp.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tovarine/input.h"

namespace {

// Regions 1 container, 2 and 3 buttons, 4 line, 5 a type the system does not know.
constexpr uint8_t region_types[] = {TOVARINE_REGION_CONTAINER, TOVARINE_REGION_BUTTON, TOVARINE_REGION_BUTTON,
                                    TOVARINE_REGION_LINE, 9};
// The entries are one byte each, so the size in bytes is also the number of regions, 5.
constexpr uint8_t region_count = sizeof region_types;

// One pen sample. Regions count from 1, and 0 means that the pen is over none.
struct sample_step {
    uint8_t status;  // bit 0 pen down
    uint8_t region;  // byte 6
};

// The one report that the step at the same index must give.
struct expected_event {
    uint8_t report_id;
    uint8_t entry;  // 1-based entry the event points to; for report 2 the raw region number
};

// The last two fields describe the device after the final step. button_region_after is compared
// only while a press is still open, so finished sequences simply put 0 there.
struct button_case {
    const char* name;
    std::vector<sample_step> steps;
    std::vector<expected_event> events;
    uint8_t button_down_after;
    uint8_t button_region_after;
};

// Sets up a device in memory with nothing but a region table, and passes samples straight to the
// parser. The press in progress lives in device_ (button_down and button_region), not in the
// reports, so the steps of a case build on one another and must run in order on the same device.
class ButtonStateMachine : public testing::TestWithParam<button_case> {
protected:
    void SetUp() override {
        std::memset(&device_, 0, sizeof device_);
        std::memset(regions_, 0, sizeof regions_);
        for (uint8_t i = 0; i < region_count; ++i) {
            // Region n sits at index n - 1, the relation the tests use to find the expected entry.
            regions_[i].region_number = static_cast<uint8_t>(i + 1);
            regions_[i].type = region_types[i];
        }
        device_.display_info.region_count = region_count;
        // The table belongs to the fixture, so a test may set this pointer to null without leaking
        // anything.
        device_.regions = regions_;
    }

    // Builds the 7-byte extended report, coordinates low byte first: feed(0x11, 2, 0x0102, 0x0304)
    // sends 02 11 02 01 04 03 02. The caller frees the returned report.
    tovarine_input_report* feed(uint8_t status, uint8_t region, uint16_t x, uint16_t y) {
        uint8_t raw[7] = {2,
                          status,
                          static_cast<uint8_t>(x),
                          static_cast<uint8_t>(x >> 8),
                          static_cast<uint8_t>(y),
                          static_cast<uint8_t>(y >> 8),
                          region};
        return tovarine_parse_input_report(&device_, raw, sizeof raw);
    }

    tovarine_device device_;
    tovarine_device_region_info regions_[region_count];
};

TEST_P(ButtonStateMachine, GivesTheEventsInOrder) {
    const button_case& c = GetParam();
    ASSERT_EQ(c.steps.size(), c.events.size());
    for (size_t i = 0; i < c.steps.size(); ++i) {
        // The position changes with each step, so an event that carried an earlier sample's
        // position would fail. Step 2 is at (102, 304).
        uint16_t x = static_cast<uint16_t>(100 + i), y = static_cast<uint16_t>(300 + 2 * i);
        tovarine_input_report* report = feed(c.steps[i].status, c.steps[i].region, x, y);
        ASSERT_NE(report, nullptr) << "step " << i;
        EXPECT_EQ(report->report_id, c.events[i].report_id) << "step " << i;
        // A plain sample keeps the raw region number, even one beyond the table. The button events
        // carry a pointer into the table instead, so the two are compared differently.
        if (report->report_id == TOVARINE_INPUT_EXTENDED_COORDINATE) {
            EXPECT_EQ(report->coordinate.region, c.events[i].entry) << "step " << i;
            EXPECT_EQ(report->coordinate.x, x);
            EXPECT_EQ(report->coordinate.y, y);
            EXPECT_EQ(report->coordinate.sample_info.down, c.steps[i].status & 1);
        } else {
            // Compares addresses: entry 3 must be &regions_[2] itself, not a copy of it.
            EXPECT_EQ(report->button.region, &regions_[c.events[i].entry - 1]) << "step " << i;
            EXPECT_EQ(report->button.x, x);
            EXPECT_EQ(report->button.y, y);
        }
        tovarine_free_input_report(report);
    }
    EXPECT_EQ(device_.button_down, c.button_down_after);
    // Once the press is over, what is left in button_region has no meaning and is not checked.
    if (c.button_down_after) {
        EXPECT_EQ(device_.button_region, c.button_region_after);
    }
}

constexpr uint8_t plain = TOVARINE_INPUT_EXTENDED_COORDINATE;
constexpr uint8_t down = TOVARINE_INPUT_BUTTON_DOWN;
constexpr uint8_t move = TOVARINE_INPUT_BUTTON_MOVE;
constexpr uint8_t up = TOVARINE_INPUT_BUTTON_UP;
constexpr uint8_t press = TOVARINE_INPUT_BUTTON_PRESS;

// A press starts on the first sample over a button and ends in one of two ways. A sample over a
// button with the pen up gives ButtonPress for the button now under the pen; a sample off the
// buttons gives ButtonUp for the button where the press began. So 3, 2, lift on 2 ends with press
// 2, but 3, 2, 0 ends with up 3, though the move between them pointed to 2. After the ButtonUp,
// samples are plain again.
INSTANTIATE_TEST_SUITE_P(
    Sequences, ButtonStateMachine,
    testing::Values(
        button_case{"press_and_lift_on_button",
                    {{1, 3}, {1, 3}, {1, 3}, {0, 3}},
                    {{down, 3}, {move, 3}, {move, 3}, {press, 3}},
                    0,
                    0},
        button_case{"slide_off_onto_container",
                    {{1, 3}, {1, 3}, {1, 1}, {1, 1}, {0, 1}},
                    {{down, 3}, {move, 3}, {up, 3}, {plain, 1}, {plain, 1}},
                    0,
                    0},
        button_case{"slide_off_the_regions", {{1, 2}, {1, 0}}, {{down, 2}, {up, 2}}, 0, 0},
        button_case{"slide_onto_line", {{1, 2}, {1, 4}}, {{down, 2}, {up, 2}}, 0, 0},
        button_case{
            "slide_onto_another_button_and_lift", {{1, 3}, {1, 2}, {0, 2}}, {{down, 3}, {move, 2}, {press, 2}}, 0, 0},
        button_case{
            "slide_onto_another_button_then_off", {{1, 3}, {1, 2}, {1, 0}}, {{down, 3}, {move, 2}, {up, 3}}, 0, 0},
        button_case{"press_still_in_progress", {{1, 2}, {1, 2}}, {{down, 2}, {move, 2}}, 1, 2},
        // The pen switch plays no part in starting a press.
        button_case{"hover_over_button", {{0, 2}, {0, 2}}, {{down, 2}, {press, 2}}, 0, 0},
        button_case{"no_region", {{1, 0}, {0, 0}}, {{plain, 0}, {plain, 0}}, 0, 0},
        button_case{"container_and_line_are_not_buttons", {{1, 1}, {1, 4}}, {{plain, 1}, {plain, 4}}, 0, 0},
        button_case{"unknown_type_is_not_a_button", {{1, 5}}, {{plain, 5}}, 0, 0},
        button_case{"beyond_the_region_count", {{1, 6}, {1, 255}}, {{plain, 6}, {plain, 255}}, 0, 0},
        button_case{"beyond_the_count_ends_a_press", {{1, 3}, {1, 6}}, {{down, 3}, {up, 3}}, 0, 0},
        button_case{
            "two_presses", {{1, 3}, {0, 3}, {1, 2}, {0, 2}}, {{down, 3}, {press, 3}, {down, 2}, {press, 2}}, 0, 0}),
    [](const testing::TestParamInfo<button_case>& info) { return info.param.name; });

// Status 0x11 sets a second bit besides pen down, so status bits that leaked into the button event
// would show up in the comparison. As a TEST_F on the parameterised fixture this runs once and
// must not call GetParam.
TEST_F(ButtonStateMachine, ButtonEventsCarryNoSampleInfo) {
    tovarine_input_report* report = feed(0x11, 2, 0x0102, 0x0304);
    ASSERT_NE(report, nullptr);
    ASSERT_EQ(report->report_id, down);
    tovarine_input_report expected;
    // memcmp also compares padding and the bytes that no field below sets, so they have to be zero
    // here, and in the parsed report too.
    std::memset(&expected, 0, sizeof expected);
    expected.report_id = down;
    expected.button.x = 0x0102;
    expected.button.y = 0x0304;
    expected.button.region = &regions_[1];
    EXPECT_EQ(std::memcmp(report, &expected, sizeof expected), 0);
    tovarine_free_input_report(report);
}

TEST_F(ButtonStateMachine, NoRegionTableMeansNoButtons) {
    // The count stays at 5 and region 3 would be a button, so only the null pointer can keep the
    // sample plain.
    device_.regions = nullptr;
    tovarine_input_report* report = feed(1, 3, 1, 1);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->report_id, plain);
    EXPECT_EQ(report->coordinate.region, 3);
    EXPECT_EQ(device_.button_down, 0);
    tovarine_free_input_report(report);
}

TEST_F(ButtonStateMachine, NoRegionCountMeansNoButtons) {
    device_.display_info.region_count = 0;
    tovarine_input_report* report = feed(1, 1, 1, 1);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->report_id, plain);
    tovarine_free_input_report(report);
}

// A press in progress survives close and open; when the table is gone by the
// time the pen leaves, the ButtonUp carries no region instead of a dangling one.
TEST_F(ButtonStateMachine, PressEndingAfterTheTableWasReleased) {
    // Only the state left in device_ matters here, so the report is freed at once.
    tovarine_free_input_report(feed(1, 3, 1, 1));
    ASSERT_EQ(device_.button_down, 1);
    device_.regions = nullptr;
    // Region 0 with the pen still down ends the press by leaving the button, hence ButtonUp and
    // not ButtonPress.
    tovarine_input_report* report = feed(1, 0, 1, 1);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->report_id, up);
    EXPECT_EQ(report->button.region, nullptr);
    EXPECT_EQ(device_.button_down, 0);
    tovarine_free_input_report(report);
}

// Other reports never touch the button state.
TEST_F(ButtonStateMachine, OtherReportsLeaveThePressAlone) {
    tovarine_free_input_report(feed(1, 3, 1, 1));
    // A plain coordinate report, ID 1: six bytes with no region byte. feed() builds only ID 2, so
    // this one goes to the parser directly.
    uint8_t coordinate[6] = {1, 0, 1, 0, 1, 0};
    tovarine_free_input_report(tovarine_parse_input_report(&device_, coordinate, sizeof coordinate));
    EXPECT_EQ(device_.button_down, 1);
    EXPECT_EQ(device_.button_region, 3);
    // The press must still be usable, not just still flagged: lifting on region 3 completes it as
    // if nothing had come between.
    tovarine_input_report* report = feed(0, 3, 1, 1);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->report_id, press);
    tovarine_free_input_report(report);
}

// With no device there is neither a region table nor a place to keep a press, so the sample over
// region 3 stays a plain one.
TEST(ButtonStateMachineWithoutDevice, ExtendedCoordinateIsPlain) {
    uint8_t raw[7] = {2, 1, 1, 0, 2, 0, 3};
    tovarine_input_report* report = tovarine_parse_input_report(nullptr, raw, sizeof raw);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->report_id, plain);
    EXPECT_EQ(report->coordinate.region, 3);
    tovarine_free_input_report(report);
}

}  // namespace
