// A pad opened through the real driver, with the traffic of a call written
// out as lines (the status polls between two exchanges counted as one line),
// and a way to make the pad busy once it has seen a given report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/pad_fixture.h"

namespace defaults_test {

using protocol_test::Image;
using virtual_pad::Bytes;
using lines = std::vector<std::string>;

constexpr uint8_t status_id = 0x0D;

// The lines of the traffic: "set <hex of every byte>", "get <id>/<length>"
// for a request of the ID and zeros, "status*N" for N status reads in a row;
// " !errno" follows a transfer that failed.
std::string set(const Bytes& bytes, int error = 0);
std::string get(uint8_t id, size_t length, int error = 0);
std::string polls(size_t count, int error = 0);

// The traffic a test expects, step by step; status polls in a row add up,
// as they do in sequence().
class script {
public:
    script& polls(size_t count, int error = 0) {
        steps_.push_back({count, error, std::string()});
        return *this;
    }
    script& set(const Bytes& bytes, int error = 0) { return step(defaults_test::set(bytes, error)); }
    script& get(uint8_t id, size_t length, int error = 0) { return step(defaults_test::get(id, length, error)); }
    script& then(const script& more) {
        steps_.insert(steps_.end(), more.steps_.begin(), more.steps_.end());
        return *this;
    }
    lines done() const {
        lines out;
        size_t pending = 0;
        int error = 0;
        auto flush = [&] {
            if (pending) out.push_back(defaults_test::polls(pending, error));
            pending = 0;
        };
        for (const auto& s : steps_) {
            if (!s.line.empty()) {
                flush();
                out.push_back(s.line);
                continue;
            }
            if (s.error != error) flush();
            error = s.error;
            pending += s.polls;
        }
        flush();
        return out;
    }

private:
    struct item {
        size_t polls;
        int error;
        std::string line;
    };
    script& step(std::string line) {
        steps_.push_back({0, 0, std::move(line)});
        return *this;
    }
    std::vector<item> steps_;
};

std::string interlock_timeout(unsigned polls, unsigned mask, unsigned status);
std::string send_failure(uint8_t id, int error);
std::string get_failure(uint8_t id, int error);

class DefaultsTest : public protocol_test::PadTest {
protected:
    void SetUp() override;

    lines sequence() const;
    // From the `skip` + 1st status read after the pad first saw report `id`,
    // every status read shows the busy bits of `mask`.
    void busy_after(uint8_t id, uint8_t mask, unsigned skip = 0);
    // The last-error text without a closing newline.
    static std::string last_error();
    // Puts a stale text in the last-error buffer, so a test sees whether a failure wrote its own.
    static void mark_last_error() { tovarine_report_error_internal("stale"); }
};

}  // namespace defaults_test
