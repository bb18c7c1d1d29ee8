// A set built by the engine from a table goes out through the real driver
// with exactly the table's bytes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "pad_fixture.h"
#include "protocol/report_forms.h"

namespace {

// A made-up record sent as report 0x0D, which the pad takes as its
// clear-error command and logs like any other set.
struct probe {
    uint8_t report_id;
    uint8_t mode;     // byte 1 bits 0-1
    uint8_t enabled;  // byte 1 bit 7, sent as 1 when non-zero
    int16_t offset;   // bytes 2-3
    int64_t scaled;   // bytes 4-7, low 32 bits
};

using record = probe;
constexpr tovarine::protocol::report_field probe_fields[] = {
    TOVARINE_FIELD(report_id, 0, 1, "%hhu"),
    TOVARINE_FIELD(mode, 1, 1, "%hhu").packed(0, 2),
    TOVARINE_FIELD(enabled, 1, 1, "%d").packed(7, 1).flag(),
    TOVARINE_FIELD(offset, 2, 2, "%hi").sign(),
    TOVARINE_FIELD(scaled, 4, 4, "%ld").sign(),
};
TOVARINE_CHECK_LAYOUT(probe_fields, 73);
constexpr tovarine::protocol::report_layout probe_layout = TOVARINE_LAYOUT(0x0D, 73, "probe:", 10, probe_fields);

TOVARINE_DEFINE_REPORT_SET(send_probe, probe, probe_layout)

class SendTest : public protocol_test::PadTest {};

TEST_F(SendTest, SendsTheTableBytesWithItsOwnId) {
    probe p;
    std::memset(&p, 0, sizeof p);
    p.report_id = 0x77;
    p.mode = 7;  // unmasked: spills into bit 2
    p.enabled = 9;
    p.offset = -5;
    p.scaled = -2;
    ASSERT_EQ(send_probe(device_, p), 1) << tovarine_get_last_error();
    const auto reports = traffic();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].direction, virtual_pad::Direction::Set);
    protocol_test::Image expected(0x0D, 73);
    expected.u8(1, 0x87).u8(2, 0xFB).u8(3, 0xFF).u8(4, 0xFE).u8(5, 0xFF).u8(6, 0xFF).u8(7, 0xFF);
    EXPECT_EQ(reports[0].bytes, expected.bytes());
}

TEST_F(SendTest, AFailedSendReturnsZeroWithTheDriversText) {
    pad_.set_fault(0x0D, virtual_pad::FaultOn::Set, EIO);
    tovarine_report_error_internal("before");
    probe p{};
    EXPECT_EQ(send_probe(device_, p), 0);
    EXPECT_STRNE(tovarine_get_last_error(), "before");
    ASSERT_EQ(traffic().size(), 1u);
    EXPECT_NE(traffic()[0].error, 0);
}

}  // namespace
