// Device regions, screens and stored resources, as the pad's firmware answers them.
//
// Device regions are kept as whole per-region reports (C + 34 bytes, ID
// first) and screens as whole screen reports (80 bytes), each in a working
// copy that the writes change and a copy that the last saving commit kept.
// The indexes (0x96, 0xA0, 0x8C) and the active screen (0xAB) are stored
// images, so tests can read and set them by name; a read of a region or a
// screen moves its index on. Resources are stored by number; an upload is
// the chunks in order, complete once the announced size has arrived.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "field_macros.h"
#include "model_internal.h"

namespace virtual_pad {

namespace {

constexpr uint8_t kRegionIndex = 0x96, kDeviceRegion = 0x98, kDeleteDeviceRegion = 0x99, kScreenRegionInfo = 0xAA,
                  kScreenIndex = 0xA0, kScreen = 0xA2, kDeleteScreen = 0xA3, kEditScreen = 0xA4,
                  kActiveScreen = 0xAB, kCommit = 0xAC, kResourceIndex = 0x8C, kResourceInfo = 0x8D,
                  kResource = 0x8E, kDeleteResource = 0x8F, kAvailability = 0x90;
constexpr size_t kScreenLength = 80, kScreenEntries = 30, kScreenCount = 19, kScreenRegions = 20,
                 kScreenNext = 50, kScreenTimeout = 17;
constexpr size_t kResourceLength = 1045, kChunkData = 21, kChunkSize = 1024, kInfoLength = 20,
                 kAvailabilityLength = 18;
constexpr uint8_t kNoRegion = 255, kInvalidResource = 255;
constexpr uint8_t kDiscard = 0, kSave = 1, kFactoryDefaults = 90;
// What the pad can store of resources.
constexpr uint32_t kResourceCapacity = 64 * 1024;

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
void put_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

struct Resource {
  uint8_t type = 0, reserved1 = 0, reserved2 = 0;
  uint8_t reserved[6] = {};  // chunk bytes 13 to 18
  uint32_t size = 0, crc = 0;
  Bytes data;
};

struct State {
  std::vector<Bytes> regions, committed_regions;
  std::vector<Bytes> screens, committed_screens;
  std::map<uint8_t, Resource> resources;
  bool uploading = false;
  uint8_t upload_number = 0;
  Resource upload;
  size_t read_position = 0;  // of the resource at the resource index
};

size_t info_value(const PadModel& model, const char* field) {
  const std::string value = model.get_field(std::string("screen_region_info.") + field);
  return value.empty() ? 0 : std::stoul(value);
}

uint8_t& index_byte(PadModel& model, uint8_t id) {
  Bytes& image = model.images[id];
  image.resize(2, 0);
  image[0] = id;
  return image[1];
}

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
    if (k < old) std::copy(table[k].begin(), table[k].begin() + std::min(table[k].size(), fresh.size()), fresh.begin());
    table[k] = std::move(fresh);
  }
}

void shape_all(PadModel& model, State& state) {
  auto region = [&](uint8_t n) { return blank_region(model, n); };
  const size_t regions = info_value(model, "region_count"), screens = info_value(model, "screen_count");
  shape(state.regions, regions, region);
  shape(state.committed_regions, regions, region);
  shape(state.screens, screens, blank_screen);
  shape(state.committed_screens, screens, blank_screen);
}

long answer(uint8_t* buffer, size_t length, const Bytes& image) {
  const size_t count = std::min(length, image.size());
  std::memcpy(buffer, image.data(), count);
  return long(count);
}

// Report of a number that names no slot: the firmware ignores it.
bool in_range(size_t number, size_t count) { return number >= 1 && number <= count; }

// ---- device regions ------------------------------------------------------

long get_region(PadModel& model, State& state, uint8_t* buffer, size_t length) {
  shape_all(model, state);
  uint8_t& index = index_byte(model, kRegionIndex);
  const Bytes image = in_range(index, state.regions.size()) ? state.regions[index - 1] : blank_region(model, index);
  ++index;
  return answer(buffer, length, image);
}

