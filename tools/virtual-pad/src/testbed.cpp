// The process-wide testbed and the Pad handle's operations.
//
// The Testbed is a function-local static: created on first use, destroyed at
// exit, when every device is unplugged and umockdev removes its directory.
#include <umockdev.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "pad_device.h"
#include "queue_service.h"
#include "virtual_pad/virtual_pad.h"

namespace virtual_pad {

// Keeps simulated devices inside one umockdev testbed and gives callers Pad handles that share
// ownership of them. Impl::add numbers, plugs and lists a device, and the queue service finds it
// again by node name through Impl::find. Impl's mutex guards the lists and counters, while each
// device's own mutex guards its model, syspath and plugged state. Tests change a device's
// behaviour by editing its model through with_model, and send input through inject, stroke or
// press.
struct Testbed::Impl {
    UMockdevTestbed* testbed = nullptr;
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<PadDevice>> devices;
    // Devices forgotten by reset(): their handlers stay attached to node names
    // that are never reused, so the objects must outlive any late client.
    std::vector<std::shared_ptr<PadDevice>> graveyard;
    // Both only ever count up, while a device's index is the current list size. After two pads and
    // a reset(), the next pad has index 0 again but node number 2 and port 3.
    int next_node = 0, next_port = 1;
    std::unique_ptr<QueueService> queues;  // stopped before the devices go

    std::shared_ptr<PadDevice> find(const std::string& devnode) {
        std::lock_guard<std::mutex> lock(mutex);
        // The returned shared_ptr keeps the device alive after the lock is dropped. Devices moved
        // to the graveyard are no longer found and give null.
        for (const auto& device : devices)
            if (device->devnode == devnode) return device;
        return nullptr;
    }

    Pad add(const PadOptions& options) {
        std::lock_guard<std::mutex> lock(mutex);
        auto device = std::make_shared<PadDevice>(testbed, int(devices.size()), next_node++, next_port++, options);
        // Plugged before it is listed, and under the lock, so find() cannot return a half-added
        // device. plug() must not lead back to find() on this thread: the mutex is not recursive.
        device->plug();
        devices.push_back(device);
        return Pad(device);
    }
};

Testbed::Testbed() : impl_(new Impl) {
    if (!under_preload())
        fprintf(stderr, "virtual pad: not running under libumockdev-preload; devices will not be seen\n");
    impl_->testbed = umockdev_testbed_new();
    // The lookup holds a raw Impl pointer, so the service has to end before Impl does. root_dir()
    // needs the testbed set just above.
    impl_->queues.reset(
        new QueueService(root_dir(), [impl = impl_.get()](const std::string& devnode) { return impl->find(devnode); }));
}

Testbed::~Testbed() {
    // The queue service goes first so that no lookup runs during teardown; the testbed is released
    // last because the devices were built with its pointer.
    impl_->queues.reset();
    reset();
    impl_->graveyard.clear();
    g_object_unref(impl_->testbed);
}

Testbed& Testbed::instance() {
    static Testbed testbed;
    return testbed;
}

Pad Testbed::add_pad(const PadOptions& options) { return impl_->add(options); }

Pad Testbed::add_foreign_device() {
    PadOptions options;
    options.vendor_id = kForeignVendorId;
    options.product_id = kForeignProductId;
    options.manufacturer = "Foreign";
    options.product = kForeignProduct;
    options.firmware_model = false;
    return impl_->add(options);
}

Pad Testbed::add_i2c_device(const PadOptions& options) {
    PadOptions i2c = options;
    i2c.bus = Bus::I2c;
    return impl_->add(i2c);
}

std::vector<Pad> Testbed::pads() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::vector<Pad> pads;
    for (const auto& device : impl_->devices) pads.emplace_back(device);
    return pads;
}

void Testbed::reset() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Unplugs the newest device first, the reverse of the order in which they were added.
    for (auto it = impl_->devices.rbegin(); it != impl_->devices.rend(); ++it) (*it)->unplug();
    impl_->graveyard.insert(impl_->graveyard.end(), impl_->devices.begin(), impl_->devices.end());
    impl_->devices.clear();
}

std::string Testbed::root_dir() const {
    // umockdev returns a newly allocated string, which is copied before it is freed.
    gchar* root = umockdev_testbed_get_root_dir(impl_->testbed);
    std::string text = root;
    g_free(root);
    return text;
}

