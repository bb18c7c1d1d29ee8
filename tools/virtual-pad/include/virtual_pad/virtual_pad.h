// The virtual pad: a pad's firmware modelled in software behind umockdev, so
// that the real libudev and the real hidraw calls of a program see pads that
// are not there.
//
// A process that links this library re-executes itself before main() with
// LD_PRELOAD=libumockdev-preload.so.0 (see ensure_preloaded()); the testbed
// (fake /sys and /dev) is then owned by the process itself and removed at exit.
//
//   auto& bed = virtual_pad::Testbed::instance();
//   virtual_pad::Pad pad = bed.add_pad();
//   int fd = open(pad.devnode().c_str(), O_RDWR);   // the real hidraw calls
//   pad.set_busy(2, 3);                             // busy for three status polls
//   auto log = pad.log();                           // every feature report received
//   bed.reset();                                    // between tests
//
// Everything here is thread-safe; umockdev answers the device calls on its own
// worker thread while the caller's thread drives the model.
#ifndef VIRTUAL_PAD_VIRTUAL_PAD_H
#define VIRTUAL_PAD_VIRTUAL_PAD_H

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "virtual_pad/model.h"

namespace virtual_pad {

constexpr uint16_t kDefaultVendorId = 0x3a1f;
constexpr uint16_t kDefaultProductId = 0x0001;
constexpr const char* kDefaultManufacturer = "Tovarine";
constexpr const char* kDefaultProduct = "Ostrevane Pad";
constexpr uint16_t kForeignVendorId = 0x1209;
constexpr uint16_t kForeignProductId = 0x0001;
constexpr const char* kForeignProduct = "Foreign HID";
// Name of the environment variable that carries the launcher's control socket.
constexpr const char* kSocketEnvironmentVariable = "TOVARINE_VIRTUAL_PAD_SOCKET";

// Re-executes the running program under libumockdev-preload.so.0 unless it
// already runs under it. A static initializer of the library calls this before
// main() with the process's own arguments, so tests need not; calling it again
// is harmless. Setting TOVARINE_VIRTUAL_PAD_NO_REEXEC=1 disables it.
void ensure_preloaded(int argc, char** argv);
// True when libumockdev-preload is in LD_PRELOAD of this process.
bool under_preload();

enum class Bus { Usb, I2c };

struct PadOptions {
    uint16_t vendor_id = kDefaultVendorId;
    uint16_t product_id = kDefaultProductId;
    std::string manufacturer = kDefaultManufacturer;
    std::string product = kDefaultProduct;
    // Empty: the default descriptor, which declares every report the pad knows.
    Bytes report_descriptor;
    // Usb: usb_device -> usb_interface -> hid -> hidraw.
    // I2c: i2c device -> hid -> hidraw, with no usb_device ancestor.
    Bus bus = Bus::Usb;
    // False: a plain HID device that answers no feature report (EPIPE).
    bool firmware_model = true;
};

// Handle of one device of the testbed; copies share the device. A handle stays
// valid after unplug (the device can be replugged) and after Testbed::reset()
// (it then refers to a device that is gone for good).
class PadDevice;
class Pad {
public:
    Pad() = default;
    explicit Pad(std::shared_ptr<PadDevice> device) : device_(std::move(device)) {}
    explicit operator bool() const { return device_ != nullptr; }

    int index() const;            // position in Testbed::pads(), from 0
    std::string devnode() const;  // "/dev/hidrawN"
    std::string syspath() const;  // the hidraw node's /sys path
    bool plugged() const;
    PadOptions options() const;

    // Sends "remove" for hidraw, hid, interface and usb device in this order and
    // removes them; descriptors still open then fail: read() with EIO, ioctl()
    // with ENODEV. replug() adds the same tree (same node name) again.
    void unplug();
    void replug();
    // Sends a uevent such as "change" or "bind" for the hidraw node, changing nothing.
    void uevent(const std::string& action);

    // Feature report answered for a get of `report_id`, instead of the model's
    // own image; the image starts with the report ID. A get copies at most the
    // caller's length and returns the number of bytes copied.
    void set_feature_image(uint8_t report_id, Bytes image);
    void clear_feature_image(uint8_t report_id);
    // Makes every get and/or set of `report_id` fail with `error` (an errno).
    void set_fault(uint8_t report_id, FaultOn on, int error);
    void clear_faults();

    std::vector<LoggedReport> log() const;
    void clear_log();

    // Queues one raw input report (any bytes, any length up to 4096). Returns
    // false when it was dropped: pad unplugged or 64 reports already waiting.
    bool inject(const Bytes& report);
    // A pen stroke as extended-coordinate reports: pen down at the first point,
    // one move per further point, pen up at the last point; `rate_hz` reports per
    // second (0: as fast as possible). Blocks until every report is queued and
    // returns how many were queued.
    int stroke(const std::vector<Point>& points, double rate_hz = 0);

