// Stored resources (graphics and texts that regions name by number), as the
// pad's firmware keeps them. Resources are stored by number; an upload is the
// chunks of one number in order, complete once the announced size has
// arrived. The resource index (0x8C) is a stored image, so tests can read and
// set it by name.
#include <algorithm>
#include <cerrno>
#include <map>

#include "field_macros.h"
#include "model_internal.h"

namespace virtual_pad {

namespace {

constexpr uint8_t kResourceIndex = 0x8C, kResourceInfo = 0x8D, kResource = 0x8E, kDeleteResource = 0x8F,
                  kAvailability = 0x90;
// A resource report is 21 header bytes plus 1024 data bytes, 1045 in all, whatever part of the
// data is used.
constexpr size_t kResourceLength = 1045, kChunkData = 21, kChunkSize = 1024, kInfoLength = 20, kAvailabilityLength = 18;
constexpr uint8_t kInvalidResource = 255;
// What the pad can store of resources.
constexpr uint32_t kResourceCapacity = 64 * 1024;

// The top byte is widened before the shift, since a value of 0x80 or more would otherwise shift
// into the sign bit of an int.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
void put_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// `size` is what the uploader announced and `data` what has arrived; they agree once the upload is
// complete. The checksum is kept and handed back as sent, without being compared with the data.
struct Resource {
    uint8_t type = 0, reserved1 = 0, reserved2 = 0;
    uint8_t reserved[6] = {};  // chunk bytes 13 to 18
    uint32_t size = 0, crc = 0;
    Bytes data;
};

// An upload is held apart from `resources` until its last byte is in, so reads get the previous
// resource of that number until then.
struct State {
    std::map<uint8_t, Resource> resources;
    bool uploading = false;
    uint8_t upload_number = 0;
    Resource upload;
    size_t read_position = 0;  // of the resource at the resource index
};

// Null when nothing is stored under the current index. The pointer leads into the map, so it must
// not be kept across a delete.
const Resource* current_resource(PadModel& model, const State& state) {
    auto it = state.resources.find(index_byte(model, kResourceIndex));
    return it == state.resources.end() ? nullptr : &it->second;
}

long set_resource_index(PadModel& model, State& state, const uint8_t* buffer, size_t length) {
    index_byte(model, kResourceIndex) = length > 1 ? buffer[1] : 0;
    // Writing the index rewinds the read even when the number stays the same, which is how a host
    // reads a resource again from its start.
    state.read_position = 0;
    return 0;
}

// A chunk of another resource, or after a complete one, starts an upload.
long set_resource(PadModel& model, State& state, const uint8_t* buffer, size_t length) {
    // Demanding the full length keeps the header reads and the largest chunk, buffer[21] to
    // buffer[1044], inside the buffer.
    if (length < kResourceLength) return -EINVAL;
    const uint8_t number = buffer[1];
    if (!in_range(number, screen_region_info(model, "resource_count"))) return 0;
    // The header counts only in the first chunk; type, size and checksum in later chunks of the
    // same number are ignored. Switching numbers midway throws the unfinished upload away.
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
    // Takes no more than is still missing, so the data never passes the announced size and the
    // subtraction cannot wrap. With 1500 bytes announced, the first full chunk gives 1024 and the
    // second 476, even if it claims 1024.
    const size_t wanted = std::min<size_t>(chunk, state.upload.size - state.upload.data.size());
    state.upload.data.insert(state.upload.data.end(), buffer + kChunkData, buffer + kChunkData + wanted);
    // An announced size of 0 is complete with its first chunk and stores an empty resource.
    if (state.upload.data.size() >= state.upload.size) {
        state.resources[number] = std::move(state.upload);
        // Has to follow the move: it makes the next chunk, even one of the same number, begin with
        // a fresh Resource.
        state.uploading = false;
    }
    return 0;
}

// A report about the resource at the resource index: its number, then its
// type (255 when there is none).
Bytes resource_answer(PadModel& model, uint8_t id, size_t length) {
    Bytes image(length, 0);
    image[0] = id;
    image[1] = index_byte(model, kResourceIndex);
    // Stays in place when no resource is found, so the host gets a full-length answer of type 255
    // with zeros after it, not an error.
    image[2] = kInvalidResource;
    return image;
}

long get_resource(PadModel& model, State& state, uint8_t* buffer, size_t length) {
    Bytes image = resource_answer(model, kResource, kResourceLength);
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
        // Each read moves on, so repeated reads walk through the data: 1500 bytes come as 1024,
        // then 476, then chunks of length 0 until the index is written again.
        state.read_position += chunk;
    }
    return answer_image(buffer, length, image);
}

// This layout has no second reserved byte, so size and checksum sit one byte earlier than in the
// resource report. Asking for it leaves the read position alone.
long get_resource_info(PadModel& model, State& state, uint8_t* buffer, size_t length) {
    Bytes image = resource_answer(model, kResourceInfo, kInfoLength);
    if (const Resource* r = current_resource(model, state)) {
        image[2] = r->type;
        image[3] = r->reserved1;
        put_le32(&image[4], r->size);
        put_le32(&image[8], r->crc);
    }
    return answer_image(buffer, length, image);
}

long delete_resource(PadModel&, State& state, const uint8_t* buffer, size_t length) {
    const uint8_t number = length > 1 ? buffer[1] : 0;
    state.resources.erase(number);
    // Drops a half-finished upload of that number as well; its next chunk then counts as a first
    // one and its header is read. Deleting a number that is not stored changes nothing.
    if (state.uploading && state.upload_number == number) state.uploading = false;
    return 0;
}

long get_availability(PadModel&, State& state, uint8_t* buffer, size_t length) {
    uint32_t used = 0;
    // Counts complete resources only; an upload in progress takes no space until it is stored.
    for (const auto& entry : state.resources) used += entry.second.size;
    // Tested first because the unsigned subtraction would wrap when more than the capacity is
    // used. With 60000 bytes stored, 65536 - 60000 = 5536 are reported free.
    const uint32_t free_bytes = used >= kResourceCapacity ? 0 : kResourceCapacity - used;
    Bytes image(kAvailabilityLength, 0);
    image[0] = kAvailability;
    image[1] = free_bytes > 0;
    put_le32(&image[2], free_bytes);
    return answer_image(buffer, length, image);
}

}  // namespace

const std::vector<ReportTable>& resource_tables() {
    static const std::vector<ReportTable> tables = {
        {"resource_index", kResourceIndex, 2, {VP_INT("index", 1, 1)}},
    };
    return tables;
}

void install_resource_reports(PadModel& model) {
    index_byte(model, kResourceIndex) = 1;
    // One State is made per call and shared by the handlers below, so an index write, an upload
    // and a delete act on the same resources that the reads see.
    StatefulHandlers<State> on{model, std::make_shared<State>()};
    on.set(kResourceIndex, set_resource_index);
    on.get(kResource, get_resource);
    on.set(kResource, set_resource);
    on.get(kResourceInfo, get_resource_info);
    on.set(kDeleteResource, delete_resource);
    on.get(kAvailability, get_availability);
}

}  // namespace virtual_pad
