// The two mode presets through the real driver: which pads take them, the
// exact reports of the whole sequence for both presets with and without
// saving, on pads with and without a display and card reader, and a preset
// going on past failing steps.
#include <cerrno>
#include <tuple>

#include "defaults_fixture.h"
#include "tovarine/screens.h"

namespace defaults_test {
namespace {

using virtual_pad::FaultOn;
using virtual_pad::Pad;

// One row per preset: the function to call and the values that its reports must carry, which
// expected_sequence() puts into the expected bytes.
struct preset_case {
    const char* name;
    int (*call)(tovarine_device*, bool);
    uint8_t next_screen;
    uint8_t timeout;
    uint32_t output_report;
    uint8_t card_output;
};
// GoogleTest finds this overload by argument type and prints the name in failure output instead of
// the raw bytes of the struct.
void PrintTo(const preset_case& c, std::ostream* os) { *os << c.name; }

const preset_case presets[] = {
    {"Ostrevane", tovarine_set_ostrevane_mode, 2, 0, 0x40000002, 0x01},
    {"Quensaline", tovarine_set_quensaline_mode, 3, 15, 0x40010000, 0x0C},
};

Bytes two(uint8_t id, uint8_t value) { return Image(id, 2).u8(1, value); }
Bytes commit(uint8_t action) { return two(0xAC, action); }
Bytes run_mode(uint8_t mode) { return two(0x0A, mode); }
Bytes active(uint8_t screen) { return two(0xAB, screen); }

// The screens the pad has after the factory-defaults commit: the first with
// a reset flag, reserved bytes and two entries; the second already lists
// region 3, which a preset then must not list twice.
Image factory_screen1() {
    Image s(0xA2, 80);
    s.u8(1, 1).u8(2, 0x10);
    // Fills bytes 3 to 16 with 0x31 to 0x3E, all different, so a byte that is lost or moved on the
    // way back changes the line.
    for (int i = 0; i < 14; ++i) s.u8(3 + i, uint8_t(0x31 + i));
    return s.u8(17, 30).u8(18, 5).u8(19, 2).u8(20, 1).u8(21, 2).u8(50, 6).u8(51, 7);
}
Image factory_screen2() {
    return Image(0xA2, 80)
        .u8(1, 2)
        .fill(3, 17, 0x41)
        .u8(17, 9)
        .u8(18, 4)
        .u8(19, 2)
        .u8(20, 3)
        .u8(21, 5)
        .u8(50, 1)
        .u8(51, 1);
}

struct pad_case {
    const char* name;
    uint8_t display_id;
    uint8_t mag_reader_id;
};

const pad_case pads[] = {
    {"DisplayAndCardReader", 1, 0x83},
    {"NoDisplay", 0, 0x83},
    // A reader without bit 7 gets no card-output change.
    {"ReaderWithoutBit7", 1, 0x03},
};

class PresetTest : public DefaultsTest {
protected:
    // A pad that takes the presets, whose configurations carry values a
    // preset must keep or overwrite.
    void prepare(const pad_case& p) {
        pad_.set_field("capabilities.coordinate_modes", "4");
        pad_.set_field("capabilities.display_id", std::to_string(p.display_id));
        pad_.set_field("capabilities.mag_reader_id", std::to_string(p.mag_reader_id));
        pad_.set_field("output_configuration.real_time", "1");
        pad_.set_field("output_configuration.load_factory_settings", "1");
        // The two kinds of value side by side: 0xF2 must be replaced by the preset's card output,
        // while the fourteen different reserved bytes must come back untouched.
        pad_.set_field("peripheral_configuration.mag_card_output", "0xF2");
        pad_.set_field("peripheral_configuration.reserved", "0102030405060708090a0b0c0d0e");
        pad_.set_field("peripheral_configuration.load_factory_settings", "1");
        // Built here and captured by value, because the handler runs long after prepare() has
        // returned.
        const Bytes first = factory_screen1(), second = factory_screen2();
        pad_.with_model([=](virtual_pad::PadModel& model) {
            // The existing commit handler is wrapped, not replaced: it runs first and its result
            // is returned, so the screens below are laid over whatever the factory commit itself
            // did. Setting them before it could let the commit overwrite them.
            auto original = model.set_handlers[0xAC];
            model.set_handlers[0xAC] = [=](virtual_pad::PadModel& m, const uint8_t* buffer, size_t length) -> long {
                const long result = original(m, buffer, length);
                // Only the factory-defaults commit, action 90, brings in the screens; the length
                // is checked before the action byte is read.
                if (length > 1 && buffer[1] == 90) {
                    for (const Bytes* screen : {&first, &second})
                        m.set_handlers[0xA2](m, screen->data(), screen->size());
                    // Kept as the factory state, so that a later discard brings them back.
                    const uint8_t save[] = {0xAC, 1};
                    // Goes to the wrapped handler directly. Without this save, the discard that
                    // the preset sends later, commit(0), would not bring these screens back.
                    original(m, save, sizeof save);
                }
                return result;
            };
        });
        // Drops whatever was logged so far, so that sequence() starts with the preset's first
        // report.
        pad_.clear_log();
    }
};

// ---- which pads take a preset ------------------------------------------------

struct takes_case {
    const char* name;
    const char* supports_screens;
    const char* coordinate_modes;
    bool takes;
};
void PrintTo(const takes_case& c, std::ostream* os) { *os << c.name; }

// Mode 1 or 2 alone is not enough, but both together (3) are, and so is 4 or 8 alone. The row with
// 15 has every mode and is still refused, since it lacks screens.
const takes_case takes_cases[] = {
    {"StreamingAlone", "1", "1", false},       {"BufferingAlone", "1", "2", false},
    {"NoCoordinateModes", "1", "0", false},    {"NoScreens", "0", "15", false},
    {"Compression", "1", "4", true},           {"Throttling", "1", "8", true},
    {"StreamingAndBuffering", "1", "3", true},
};

class PresetPads : public PresetTest, public testing::WithParamInterface<std::tuple<preset_case, takes_case>> {};

TEST_P(PresetPads, OnlyPadsWithScreensAndSuitableCoordinatesGoPastTheCapabilities) {
    const preset_case& preset = std::get<0>(GetParam());
    const takes_case& c = std::get<1>(GetParam());
    pad_.set_field("capabilities.supports_screens_resources", c.supports_screens);
    pad_.set_field("capabilities.coordinate_modes", c.coordinate_modes);
    pad_.clear_log();
    // The return value is 1 whether or not the pad takes the preset, so only the traffic can tell
    // the two cases apart.
    EXPECT_EQ(preset.call(device_, true), 1);
    const lines seen = sequence();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), get(0x0B, 65));
    if (c.takes)
        EXPECT_EQ(seen.back(), polls(1));  // after the final run-mode change
    else
        EXPECT_EQ(seen.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Preset, PresetPads,
                         testing::Combine(testing::ValuesIn(presets), testing::ValuesIn(takes_cases)),
                         [](const testing::TestParamInfo<PresetPads::ParamType>& info) {
                             // Test names must be unique and may hold only letters, digits and
                             // underscores, for example Ostrevane_NoScreens.
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// ---- the whole sequence ------------------------------------------------------

// The reports of a preset on a prepared pad, as the sequence lays them down.
lines expected_sequence(const preset_case& p, bool save, const pad_case& pad) {
    script s;
    s.get(0x0B, 65);
    // Each step lists its own polls, and the script adds neighbours up: the poll after this commit
    // and the one before the next report become a single "status*2" line.
    s.polls(1).set(commit(90)).polls(1);  // factory defaults
    s.polls(1).set(active(1));
    s.polls(1).get(0xAB, 2).polls(1).set(active(1));  // clearing re-activates the active screen
    s.polls(2).set(commit(0)).polls(2);               // the restore: status, discard, wait
    s.set(two(0xA0, 1));
    // With a display both screens are read before either is written, and both lead to the preset's
    // next screen. On the second, the entry count goes from 2 to 3: regions 3 and 5 keep their
    // places, and region 4 is appended at byte 22 with its target at byte 52. Region 3 gets the
    // new target at byte 50, while byte 51 stays 1.
    if (pad.display_id) {
        const Bytes first = factory_screen1().u8(18, p.next_screen);
        const Bytes second = factory_screen2()
                                 .u8(17, p.timeout)
                                 .u8(18, p.next_screen)
                                 .u8(19, 3)
                                 .u8(22, 4)
                                 .u8(50, p.next_screen)
                                 .u8(52, p.next_screen);
        s.polls(1).get(0xA2, 80).polls(1).get(0xA2, 80).polls(1).set(first).polls(1).set(second);
    } else {
        // Without a display only one screen is read and written, and only its byte 17 changes: 0
        // for Ostrevane, 15 for Quensaline.
        s.polls(1).get(0xA2, 80).polls(1).set(factory_screen1().u8(17, p.timeout));
    }
    s.polls(1).set(run_mode(0)).polls(1);
    s.get(0x5B, 10);
    // The save commit falls between the read and the write of report 0x5B, so the write has to
    // carry the save flag itself: byte 9 is 0x81 with saving and 0x80 without.
    if (save) s.polls(1).set(commit(1)).polls(1);
    // real_time, compression and rate set; load_factory_settings as read.
    s.set(Image(0x5B, 10).le32(1, p.output_report).u8(6, 3).u8(9, uint8_t(0x80 | (save ? 1 : 0))));
    s.polls(1).set(active(1));
    // 0x83 has bit 7 set and gets the peripheral exchange; 0x03 does not, and the sequence goes
    // straight on to the final run mode.
    if (pad.mag_reader_id & 0x80) {
        Image peripheral(0x5C, 17);
        // The card output is replaced as a whole, so no bit of the 0xF2 set in prepare() survives.
        peripheral.u8(1, p.card_output).u8(16, uint8_t(0x80 | (save ? 1 : 0)));
        for (int i = 0; i < 14; ++i) peripheral.u8(2 + i, uint8_t(i + 1));
        // No status poll stands before the read or between the read and the write.
        s.get(0x5C, 17).set(peripheral);
    }
    s.polls(1).set(run_mode(2)).polls(1);
    return s.done();
}

class PresetSequence : public PresetTest,
                       public testing::WithParamInterface<std::tuple<preset_case, bool, pad_case>> {};

TEST_P(PresetSequence, SendsTheFixedSequence) {
    const preset_case& p = std::get<0>(GetParam());
    const bool save = std::get<1>(GetParam());
    const pad_case& pad = std::get<2>(GetParam());
    prepare(pad);
    EXPECT_EQ(p.call(device_, save), 1) << last_error();
    EXPECT_EQ(sequence(), expected_sequence(p, save, pad));
    // Besides the traffic, the pad's own state is checked: it must end in the run mode and on the
    // screen that were set last.
    EXPECT_EQ(pad_.get_field("run_mode.mode"), "2");
    EXPECT_EQ(pad_.get_field("active_screen.screen"), "1");
}

INSTANTIATE_TEST_SUITE_P(Preset, PresetSequence,
                         testing::Combine(testing::ValuesIn(presets), testing::Bool(), testing::ValuesIn(pads)),
                         [](const testing::TestParamInfo<PresetSequence::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_Save_" : "_NoSave_") + std::get<2>(info.param).name;
                         });

// Without saving, a save flag the pad reports is written back as read.
TEST_F(PresetTest, WithoutSavingTheSaveFlagsStayAsRead) {
    prepare(pads[0]);
    // Set after prepare(), so byte 9 is read as 0x81, and byte 16 of the peripheral record
    // likewise. A preset that cleared the flag when not saving would write 0x80.
    pad_.set_field("output_configuration.save_as_default", "1");
    pad_.set_field("peripheral_configuration.save_as_default", "1");
    pad_.clear_log();
    EXPECT_EQ(tovarine_set_ostrevane_mode(device_, false), 1) << last_error();
    // The first entry is the read and the second the write; the size is asserted because the next
    // line indexes the write.
    ASSERT_EQ(traffic_of(0x5B).size(), 2u);
    EXPECT_EQ(traffic_of(0x5B)[1].bytes[9], 0x81);
    ASSERT_EQ(traffic_of(0x5C).size(), 2u);
    EXPECT_EQ(traffic_of(0x5C)[1].bytes[16], 0x81);
    // Byte 1 is the commit action. The factory-defaults and discard commits, 90 and 0, are still
    // expected here.
    for (const auto& report : traffic_of(0xAC)) EXPECT_NE(report.bytes[1], 1) << "a save commit was sent";
}

// ---- failing steps -------------------------------------------------------------

struct failure_case {
    const char* name;
    uint8_t id;
    FaultOn on;
    int error;
    std::string reason;
    bool reaches_the_end;  // the preset gets to its final run-mode change
};
void PrintTo(const failure_case& c, std::ostream* os) { *os << c.name; }

// Only unreadable capabilities end a preset early, because nothing has yet shown that the pad
// takes it. After that point each failure is passed over and the preset goes on to its last
// run-mode change.
const failure_case failure_cases[] = {
    {"CapabilitiesUnreadable", 0x0B, FaultOn::Get, EIO, get_failure(0x0B, EIO), false},
    {"CommitsRefused", 0xAC, FaultOn::Set, EPIPE, send_failure(0xAC, EPIPE), true},
    {"ActiveScreenRefused", 0xAB, FaultOn::Set, EIO, send_failure(0xAB, EIO), true},
    {"ScreensUnreadable", 0xA2, FaultOn::Get, EIO, get_failure(0xA2, EIO), true},
    {"ScreenWritesRefused", 0xA2, FaultOn::Set, EIO, send_failure(0xA2, EIO), true},
    {"OutputConfigurationRefused", 0x5B, FaultOn::Set, EIO, send_failure(0x5B, EIO), true},
    {"PeripheralConfigurationUnreadable", 0x5C, FaultOn::Get, EIO, get_failure(0x5C, EIO), true},
    {"RunModesRefused", 0x0A, FaultOn::Set, EPIPE, send_failure(0x0A, EPIPE), true},
};

class PresetFailure : public PresetTest, public testing::WithParamInterface<failure_case> {};

TEST_P(PresetFailure, GoesOnAndReturnsOneWithTheLastReason) {
    const failure_case& c = GetParam();
    // This pad has both a display and a reader with bit 7, so each step that a row makes fail is
    // really reached.
    prepare(pads[0]);
    pad_.set_fault(c.id, c.on, c.error);
    // The call returns 1 even when steps fail, so the error text is the only sign of a failure;
    // the stale text proves that this call wrote it.
    mark_last_error();
    EXPECT_EQ(tovarine_set_quensaline_mode(device_, true), 1);
    EXPECT_EQ(last_error(), c.reason);
    lines exchanges;
    // Poll lines are dropped, so the check rests on the exchanges alone and not on how many status
    // reads surround a failed step.
    for (const std::string& line : sequence())
        if (line.rfind("status", 0) != 0) exchanges.push_back(line);
    ASSERT_FALSE(exchanges.empty());
    // When the run modes themselves are refused, the last line carries the error as well: "set
    // 0a02" followed by the EPIPE number.
    if (c.reaches_the_end)
        EXPECT_EQ(exchanges.back(), set(run_mode(2), c.id == 0x0A ? c.error : 0));
    else
        EXPECT_EQ(exchanges, lines{get(0x0B, 65, c.error)});
}

INSTANTIATE_TEST_SUITE_P(Preset, PresetFailure, testing::ValuesIn(failure_cases),
                         [](const testing::TestParamInfo<failure_case>& info) { return info.param.name; });

// A record the pad could not give is not written back over its settings.
TEST_F(PresetTest, RecordsThatCouldNotBeReadAreNotWritten) {
    prepare(pads[0]);
    pad_.set_fault(0xA2, FaultOn::Get, EIO);
    pad_.set_fault(0x5C, FaultOn::Get, EIO);
    EXPECT_EQ(tovarine_set_ostrevane_mode(device_, true), 1);
    for (uint8_t id : {uint8_t(0xA2), uint8_t(0x5C)}) {
        const auto reports = traffic_of(id);
        for (const auto& report : reports)
            EXPECT_EQ(report.direction, virtual_pad::Direction::Get) << "report " << int(id) << " was written";
        // Without this the loop above would also pass if the report had never been requested at
        // all.
        EXPECT_FALSE(reports.empty());
    }
}

TEST_F(PresetTest, PresetsGiveANullDeviceAReason) {
    // The null case returns 1 as well, so the reason text, which names the function called, is
    // what tells it from success.
    EXPECT_EQ(tovarine_set_ostrevane_mode(nullptr, true), 1);
    EXPECT_EQ(last_error(), "Parameter passed into tovarine_set_ostrevane_mode was null.");
    EXPECT_EQ(tovarine_set_quensaline_mode(nullptr, false), 1);
    EXPECT_EQ(last_error(), "Parameter passed into tovarine_set_quensaline_mode was null.");
    // A pad is open during this test, so an empty log shows that neither call sent anything to it.
    EXPECT_TRUE(traffic().empty());
}

}  // namespace
}  // namespace defaults_test
