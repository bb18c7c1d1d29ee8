// Every set sends exactly the bytes of the wire tables, with its own report
// ID whatever the record says; what the pad keeps reads back unchanged.
#include <cerrno>
#include <functional>

#include "report_fixture.h"

namespace parameters_test {
namespace {

// Builds one table of records with the exact bytes each must turn into, and runs the setters
// against the virtual pad with it. The same table serves the success test, which compares the one
// report sent, and the failure test, which makes the pad refuse that report and looks at the
// return value, the last error text and the log. Further tests work on the pad's state: values
// written are read back, and a factory reset undoes a change. The last one pins the order of log
// lines in three of the setters.
struct set_case {
    const char* what;
    // The setters take different record types, so each is wrapped in a function that already holds
    // its record and needs only the device.
    std::function<int(tovarine_device*)> set;
    // Byte 0 is the report ID that must go out; the failure test also takes from it the ID on
    // which to plant its fault.
    Image expected;
};

// Each record carries a wrong report_id, which the set must not send.
std::vector<set_case> set_cases() {
    // Built afresh on each call, one block per case, so that the name r can be used again with
    // another record type.
    std::vector<set_case> cases;
    {
        auto r = zeroed<tovarine_hid_feature_display_settings>();
        r.report_id = 0x99;
        r.brightness = 200;
        r.contrast = 1;
        r.red = 2;
        r.green = 3;
        r.blue = 4;
        r.set_command = 0x81;
        // The record is captured by value: r ends with its block, long before a test calls the
        // function.
        cases.push_back({"display settings", [r](tovarine_device* d) { return tovarine_set_display_settings(d, r); },
                         Image(0x66, 7).u8(1, 200).u8(2, 1).u8(3, 2).u8(4, 3).u8(5, 4).u8(6, 0x81)});
    }
    {
        auto r = zeroed<tovarine_hid_feature_device_configure>();
        r.report_id = 0x99;
        r.device_mode = 2;
        r.device_id = 0xFE;
        cases.push_back({"device configure", [r](tovarine_device* d) { return tovarine_set_device_configure(d, r); },
                         Image(0x0F, 3).u8(1, 2).u8(2, 0xFE)});
    }
    {
        auto r = zeroed<tovarine_hid_feature_frequency_amplitude>();
        r.report_id = 0x99;
        r.frequency = 9;
        r.pen_amplitude = 0x80;
        r.touch_amplitude = 0x7F;
        cases.push_back({"frequency amplitude",
                         [r](tovarine_device* d) { return tovarine_set_frequency_amplitude(d, r); },
                         Image(0x14, 4).u8(1, 9).u8(2, 0x80).u8(3, 0x7F)});
    }
    {
        auto r = zeroed<tovarine_hid_feature_general_parameters>();
        r.report_id = 0x99;
        r.xy_output_enable = 1;
        r.map_coordinates = 1;
        r.channel_lock_number = 5;
        // Four two-bit corners of 3 fill byte 2 to 0xFF. Byte 1 is the sum of xy_output_enable in
        // bit 0, map_coordinates in bit 2 and the channel number 5 in bits 4-6: 0x01 + 0x04 + 0x50
        // = 0x55.
        r.corner_lower_left = r.corner_upper_left = r.corner_lower_right = r.corner_upper_right = 3;
        r.samples = 0x0102;
        r.filter_fequency = 0xAA;
        cases.push_back({"general parameters, all corners 3",
                         [r](tovarine_device* d) { return tovarine_set_general_parameters(d, r); },
                         Image(0x29, 6).u8(1, 0x55).u8(2, 0xFF).le16(3, 0x0102).u8(5, 0xAA)});
    }
    {
        // A channel number wider than its three bits spills into bit 7.
        auto r = zeroed<tovarine_hid_feature_general_parameters>();
        // 9 moved up by four bits is 0x90. In the same way a lower left corner of 4 needs a third
        // bit and sets bit 2 of byte 2, the lowest bit of the upper left corner.
        r.channel_lock_number = 9;
        r.corner_lower_left = 4;
        cases.push_back({"general parameters, unmasked",
                         [r](tovarine_device* d) { return tovarine_set_general_parameters(d, r); },
                         Image(0x29, 6).u8(1, 0x90).u8(2, 0x04)});
    }
    {
        auto r = zeroed<tovarine_hid_feature_register_set>();
        // 0x2B is the ID under which the register is read, a likely value for a caller to carry
        // over; the set has to go out under 0x2C.
        r.report_id = 0x2B;
        r.register_id = 0x12;
        r.register_value = 0xF0;
        cases.push_back({"asic register", [r](tovarine_device* d) { return tovarine_set_asic_register(d, r); },
                         Image(0x2C, 3).u8(1, 0x12).u8(2, 0xF0)});
    }
    {
        auto r = zeroed<tovarine_hid_feature_pen_parameters>();
        r.report_id = 0x99;
        r.proximity = 0x0102;
        r.auto_pen_threshold = 0x0304;
        r.auto_touch_threshold = 0x0506;
        r.adc_average = 7;
        r.coordinate_average = 8;
        r.offset_interval = 0x090A;
        r.debounce_pre_down = 11;
        r.debounce_post_down = 12;
        r.debounce_pre_up = 13;
        r.debounce_post_up = 7;
        // The six fields from here to reserved_3 share byte 15, packed from bit 0 up. With
        // reserved_1 = 5 in bits 1-3 this gives 0x01 + 0x0A + 0x20 + 0x40 = 0x6B, the 0x20 coming
        // from reserved_2 and the 0x40 from tip_inverted.
        r.error_correction_enable = 1;
        r.reserved_1 = 5;
        r.offset_correction_enable = 0;
        r.reserved_2 = 1;
        r.tip_inverted = 1;
        r.reserved_3 = 0;
        r.interrupt_rate = 200;
        cases.push_back({"pen parameters", [r](tovarine_device* d) { return tovarine_set_pen_parameters(d, r); },
                         Image(0x32, 18)
                             .le16(1, 0x0102)
                             .le16(3, 0x0304)
                             .le16(5, 0x0506)
                             .u8(7, 7)
                             .u8(8, 8)
                             .le16(9, 0x090A)
                             .u8(11, 11)
                             .u8(12, 12)
                             .u8(13, 13)
                             .u8(14, 7)
                             .u8(15, 0x6B)
                             .le16(16, 200)});
    }
    {
        auto r = zeroed<tovarine_hid_feature_touch_parameters>();
        r.report_id = 0x99;
        r.adc_average = 1;
        r.coordinate_average = 2;
        // Negative values go out in two's complement, low byte first: -5 is 0xFFFB, expected as
        // 0xFB at offset 3 and 0xFF at offset 4. These two are written as single bytes, which pins
        // the byte order independently of le16().
        r.slope_down = -5;
        r.slope_liftoff = 300;
        r.slope_minimum = 3;
        r.pressure_single = 0xABCD;
        r.pressure_multiple = 4;
        r.gain = 5;
        r.error_correction_enable = 1;
        r.reserved = 0x7F;
        r.scale_x = 6;
        r.offset_x = -1;
        r.scale_y = 7;
        r.offset_y = -32768;
        cases.push_back({"touch parameters", [r](tovarine_device* d) { return tovarine_set_touch_parameters(d, r); },
                         Image(0x3C, 22)
                             .u8(1, 1)
                             .u8(2, 2)
                             .u8(3, 0xFB)
                             .u8(4, 0xFF)
                             .le16(5, 300)
                             .u8(7, 3)
                             .le16(8, 0xABCD)
                             .le16(10, 4)
                             .u8(12, 5)
                             .u8(13, 0xFF)
                             .le16(14, 6)
                             .le16(16, 0xFFFF)
                             .le16(18, 7)
                             .le16(20, 0x8000)});
    }
    {
        // The flags go out as single bits; compression and the mode as their unmasked low byte.
        auto r = zeroed<tovarine_hid_feature_output_parameters>();
        r.report_id = 0x99;
        // The record's field is wider than the wire's 32 bits, so the leading 1 is cut off and
        // 0x23456789 is sent.
        r.output_report = 0x123456789ll;
        r.real_time = 0x102;
        r.compression = 5;
        r.packets_per_second = 0x0190;
        // 5 has bits 0 and 2 set. Sent as a flag it adds only 0x01, which with 0x80 for
        // load_factory_settings makes 0x81; copied as it stands it would give 0x85.
        r.save_as_default = 5;
        r.load_factory_settings = 1;
        cases.push_back({"output configuration",
                         [r](tovarine_device* d) { return tovarine_set_output_configuration(d, r); },
                         Image(0x5B, 10).le32(1, 0x23456789).u8(5, 0x02).u8(6, 0x05).le16(7, 0x0190).u8(9, 0x81)});
    }
    {
        // Even values too: a flag is sent as its bit whatever non-zero value it holds.
        auto r = zeroed<tovarine_hid_feature_output_parameters>();
        // With 2 a plain mask of the lowest bit would send 0, and a shift by seven would push the
        // value out of the byte, 2 << 7 = 0x100. Both flags must still arrive, as 0x81.
        r.save_as_default = 2;
        r.load_factory_settings = 2;
        cases.push_back({"output configuration flags",
                         [r](tovarine_device* d) { return tovarine_set_output_configuration(d, r); },
                         Image(0x5B, 10).u8(9, 0x81)});
    }
    {
        auto r = zeroed<tovarine_hid_feature_peripheral_configuration>();
        r.report_id = 0x99;
        // Only the low byte of the flags fits the report, so 0x10D goes out as 0x0D. Reserved
        // field n lies at offset n + 1, sampled here at the first, a middle and the last one.
        r.mag_card_output = 0x10D;
        r.reserved1 = 1;
        r.reserved7 = 7;
        r.reserved14 = 14;
        r.save_as_default = 2;
        cases.push_back({"peripheral configuration",
                         [r](tovarine_device* d) { return tovarine_set_peripheral_configuration(d, r); },
                         Image(0x5C, 17).u8(1, 0x0D).u8(2, 1).u8(8, 7).u8(15, 14).u8(16, 0x01)});
    }
    {
        auto r = zeroed<tovarine_hid_feature_calibration_data>();
        r.report_id = 0x99;
        r.CalibrationType = 2;
        // Any non-zero value is sent as 1, in the manner of the other flags.
        r.isCalibrated = 7;
        r.RotationScale = 0x0102;
        r.LocalMultiplierScale = 0x0304;
        r.HostMultiplierScale = 0x0506;
        r.RotationSINScaled = -2;
        r.RotationCOSScaled = 0x0708;
        r.LocalWidthCalibrated = 240;
        r.LocalHeightCalibrated = 64;
        // Wider than 32 bits: the low half 0x22334455 is what goes out. Reading it back would
        // therefore not return this number.
        r.LocalXMultiplierScaled = 0x1122334455ll;
        r.LocalXOffset = -3;
        r.LocalYMultiplierScaled = 0x7FFFFFFF;
        r.LocalYOffset = -2147483648ll;
        r.HostXMultiplierScaled = 1;
        r.HostXOffset = 2;
        r.HostYMultiplierScaled = 3;
        // The last field, -1, fills offsets 45 to 48 with 0xFF and so reaches the final byte of
        // the 49-byte report.
        r.HostYOffset = -1;
        cases.push_back({"calibration data", [r](tovarine_device* d) { return tovarine_set_calibration_data(d, r); },
                         Image(0x83, 49)
                             .u8(1, 2)
                             .u8(2, 1)
                             .le16(3, 0x0102)
                             .le16(5, 0x0304)
                             .le16(7, 0x0506)
                             .le16(9, 0xFFFE)
                             .le16(11, 0x0708)
                             .le16(13, 240)
                             .le16(15, 64)
                             .le32(17, 0x22334455)
                             .le32(21, 0xFFFFFFFD)
                             .le32(25, 0x7FFFFFFF)
                             .le32(29, 0x80000000)
                             .le32(33, 1)
                             .le32(37, 2)
                             .le32(41, 3)
                             .u8(45, 0xFF)
                             .u8(46, 0xFF)
                             .u8(47, 0xFF)
                             .u8(48, 0xFF)});
    }
    return cases;
}

class WriteTest : public ReportTest {};

TEST_F(WriteTest, EverySetSendsTheTableBytes) {
    for (const auto& c : set_cases()) {
        SCOPED_TRACE(c.what);
        // The device is shared by all cases, so the traffic is emptied first; otherwise
        // expect_one_set would count the reports of earlier cases.
        pad_.clear_log();
        EXPECT_EQ(c.set(device_), 1) << tovarine_get_last_error();
        expect_one_set(c.expected);
    }
}

// No set retries or logs a failure of its own: the driver's reason stays.
TEST_F(WriteTest, AFailedSetReturnsZeroWithTheDriversText) {
    for (const auto& c : set_cases()) {
        SCOPED_TRACE(c.what);
        const uint8_t id = c.expected.bytes()[0];
        // Removes the fault of the previous case, leaving the one set next as the only one in
        // force.
        pad_.clear_faults();
        pad_.set_fault(id, virtual_pad::FaultOn::Set, EIO);
        // Plants a known text as the last error. If the failing set left no reason behind, this
        // text would still be there and the comparison below would fail.
        tovarine_report_error_internal("before");
        // Remembers where this case's log lines begin, so that those of earlier cases are not
        // judged again.
        const size_t before = log().size();
        pad_.clear_log();
        EXPECT_EQ(c.set(device_), 0);
        // A single report in the traffic shows that the set was tried once and not repeated. It is
        // an ASSERT because the next line reads element 0.
        ASSERT_EQ(traffic().size(), 1u);
        EXPECT_EQ(traffic()[0].error, EIO);
        EXPECT_STRNE(tovarine_get_last_error(), "before");
        const auto lines = log();
        for (size_t i = before; i < lines.size(); ++i) {
            // rfind with position 0 matches only at the start, so this picks the lines logged by
            // the setters themselves. They may only be at level FINEST; lines from other
            // functions, such as the one reporting the error, are left out of the check.
            if (lines[i].function.rfind("tovarine_set_", 0) == 0) {
                EXPECT_EQ(lines[i].level, "FINEST") << lines[i].text;
            }
        }
    }
}

// The pad keeps what it was sent, so a set followed by a get gives the record back.
TEST_F(WriteTest, ParametersReadBackAsWritten) {
    // Starts from the record the pad holds, so that the set changes two fields and sends the
    // others back as they were.
    auto pen = tovarine_get_pen_parameters(device_);
    // Stops the test if the first get did not yield a pen report, before an unfilled record is
    // written to the pad.
    ASSERT_EQ(pen.report_id, 0x32);
    pen.debounce_pre_down = 9;
    pen.debounce_post_up = 7;
    ASSERT_EQ(tovarine_set_pen_parameters(device_, pen), 1);
    const auto pen_back = tovarine_get_pen_parameters(device_);
    // This field does not appear in the print, so the round trip is checked on the value itself.
    EXPECT_EQ(pen_back.debounce_post_up, 7);
    EXPECT_EQ(pen_back.debounce_pre_down, 9);

    auto touch = tovarine_get_touch_parameters(device_);
    // A negative value has to survive both ways: out as 0xFFFB, then back with its sign restored
    // to -5.
    touch.slope_down = -5;
    ASSERT_EQ(tovarine_set_touch_parameters(device_, touch), 1);
    EXPECT_EQ(tovarine_get_touch_parameters(device_).slope_down, -5);

    auto calibration = tovarine_get_calibration_data(device_);
    // Here the sign crosses between the wider field of the record and the 32 bits of the wire, in
    // the last four bytes of the report.
    calibration.HostYOffset = -1;
    ASSERT_EQ(tovarine_set_calibration_data(device_, calibration), 1);
    EXPECT_EQ(tovarine_get_calibration_data(device_).HostYOffset, -1);
}

// The flag byte is a command to the pad, not a setting it keeps.
TEST_F(WriteTest, LoadingFactorySettingsRestoresThem) {
    // Must be read before any set in this test, as it is the reference for the final comparison.
    const auto factory = tovarine_get_output_configuration(device_);
    ASSERT_EQ(factory.report_id, 0x5B);
    auto changed = factory;
    // The sum is an int, hence the cast. Even at 65535, where it wraps to 0, the result differs
    // from the factory value, so the change can be seen.
    changed.packets_per_second = static_cast<uint16_t>(factory.packets_per_second + 1);
    changed.save_as_default = 1;
    ASSERT_EQ(tovarine_set_output_configuration(device_, changed), 1);
    const auto kept = tovarine_get_output_configuration(device_);
    EXPECT_EQ(kept.packets_per_second, changed.packets_per_second);
    // The set sent this flag as 1, while the get after it returns 0.
    EXPECT_EQ(kept.save_as_default, 0);

    // All other fields go out as zero, packets_per_second among them. Getting the factory value
    // back shows that the load flag overrides the settings carried in the same report, and that
    // the earlier save_as_default did not replace the factory values.
    auto reset = zeroed<tovarine_hid_feature_output_parameters>();
    reset.load_factory_settings = 1;
    ASSERT_EQ(tovarine_set_output_configuration(device_, reset), 1);
    EXPECT_EQ(tovarine_get_output_configuration(device_).packets_per_second, factory.packets_per_second);
}

// The newer setters leave before the exchange: their exit line comes first.
TEST_F(WriteTest, NewerSettersLogTheirExitBeforeTheSend) {
    using output = tovarine_hid_feature_output_parameters;
    using peripheral = tovarine_hid_feature_peripheral_configuration;
    using calibration = tovarine_hid_feature_calibration_data;
    const struct {
        const char* function;
        std::function<int(tovarine_device*)> set;
    } cases[] = {
        {"tovarine_set_output_configuration",
         [](tovarine_device* d) { return tovarine_set_output_configuration(d, zeroed<output>()); }},
        {"tovarine_set_peripheral_configuration",
         [](tovarine_device* d) { return tovarine_set_peripheral_configuration(d, zeroed<peripheral>()); }},
        {"tovarine_set_calibration_data",
         [](tovarine_device* d) { return tovarine_set_calibration_data(d, zeroed<calibration>()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        // Taken right before the call, so that lines[before] is the first line the setter logs.
        const size_t before = log().size();
        ASSERT_EQ(c.set(device_), 1);
        const auto lines = log();
        // At least three new lines are needed: the entry, the exit and one or more from the
        // exchange after them. The check also keeps the two indexes below within the log.
        ASSERT_GT(lines.size(), before + 2);
        EXPECT_EQ(lines[before].function, c.function);
        EXPECT_EQ(lines[before].text, "==> Entering Function");
        EXPECT_EQ(lines[before + 1].function, c.function);
        EXPECT_EQ(lines[before + 1].text, "<== Leaving Function");
        // After its exit line the setter may log nothing under its own name, so whatever the send
        // adds has to come from other functions.
        for (size_t i = before + 2; i < lines.size(); ++i) EXPECT_NE(lines[i].function, c.function);
    }
}

}  // namespace
}  // namespace parameters_test
