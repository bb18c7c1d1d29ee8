// C++ client of the control protocol (README.md): one request line out, one
// answer line back, over the launcher's unix socket.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "virtual_pad/virtual_pad.h"

namespace virtual_pad {

namespace {
// Getline yields nothing after a final separator, so "a,b," gives two parts. Empty parts between
// commas or colons are kept, because callers find fields by position. Between spaces they are
// dropped, so doubled blanks make no empty entry.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        if (!part.empty() || separator != ' ') parts.push_back(part);
    return parts;
}
// The mask limits the text to four characters plus the terminating zero, which fits the buffer: 10
// gives "0x0a".
std::string hex_byte(unsigned value) {
    char text[8];
    snprintf(text, sizeof text, "0x%02x", value & 0xffu);
    return text;
}
}  // namespace

Client::Client(const std::string& socket_path) {
    std::string path = socket_path;
    // An empty argument means the socket named by the environment; a variable set to an empty
    // string counts as not set.
    if (path.empty()) {
        const char* from_environment = getenv(kSocketEnvironmentVariable);
        if (!from_environment || !*from_environment)
            throw std::runtime_error(std::string(kSocketEnvironmentVariable) + " is not set");
        path = from_environment;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The >= keeps one byte for the terminating zero that strcpy writes.
    if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + path);
    std::strcpy(address.sun_path, path.c_str());
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // The reason is taken before close(), which may overwrite errno. The close is needed here
        // because a constructor that throws never gets its destructor run.
        const std::string reason = strerror(errno);
        if (fd_ >= 0) close(fd_);
        throw std::runtime_error("cannot connect to " + path + ": " + reason);
    }
}

Client::~Client() {
    if (fd_ >= 0) close(fd_);
}

// Sends one line and blocks until its answer line is complete. The line must not contain a
// newline: the server would see two requests and answer twice, and each later call would read the
// answer of an earlier one. For the same reason only one thread at a time may use a Client.
std::string Client::command(const std::string& line) {
    const std::string request = line + "\n";
    for (size_t sent = 0; sent < request.size();) {
        const ssize_t n = send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) throw std::runtime_error("virtual pad connection lost");
        // send() may take only part of a long request, so the loop goes on from the first unsent
        // byte.
        sent += size_t(n);
    }
    size_t end;
    while ((end = pending_.find('\n')) == std::string::npos) {
        char chunk[4096];
        const ssize_t got = read(fd_, chunk, sizeof chunk);
        if (got <= 0) throw std::runtime_error("virtual pad connection lost");
        pending_.append(chunk, size_t(got));
    }
    // Bytes after the newline stay in pending_ for the next call.
    std::string reply = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    if (reply == "ok") return std::string();
    // "ok 5" returns "5" and a bare "ok" returns an empty string; "error no pad 9" is thrown as
    // "virtual pad: no pad 9".
    if (reply.compare(0, 3, "ok ") == 0) return reply.substr(3);
    throw std::runtime_error("virtual pad: " + (reply.compare(0, 6, "error ") == 0 ? reply.substr(6) : reply));
}

// Entries look like "0,/dev/x,1,1234,00ab,usb": index, node, plugged flag, two hexadecimal ids
// without prefix, and bus. The order must match what the server's list branch prints.
std::vector<PadInfo> Client::list() {
    std::vector<PadInfo> pads;
    for (const std::string& entry : split(command("list"), ' ')) {
        const std::vector<std::string> f = split(entry, ',');
        if (f.size() < 6) throw std::runtime_error("virtual pad: bad list entry " + entry);
        PadInfo info;
        info.index = std::stoi(f[0]);
        info.devnode = f[1];
        info.plugged = f[2] == "1";
        info.vendor_id = uint16_t(std::stoul(f[3], nullptr, 16));
        info.product_id = uint16_t(std::stoul(f[4], nullptr, 16));
        info.bus = f[5];
        pads.push_back(info);
    }
    return pads;
}

void Client::plug(int pad) { command("plug " + std::to_string(pad)); }
void Client::unplug(int pad) { command("unplug " + std::to_string(pad)); }
// The server answers "queued" or "dropped", and both count as success, so a dropped report raises
// no exception here.
void Client::inject(int pad, const Bytes& report) { command("input " + std::to_string(pad) + " " + to_hex(report)); }

int Client::stroke(int pad, const std::vector<Point>& points, double rate_hz) {
    std::ostringstream line;
    line << "stroke " << pad << " " << rate_hz;
    // The cast makes a byte-sized region print as a number instead of a character. The server
    // wants at least one point, so an empty vector ends in an exception.
    for (const Point& point : points) line << " " << point.x << "," << point.y << "," << unsigned(point.region);
    return std::stoi(command(line.str()));
}

void Client::set_busy(int pad, int bit, int polls) {
    command("busy " + std::to_string(pad) + " " + std::to_string(bit) + " " + std::to_string(polls));
}
void Client::set_initializing(int pad, int polls, int milliseconds) {
    command("initializing " + std::to_string(pad) + " " + std::to_string(polls) + " " + std::to_string(milliseconds));
}
void Client::set_fault(int pad, FaultOn on, uint8_t report_id, int error) {
    const char* direction = on == FaultOn::Get ? "get" : on == FaultOn::Set ? "set" : "both";
    command("fault " + std::to_string(pad) + " " + direction + " " + hex_byte(report_id) + " " + std::to_string(error));
}
void Client::clear_faults(int pad) { command("fault-clear " + std::to_string(pad)); }
void Client::set_feature_image(int pad, uint8_t report_id, const Bytes& image) {
    command("image " + std::to_string(pad) + " " + hex_byte(report_id) + " " + to_hex(image));
}
void Client::clear_feature_image(int pad, uint8_t report_id) {
    command("image-clear " + std::to_string(pad) + " " + hex_byte(report_id));
}
// The value may contain spaces but the name may not, since the server takes the name as a single
// word.
void Client::set_field(int pad, const std::string& name, const std::string& value) {
    command("field " + std::to_string(pad) + " " + name + " " + value);
}
std::string Client::get_field(int pad, const std::string& name) {
    return command("field-get " + std::to_string(pad) + " " + name);
}

std::vector<LoggedReport> Client::log(int pad) {
    std::vector<LoggedReport> entries;
    for (const std::string& item : split(command("log " + std::to_string(pad)), ' ')) {
        const std::vector<std::string> f = split(item, ':');
        if (f.size() < 3) throw std::runtime_error("virtual pad: bad log entry " + item);
        LoggedReport entry;
        entry.direction = f[0] == "get" ? Direction::Get : f[0] == "set" ? Direction::Set : Direction::Output;
        entry.report_id = uint8_t(std::stoul(f[1], nullptr, 16));
        entry.bytes = from_hex(f[2]);
        // The server leaves the fourth part out when the error is 0.
        entry.error = f.size() > 3 ? std::stoi(f[3]) : 0;
        entries.push_back(std::move(entry));
    }
    return entries;
}
void Client::clear_log(int pad) { command("log-clear " + std::to_string(pad)); }
// The server's process writes the file, so a relative path is resolved against its working
// directory, not the caller's.
void Client::snapshot(int pad, const std::string& file) { command("snapshot " + std::to_string(pad) + " " + file); }
int Client::press(int pad, const std::string& region) {
    return std::stoi(command("press " + std::to_string(pad) + " " + region));
}
void Client::play_scenario(const std::string& file) { command("scenario " + file); }
// Blocks until the server answers; a failure of the scenario arrives as the exception thrown by
// command().
void Client::scenario_wait() { command("scenario-wait"); }

}  // namespace virtual_pad