// ---- Pad ----------------------------------------------------------------------

int Pad::index() const { return device_->index; }
std::string Pad::devnode() const { return device_->devnode; }
std::string Pad::syspath() const {
    std::lock_guard<std::mutex> lock(device_->mutex);
    return device_->syspath;
}
bool Pad::plugged() const {
    std::lock_guard<std::mutex> lock(device_->mutex);
    return device_->plugged;
}
PadOptions Pad::options() const { return device_->options; }
void Pad::unplug() { device_->unplug(); }
void Pad::replug() { device_->plug(); }
void Pad::uevent(const std::string& action) { device_->uevent(action); }

// fn runs with the device lock held, so it must not call Pad methods that take the same lock, such
// as log() or plugged(): that would deadlock.
void Pad::with_model(const std::function<void(PadModel&)>& fn) {
    std::lock_guard<std::mutex> lock(device_->mutex);
    fn(device_->model);
}

void Pad::set_feature_image(uint8_t report_id, Bytes image) {
    with_model([&](PadModel& model) { model.overrides[report_id] = std::move(image); });
}
void Pad::clear_feature_image(uint8_t report_id) {
    with_model([&](PadModel& model) { model.overrides.erase(report_id); });
}
void Pad::set_fault(uint8_t report_id, FaultOn on, int error) {
    with_model([&](PadModel& model) {
        // Written as exclusions so that a value other than Get or Set fills both maps.
        if (on != FaultOn::Set) model.get_faults[report_id] = error;
        if (on != FaultOn::Get) model.set_faults[report_id] = error;
    });
}
void Pad::clear_faults() {
    with_model([](PadModel& model) {
        model.get_faults.clear();
        model.set_faults.clear();
    });
}
std::vector<LoggedReport> Pad::log() const {
    std::lock_guard<std::mutex> lock(device_->mutex);
    return device_->model.log;
}
void Pad::clear_log() {
    with_model([](PadModel& model) { model.log.clear(); });
}
bool Pad::inject(const Bytes& report) { return device_->inject(report); }

int Pad::stroke(const std::vector<Point>& points, double rate_hz) {
    // A rate of 250 gives 4 ms between reports; zero or less sends them without pauses.
    const auto interval = rate_hz > 0 ? std::chrono::duration<double>(1.0 / rate_hz) : std::chrono::duration<double>(0);
    auto next = std::chrono::steady_clock::now();
    int queued = 0;
    for (const Bytes& report : stroke_reports(points)) {
        if (interval.count() > 0) {
            // Waiting for absolute deadlines keeps the time spent in inject() from adding up over
            // the stroke. The first report goes out at once.
            std::this_thread::sleep_until(next);
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(interval);
        }
        if (inject(report)) ++queued;
    }
    return queued;
}

int Pad::press(const std::string& region) {
    std::vector<Bytes> reports;
    // Only building the reports needs the model, so they are injected after the device lock is
    // released.
    with_model([&](PadModel& model) { reports = model.touch_region(region); });
    // -1 means the region gave no reports; 0 means there were reports but none was accepted.
    if (reports.empty()) return -1;
    int queued = 0;
    for (const Bytes& report : reports) queued += inject(report) ? 1 : 0;
    return queued;
}

size_t Pad::open_descriptors() const { return device_->open_descriptors(); }

void Pad::set_busy(int bit, int polls) {
    // Other bits are silently ignored, which keeps the index below within 0 to 5.
    if (bit < 0 || bit > 5) return;
    with_model([&](PadModel& model) { model.busy_polls[bit] = polls; });
}
void Pad::set_initializing(int polls, int milliseconds) {
    with_model([&](PadModel& model) {
        model.initializing_polls = polls;
        // Zero or negative milliseconds replace any earlier deadline with the clock's epoch.
        model.initializing_until = milliseconds > 0 ? PadModel::Clock::now() + std::chrono::milliseconds(milliseconds)
                                                    : PadModel::Clock::time_point{};
    });
}
bool Pad::set_field(const std::string& name, const std::string& value) {
    bool done = false;
    with_model([&](PadModel& model) { done = model.set_field(name, value); });
    return done;
}
// Takes the lock itself because with_model is not const.
std::string Pad::get_field(const std::string& name) const {
    std::lock_guard<std::mutex> lock(device_->mutex);
    return device_->model.get_field(name);
}

}  // namespace virtual_pad
