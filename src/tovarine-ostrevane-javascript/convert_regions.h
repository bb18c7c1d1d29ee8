// Region, screen and resource records <-> plain JavaScript objects, for the
// Device methods of device_regions.cpp. The readers take an argument object
// and a zeroed record; on the first bad key they throw its message and
// return false, and the caller returns without calling the library.
#pragma once

#include <nan.h>

#include "tovarine/regions.h"
#include "tovarine/screens.h"

namespace tovarine_js {

// Region list. RegionObject is the region object of getRegions and of
// button events (Device::convertRegion).
bool ReadRegion(v8::Local<v8::Object> source, tovarine_device_region_info* region);
v8::Local<v8::Object> RegionObject(const tovarine_device_region_info& region);
bool ReadRegionUpdate(v8::Local<v8::Object> source, tovarine_hid_feature_region_update* update);

// Device regions.
bool ReadDeviceRegion(v8::Local<v8::Object> source, tovarine_hid_feature_region* region);
v8::Local<v8::Object> DeviceRegionObject(const tovarine_hid_feature_region& region);
v8::Local<v8::Object> ScreenRegionInfoObject(const tovarine_hid_feature_screen_region_info& info);

// Screens (convert_screens.cpp).
bool ReadScreen(v8::Local<v8::Object> source, tovarine_hid_feature_screen* screen);
bool ReadScreenEdit(v8::Local<v8::Object> source, tovarine_hid_feature_edit_screen* edit);
v8::Local<v8::Object> ScreenObject(const tovarine_hid_feature_screen& screen);

// Resources (convert_screens.cpp). A resource object is its header keys
// (number to reserved8) followed by data, which the caller adds.
bool ReadResourceHeader(v8::Local<v8::Object> source, tovarine_hid_feature_resource* chunk);
v8::Local<v8::Object> ResourceHeaderObject(const tovarine_hid_feature_resource& chunk);
v8::Local<v8::Object> ResourceInfoObject(const tovarine_hid_feature_resource_info& info);
v8::Local<v8::Object> ResourceAvailabilityObject(const tovarine_hid_feature_resource_availability& availability);

}  // namespace tovarine_js
