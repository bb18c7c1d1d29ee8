// The report catalogue that the dissector is generated from: its input
// report tables must describe the wire as the parser reads it, or the
// dissector would show a user other values than the library sees.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "protocol/report_catalog.h"
#include "tovarine/input.h"

namespace {

using tovarine::protocol::catalog_entry;
using tovarine::protocol::report_field;

int64_t member_value(const void* record, const report_field& field) {
    const auto* at = static_cast<const uint8_t*>(record) + field.member;
    switch (field.member_size) {
        case 1: return *at;
        case 2: {
            uint16_t v;
            std::memcpy(&v, at, 2);
            return v;
        }
        default: {
            uint32_t v;
            std::memcpy(&v, at, 4);
            return v;
        }
    }
}

// One parse of `wire` against the tables that apply to it.
void expect_tables_match(const std::vector<const catalog_entry*>& tables, const uint8_t* wire, uint32_t length) {
    tovarine_input_report* parsed = tovarine_parse_input_report(nullptr, wire, length);
    ASSERT_NE(parsed, nullptr) << tovarine_get_last_error();
    EXPECT_EQ(parsed->report_id, wire[0]);
    for (const catalog_entry* table : tables) {
        tovarine_input_report described{};
        tovarine::protocol::decode_report(*table->layout, wire, &described);
        for (size_t i = 0; i < table->layout->field_count; ++i) {
            const report_field& field = table->layout->fields[i];
            const auto* parsed_bytes = reinterpret_cast<const uint8_t*>(parsed) + field.member;
            const auto* described_bytes = reinterpret_cast<const uint8_t*>(&described) + field.member;
            // A status bit is kept as the parser's mask value; the table gives the bit.
            if (field.bits)
                EXPECT_EQ(member_value(parsed, field) != 0, member_value(&described, field) != 0) << field.name;
            else if (field.raw)
                EXPECT_EQ(std::memcmp(parsed_bytes, described_bytes, field.wire_width), 0) << field.name;
            else
                EXPECT_EQ(member_value(parsed, field), member_value(&described, field)) << field.name;
        }
    }
    tovarine_free_input_report(parsed);
}

TEST(ReportCatalog, InputTablesReadTheWireAsTheParserDoes) {
    std::map<unsigned, const catalog_entry*> reports;
    std::multimap<unsigned, const catalog_entry*> parts;
    for (const catalog_entry* listed : tovarine::protocol::catalog_entries()) {
        const catalog_entry& entry = *listed;
        if (entry.uses != tovarine::protocol::catalog_input) continue;
        ASSERT_NE(entry.layout, nullptr) << entry.name;
        if (entry.selector < 0)
            reports[entry.id] = &entry;
        else
            parts.emplace(entry.id, &entry);
    }
    ASSERT_EQ(reports.size(), 5u);
    for (const auto& [id, report] : reports) {
        // Each part's case, and one that selects no part.
        std::vector<const catalog_entry*> cases = {nullptr};
        for (auto [part, end] = parts.equal_range(id); part != end; ++part) cases.push_back(part->second);
        for (const catalog_entry* part : cases) {
            // Several byte patterns, so that every bit of every field is seen
            // set and clear by some pattern.
            for (uint8_t seed : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x5A), uint8_t(0xA5), uint8_t(0x13)}) {
                SCOPED_TRACE(std::string(report->name) + (part ? " part " + std::to_string(part->selector_value) : "") +
                             " with pattern " + std::to_string(seed));
                uint8_t wire[512];
                for (size_t i = 0; i < sizeof wire; ++i) wire[i] = uint8_t(seed + i * 37);
                wire[0] = uint8_t(id);
                std::vector<const catalog_entry*> tables = {report};
                if (part) {
                    wire[part->selector] = part->selector_value;
                    tables.push_back(part);
                } else {
                    for (auto [other, end] = parts.equal_range(id); other != end; ++other) {
                        uint8_t& selector = wire[other->second->selector];
                        if (selector == other->second->selector_value) selector ^= 0x80;
                    }
                }
                expect_tables_match(tables, wire, report->layout->length);
                // The table's length is the least the parser takes.
                tovarine_input_report* short_one =
                    tovarine_parse_input_report(nullptr, wire, report->layout->length - 1u);
                EXPECT_EQ(short_one, nullptr) << "a report one byte short of the table parsed";
                tovarine_free_input_report(short_one);
            }
        }
    }
    EXPECT_EQ(reports.count(TOVARINE_INPUT_CARD_DATA), 1u);
    EXPECT_EQ(parts.count(TOVARINE_INPUT_ADC_VALUES), 2u);
}

}  // namespace
