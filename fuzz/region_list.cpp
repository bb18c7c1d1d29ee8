// Fuzz target: the region-list parser with any region count N and caption
// length C, and the set-region encoder with any record.
//
// Input: byte 0 N, byte 1 C, then the report. The report is parsed three
// ways: bounded by its real length, and through tovarine_parse_regions from a
// heap block of exactly 1 + N * (C + 29) bytes (the report cut or zero-padded
// to that size). Every caption must come out terminated within the record.

#include <cstdint>
#include <cstring>
#include <vector>

#include "display/region_list_wire.h"
#include "tovarine/regions.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void check_captions(const std::vector<tovarine_device_region_info>& regions) {
    for (const tovarine_device_region_info& region : regions)
        check(std::memchr(region.button.caption, 0, TOVARINE_REGION_CAPTION_MAX + 1) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    uint32_t count = data[0];
    uint32_t caption_length = data[1];
    std::vector<uint8_t> report(data + 2, data + size);

    std::vector<tovarine_device_region_info> regions(count ? count : 1);
    uint32_t decoded =
        tovarine::regions::parse_list(report.data(), report.size(), regions.data(), count, caption_length);
    check(decoded <= count);
    check(report.size() < 1 || decoded * (caption_length + 29u) <= report.size() - 1);
    check_captions(regions);

    std::vector<uint8_t> full(report);
    full.resize(tovarine::regions::list_report_size(count, caption_length), 0);
    tovarine_parse_regions(full.data(), regions.data(), count, caption_length);
    check_captions(regions);

    // Any record, even one whose caption is not terminated, encodes into
    // exactly C + 29 bytes.
    tovarine_device_region_info record;
    std::memset(&record, 0, sizeof record);
    if (!report.empty())
        std::memcpy(&record, report.data(), report.size() < sizeof record ? report.size() : sizeof record);
    std::vector<uint8_t> block(caption_length + tovarine::regions::block_fixed_size, 0);
    tovarine::regions::encode_block(record, caption_length, block.data());
    return 0;
}
