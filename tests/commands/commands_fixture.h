// A virtual pad opened through the real driver, with short forms of what the
// command tests assert: the order of the pad's traffic, the interlock's log
// lines, and the model's command state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/pad_fixture.h"
#include "tovarine/commands.h"
#include "virtual_pad/commands.h"

namespace commands_test {

using protocol_test::Image;
using virtual_pad::Bytes;

// The interlock's own lines.
std::string interlock_passed(uint32_t polls, uint32_t mask, uint32_t status, uint32_t took = 0);
std::string interlock_timeout(uint32_t polls, uint32_t mask, uint32_t status);
// The driver's text for a refused set, without its closing newline.
std::string send_failure(uint8_t id, int error);

class CommandTest : public protocol_test::PadTest {
protected:
    // The traffic since the last clear: "set:0a" or "get:e6" per report (with
    // "!" when it failed), each run of status polls as "status*N".
    std::vector<std::string> sequence() const;
    // The texts of the interlock's success lines, in order.
    std::vector<std::string> interlock_lines() const;
    // Texts of the messages logged by `function` at WARNING.
    std::vector<std::string> warnings_of(const std::string& function) const;
    // The bytes of the only set of `id` (fails the test when there is not exactly one).
    Bytes sent(uint8_t id) const;
    // The last-error text without a closing newline.
    static std::string last_error();

    // Busy flags of `mask` for ever, from the next status read on.
    void keep_busy(uint8_t mask);
    // A set of `id` makes the flags of `mask` busy for `polls` status reads.
    void busy_after(uint8_t id, uint8_t mask, int polls);

    template <class F>
    void change_state(F&& fn) {
        pad_.with_model([&](virtual_pad::PadModel& model) {
            if (virtual_pad::CommandState* state = virtual_pad::command_state(model)) fn(*state);
        });
    }
    // The value `fn` takes from the model's command state.
    template <class F>
    auto in_state(F&& fn) {
        decltype(fn(std::declval<virtual_pad::CommandState&>())) result{};
        pad_.with_model([&](virtual_pad::PadModel& model) {
            virtual_pad::CommandState* state = virtual_pad::command_state(model);
            if (state) result = fn(*state);
        });
        return result;
    }
};

}  // namespace commands_test
