// Failed reads: an all-zero record; one WARNING line for the parameter
// reports, none for the output, peripheral and calibration reports.
#include <cerrno>
#include <functional>

#include "report_fixture.h"

namespace parameters_test {
namespace {

// Every field zero, seen through the print (the records have padding, which
// a copy by value need not keep).
template <class Record>
bool all_zero(const Record& record, void (*print)(const Record*)) {
    const Record zero = zeroed<Record>();
    return record.report_id == 0 && printed([&] { print(&record); }) == printed([&] { print(&zero); });
}

template <class Record>
std::function<bool(tovarine_device*)> zero_from(Record (*get)(tovarine_device*), void (*print)(const Record*)) {
    return [get, print](tovarine_device* device) { return all_zero(get(device), print); };
}

// Through a _ref form whose record starts out full of garbage.
template <class Record>
std::function<bool(tovarine_device*)> zero_from_ref(void (*ref)(tovarine_device*, Record*),
                                                    void (*print)(const Record*)) {
    return [ref, print](tovarine_device* device) {
        Record r;
        std::memset(&r, 0xAB, sizeof r);
        ref(device, &r);
        return all_zero(r, print);
    };
}

// The get and the _ref form of one report, as two cases.
#define BOTH_FORMS(warning_function, id, name)                                                \
    {warning_function, id, zero_from(tovarine_get_##name, tovarine_print_##name)}, {          \
        warning_function, id, zero_from_ref(tovarine_get_##name##_ref, tovarine_print_##name) \
    }

struct failing_read {
    const char* function;  // the one that names the WARNING line, or null for none
    uint8_t id;
    std::function<bool(tovarine_device*)> zero;
};

std::string first_line(const char* text) {
    const std::string all = text;
    return all.substr(0, all.find('\n'));
}

class FailedReadTest : public ReportTest {
protected:
    void check(const failing_read& c) {
        pad_.clear_faults();
        pad_.set_fault(c.id, virtual_pad::FaultOn::Get, EIO);
        const size_t warnings_before = messages_starting("Unable to get report: ").size();
        pad_.clear_log();
        EXPECT_TRUE(c.zero(device_));
        const auto reads = traffic_of(c.id);
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0].error, EIO);
        EXPECT_EQ(traffic().size(), 1u);
        const auto warnings = messages_starting("Unable to get report: ");
        if (!c.function) {
            EXPECT_EQ(warnings.size(), warnings_before);
            return;
        }
        ASSERT_EQ(warnings.size(), warnings_before + 1);
        EXPECT_EQ(warnings.back().function, c.function);
        EXPECT_EQ(warnings.back().level, "WARNING");
        EXPECT_EQ(warnings.back().text, "Unable to get report: " + first_line(tovarine_get_last_error()));
    }
};

TEST_F(FailedReadTest, ParameterReportsYieldZeroAndOneWarning) {
    const failing_read cases[] = {
        BOTH_FORMS("tovarine_get_display_settings", 0x66, display_settings),
        BOTH_FORMS("tovarine_get_device_configure", 0x0F, device_configure),
        BOTH_FORMS("tovarine_get_frequency_amplitude", 0x14, frequency_amplitude),
        BOTH_FORMS("tovarine_get_general_parameters", 0x29, general_parameters),
        BOTH_FORMS("tovarine_get_asic_register", 0x2B, asic_register),
        BOTH_FORMS("tovarine_get_pen_parameters", 0x32, pen_parameters),
        BOTH_FORMS("tovarine_get_touch_parameters", 0x3C, touch_parameters),
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        check(c);
    }
}

TEST_F(FailedReadTest, OutputPeripheralAndCalibrationFailSilently) {
    const failing_read cases[] = {
        BOTH_FORMS(nullptr, 0x5B, output_configuration),
        BOTH_FORMS(nullptr, 0x5C, peripheral_configuration),
        BOTH_FORMS(nullptr, 0x83, calibration_data),
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        check(c);
    }
    // Nothing but entry and exit lines from these functions.
    for (const auto& entry : log()) {
        if (entry.function.find("configuration") == std::string::npos &&
            entry.function.find("calibration_data") == std::string::npos)
            continue;
        EXPECT_EQ(entry.level, "FINEST") << entry.function << ": " << entry.text;
    }
}

}  // namespace
}  // namespace parameters_test
