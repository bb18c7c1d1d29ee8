// One device of the testbed: its sysfs tree, its node, the input-report
// queues of the node's open descriptors and its model.
//
// Lifetime: the Testbed owns every PadDevice through a shared_ptr and keeps it
// until reset() or exit; Pad handles share it. The umockdev ioctl handler is
// attached once per node and points at the PadDevice, which therefore lives
// until the testbed itself is gone (reset() unplugs but keeps the object in a
// graveyard list for exactly that reason).
#ifndef VIRTUAL_PAD_PAD_DEVICE_H
#define VIRTUAL_PAD_PAD_DEVICE_H

#include <umockdev.h>

#include <mutex>
#include <string>
#include <vector>

#include "device_tree.h"
#include "virtual_pad/virtual_pad.h"

namespace virtual_pad {

class PadDevice {
public:
    PadDevice(UMockdevTestbed* testbed, int index, int node_number, int usb_port, const PadOptions& options);
    ~PadDevice();

    void plug();                             // adds the tree top-down ("add" events); no-op when plugged
    void unplug();                           // "remove" events bottom-up; no-op when unplugged
    void uevent(const std::string& action);  // on the hidraw node; no-op when unplugged
    // Queues the report on every open descriptor, as hidraw copies it to each
    // reader; true when each took it (none full) and at least one is open.
    bool inject(const Bytes& report);
    // A new descriptor's queue: returns the read end of its pipe (the caller
    // passes it on and closes it), or -1 when unplugged.
    int open_queue();
    // Descriptors open now (their queues' read ends are still held somewhere).
    size_t open_descriptors();

    mutable std::mutex mutex;  // guards everything below; taken by umockdev's worker thread too
    PadModel model;
    PadOptions options;
    int index;
    std::string devnode, syspath;
    bool plugged = false;
    unsigned generation = 1;  // clients opened under another generation are stale

    // Called on umockdev's worker thread.
    gboolean on_ioctl(UMockdevIoctlClient* client);
    gboolean on_read(UMockdevIoctlClient* client);
    gboolean on_write(UMockdevIoctlClient* client);
    void on_connected(UMockdevIoctlClient* client);

private:
    bool stale(UMockdevIoctlClient* client);  // with mutex held
    void make_node();
    void add_tree();      // with mutex held
    void close_queues();  // with mutex held

    UMockdevTestbed* testbed_;
    UMockdevIoctlBase* handler_ = nullptr;
    int node_number_, usb_port_;
    int node_fd_ = -1;               // the node's file, held so opening it never blocks
    std::vector<int> queues_;        // write ends, one per open descriptor
    HidStrings hid_;                 // what the ioctls answer, fixed at plug
    std::vector<std::string> tree_;  // syspaths, top-down
};

}  // namespace virtual_pad

#endif