long set_region(PadModel& model, State& state, const uint8_t* buffer, size_t length) {
  shape_all(model, state);
  const uint8_t number = length > 1 ? buffer[1] : 0;
  if (!in_range(number, state.regions.size())) return 0;
  Bytes& image = state.regions[number - 1];
  std::fill(image.begin(), image.end(), 0);
  std::copy(buffer, buffer + std::min(length, image.size()), image.begin());
  return 0;
}

long delete_region(PadModel& model, State& state, const uint8_t* buffer, size_t length) {
  shape_all(model, state);
  const uint8_t number = length > 1 ? buffer[1] : 0;
  if (in_range(number, state.regions.size())) state.regions[number - 1] = blank_region(model, number);
  return 0;
}

// ---- screens ---------------------------------------------------------------

long get_screen(PadModel& model, State& state, uint8_t* buffer, size_t length) {
  shape_all(model, state);
  uint8_t& index = index_byte(model, kScreenIndex);
  const Bytes image = in_range(index, state.screens.size()) ? state.screens[index - 1] : blank_screen(index);
  ++index;
  return answer(buffer, length, image);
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
    const size_t limit = std::min(kScreenEntries, info_value(model, "regions_per_screen"));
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

// ---- resources -------------------------------------------------------------

const Resource* current_resource(PadModel& model, const State& state) {
  auto it = state.resources.find(index_byte(model, kResourceIndex));
  return it == state.resources.end() ? nullptr : &it->second;
}

long set_resource_index(PadModel& model, State& state, const uint8_t* buffer, size_t length) {
  index_byte(model, kResourceIndex) = length > 1 ? buffer[1] : 0;
  state.read_position = 0;
  return 0;
}

// A chunk of another resource, or after a complete one, starts an upload.
long set_resource(PadModel& model, State& state, const uint8_t* buffer, size_t length) {
  if (length < kResourceLength) return -EINVAL;
  const uint8_t number = buffer[1];
  if (!in_range(number, info_value(model, "resource_count"))) return 0;
  if (!state.uploading || state.upload_number != number) {
    state.upload = Resource{};
    state.upload.type = buffer[2];
    state.upload.reserved1 = buffer[3];
    state.upload.reserved2 = buffer[4];
    state.upload.size = le32(buffer + 5);
    state.upload.crc = le32(buffer + 9);
    std::copy(buffer + 13, buffer + 19, state.upload.reserved);
    state.upload_number = number;
    state.uploading = true;
  }
  const size_t chunk = std::min<size_t>(buffer[19] | buffer[20] << 8, kChunkSize);
  const size_t wanted = std::min<size_t>(chunk, state.upload.size - state.upload.data.size());
  state.upload.data.insert(state.upload.data.end(), buffer + kChunkData, buffer + kChunkData + wanted);
  if (state.upload.data.size() >= state.upload.size) {
    state.resources[number] = std::move(state.upload);
    state.uploading = false;
  }
  return 0;
}

long get_resource(PadModel& model, State& state, uint8_t* buffer, size_t length) {
  Bytes image(kResourceLength, 0);
  image[0] = kResource;
  image[1] = index_byte(model, kResourceIndex);
  image[2] = kInvalidResource;
  if (const Resource* r = current_resource(model, state)) {
    image[2] = r->type;
    image[3] = r->reserved1;
    image[4] = r->reserved2;
    put_le32(&image[5], r->size);
    put_le32(&image[9], r->crc);
    std::copy(r->reserved, r->reserved + 6, &image[13]);
    const size_t chunk = std::min(kChunkSize, r->data.size() - std::min(state.read_position, r->data.size()));
    image[19] = uint8_t(chunk);
    image[20] = uint8_t(chunk >> 8);
    std::copy(r->data.begin() + long(state.read_position), r->data.begin() + long(state.read_position + chunk),
              &image[kChunkData]);
    state.read_position += chunk;
  }
  return answer(buffer, length, image);
}

long get_resource_info(PadModel& model, State& state, uint8_t* buffer, size_t length) {
  Bytes image(kInfoLength, 0);
  image[0] = kResourceInfo;
  image[1] = index_byte(model, kResourceIndex);
  image[2] = kInvalidResource;
  if (const Resource* r = current_resource(model, state)) {
    image[2] = r->type;
    image[3] = r->reserved1;
    put_le32(&image[4], r->size);
    put_le32(&image[8], r->crc);
  }
  return answer(buffer, length, image);
}

long delete_resource(PadModel&, State& state, const uint8_t* buffer, size_t length) {
  const uint8_t number = length > 1 ? buffer[1] : 0;
  state.resources.erase(number);
  if (state.uploading && state.upload_number == number) state.uploading = false;
  return 0;
}

long get_availability(PadModel&, State& state, uint8_t* buffer, size_t length) {
  uint32_t used = 0;
  for (const auto& entry : state.resources) used += entry.second.size;
  const uint32_t free_bytes = used >= kResourceCapacity ? 0 : kResourceCapacity - used;
  Bytes image(kAvailabilityLength, 0);
  image[0] = kAvailability;
  image[1] = free_bytes > 0;
  put_le32(&image[2], free_bytes);
  return answer(buffer, length, image);
}

}  // namespace

