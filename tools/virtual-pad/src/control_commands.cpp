// The requests of the control protocol (README.md) and their answers: one
// request line in, one answer line out. The sockets that carry them are
// control_server.cpp's.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "model_internal.h"
#include "virtual_pad/scenario.h"
#include "virtual_pad/virtual_pad.h"

namespace virtual_pad {

namespace {

const char* direction_name(Direction direction) {
    return direction == Direction::Get ? "get" : direction == Direction::Set ? "set" : "output";
}

long integer(const std::string& text) {
    uint64_t value = 0;
    if (!parse_integer(text, value)) throw std::invalid_argument("not a number: \"" + text + "\"");
    return long(int64_t(value));
}

Pad pad_at(Testbed& testbed, const std::string& text) {
    const long index = integer(text);
    std::vector<Pad> pads = testbed.pads();
    if (index < 0 || size_t(index) >= pads.size()) throw std::invalid_argument("no pad " + text);
    return pads[size_t(index)];
}

// Reports per second: 0 (at once) or more, and finite. strtod takes "nan",
// "inf" and "-5" as numbers; a stroke cannot be sent at those rates.
double stroke_rate(const std::string& text) {
    char* end = nullptr;
    const double rate = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(rate) || rate < 0)
        throw std::invalid_argument("stroke rate must be 0 or more reports per second, not \"" + text + "\"");
    return rate;
}

Point parse_point(const std::string& text) {
    Point point;
    std::istringstream in(text);
    std::string part;
    long values[3] = {0, 0, 0};
    int count = 0;
    while (std::getline(in, part, ',') && count < 3) values[count++] = integer(part);
    if (count < 2) throw std::invalid_argument("bad point \"" + text + "\"");
    point.x = uint16_t(values[0]);
    point.y = uint16_t(values[1]);
    point.region = uint8_t(values[2]);
    return point;
}

std::string answer(Testbed& testbed, const std::vector<std::string>& words) {
    const std::string& verb = words[0];
    auto need = [&](size_t count) {
        if (words.size() < count) throw std::invalid_argument(verb + ": missing arguments");
    };
    if (verb == "list") {
        std::string out;
        for (const Pad& pad : testbed.pads()) {
            const PadOptions options = pad.options();
            char line[160];
            snprintf(line, sizeof line, "%s%d,%s,%d,%04x,%04x,%s", out.empty() ? "" : " ", pad.index(),
                     pad.devnode().c_str(), pad.plugged() ? 1 : 0, options.vendor_id, options.product_id,
                     options.bus == Bus::Usb ? "usb" : "i2c");
            out += line;
        }
        return out;
    }
    // The rest of the line from word `first` on, for names with spaces.
    auto rest = [&](size_t first) {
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
        if (!failure.empty()) throw std::runtime_error(failure);
        return "";
    }
    static const char* const verbs[] = {"plug",         "unplug", "input",       "stroke",  "press",       "busy",
                                        "initializing", "fault",  "fault-clear", "image",   "image-clear", "field",
                                        "field-get",    "log",    "log-clear",   "snapshot"};
    if (std::none_of(std::begin(verbs), std::end(verbs), [&](const char* known) { return verb == known; }))
        throw std::invalid_argument("unknown command " + verb);
    need(2);
    Pad pad = pad_at(testbed, words[1]);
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
        const double rate = stroke_rate(words[2]);
        return std::to_string(pad.stroke(points, rate));
    }
    if (verb == "press") {
        need(3);
        const int queued = pad.press(rest(2));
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
        return pad.set_initializing(int(integer(words[2])), words.size() > 3 ? int(integer(words[3])) : 0), "";
    }
    if (verb == "fault") {
        need(5);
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
            out += std::string(direction_name(entry.direction)) + ":" + id + ":" + to_hex(entry.bytes);
            if (entry.error) out += ":" + std::to_string(entry.error);
        }
        return out;
    }
    if (verb == "log-clear") return pad.clear_log(), "";
    // snapshot: the rest of the line is the file name
    need(3);
    return write_snapshot(pad, rest(2)), "";
    return "";
}

}  // namespace

std::string ControlServer::handle(Testbed& testbed, const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    if (words.empty()) return "error empty request";
    try {
        const std::string payload = answer(testbed, words);
        return payload.empty() ? "ok" : "ok " + payload;
    } catch (const std::exception& error) {
        return std::string("error ") + error.what();
    }
}

}  // namespace virtual_pad