    // Touches a region as a finger or the pen would: pen down and up at its
    // centre, the reports a pad sends when its button is pressed. `region` is
    // a region number or a button's caption. Returns how many reports were
    // queued, -1 when the pad has no such region.
    int press(const std::string& region);
    // How many descriptors of the node are open now.
    size_t open_descriptors() const;

    // Keeps busy flag `bit` (0-5) set for the next `polls` status reads
    // (negative: until set to 0 again).
    void set_busy(int bit, int polls);
    // Keeps is_initializing set for the next `polls` status reads (negative:
    // for ever), and, when `milliseconds` > 0, at least that long from now.
    void set_initializing(int polls, int milliseconds = 0);

    // Reads and changes any named field of the model (see model.h for names).
    bool set_field(const std::string& name, const std::string& value);
    std::string get_field(const std::string& name) const;

    // The display as the chunks and the ink drew it, and as a file: PNG when
    // `path` ends in ".png", else a 24-bit BMP (false when it cannot be written).
    Framebuffer framebuffer() const;
    bool snapshot(const std::string& path) const;

    // Runs `fn` with the pad's model locked: the way to reach any state that
    // has no shortcut above. Do not call other Pad methods from `fn`.
    void with_model(const std::function<void(PadModel&)>& fn);

    std::shared_ptr<PadDevice> device() const { return device_; }

private:
    std::shared_ptr<PadDevice> device_;
};

// The process-wide testbed. Created on first use; removed (directory and all)
// at process exit.
class Testbed {
public:
    static Testbed& instance();

    Pad add_pad(const PadOptions& options = PadOptions());
    // A HID device of another maker (vendor 0x1209, "Foreign HID").
    Pad add_foreign_device();
    // A pad's hidraw node with no USB parent (an I2C HID device).
    Pad add_i2c_device(const PadOptions& options = PadOptions());

    std::vector<Pad> pads() const;  // every device added since the last reset()
    // Unplugs every device and forgets them; call between tests.
    void reset();
    std::string root_dir() const;

    Testbed(const Testbed&) = delete;
    Testbed& operator=(const Testbed&) = delete;
    ~Testbed();

private:
    Testbed();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Serves the control protocol of README.md on a unix socket, one thread per
// connection. Removes the socket file when destroyed.
class ControlServer {
public:
    ControlServer(Testbed& testbed, std::string socket_path);
    ~ControlServer();
    const std::string& socket_path() const { return path_; }
    // Answers one request line (no newline); what a connection gets back.
    static std::string handle(Testbed& testbed, const std::string& line);

private:
    struct Impl;
    std::string path_;
    std::unique_ptr<Impl> impl_;
};

struct PadInfo {
    int index = 0;
    std::string devnode;
    bool plugged = false;
    uint16_t vendor_id = 0;
    uint16_t product_id = 0;
    std::string bus;  // "usb" or "i2c"
};

// Client of the control protocol; throws std::runtime_error on a refused
// command or a broken connection.
class Client {
public:
    // Empty path: the one in TOVARINE_VIRTUAL_PAD_SOCKET.
    explicit Client(const std::string& socket_path = std::string());
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Sends one request line; returns the text after "ok" (may be empty).
    std::string command(const std::string& line);

    std::vector<PadInfo> list();
    void plug(int pad);
    void unplug(int pad);
    void inject(int pad, const Bytes& report);
    int stroke(int pad, const std::vector<Point>& points, double rate_hz = 0);
    void set_busy(int pad, int bit, int polls);
    void set_initializing(int pad, int polls, int milliseconds = 0);
    void set_fault(int pad, FaultOn on, uint8_t report_id, int error);
    void clear_faults(int pad);
    void set_feature_image(int pad, uint8_t report_id, const Bytes& image);
    void clear_feature_image(int pad, uint8_t report_id);
    void set_field(int pad, const std::string& name, const std::string& value);
    std::string get_field(int pad, const std::string& name);
    std::vector<LoggedReport> log(int pad);
    void clear_log(int pad);
    // Writes the pad's display as a PNG (".png") or BMP file (a path the
    // launcher can write).
    void snapshot(int pad, const std::string& file);
    // Touches a region (number or button caption); returns reports queued.
    int press(int pad, const std::string& region);
    // Starts playing a scenario file (scenario.h); scenario_wait() waits for
    // every one started and throws with the first failure.
    void play_scenario(const std::string& file);
    void scenario_wait();

private:
    int fd_ = -1;
    std::string pending_;
};

// Hex helpers shared by the protocol and tests: "0d00ff" <-> bytes.
std::string to_hex(const Bytes& bytes);
Bytes from_hex(const std::string& text);  // throws std::invalid_argument

}  // namespace virtual_pad

#endif
