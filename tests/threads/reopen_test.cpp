// Opening a record again after its pad was unplugged while it was read: the
// reader that ended by itself must be waited for, not dropped.
#include <fstream>
#include <string>

#include "support/library.h"
#include "support/waiting.h"

namespace {

using test_support::eventually;

void ignore(tovarine_device*, tovarine_input_report*, uint8_t, uint8_t*, uint32_t) {}

// The process's mapped address space in kB: every thread that ended without
// being joined keeps its stack mapped.
long mapped_kb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) return std::stol(line.substr(7));
    return -1;
}

class Reopen : public test_support::LibraryTest {};

TEST_F(Reopen, AnEndedReaderIsJoinedWhenTheRecordIsOpenedAgain) {
    auto pad = bed().add_pad();
    DeviceList list;
    tovarine_list_devices(&list.head);
    ASSERT_EQ(tovarine_count_device_list(list.head), 1u);
    tovarine_device* device = list.head;

    constexpr int cycles = 24;
    long before = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        ASSERT_EQ(tovarine_open_device(device), 1) << "cycle " << cycle << ": " << tovarine_get_last_error();
        tovarine_register_input_callback(device, ignore);
        tovarine_device_read_until_done(device);
        ASSERT_NE(device->read_thread, 0u);
        // Measured once the first reader has run, so that one stack is in.
        if (cycle == 0) before = mapped_kb();
        pad.unplug();
        ASSERT_TRUE(eventually([&] { return tovarine_device_is_open(device) == 0; })) << "cycle " << cycle;
        pad.replug();
    }
    tovarine_device_read_done(device);
    EXPECT_EQ(device->read_thread, 0u);
    // A default thread stack is 8 MB: two dozen dropped readers would add
    // about 190 MB; joined ones leave their stacks for reuse.
    long grown_mb = (mapped_kb() - before) / 1024;
    EXPECT_LT(grown_mb, 48) << "readers that ended by themselves were never joined";
}

}  // namespace
