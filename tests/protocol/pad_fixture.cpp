#include "pad_fixture.h"

#include "tovarine/debug.h"
#include "tovarine/linux.h"

namespace protocol_test {

void PadTest::SetUp() {
    auto& bed = virtual_pad::Testbed::instance();
    bed.reset();
    pad_ = bed.add_pad();

    capture_ = std::make_unique<test_support::LogCapture>("ALL");
    tovarine_init();
    ASSERT_TRUE(test_support::open_listed_pad(pad_, &list_, &device_, tovarine_real_open_device));
    pad_.clear_log();
}

void PadTest::TearDown() {
    tovarine_set_legacy_firmware(0, false);
    if (device_) tovarine_real_close_device(device_);
    tovarine_free_device_list(list_);
    tovarine_destroy();
    virtual_pad::Testbed::instance().reset();
    capture_.reset();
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
