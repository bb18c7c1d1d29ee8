// Wire layout of the region-list generation: one region block of
// caption_length + 29 bytes, as the region-list reports carry it and the
// set-region report sends it, and the 12-byte update-region report.
//
// Fields are described once, as tables for the report engine
// (region_list_wire.cpp), so the read and the write of a field cannot drift
// apart.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tovarine/regions.h"

namespace tovarine::regions {

constexpr uint32_t block_fixed_size = 29;  // a block is caption_length + 29 bytes
constexpr uint32_t caption_offset = 28;
constexpr uint32_t set_region_fixed_size = 30;  // report ID + block
constexpr uint32_t update_region_size = 12;

// Bytes of a region-list report of `count` regions, saturated at SIZE_MAX.
size_t list_report_size(uint32_t count, uint32_t caption_length);

// Fills up to `count` records from a region-list report of `length` bytes
// (ID byte included). Every record is zeroed first; only whole blocks that
// lie inside the buffer are decoded, so short buffers leave the records
// after the last whole block zero. Captions are cut to 100 bytes. Returns
// the number of records decoded.
uint32_t parse_list(const uint8_t* buffer, size_t length, tovarine_device_region_info* regions, uint32_t count,
                    uint32_t caption_length);

// Writes one region as a set-region block into `block`, which has room for
// caption_length + 29 zeroed bytes.
void encode_block(const tovarine_device_region_info& region, uint32_t caption_length, uint8_t* block);

// Builds the update-region report (ID included) in 12 bytes.
void encode_update(const tovarine_hid_feature_region_update& update, uint8_t* report);

}  // namespace tovarine::regions
