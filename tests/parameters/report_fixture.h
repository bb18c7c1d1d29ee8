// What the parameter tests share: the pad fixture, exact print lines and the
// checks every read and every set repeats.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "protocol/pad_fixture.h"
#include "tovarine/parameters.h"

namespace parameters_test {

using protocol_test::Bytes;
using protocol_test::Image;
using protocol_test::printed;

// A print line whose " = " starts at `column`.
inline std::string line(int column, const std::string& name, const std::string& value) {
    return std::string(column - static_cast<int>(name.size()), ' ') + name + " = " + value + "\n";
}

class ReportTest : public protocol_test::PadTest {
protected:
    // The pad saw exactly one get of `id`, with a zero-filled buffer of the report's length.
    void expect_one_get(uint8_t id, size_t length) {
        const auto reports = traffic();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].direction, virtual_pad::Direction::Get);
        EXPECT_EQ(reports[0].bytes, request(id, length));
    }

    // The pad saw exactly one set, of exactly these bytes.
    void expect_one_set(const Bytes& bytes) {
        const auto reports = traffic();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].direction, virtual_pad::Direction::Set);
        EXPECT_EQ(reports[0].bytes, bytes);
    }

    // Reads `image` back with `get`, checks the one exact request, and that the
    // `_ref` form fills a garbage-filled record with the same values (compared
    // through their prints, which show every printed field).
    template <class Record>
    Record read(const Image& image, Record (*get)(tovarine_device*), void (*ref)(tovarine_device*, Record*),
                void (*print)(const Record*), size_t length) {
        pad_.set_feature_image(image.bytes()[0], image);
        pad_.clear_log();
        const Record record = get(device_);
        expect_one_get(image.bytes()[0], length);
        Record by_reference;
        std::memset(&by_reference, 0xAB, sizeof by_reference);
        ref(device_, &by_reference);
        EXPECT_EQ(printed([&] { print(&by_reference); }), printed([&] { print(&record); }));
        pad_.clear_log();
        return record;
    }
};

// A zeroed record, as callers build one before setting its fields.
template <class Record>
Record zeroed() {
    Record record;
    std::memset(&record, 0, sizeof record);
    return record;
}

}  // namespace parameters_test
