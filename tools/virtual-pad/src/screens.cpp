// Device regions and screens, as the pad's firmware answers them.
//
// Device regions are kept as whole per-region reports (C + 34 bytes, ID
// first) and screens as whole screen reports (80 bytes), each in a working
// copy that the writes change and a copy that the last saving commit kept.
// The indexes (0x96, 0xA0) and the active screen (0xAB) are stored
// images, so tests can read and set them by name; a read of a region or a
// screen moves its index on.
//
// The display shows the device regions that the active screen lists:
// activating a screen blanks the display and draws them in the screen's
// order; writing or deleting one of them draws the change. Regions of other
// screens, and edits of screens, show when their screen is next activated.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include "field_macros.h"
#include "model_internal.h"
#include "region_display.h"

namespace virtual_pad {

size_t screen_region_info(const PadModel& model, const char* field) {
    const std::string value = model.get_field(std::string("screen_region_info.") + field);
    return value.empty() ? 0 : std::stoul(value);
}

uint8_t& index_byte(PadModel& model, uint8_t id) {
    Bytes& image = model.images[id];
    image.resize(2, 0);
    image[0] = id;
    return image[1];
}

long answer_image(uint8_t* buffer, size_t length, const Bytes& image) {
    const size_t count = std::min(length, image.size());
    std::memcpy(buffer, image.data(), count);
    return long(count);
}

namespace {

constexpr uint8_t kRegionIndex = 0x96, kDeviceRegion = 0x98, kDeleteDeviceRegion = 0x99, kScreenRegionInfo = 0xAA,
                  kScreenIndex = 0xA0, kScreen = 0xA2, kDeleteScreen = 0xA3, kEditScreen = 0xA4, kActiveScreen = 0xAB,
                  kCommit = 0xAC;
constexpr size_t kScreenLength = 80, kScreenEntries = 30, kScreenCount = 19, kScreenRegions = 20, kScreenNext = 50,
                 kScreenTimeout = 17;
constexpr uint8_t kNoRegion = 255;
constexpr uint8_t kDiscard = 0, kSave = 1, kFactoryDefaults = 90;

struct State {
    std::vector<Bytes> regions, committed_regions;
    std::vector<Bytes> screens, committed_screens;
};

Bytes blank_region(const PadModel& model, uint8_t number) {
    Bytes image(model.caption_length() + 34u, 0);
    image[0] = kDeviceRegion;
    image[1] = number;
    image[2] = kNoRegion;
    return image;
}

Bytes blank_screen(uint8_t number) {
    Bytes image(kScreenLength, 0);
    image[0] = kScreen;
    image[1] = number;
    return image;
}

// Keeps a table at the counts of the screen/region information, entries at
// their report length; what is there already stays.
void shape(std::vector<Bytes>& table, size_t count, const std::function<Bytes(uint8_t)>& blank) {
    const size_t old = table.size();
    table.resize(count);
    for (size_t k = 0; k < count; ++k) {
        Bytes fresh = blank(uint8_t(k + 1));
        if (k < old)
            std::copy(table[k].begin(), table[k].begin() + std::min(table[k].size(), fresh.size()), fresh.begin());
        table[k] = std::move(fresh);
    }
}

void shape_all(PadModel& model, State& state) {
    auto region = [&](uint8_t n) { return blank_region(model, n); };
    const size_t regions = screen_region_info(model, "region_count"),
                 screens = screen_region_info(model, "screen_count");
    shape(state.regions, regions, region);
    shape(state.committed_regions, regions, region);
    shape(state.screens, screens, blank_screen);
    shape(state.committed_screens, screens, blank_screen);
}

// ---- device regions ------------------------------------------------------

long get_region(PadModel& model, State& state, uint8_t* buffer, size_t length) {
    shape_all(model, state);
    uint8_t& index = index_byte(model, kRegionIndex);
    const Bytes image = in_range(index, state.regions.size()) ? state.regions[index - 1] : blank_region(model, index);
    ++index;
    return answer_image(buffer, length, image);
}

// The regions the screen `number` lists, in its order.
std::vector<uint8_t> screen_entries(const State& state, uint8_t number) {
    if (!in_range(number, state.screens.size())) return {};
    const Bytes& image = state.screens[number - 1];
    const uint8_t* entries = image.data() + kScreenRegions;
    return {entries, entries + std::min<size_t>(image[kScreenCount], kScreenEntries)};
}

bool on_active_screen(PadModel& model, const State& state, uint8_t region) {
    const std::vector<uint8_t> entries = screen_entries(state, index_byte(model, kActiveScreen));
    return std::find(entries.begin(), entries.end(), region) != entries.end();
}

// Stores `image` as device region `number` and shows the change when the
// active screen lists it.
void replace_region(PadModel& model, State& state, uint8_t number, Bytes image) {
    Bytes& stored = state.regions[number - 1];
    const bool shown = on_active_screen(model, state, number);
    const RegionLook before = device_region_look(stored, shown);
    stored = std::move(image);
    if (shown) show_region_change(shaped_framebuffer(model), before, device_region_look(stored, shown));
}

long set_region(PadModel& model, State& state, const uint8_t* buffer, size_t length) {
    shape_all(model, state);
    const uint8_t number = length > 1 ? buffer[1] : 0;
    if (!in_range(number, state.regions.size())) return 0;
    Bytes image(state.regions[number - 1].size(), 0);
    std::copy(buffer, buffer + std::min(length, image.size()), image.begin());
    replace_region(model, state, number, std::move(image));
    return 0;
}

long delete_region(PadModel& model, State& state, const uint8_t* buffer, size_t length) {
    shape_all(model, state);
    const uint8_t number = length > 1 ? buffer[1] : 0;
    if (in_range(number, state.regions.size())) replace_region(model, state, number, blank_region(model, number));
    return 0;
}

// ---- screens ---------------------------------------------------------------

long get_screen(PadModel& model, State& state, uint8_t* buffer, size_t length) {
    shape_all(model, state);
    uint8_t& index = index_byte(model, kScreenIndex);
    const Bytes image = in_range(index, state.screens.size()) ? state.screens[index - 1] : blank_screen(index);
    ++index;
    return answer_image(buffer, length, image);
}

long set_screen(PadModel& model, State& state, const uint8_t* buffer, size_t length) {
    shape_all(model, state);
    const uint8_t number = length > 1 ? buffer[1] : 0;
    if (!in_range(number, state.screens.size())) return 0;
    Bytes& image = state.screens[number - 1];
    std::fill(image.begin(), image.end(), 0);
    std::copy(buffer, buffer + std::min(length, image.size()), image.begin());
    return 0;
}

long delete_screen(PadModel& model, State& state, const uint8_t* buffer, size_t length) {
    shape_all(model, state);
    const uint8_t number = length > 1 ? buffer[1] : 0;
    if (in_range(number, state.screens.size())) state.screens[number - 1] = blank_screen(number);
    return 0;
}

// Byte 7: bit 0 add, bit 1 delete, bit 2 timeout; 8 screen, 9 region,
// 10 next screen, 11 timeout, 12 timeout next screen.
long edit_screen(PadModel& model, State& state, const uint8_t* buffer, size_t length) {
    shape_all(model, state);
    if (length < 13 || !in_range(buffer[8], state.screens.size())) return 0;
    Bytes& image = state.screens[buffer[8] - 1];
    uint8_t& count = image[kScreenCount];
    count = uint8_t(std::min<size_t>(count, kScreenEntries));
    const uint8_t region = buffer[9], next = buffer[10];
    uint8_t* regions = image.data() + kScreenRegions;
    uint8_t* nexts = image.data() + kScreenNext;
    const size_t found = size_t(std::find(regions, regions + count, region) - regions);
    if (buffer[7] & 0x01) {
        const size_t limit = std::min(kScreenEntries, screen_region_info(model, "regions_per_screen"));
        if (found < count) {
            nexts[found] = next;
        } else if (count < limit) {
            regions[count] = region;
            nexts[count] = next;
            ++count;
        }
    }
    if ((buffer[7] & 0x02) && found < count) {
        std::copy(regions + found + 1, regions + count, regions + found);
        std::copy(nexts + found + 1, nexts + count, nexts + found);
        --count;
        regions[count] = nexts[count] = 0;
    }
    if (buffer[7] & 0x04) {
        image[kScreenTimeout] = buffer[11];
        image[kScreenTimeout + 1] = buffer[12];
    }
    return 0;
}

// Any activation, of the screen shown already too, draws the display anew.
long activate_screen(PadModel& model, State& state, const uint8_t* buffer, size_t length) {
    shape_all(model, state);
    const uint8_t screen = length > 1 ? buffer[1] : 0;
    index_byte(model, kActiveScreen) = screen;
    Framebuffer& fb = shaped_framebuffer(model);
    std::fill(fb.pixels.begin(), fb.pixels.end(), 0xFFFFFFu);
    for (uint8_t region : screen_entries(state, screen))
        if (in_range(region, state.regions.size()))
            draw_region(fb, device_region_look(state.regions[region - 1], true));
    return 0;
}

// Saving keeps what the writes changed, discarding brings back the last
// saved state, the factory defaults clear everything; the region list of
// the older generation goes with them.
long commit(PadModel& model, State& state, const uint8_t* buffer, size_t length) {
    shape_all(model, state);
    switch (length > 1 ? buffer[1] : 0xFF) {
        case kSave:
            state.committed_regions = state.regions;
            state.committed_screens = state.screens;
            model.committed_regions() = model.regions();
            break;
        case kDiscard:
            state.regions = state.committed_regions;
            state.screens = state.committed_screens;
            model.regions() = model.committed_regions();
            break;
        case kFactoryDefaults:
            state.regions.clear();
            state.screens.clear();
            state.committed_regions.clear();
            state.committed_screens.clear();
            shape_all(model, state);
            model.regions() = model.committed_regions() = model.default_regions();
            break;
        default: break;
    }
    return 0;
}

}  // namespace

const std::vector<ReportTable>& screen_tables() {
    static const std::vector<ReportTable> tables = {
        {"screen_region_info",
         kScreenRegionInfo,
         25,
         {VP_INT("screen_count", 1, 1), VP_INT("region_count", 2, 1), VP_INT("regions_per_screen", 3, 1),
          VP_INT("resource_count", 4, 1), VP_INT("caption_length", 5, 1), VP_INT("text_region_length", 6, 1),
          VP_INT("text_width", 7, 1), VP_INT("text_height", 8, 1), VP_RAW("reserved", 9, 16)}},
        {"region_index", kRegionIndex, 2, {VP_INT("index", 1, 1)}},
        {"screen_index", kScreenIndex, 2, {VP_INT("index", 1, 1)}},
        {"active_screen", kActiveScreen, 2, {VP_INT("screen", 1, 1)}},
    };
    return tables;
}

void install_screen_reports(PadModel& model) {
    // 16 device regions, as the region list has; 8 screens of up to 30 regions; 16 resources (resources.cpp).
    model.images[kScreenRegionInfo] = {
        kScreenRegionInfo, 8, 16, 30, 16, 20, 32, 40, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    index_byte(model, kRegionIndex) = 1;
    index_byte(model, kScreenIndex) = 1;
    index_byte(model, kActiveScreen) = 1;

    StatefulHandlers<State> on{model, std::make_shared<State>()};
    on.get(kDeviceRegion, get_region);
    on.set(kDeviceRegion, set_region);
    on.set(kDeleteDeviceRegion, delete_region);
    on.get(kScreen, get_screen);
    on.set(kScreen, set_screen);
    on.set(kDeleteScreen, delete_screen);
    on.set(kEditScreen, edit_screen);
    on.set(kActiveScreen, activate_screen);
    on.set(kCommit, commit);
}

}  // namespace virtual_pad
