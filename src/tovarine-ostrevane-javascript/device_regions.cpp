// Device: the region, screen and resource methods. Each is a thin layer over
// one library call (loops for whole resources and all device regions); the
// methods of one shape share one template below.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "convert_regions.h"
#include "device.h"
#include "device_methods.h"
#include "js_object.h"
#include "marshal.h"
#include "record_fields.h"
#include "tovarine/core.h"
#include "tovarine/display.h"
#include "tovarine/screens.h"

namespace tovarine_js {

namespace {

using Args = Nan::FunctionCallbackInfo<v8::Value>;

// Library records start all zero, union tails and caption terminators included.
template <typename Record>
Record Zeroed() {
    Record record;
    std::memset(&record, 0, sizeof record);
    return record;
}

bool ObjectArgument(const Args& info, const char* missing, const char* wrong, v8::Local<v8::Object>* out) {
    if (info.Length() < 1) return Refuse(missing);
    if (!info[0]->IsObject()) return Refuse(wrong);
    *out = info[0].As<v8::Object>();
    return true;
}

// A region, screen or resource number: its 32-bit value, then its low 8 bits.
bool ByteArgument(const Args& info, const char* missing, const char* wrong, uint8_t* out) {
    if (info.Length() < 1) return Refuse(missing);
    if (!info[0]->IsNumber()) return Refuse(wrong);
    *out = static_cast<uint8_t>(Nan::To<int32_t>(info[0]).FromJust());
    return true;
}

// ---- shapes ---------------------------------------------------------------------

// The region list as the library returns it, copied out of its allocation.
using RegionTable = std::vector<tovarine_device_region_info>;

v8::Local<v8::Value> RegionArray(const RegionTable& regions) {
    v8::Local<v8::Array> array = Nan::New<v8::Array>(static_cast<uint32_t>(regions.size()));
    for (uint32_t i = 0; i < regions.size(); ++i) Nan::Set(array, i, Device::convertRegion(&regions[i]));
    return array;
}

template <tovarine_device_region_info* (*get)(tovarine_device*)>
PadCallPtr GetRegionTable(const Args&, Device*) {
    return MakeCall<RegionTable>(
        [](tovarine_device* device, RegionTable& table) {
            tovarine_device_region_info* regions = get(device);
            if (!regions) return false;
            const uint32_t count = device->display_info.region_count;
            table.assign(regions, regions + count);
            tovarine_free_regions(regions);
            return true;
        },
        RegionArray);
}

template <int32_t (*get)(tovarine_device*)>
PadCallPtr GetIndex(const Args&, Device*) {
    return MakeCall<int32_t>(
        [](tovarine_device* device, int32_t& value) {
            value = get(device);
            return value >= 0;
        },
        [](const int32_t& value) -> v8::Local<v8::Value> { return Nan::New(value); });
}

// setRegionIndex and the other calls that take one number.
template <int (*call)(tovarine_device*, uint8_t)>
PadCallPtr SetByte(const Args& info, Device*) {
    uint8_t value = 0;
    if (!ByteArgument(info, "Missing required argument: index", "Argument 1 must be a number.", &value)) return nullptr;
    return MakeCall([value](tovarine_device* device) { return Succeeded(call(device, value)); });
}

template <typename Record, void (*read)(tovarine_device*, Record*), v8::Local<v8::Object> (*convert)(const Record&)>
PadCallPtr GetRecord(const Args&, Device*) {
    return MakeCall<Record>(
        [](tovarine_device* device, Record& record) {
            record = Zeroed<Record>();
            read(device, &record);
            return record.report_id != 0;
        },
        convert);
}

template <typename Record, bool (*parse)(v8::Local<v8::Object>, Record*), int (*call)(tovarine_device*, const Record*),
          const char* missing, const char* wrong>
PadCallPtr SetRecord(const Args& info, Device*) {
    v8::Local<v8::Object> source;
    if (!ObjectArgument(info, missing, wrong, &source)) return nullptr;
    Record record = Zeroed<Record>();
    if (!parse(source, &record)) return nullptr;
    return MakeCall([record](tovarine_device* device) { return Succeeded(call(device, &record)); });
}

constexpr char kRegionArgument[] = "Argument 1 must be an object containing a region.";
constexpr char kUpdateArgument[] = "Argument 1 must be an object containing region update settings.";
constexpr char kAnObject[] = "Argument 1 must be an object.";
constexpr char kMissingScreen[] = "Missing required argument: screen";
constexpr char kMissingParams[] = "Missing required argument: params";

// ---- device regions -------------------------------------------------------------

using DeviceRegions = std::vector<tovarine_hid_feature_region>;

bool ReadDeviceRegions(tovarine_device* device, DeviceRegions& regions) {
    auto counts = Zeroed<tovarine_hid_feature_screen_region_info>();
    tovarine_get_screen_region_info_ref(device, &counts);
    if (counts.report_id == 0) return false;
    // Each read moves the pad's region index on: start at the first region.
    if (!Succeeded(tovarine_set_region_idx(device, 1))) return false;
    for (uint32_t i = 0; i < counts.region_count; ++i) {
        auto region = Zeroed<tovarine_hid_feature_region>();
        tovarine_get_region_ref(device, &region);
        if (region.report_id == 0) return false;
        regions.push_back(region);
    }
    return true;
}

v8::Local<v8::Value> DeviceRegionArray(const DeviceRegions& regions) {
    v8::Local<v8::Array> array = Nan::New<v8::Array>(static_cast<uint32_t>(regions.size()));
    for (uint32_t i = 0; i < regions.size(); ++i) Nan::Set(array, i, DeviceRegionObject(regions[i]));
    return array;
}

// ---- resources ------------------------------------------------------------------

// A pad that keeps answering empty chunks before the announced size has
// arrived would keep the download reading for ever.
constexpr unsigned kEmptyChunkLimit = 16;

// The largest resource a Device reads or writes. A pad reports how much room
// it has left (resource availability), never how much it holds, and its
// size field is 32 bits wide: taken on trust, a pad's claim could keep a
// download reading chunks for 4 GiB and build a data array larger than V8
// can make, and an argument array as long could make the upload allocate as
// much. 16 MiB is far beyond what a pad with a 240 x 64 display keeps: a
// full-screen graphic at 24 bits per pixel is 46,134 bytes.
constexpr uint32_t kResourceSizeMax = 16u * 1024 * 1024;

struct DownloadedResource {
    tovarine_hid_feature_resource header;  // the first chunk
    std::vector<uint8_t> data;
};

bool ReadResource(tovarine_device* device, DownloadedResource& resource, std::string& reason) {
    auto chunk = Zeroed<tovarine_hid_feature_resource>();
    tovarine_get_resource_ref(device, &chunk);
    if (chunk.report_id == 0) return false;
    resource.header = chunk;
    std::vector<uint8_t>& data = resource.data;
    unsigned empty = 0;
    for (;;) {
        // The wire's 32-bit size, as each chunk announces it.
        const uint32_t size = static_cast<uint32_t>(chunk.size);
        if (size > kResourceSizeMax) {
            reason = "Resource read refused: the pad announces " + std::to_string(size) + " bytes, more than the " +
                     std::to_string(kResourceSizeMax) + " a resource can hold.";
            return false;
        }
        // The wire allows lengths beyond the chunk's 1024 data bytes.
        const size_t length = std::min<size_t>(chunk.chunk_length, TOVARINE_RESOURCE_CHUNK_SIZE);
        data.insert(data.end(), chunk.data, chunk.data + length);
        if (data.size() >= size) return true;
        empty = length == 0 ? empty + 1 : 0;
        if (empty == kEmptyChunkLimit) {
            reason = "Resource read stopped: the pad sent " + std::to_string(kEmptyChunkLimit) +
                     " empty chunks in a row after " + std::to_string(data.size()) + " of " + std::to_string(size) +
                     " bytes.";
            return false;
        }
        chunk = Zeroed<tovarine_hid_feature_resource>();
        tovarine_get_resource_ref(device, &chunk);
        if (chunk.report_id == 0) return false;
    }
}

v8::Local<v8::Value> ResourceObject(const DownloadedResource& resource) {
    v8::Local<v8::Object> object = ResourceHeaderObject(resource.header);
    SetProperty(object, "data", ByteArray(resource.data.data(), static_cast<uint32_t>(resource.data.size())));
    return object;
}

PadCallPtr UploadResource(const Args& info, Device*) {
    v8::Local<v8::Object> source;
    if (!ObjectArgument(info, "Missing required argument: resource", kAnObject, &source)) return nullptr;
    auto chunk = Zeroed<tovarine_hid_feature_resource>();
    if (!ReadResourceHeader(source, &chunk)) return nullptr;
    v8::Local<v8::Value> value;
    if (!Nan::Get(source, Key("data")).ToLocal(&value) || !value->IsArray()) {
        Refuse("Index data must be set and an array of dynamic length.");
        return nullptr;
    }
    v8::Local<v8::Array> array = value.As<v8::Array>();
    // An empty upload would send nothing, so it could not even tell that the
    // pad is closed, yet it would report success.
    if (array->Length() == 0) {
        Refuse("Index data must not be empty: a resource upload sends at least one chunk.");
        return nullptr;
    }
    // Before anything is allocated for the elements: a sparse array can be
    // 2^32 - 1 long.
    if (array->Length() > kResourceSizeMax) {
        const std::string message = "Index data holds " + std::to_string(array->Length()) +
                                    " elements, more than the " + std::to_string(kResourceSizeMax) +
                                    " bytes a resource can hold.";
        Refuse(message.c_str());
        return nullptr;
    }
    // Every element is checked before the first chunk goes out, so that a bad
    // argument leaves no partial upload in the pad.
    std::vector<uint8_t> bytes(array->Length());
    for (uint32_t i = 0; i < bytes.size(); ++i) {
        int32_t element = 0;
        if (!NumberElement(array, i, &element)) {
            Refuse("Detected a non-numeric value in data array.");
            return nullptr;
        }
        bytes[i] = static_cast<uint8_t>(element);
    }
    return MakeCall([chunk, bytes](tovarine_device* device) mutable {
        // Every chunk repeats the header; only its slice and length change.
        for (size_t offset = 0; offset < bytes.size(); offset += TOVARINE_RESOURCE_CHUNK_SIZE) {
            const size_t length = std::min<size_t>(TOVARINE_RESOURCE_CHUNK_SIZE, bytes.size() - offset);
            chunk.chunk_length = static_cast<uint16_t>(length);
            std::memset(chunk.data, 0, sizeof chunk.data);
            std::memcpy(chunk.data, bytes.data() + offset, length);
            if (!Succeeded(tovarine_set_resource(device, &chunk))) return false;
        }
        return true;
    });
}

using Info = tovarine_hid_feature_screen_region_info;
using Region = tovarine_hid_feature_region;
using Screen = tovarine_hid_feature_screen;
using Edit = tovarine_hid_feature_edit_screen;
using ResourceInfo = tovarine_hid_feature_resource_info;
using Availability = tovarine_hid_feature_resource_availability;

}  // namespace

// ---- region list ----------------------------------------------------------------

const PadMethod methods::getRegions{GetRegionTable<tovarine_get_regions>};
const PadMethod methods::getDefaultRegions{GetRegionTable<tovarine_get_default_regions>};

const PadMethod methods::deleteRegion{[](const Args& info, Device*) -> PadCallPtr {
    constexpr const char* wrong = "Argument 1 must be a number of a region to delete.";
    uint8_t number = 0;
    if (!ByteArgument(info, wrong, wrong, &number)) return nullptr;
    return MakeCall([number](tovarine_device* device) { return Succeeded(tovarine_delete_region(device, number)); });
}};

const PadMethod methods::setPrimaryRegion{[](const Args& info, Device*) -> PadCallPtr {
    constexpr const char* wrong = "Argument 1 must be a number of a region to set as primary.";
    uint8_t number = 0;
    if (!ByteArgument(info, wrong, wrong, &number)) return nullptr;
    tovarine_hid_feature_display_content content = Zeroed<tovarine_hid_feature_display_content>();
    content.primary_region = number;
    return MakeCall(
        [content](tovarine_device* device) { return Succeeded(tovarine_set_display_content(device, content)); });
}};

const PadMethod methods::setRegion{
    SetRecord<tovarine_device_region_info, ReadRegion, tovarine_set_region, kRegionArgument, kRegionArgument>};
const PadMethod methods::updateRegion{SetRecord<tovarine_hid_feature_region_update, ReadRegionUpdate,
                                                tovarine_update_region, kUpdateArgument, kUpdateArgument>};

const PadMethod methods::saveRegions{[](const Args& info, Device*) -> PadCallPtr {
    if (info.Length() < 1 || !info[0]->IsBoolean()) {
        Refuse("Argument 1 must be a boolean indiciating whether to save regions (true) or discard them (false).");
        return nullptr;
    }
    const uint8_t save = Nan::To<bool>(info[0]).FromJust() ? 1 : 0;
    return MakeCall([save](tovarine_device* device) { return Succeeded(tovarine_set_region_commit(device, save)); });
}};

// ---- device regions -------------------------------------------------------------

const PadMethod methods::getRegionIndex{GetIndex<tovarine_get_region_idx>};
const PadMethod methods::setRegionIndex{SetByte<tovarine_set_region_idx>};
const PadMethod methods::getDeviceRegion{GetRecord<Region, tovarine_get_region_ref, DeviceRegionObject>};
const PadMethod methods::getDeviceRegions{
    [](const Args&, Device*) { return MakeCall<DeviceRegions>(ReadDeviceRegions, DeviceRegionArray); }};
const PadMethod methods::setDeviceRegion{
    SetRecord<Region, ReadDeviceRegion, tovarine_set_region_contents, kRegionArgument, kRegionArgument>};
const PadMethod methods::deleteDeviceRegion{SetByte<tovarine_delete_device_region>};

// ---- screens --------------------------------------------------------------------

const PadMethod methods::getScreenIndex{GetIndex<tovarine_get_screen_idx>};
const PadMethod methods::setScreenIndex{SetByte<tovarine_set_screen_idx>};
const PadMethod methods::getScreen{GetRecord<Screen, tovarine_get_screen_ref, ScreenObject>};
const PadMethod methods::setScreen{SetRecord<Screen, ReadScreen, tovarine_set_screen, kMissingScreen, kAnObject>};
const PadMethod methods::deleteScreen{SetByte<tovarine_delete_screen>};
const PadMethod methods::modifyScreen{
    SetRecord<Edit, ReadScreenEdit, tovarine_set_edit_screen, kMissingParams, kAnObject>};
const PadMethod methods::getScreenRegionInfo{
    GetRecord<Info, tovarine_get_screen_region_info_ref, ScreenRegionInfoObject>};
const PadMethod methods::getActiveScreen{GetIndex<tovarine_get_active_screen>};
const PadMethod methods::setActiveScreen{SetByte<tovarine_set_active_screen>};

const PadMethod methods::saveScreensRegions{[](const Args& info, Device*) -> PadCallPtr {
    static const NamedValue actions[] = {{"DISCARD", TOVARINE_COMMIT_DISCARD},
                                         {"SAVE", TOVARINE_COMMIT_SAVE},
                                         {"FACTORY_DEFAULTS", TOVARINE_COMMIT_FACTORY_DEFAULTS}};
    if (info.Length() < 1) {
        Refuse("Missing required argument: action");
        return nullptr;
    }
    uint32_t action = 0;
    if (MatchChoice(info[0], actions, &action) != 1) {
        Refuse("Action must be set and a string: DISCARD, SAVE, or FACTORY_DEFAULTS.");
        return nullptr;
    }
    return MakeCall([action](tovarine_device* device) {
        return Succeeded(tovarine_set_screen_region_commit(device, static_cast<int32_t>(action)));
    });
}};

// ---- resources ------------------------------------------------------------------

const PadMethod methods::getResourceIndex{GetIndex<tovarine_get_resource_idx>};
const PadMethod methods::setResourceIndex{SetByte<tovarine_set_resource_idx>};
const PadMethod methods::getResourceInfo{GetRecord<ResourceInfo, tovarine_get_resource_info_ref, ResourceInfoObject>};
const PadMethod methods::getResourceAvailability{
    GetRecord<Availability, tovarine_get_resource_availability_ref, ResourceAvailabilityObject>};
const PadMethod methods::getResource{
    [](const Args&, Device*) { return MakeCall<DownloadedResource>(ReadResource, ResourceObject); }};
const PadMethod methods::setResource{UploadResource};
const PadMethod methods::deleteResource{SetByte<tovarine_delete_resource>};

}  // namespace tovarine_js
