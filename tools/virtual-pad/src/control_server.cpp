// The control protocol of README.md: one request line, one answer line.
// An accept thread waits on the listening socket and an eventfd; each
// connection gets a thread of its own, so a slow stroke on one connection
// does not hold up another.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "model_internal.h"
#include "virtual_pad/scenario.h"
#include "virtual_pad/virtual_pad.h"

namespace virtual_pad {

namespace {

// These words go into the log answer, where Client::log compares them with "get" and "set" and
// takes anything else as output.
const char* direction_name(Direction direction) {
    return direction == Direction::Get ? "get" : direction == Direction::Set ? "set" : "output";
}

// The parsed value is unsigned 64-bit and is reinterpreted as signed, so one with the top bit set
// comes out negative. Callers that need a range check it themselves.
long integer(const std::string& text) {
    uint64_t value = 0;
    if (!parse_integer(text, value)) throw std::invalid_argument("not a number: \"" + text + "\"");
    return long(int64_t(value));
}

// The number is a position in testbed.pads(), counted from 0; with two pads, 0 and 1 are accepted
// and 2 throws.
Pad pad_at(Testbed& testbed, const std::string& text) {
    const long index = integer(text);
    std::vector<Pad> pads = testbed.pads();
    if (index < 0 || size_t(index) >= pads.size()) throw std::invalid_argument("no pad " + text);
    return pads[size_t(index)];
}

Point parse_point(const std::string& text) {
    Point point;
    std::istringstream in(text);
    std::string part;
    // The region is optional and stays 0 when left out: "10,20" gives region 0, "10,20,3" gives
    // region 3. Parts after the third are ignored, and fewer than two are refused.
    long values[3] = {0, 0, 0};
    int count = 0;
    while (std::getline(in, part, ',') && count < 3) values[count++] = integer(part);
    if (count < 2) throw std::invalid_argument("bad point \"" + text + "\"");
    point.x = uint16_t(values[0]);
    point.y = uint16_t(values[1]);
    point.region = uint8_t(values[2]);
    return point;
}

// Runs one request and returns the payload that handle() puts after "ok". Failures are reported by
// throwing, and the exception's text becomes the error answer. The words must not be empty, as the
// first is read unchecked.
std::string answer(Testbed& testbed, const std::vector<std::string>& words) {
    const std::string& verb = words[0];
    // The count includes the verb itself, so need(3) asks for a verb and two arguments.
    auto need = [&](size_t count) {
        if (words.size() < count) throw std::invalid_argument(verb + ": missing arguments");
    };
    if (verb == "list") {
        std::string out;
        for (const Pad& pad : testbed.pads()) {
            const PadOptions options = pad.options();
            char line[160];
            // Entries are separated by a space and their fields by commas, the form Client::list
            // splits, so a node name must contain neither.
            snprintf(line, sizeof line, "%s%d,%s,%d,%04x,%04x,%s", out.empty() ? "" : " ", pad.index(),
                     pad.devnode().c_str(), pad.plugged() ? 1 : 0, options.vendor_id, options.product_id,
                     options.bus == Bus::Usb ? "usb" : "i2c");
            out += line;
        }
        return out;
    }
    // The rest of the line from word `first` on, for names with spaces.
    auto rest = [&](size_t first) {
        // The request was split on whitespace, so a run of blanks inside a name comes back as a
        // single space.
        std::string text = words[first];
        for (size_t i = first + 1; i < words.size(); ++i) text += " " + words[i];
        return text;
    };
    if (verb == "scenario") {
        need(2);
        return ScenarioPlayer::instance(testbed).start(rest(1)), "";
    }
    if (verb == "scenario-wait") {
        const std::string failure = ScenarioPlayer::instance(testbed).wait();
        // Thrown rather than returned, so that the client sees an error and not an "ok" with the
        // failure text as payload.
        if (!failure.empty()) throw std::runtime_error(failure);
        return "";
    }
    // Checked before the pad number, so a misspelt verb is reported as such and not as a bad pad.
    // A new pad verb needs an entry here and a branch below; with the entry alone it would fall
    // through to the snapshot code at the end.
    static const char* const verbs[] = {"plug",         "unplug", "input",       "stroke",  "press",       "busy",
                                        "initializing", "fault",  "fault-clear", "image",   "image-clear", "field",
                                        "field-get",    "log",    "log-clear",   "snapshot"};
    if (std::none_of(std::begin(verbs), std::end(verbs), [&](const char* known) { return verb == known; }))
        throw std::invalid_argument("unknown command " + verb);
    need(2);
    Pad pad = pad_at(testbed, words[1]);
    // The comma operator runs the call, drops its result and returns the empty payload; the
    // branches below use the same form.
    if (verb == "plug") return pad.replug(), "";
    if (verb == "unplug") return pad.unplug(), "";
    if (verb == "input") {
        need(3);
        return pad.inject(from_hex(words[2])) ? "queued" : "dropped";
    }
    if (verb == "stroke") {
        need(4);
        std::vector<Point> points;
        for (size_t i = 3; i < words.size(); ++i) points.push_back(parse_point(words[i]));
        // Word 2 is the rate and the points start at word 3, so need(4) guarantees at least one
        // point.
        return std::to_string(pad.stroke(points, std::stod(words[2])));
    }
    if (verb == "press") {
        need(3);
        const int queued = pad.press(rest(2));
        // A negative count means the region was not found; it becomes an error, so clients only
        // receive counts of 0 or more.
        if (queued < 0) throw std::invalid_argument("the pad has no region " + rest(2));
        return std::to_string(queued);
    }
    if (verb == "busy") {
        need(4);
        const long bit = integer(words[2]);
        if (bit < 0 || bit > 5) throw std::invalid_argument("busy bit must be 0 to 5");
        return pad.set_busy(int(bit), int(integer(words[3]))), "";
    }
    if (verb == "initializing") {
        need(3);
        // The milliseconds may be left out and are then 0.
        return pad.set_initializing(int(integer(words[2])), words.size() > 3 ? int(integer(words[3])) : 0), "";
    }
    if (verb == "fault") {
        need(5);
        // An unknown word also yields Both here, but the check below throws before the value is
        // used.
        const FaultOn on = words[2] == "get" ? FaultOn::Get : words[2] == "set" ? FaultOn::Set : FaultOn::Both;
        if (words[2] != "get" && words[2] != "set" && words[2] != "both")
            throw std::invalid_argument("fault direction must be get, set or both");
        return pad.set_fault(uint8_t(integer(words[3])), on, int(integer(words[4]))), "";
    }
    if (verb == "fault-clear") return pad.clear_faults(), "";
    if (verb == "image") {
        need(4);
        return pad.set_feature_image(uint8_t(integer(words[2])), from_hex(words[3])), "";
    }
    if (verb == "image-clear") {
        need(3);
        return pad.clear_feature_image(uint8_t(integer(words[2]))), "";
    }
    if (verb == "field") {
        need(4);
        if (!pad.set_field(words[2], rest(3))) throw std::invalid_argument("cannot set field " + words[2]);
        return "";
    }
    if (verb == "field-get") {
        need(3);
        return pad.get_field(words[2]);
    }
    if (verb == "log") {
        std::string out;
        for (const LoggedReport& entry : pad.log()) {
            if (!out.empty()) out += ' ';
            char id[8];
            snprintf(id, sizeof id, "%02x", entry.report_id);
            // An entry reads direction:id:bytes, with :error added only when it is not 0, for
            // example "get:15:1502". An empty log gives an empty payload, which the client turns
            // into an empty list.
            out += std::string(direction_name(entry.direction)) + ":" + id + ":" + to_hex(entry.bytes);
            if (entry.error) out += ":" + std::to_string(entry.error);
        }
        return out;
    }
    if (verb == "log-clear") return pad.clear_log(), "";
    // snapshot: the rest of the line is the file name
    need(3);
    if (!pad.snapshot(rest(2))) throw std::invalid_argument("cannot write " + rest(2));
    return "";
}

}  // namespace

// Turns a request into exactly one answer line, without the newline, which serve() adds. A line of
// blanks only has no words and is refused before answer() reads the first one.
std::string ControlServer::handle(Testbed& testbed, const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    if (words.empty()) return "error empty request";
    try {
        const std::string payload = answer(testbed, words);
        // An empty payload gives a bare "ok" with no trailing space, which the client compares for
        // exactly.
        return payload.empty() ? "ok" : "ok " + payload;
    } catch (const std::exception& error) {
        return std::string("error ") + error.what();
    }
}

// The accept thread fills the two connection lists and the destructor empties them of work, both
// under the mutex or after joining the other side. A connection's thread touches only its own
// descriptor and the testbed.
struct ControlServer::Impl {
    Testbed& testbed;
    int listener = -1, wake = -1;
    std::thread acceptor;
    std::mutex mutex;
    std::vector<std::thread> connections;
    std::vector<int> connection_fds;

