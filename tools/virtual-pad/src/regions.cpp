// The region list: N regions of C + 29 bytes each, kept as wire blocks in a
// working copy (what 0x6E answers and the writes change), the copy the last
// saving commit kept, and the pad's defaults (0x6F).
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "field_macros.h"
#include "model_internal.h"

namespace virtual_pad {

namespace {
// What bytes 24 and 25 mean depends on the type: a container has its ink enable in bit 0 of byte
// 24, while a button has its parent in byte 24 and its enable in bit 0 of byte 25.
constexpr size_t kFlagsByte = 2, kTypeByte = 1, kSpecificByte = 24, kSpecificByte2 = 25, kColourOffset = 16;
constexpr size_t kCaptionOffset = 28;
constexpr uint8_t kContainer = 0, kButton = 1, kNoRegion = 255;
constexpr uint8_t kVisibleBit = 0x04, kInUseBit = 0x08, kAcceptsTouchBit = 0x01;
}  // namespace

// The caption's width 0 stands for "to the end of the block" (C + 1 bytes).
const ReportTable& region_block_table() {
    // Built once, on the first call. The container, button and line names overlap on bytes 24 to
    // 27, so writing a field of one type changes what the other types' names read there.
    static const ReportTable table = {
        "region",
        0,
        0,
        {VP_INT("number", 0, 1), VP_INT("type", 1, 1), VP_BITS("accepts_touch", 2, 0, 1), VP_BITS("decode", 2, 1, 1),
         VP_BITS("visible", 2, 2, 1), VP_BITS("in_use", 2, 3, 1), VP_BITS("has_frame", 2, 4, 1),
         VP_INT("reserved1", 3, 1), VP_INT("reserved2", 4, 4), VP_INT("x1", 8, 2), VP_INT("x2", 10, 2),
         VP_INT("y1", 12, 2), VP_INT("y2", 14, 2), VP_INT("fg_red", 16, 1), VP_INT("fg_green", 17, 1),
         VP_INT("fg_blue", 18, 1), VP_INT("fg_alpha", 19, 1), VP_INT("bg_red", 20, 1), VP_INT("bg_green", 21, 1),
         VP_INT("bg_blue", 22, 1), VP_INT("bg_alpha", 23, 1),
         // container
         VP_BITS("ink_enable", 24, 0, 1), VP_BITS("container_reserved1", 24, 1, 2),
         VP_INT("container_reserved2", 25, 1), VP_INT("container_reserved3", 26, 2),
         // button
         VP_INT("parent", 24, 1), VP_BITS("enable", 25, 0, 1), VP_BITS("highlight_on_select", 25, 1, 1),
         VP_BITS("clear_on_select", 25, 2, 1), VP_INT("button_reserved", 26, 2),
         // line
         VP_INT("width", 25, 1), VP_INT("line_reserved", 26, 2), VP_TEXT("caption", kCaptionOffset, 0)}};
    return table;
}

// Each block carries its own number, index + 1, and starts as type 255, an empty slot. Only the
// first block is then turned into a usable region.
std::vector<Bytes> default_region_table(size_t count, size_t block_size, uint16_t width, uint16_t height) {
    const ReportTable& table = region_block_table();
    std::vector<Bytes> regions(count, Bytes(block_size, 0));
    for (size_t k = 0; k < count; ++k) {
        Bytes& block = regions[k];
        block[0] = uint8_t(k + 1);
        block[kTypeByte] = kNoRegion;
    }
    if (count > 0) {
        // Region 1: an inking container over the whole display, white on black.
        Bytes& block = regions[0];
        block[kTypeByte] = kContainer;
        block[kFlagsByte] = kAcceptsTouchBit | kVisibleBit | kInUseBit;
        // Corners lie inside the region, so a width of 800 gives x2 = 799. A width of 0 gives 0
        // instead of wrapping to a huge value.
        write_field(block.data(), *find_field(table, "x2"), width ? width - 1u : 0);
        write_field(block.data(), *find_field(table, "y2"), height ? height - 1u : 0);
        // Red, green, blue and alpha of the foreground. The background's colour bytes stay 0, so
        // with its alpha set below it is opaque black.
        std::memset(block.data() + kColourOffset, 0xff, 4);
        block[kColourOffset + 7] = 0xff;  // background alpha
        block[kSpecificByte] = 0x01;      // ink enable
    }
    return regions;
}

// Keeps a table in the shape the display information gives: N blocks of
// C + 29 bytes; blocks already there are kept, cut or padded.
void PadModel::shape_regions(std::vector<Bytes>& table, bool) {
    const size_t count = region_count(), size = region_block_size();
    // The first block's size stands for all of them, because a table is built with one block size
    // throughout. With a count of 0 an empty table is already in shape.
    if (table.size() == count && (table.empty() || table[0].size() == size)) return;
    // Defaults fill whatever the old table does not cover: going from 4 blocks to 6 keeps blocks 1
    // to 4 and takes 5 and 6 from the defaults. Blocks that grow get zeros at their end.
    std::vector<Bytes> fresh = default_region_table(count, size, uint16_t(std::stoul(get_field("display_info.width"))),
                                                    uint16_t(std::stoul(get_field("display_info.height"))));
    for (size_t k = 0; k < std::min(count, table.size()); ++k)
        std::copy(table[k].begin(), table[k].begin() + std::min(table[k].size(), size), fresh[k].begin());
    // This replaces the storage, so references to blocks taken before a reshape no longer hold.
    table = std::move(fresh);
}

// The first use copies the defaults. The shape is checked on each call, so a change to the display
// information takes effect at the next access.
std::vector<Bytes>& PadModel::regions() {
    if (regions_.empty()) regions_ = default_regions();
    shape_regions(regions_, false);
    return regions_;
}

// Before any saving commit this holds the defaults, so a revert then brings those back.
std::vector<Bytes>& PadModel::committed_regions() {
    if (committed_.empty()) committed_ = default_regions();
    shape_regions(committed_, false);
    return committed_;
}

std::vector<Bytes>& PadModel::default_regions() {
    // An empty table fails the shape check whenever the count is above 0, so the first call also
    // builds the defaults.
    shape_regions(defaults_, true);
    return defaults_;
}

Bytes PadModel::region_list_image(uint8_t id) {
    const std::vector<Bytes>& table = id == report_id::kDefaultRegions ? default_regions() : regions();
    // The report id comes first, then the blocks without gaps: 1 + N * (C + 29) bytes.
    Bytes image(1, id);
    for (const Bytes& block : table) image.insert(image.end(), block.begin(), block.end());
    return image;
}

// Needs at least the id byte in `buffer`. Writes that are too short or name no slot return 0 and
// change nothing; only an id not handled here gives -EPIPE.
long apply_region_set(PadModel& model, const uint8_t* buffer, size_t length) {
    const uint8_t id = buffer[0];
    const size_t count = model.region_count();
    // A missing number reads as 0. That is no slot for the region writes, but for a commit it
    // means revert.
    const uint8_t number = length > 1 ? buffer[1] : 0;
    const bool in_range = number >= 1 && number <= count;
    switch (id) {
        case report_id::kSetRegion: {
            if (!in_range) return 0;  // the firmware ignores a block it has no slot for
            Bytes& block = model.regions()[number - 1];
            // Cleared first, so a shorter write leaves zeros behind it and not the tail of the old
            // caption.
            std::fill(block.begin(), block.end(), 0);
            // The + 1 allows for the id byte, which is skipped: with 61-byte blocks, at most
            // buffer[1] to buffer[61] are taken. The region number lands in byte 0 of the block.
            std::copy(buffer + 1, buffer + std::min(length, block.size() + 1), block.begin());
            return 0;
        }
        case report_id::kUpdateRegion: {
            if (!in_range || length < 8) return 0;
            Bytes& block = model.regions()[number - 1];
            // Visible is bit 1 in this report but bit 2 in the block, so it is moved, not copied:
            // flags 0x09 become 0x0D when it is set. The other flags stay.
            const bool enable = buffer[2] & 0x01, visible = buffer[2] & 0x02;
            block[kFlagsByte] = uint8_t((block[kFlagsByte] & ~kVisibleBit) | (visible ? kVisibleBit : 0));
            // Enable goes where the stored type keeps it; for types other than button and
            // container it is dropped.
            if (block[kTypeByte] == kButton)
                block[kSpecificByte2] = uint8_t((block[kSpecificByte2] & ~1u) | (enable ? 1u : 0u));
            else if (block[kTypeByte] == kContainer)
                block[kSpecificByte] = uint8_t((block[kSpecificByte] & ~1u) | (enable ? 1u : 0u));
            // Only the four foreground bytes; the background keeps its colour.
            std::copy(buffer + 4, buffer + 8, block.begin() + kColourOffset);
            return 0;
        }
        case report_id::kDeleteRegion: {
            if (!in_range) return 0;
            Bytes& block = model.regions()[number - 1];
            std::fill(block.begin(), block.end(), 0);
            // The slot keeps its number, so the list still has N numbered blocks after a delete.
            block[0] = number;
            block[kTypeByte] = kNoRegion;
            return 0;
        }
        case report_id::kRegionCommit:
            // 1 saves the working copy and 0 goes back to the saved one; other numbers do nothing.
            // The assignment copies the blocks, so later writes do not reach the saved table.
            if (number == 1)
                model.committed_regions() = model.regions();
            else if (number == 0)
                model.regions() = model.committed_regions();
            return 0;
        default: return -EPIPE;
    }
}

}  // namespace virtual_pad
