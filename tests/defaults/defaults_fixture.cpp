/*
 * Turns the virtual pad's logged reports into short text lines, so that a test can compare a whole
 * exchange with an expected list. The same set, get and polls functions write both the expected
 * and the observed lines, so a change of format stays consistent on both sides. SetUp fills the
 * device's caches and then clears the log, which leaves only the traffic of the test itself for
 * sequence() to read.
 */
#include "defaults_fixture.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace defaults_test {

namespace {

constexpr size_t status_length = 73;
constexpr size_t busy_byte = 3, state_byte = 1;
constexpr uint8_t idle_bit = 0x10;

std::string hex(const Bytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

std::string failure(int error) { return error ? " !" + std::to_string(error) : ""; }

std::string line_of(const virtual_pad::LoggedReport& report) {
    if (report.direction != virtual_pad::Direction::Get) return set(report.bytes, report.error);
    // A get is shortened only if its bytes are the ID followed by zeros: 5b and nine zeros become
    // "get 5b/10". Any other request is written out in full, so stray bytes show up in a
    // comparison.
    Bytes request(report.bytes.size(), 0);
    if (!request.empty()) request[0] = report.report_id;
    if (report.bytes == request) return get(report.report_id, report.bytes.size(), report.error);
    return "get " + hex(report.bytes) + failure(report.error);
}

}  // namespace

std::string set(const Bytes& bytes, int error) { return "set " + hex(bytes) + failure(error); }

std::string get(uint8_t id, size_t length, int error) {
    return "get " + hex(Bytes{id}) + "/" + std::to_string(length) + failure(error);
}

std::string polls(size_t count, int error) { return "status*" + std::to_string(count) + failure(error); }

std::string interlock_timeout(unsigned polls, unsigned mask, unsigned status) {
    return "Problem waiting for firmware interlock: device didn't respond in time, sleep: " + std::to_string(polls) +
           ", requested interlock: " + std::to_string(mask) + ", Returned status: " + std::to_string(status);
}

std::string send_failure(uint8_t id, int error) {
    // The ID is decimal here, unlike in the traffic lines: 0xAC reads 172.
    return "Problem sending HID report " + std::to_string(id) + " (" + std::to_string(error) + "): " + strerror(error);
}

std::string get_failure(uint8_t id, int error) {
    return "Problem getting HID report " + std::to_string(id) + " (" + std::to_string(error) + "): " + strerror(error);
}

void DefaultsTest::SetUp() {
    protocol_test::PadTest::SetUp();
    // The base setup may leave no device, and the lines below dereference it.
    if (!device_) return;
    // What the library's open caches: the display information and the region list.
    device_->display_info = tovarine_get_display_info(device_);
    ASSERT_NE(device_->display_info.report_id, 0) << tovarine_get_last_error();
    tovarine_replace_region_cache(device_, tovarine_get_regions(device_));
    ASSERT_NE(device_->regions, nullptr) << tovarine_get_last_error();
    pad_.clear_log();
}

lines DefaultsTest::sequence() const {
    lines out;
    size_t count = 0;
    int error = 0;
    auto flush = [&] {
        if (count) out.push_back(polls(count, error));
        count = 0;
    };
    for (const auto& report : traffic()) {
        if (report.report_id == status_id && report.direction == virtual_pad::Direction::Get) {
            // A change of error ends the run: two good polls and one failing with 5 give
            // "status*2" and "status*1 !5".
            if (count && report.error != error) flush();
            error = report.error;
            ++count;
            continue;
        }
        flush();
        out.push_back(line_of(report));
    }
    flush();
    return out;
}

void DefaultsTest::busy_after(uint8_t id, uint8_t mask, unsigned skip) {
    // The handler outlives this call and its captures are const, so the counter lives behind a
    // shared pointer.
    auto seen = std::make_shared<unsigned>(0);
    pad_.with_model([=](virtual_pad::PadModel& model) {
        model.get_handlers[status_id] = [=](virtual_pad::PadModel& m, uint8_t* buffer, size_t length) -> long {
            Bytes image = m.images[status_id];
            image.resize(status_length, 0);
            image[0] = status_id;
            const bool after = std::any_of(m.log.begin(), m.log.end(),
                                           [&](const virtual_pad::LoggedReport& r) { return r.report_id == id; });
            // The order matters: reads are counted only once the report has been seen. With skip
            // 2, the next two reads stay unchanged and the third is the first busy one.
            if (after && (*seen)++ >= skip) {
                image[busy_byte] |= mask;
                image[state_byte] &= uint8_t(~idle_bit);
            }
            const size_t n = std::min(length, image.size());
            std::memcpy(buffer, image.data(), n);
            return long(n);
        };
    });
}

std::string DefaultsTest::last_error() {
    std::string text = tovarine_get_last_error();
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

}  // namespace defaults_test