    explicit Impl(Testbed& bed) : testbed(bed) {}

    // The buffer outlives single reads, because a request may arrive in pieces or several may come
    // in one chunk; they are answered in order. An unfinished line at the end of the connection is
    // discarded. The descriptor is left open for the destructor to close.
    void serve(int fd) {
        std::string buffer;
        char chunk[4096];
        for (;;) {
            const ssize_t got = read(fd, chunk, sizeof chunk);
            if (got <= 0) break;
            buffer.append(chunk, size_t(got));
            for (size_t end; (end = buffer.find('\n')) != std::string::npos;) {
                std::string line = buffer.substr(0, end);
                buffer.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                const std::string reply = ControlServer::handle(testbed, line) + "\n";
                for (size_t sent = 0; sent < reply.size();) {
                    // Without MSG_NOSIGNAL, writing to a client that has gone would raise SIGPIPE,
                    // which by default ends the whole process.
                    const ssize_t n = send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0) return;
                    sent += size_t(n);
                }
            }
        }
    }

    void accept_loop() {
        for (;;) {
            pollfd fds[2] = {{listener, POLLIN, 0}, {wake, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // The wake descriptor is looked at before the listener, so shutdown wins over a
            // waiting client. Nothing reads the eventfd, so it stays signalled.
            if (fds[1].revents) return;
            const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::lock_guard<std::mutex> lock(mutex);
            connection_fds.push_back(fd);
            connections.emplace_back([this, fd] { serve(fd); });
        }
    }
};

ControlServer::ControlServer(Testbed& testbed, std::string socket_path)
    : path_(std::move(socket_path)), impl_(new Impl(testbed)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path and its terminating zero must both fit into sun_path.
    if (path_.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + path_);
    std::strcpy(address.sun_path, path_.c_str());
    impl_->listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A socket file left by an earlier run would make bind() fail with "address in use".
    unlink(path_.c_str());
    if (impl_->listener < 0 || bind(impl_->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(impl_->listener, 16) != 0)
        throw std::runtime_error("cannot listen on " + path_ + ": " + strerror(errno));
    // Must exist before the thread starts, since accept_loop() polls it from its first round.
    impl_->wake = eventfd(0, EFD_CLOEXEC);
    impl_->acceptor = std::thread([this] { impl_->accept_loop(); });
}

// The order matters: stop accepting, wake the connections, join their threads, and only then close
// the descriptors.
ControlServer::~ControlServer() {
    const uint64_t one = 1;
    if (write(impl_->wake, &one, sizeof one) < 0) { /* the acceptor then never wakes; nothing better to do */
    }
    // After this join no connection can be added, so the loops below see the complete lists.
    impl_->acceptor.join();
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        // Shutdown makes a blocked read() in serve() return, which ends its thread. A command
        // already running is finished first, so a long one delays the destructor.
        for (int fd : impl_->connection_fds) shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& thread : impl_->connections) thread.join();
    // Closing before the joins could let the system reuse a number while a thread still reads from
    // it.
    for (int fd : impl_->connection_fds) close(fd);
    close(impl_->listener);
    close(impl_->wake);
    unlink(path_.c_str());
}

}  // namespace virtual_pad
