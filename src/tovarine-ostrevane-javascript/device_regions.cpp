// Device: the region, screen and resource methods. Each is a thin layer over
// one library call (two loops for whole resources and all device regions);
// the methods of one shape share one template below.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "convert_regions.h"
#include "device.h"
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

bool Succeeded(int result) {
    if (result == 1) return true;
    ThrowLastError();
    return false;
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

template <tovarine_device_region_info* (*get)(tovarine_device*)>
void GetRegionTable(const Args& info) {
    Device* self = Device::Receiver(info);
    if (!self) return;
    tovarine_device_region_info* regions = get(self->record());
    if (!regions) {
        ThrowLastError();
        return;
    }
    const uint32_t count = self->record()->display_info.region_count;
    v8::Local<v8::Array> array = Nan::New<v8::Array>(count);
    for (uint32_t i = 0; i < count; ++i) Nan::Set(array, i, Device::convertRegion(&regions[i]));
    tovarine_free_regions(regions);
    info.GetReturnValue().Set(array);
}

template <int32_t (*get)(tovarine_device*)>
void GetIndex(const Args& info) {
    Device* self = Device::Receiver(info);
    if (!self) return;
    const int32_t value = get(self->record());
    if (value < 0) {
        ThrowLastError();
        return;
    }
    info.GetReturnValue().Set(value);
}

// setRegionIndex and the other calls that take one number.
template <int (*call)(tovarine_device*, uint8_t)>
void SetByte(const Args& info) {
    Device* self = Device::Receiver(info);
    uint8_t value = 0;
    if (!self || !ByteArgument(info, "Missing required argument: index", "Argument 1 must be a number.", &value))
        return;
    Succeeded(call(self->record(), value));
}

template <typename Record, void (*read)(tovarine_device*, Record*), v8::Local<v8::Object> (*convert)(const Record&)>
void GetRecord(const Args& info) {
    Device* self = Device::Receiver(info);
    if (!self) return;
    Record record = Zeroed<Record>();
    read(self->record(), &record);
    if (record.report_id == 0) {
        ThrowLastError();
        return;
    }
    info.GetReturnValue().Set(convert(record));
}

template <typename Record, bool (*parse)(v8::Local<v8::Object>, Record*), int (*call)(tovarine_device*, const Record*),
          const char* missing, const char* wrong>
void SetRecord(const Args& info) {
    Device* self = Device::Receiver(info);
    v8::Local<v8::Object> source;
    if (!self || !ObjectArgument(info, missing, wrong, &source)) return;
    Record record = Zeroed<Record>();
    if (!parse(source, &record)) return;
    Succeeded(call(self->record(), &record));
}

constexpr char kRegionArgument[] = "Argument 1 must be an object containing a region.";
constexpr char kUpdateArgument[] = "Argument 1 must be an object containing region update settings.";
constexpr char kAnObject[] = "Argument 1 must be an object.";
constexpr char kMissingScreen[] = "Missing required argument: screen";
constexpr char kMissingParams[] = "Missing required argument: params";

// ---- region list ----------------------------------------------------------------

void DeleteRegion(const Args& info) {
    Device* self = Device::Receiver(info);
    constexpr const char* wrong = "Argument 1 must be a number of a region to delete.";
    uint8_t number = 0;
    if (!self || !ByteArgument(info, wrong, wrong, &number)) return;
    Succeeded(tovarine_delete_region(self->record(), number));
}

void SetPrimaryRegion(const Args& info) {
    Device* self = Device::Receiver(info);
    constexpr const char* wrong = "Argument 1 must be a number of a region to set as primary.";
    uint8_t number = 0;
    if (!self || !ByteArgument(info, wrong, wrong, &number)) return;
    tovarine_hid_feature_display_content content = Zeroed<tovarine_hid_feature_display_content>();
    content.primary_region = number;
    Succeeded(tovarine_set_display_content(self->record(), content));
}

void SaveRegions(const Args& info) {
    Device* self = Device::Receiver(info);
    if (!self) return;
    if (info.Length() < 1 || !info[0]->IsBoolean()) {
        Refuse("Argument 1 must be a boolean indiciating whether to save regions (true) or discard them (false).");
        return;
    }
    Succeeded(tovarine_set_region_commit(self->record(), Nan::To<bool>(info[0]).FromJust() ? 1 : 0));
}

// ---- device regions -------------------------------------------------------------

void GetDeviceRegions(const Args& info) {
    Device* self = Device::Receiver(info);
    if (!self) return;
    tovarine_device* device = self->record();
    auto counts = Zeroed<tovarine_hid_feature_screen_region_info>();
    tovarine_get_screen_region_info_ref(device, &counts);
    if (counts.report_id == 0) {
        ThrowLastError();
        return;
    }
    // Each read moves the pad's region index on: start at the first region.
    if (!Succeeded(tovarine_set_region_idx(device, 1))) return;
    v8::Local<v8::Array> array = Nan::New<v8::Array>(counts.region_count);
    for (uint32_t i = 0; i < counts.region_count; ++i) {
        auto region = Zeroed<tovarine_hid_feature_region>();
        tovarine_get_region_ref(device, &region);
        if (region.report_id == 0) {
            ThrowLastError();
            return;
        }
        Nan::Set(array, i, DeviceRegionObject(region));
    }
    info.GetReturnValue().Set(array);
}

// ---- screens --------------------------------------------------------------------

void SaveScreensRegions(const Args& info) {
    static const NamedValue actions[] = {{"DISCARD", TOVARINE_COMMIT_DISCARD},
                                         {"SAVE", TOVARINE_COMMIT_SAVE},
                                         {"FACTORY_DEFAULTS", TOVARINE_COMMIT_FACTORY_DEFAULTS}};
    Device* self = Device::Receiver(info);
    if (!self) return;
    if (info.Length() < 1) {
        Refuse("Missing required argument: action");
        return;
    }
    uint32_t action = 0;
    if (MatchChoice(info[0], actions, &action) != 1) {
        Refuse("Action must be set and a string: DISCARD, SAVE, or FACTORY_DEFAULTS.");
        return;
    }
    Succeeded(tovarine_set_screen_region_commit(self->record(), static_cast<int32_t>(action)));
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

void GetResource(const Args& info) {
    Device* self = Device::Receiver(info);
    if (!self) return;
    tovarine_device* device = self->record();
    auto chunk = Zeroed<tovarine_hid_feature_resource>();
    tovarine_get_resource_ref(device, &chunk);
    if (chunk.report_id == 0) {
        ThrowLastError();
        return;
    }
    v8::Local<v8::Object> resource = ResourceHeaderObject(chunk);
    std::vector<uint8_t> data;
    unsigned empty = 0;
    for (;;) {
        // The wire's 32-bit size, as each chunk announces it.
        const uint32_t size = static_cast<uint32_t>(chunk.size);
        if (size > kResourceSizeMax) {
            const std::string message = "Resource read refused: the pad announces " + std::to_string(size) +
                                        " bytes, more than the " + std::to_string(kResourceSizeMax) +
                                        " a resource can hold.";
            Refuse(message.c_str());
            return;
        }
        // The wire allows lengths beyond the chunk's 1024 data bytes.
        const size_t length = std::min<size_t>(chunk.chunk_length, TOVARINE_RESOURCE_CHUNK_SIZE);
        data.insert(data.end(), chunk.data, chunk.data + length);
        if (data.size() >= size) break;
        empty = length == 0 ? empty + 1 : 0;
        if (empty == kEmptyChunkLimit) {
            const std::string message = "Resource read stopped: the pad sent " + std::to_string(kEmptyChunkLimit) +
                                        " empty chunks in a row after " + std::to_string(data.size()) + " of " +
                                        std::to_string(size) + " bytes.";
            Refuse(message.c_str());
            return;
        }
        chunk = Zeroed<tovarine_hid_feature_resource>();
        tovarine_get_resource_ref(device, &chunk);
        if (chunk.report_id == 0) {
            ThrowLastError();
            return;
        }
    }
    SetProperty(resource, "data", ByteArray(data.data(), static_cast<uint32_t>(data.size())));
    info.GetReturnValue().Set(resource);
}

void SetResource(const Args& info) {
    Device* self = Device::Receiver(info);
    v8::Local<v8::Object> source;
    if (!self || !ObjectArgument(info, "Missing required argument: resource", kAnObject, &source)) return;
    auto chunk = Zeroed<tovarine_hid_feature_resource>();
    if (!ReadResourceHeader(source, &chunk)) return;
    v8::Local<v8::Value> value;
    if (!Nan::Get(source, Key("data")).ToLocal(&value) || !value->IsArray()) {
        Refuse("Index data must be set and an array of dynamic length.");
        return;
    }
    v8::Local<v8::Array> array = value.As<v8::Array>();
    // An empty upload would send nothing, so it could not even tell that the
    // pad is closed, yet it would report success.
    if (array->Length() == 0) {
        Refuse("Index data must not be empty: a resource upload sends at least one chunk.");
        return;
    }
    // Before anything is allocated for the elements: a sparse array can be
    // 2^32 - 1 long.
    if (array->Length() > kResourceSizeMax) {
        const std::string message = "Index data holds " + std::to_string(array->Length()) +
                                    " elements, more than the " + std::to_string(kResourceSizeMax) +
                                    " bytes a resource can hold.";
        Refuse(message.c_str());
        return;
    }
    // Every element is checked before the first chunk goes out, so that a bad
    // argument leaves no partial upload in the pad.
    std::vector<uint8_t> bytes(array->Length());
    for (uint32_t i = 0; i < bytes.size(); ++i) {
        int32_t element = 0;
        if (!NumberElement(array, i, &element)) {
            Refuse("Detected a non-numeric value in data array.");
            return;
        }
        bytes[i] = static_cast<uint8_t>(element);
    }
    // Every chunk repeats the header; only its slice and length change.
    for (size_t offset = 0; offset < bytes.size(); offset += TOVARINE_RESOURCE_CHUNK_SIZE) {
        const size_t length = std::min<size_t>(TOVARINE_RESOURCE_CHUNK_SIZE, bytes.size() - offset);
        chunk.chunk_length = static_cast<uint16_t>(length);
        std::memset(chunk.data, 0, sizeof chunk.data);
        std::memcpy(chunk.data, bytes.data() + offset, length);
        if (!Succeeded(tovarine_set_resource(self->record(), &chunk))) return;
    }
}

}  // namespace

void Device::RegisterRegionMethods(MethodTable& methods) {
    using Info = tovarine_hid_feature_screen_region_info;
    using Region = tovarine_hid_feature_region;
    using Screen = tovarine_hid_feature_screen;
    using Edit = tovarine_hid_feature_edit_screen;
    using ResourceInfo = tovarine_hid_feature_resource_info;
    using Availability = tovarine_hid_feature_resource_availability;
    AddMethod(methods, "getRegions", GetRegionTable<tovarine_get_regions>);
    AddMethod(methods, "getDefaultRegions", GetRegionTable<tovarine_get_default_regions>);
    AddMethod(methods, "deleteRegion", DeleteRegion);
    AddMethod(methods, "setPrimaryRegion", SetPrimaryRegion);
    AddMethod(
        methods, "setRegion",
        SetRecord<tovarine_device_region_info, ReadRegion, tovarine_set_region, kRegionArgument, kRegionArgument>);
    AddMethod(methods, "updateRegion",
              SetRecord<tovarine_hid_feature_region_update, ReadRegionUpdate, tovarine_update_region,
              kUpdateArgument, kUpdateArgument>);
    AddMethod(methods, "saveRegions", SaveRegions);
    AddMethod(methods, "getResourceIndex", GetIndex<tovarine_get_resource_idx>);
    AddMethod(methods, "setResourceIndex", SetByte<tovarine_set_resource_idx>);
    AddMethod(methods, "getResourceInfo",
              GetRecord<ResourceInfo, tovarine_get_resource_info_ref, ResourceInfoObject>);
    AddMethod(
        methods, "getResourceAvailability",
        GetRecord<Availability, tovarine_get_resource_availability_ref, ResourceAvailabilityObject>);
    AddMethod(methods, "getResource", GetResource);
    AddMethod(methods, "setResource", SetResource);
    AddMethod(methods, "deleteResource", SetByte<tovarine_delete_resource>);
    AddMethod(methods, "getRegionIndex", GetIndex<tovarine_get_region_idx>);
    AddMethod(methods, "setRegionIndex", SetByte<tovarine_set_region_idx>);
    AddMethod(methods, "getDeviceRegion", GetRecord<Region, tovarine_get_region_ref, DeviceRegionObject>);
    AddMethod(methods, "getDeviceRegions", GetDeviceRegions);
    AddMethod(
        methods, "setDeviceRegion",
        SetRecord<Region, ReadDeviceRegion, tovarine_set_region_contents, kRegionArgument, kRegionArgument>);
    AddMethod(methods, "deleteDeviceRegion", SetByte<tovarine_delete_device_region>);
    AddMethod(methods, "getScreenIndex", GetIndex<tovarine_get_screen_idx>);
    AddMethod(methods, "setScreenIndex", SetByte<tovarine_set_screen_idx>);
    AddMethod(methods, "getScreen", GetRecord<Screen, tovarine_get_screen_ref, ScreenObject>);
    AddMethod(methods, "setScreen",
              SetRecord<Screen, ReadScreen, tovarine_set_screen, kMissingScreen, kAnObject>);
    AddMethod(methods, "deleteScreen", SetByte<tovarine_delete_screen>);
    AddMethod(methods, "modifyScreen",
              SetRecord<Edit, ReadScreenEdit, tovarine_set_edit_screen, kMissingParams, kAnObject>);
    AddMethod(methods, "getScreenRegionInfo",
              GetRecord<Info, tovarine_get_screen_region_info_ref, ScreenRegionInfoObject>);
    AddMethod(methods, "getActiveScreen", GetIndex<tovarine_get_active_screen>);
    AddMethod(methods, "setActiveScreen", SetByte<tovarine_set_active_screen>);
    AddMethod(methods, "saveScreensRegions", SaveScreensRegions);
}

}  // namespace tovarine_js
