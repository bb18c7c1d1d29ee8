#include "commands_fixture.h"

#include <cstring>

namespace commands_test {

namespace {
constexpr uint8_t status_report = 0x0D;

std::string hex_id(uint8_t id) {
    char text[3];
    snprintf(text, sizeof text, "%02x", id);
    return text;
}
}  // namespace

std::string interlock_passed(uint32_t polls, uint32_t mask, uint32_t status, uint32_t took) {
    return "Firmware interlock successfully waited for, sleep: " + std::to_string(polls) +
           ", requested interlock: " + std::to_string(mask) + ", returned status: " + std::to_string(status) +
           ", took: " + std::to_string(took);
}

std::string interlock_timeout(uint32_t polls, uint32_t mask, uint32_t status) {
    return "Problem waiting for firmware interlock: device didn't respond in time, sleep: " + std::to_string(polls) +
           ", requested interlock: " + std::to_string(mask) + ", Returned status: " + std::to_string(status);
}

std::string send_failure(uint8_t id, int error) {
    return "Problem sending HID report " + std::to_string(id) + " (" + std::to_string(error) + "): " + strerror(error);
}

std::vector<std::string> CommandTest::sequence() const {
    std::vector<std::string> out;
    size_t polls = 0;
    auto flush = [&] {
        if (polls) out.push_back("status*" + std::to_string(polls));
        polls = 0;
    };
    for (const auto& report : traffic()) {
        if (report.report_id == status_report && report.direction == virtual_pad::Direction::Get) {
            ++polls;
            continue;
        }
        flush();
        out.push_back(std::string(report.direction == virtual_pad::Direction::Get ? "get:" : "set:") +
                      hex_id(report.report_id) + (report.error ? "!" : ""));
    }
    flush();
    return out;
}

std::vector<std::string> CommandTest::interlock_lines() const {
    std::vector<std::string> out;
    for (const auto& line : messages_starting("Firmware interlock successfully")) out.push_back(line.text);
    return out;
}

std::vector<std::string> CommandTest::warnings_of(const std::string& function) const {
    std::vector<std::string> out;
    for (const auto& line : log())
        if (line.function == function && line.level == "WARNING") out.push_back(line.text);
    return out;
}

Bytes CommandTest::sent(uint8_t id) const {
    std::vector<Bytes> found;
    for (const auto& report : traffic_of(id))
        if (report.direction == virtual_pad::Direction::Set) found.push_back(report.bytes);
    EXPECT_EQ(found.size(), 1u) << "sets of report " << int(id);
    return found.empty() ? Bytes() : found.front();
}

std::string CommandTest::last_error() {
    std::string text = tovarine_get_last_error();
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

void CommandTest::keep_busy(uint8_t mask) {
    for (int bit = 0; bit < 6; ++bit)
        if (mask & (1u << bit)) pad_.set_busy(bit, -1);
}

void CommandTest::busy_after(uint8_t id, uint8_t mask, int polls) {
    pad_.with_model([&](virtual_pad::PadModel& model) { model.busy_after_set[id] = {mask, polls}; });
}

}  // namespace commands_test