const std::vector<ReportTable>& screen_tables() {
  static const std::vector<ReportTable> tables = {
      {"screen_region_info", kScreenRegionInfo, 25,
       {VP_INT("screen_count", 1, 1), VP_INT("region_count", 2, 1), VP_INT("regions_per_screen", 3, 1),
        VP_INT("resource_count", 4, 1), VP_INT("caption_length", 5, 1), VP_INT("text_region_length", 6, 1),
        VP_INT("text_width", 7, 1), VP_INT("text_height", 8, 1), VP_RAW("reserved", 9, 16)}},
      {"region_index", kRegionIndex, 2, {VP_INT("index", 1, 1)}},
      {"screen_index", kScreenIndex, 2, {VP_INT("index", 1, 1)}},
      {"active_screen", kActiveScreen, 2, {VP_INT("screen", 1, 1)}},
      {"resource_index", kResourceIndex, 2, {VP_INT("index", 1, 1)}},
  };
  return tables;
}

void install_screen_reports(PadModel& model) {
  // 16 device regions, as the region list has; 8 screens of up to 30 regions; 16 resources.
  model.images[kScreenRegionInfo] = {kScreenRegionInfo, 8, 16, 30, 16, 20, 32, 40, 8, 0, 0, 0, 0, 0, 0, 0,
                                     0, 0, 0, 0, 0, 0, 0, 0, 0};
  index_byte(model, kRegionIndex) = 1;
  index_byte(model, kScreenIndex) = 1;
  index_byte(model, kActiveScreen) = 1;
  index_byte(model, kResourceIndex) = 1;

  auto state = std::make_shared<State>();
  auto on_get = [&model, state](uint8_t id, long (*handler)(PadModel&, State&, uint8_t*, size_t)) {
    model.get_handlers[id] = [state, handler](PadModel& m, uint8_t* b, size_t n) { return handler(m, *state, b, n); };
  };
  auto on_set = [&model, state](uint8_t id, long (*handler)(PadModel&, State&, const uint8_t*, size_t)) {
    model.set_handlers[id] = [state, handler](PadModel& m, const uint8_t* b, size_t n) {
      return handler(m, *state, b, n);
    };
  };
  on_get(kDeviceRegion, get_region);
  on_set(kDeviceRegion, set_region);
  on_set(kDeleteDeviceRegion, delete_region);
  on_get(kScreen, get_screen);
  on_set(kScreen, set_screen);
  on_set(kDeleteScreen, delete_screen);
  on_set(kEditScreen, edit_screen);
  on_set(kCommit, commit);
  on_set(kResourceIndex, set_resource_index);
  on_get(kResource, get_resource);
  on_set(kResource, set_resource);
  on_get(kResourceInfo, get_resource_info);
  on_set(kDeleteResource, delete_resource);
  on_get(kAvailability, get_availability);
}

}  // namespace virtual_pad
