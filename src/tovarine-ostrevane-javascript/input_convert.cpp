// Event objects for input reports (the region objects they carry are
// convert_regions.cpp's). Property names and their order are part of the
// API: applications and tests compare whole objects.
#include "convert_regions.h"
#include "device.h"
#include "js_object.h"

namespace tovarine_js {

namespace {

v8::Local<v8::Object> SampleInfo(const tovarine_sample_info& info) {
    v8::Local<v8::Object> object = Nan::New<v8::Object>();
    SetBool(object, "down", info.down != 0);
    SetInt(object, "dataSource", info.data_source);
    SetInt(object, "reserved1", info.reserved1);
    SetInt(object, "reserved2", info.reserved2);
    return object;
}

const char* CardFormatLabel(uint32_t format) {
    switch (format) {
    case 1: return "Financial";
    case 2: return "Identification";
    default: return "Unknown";
    }
}

const char* InputTypeLabel(uint8_t reportId) {
    switch (reportId) {
    case TOVARINE_INPUT_COORDINATE: return "Coordinate";
    case TOVARINE_INPUT_EXTENDED_COORDINATE: return "ExtendedCoordinate";
    case TOVARINE_INPUT_ADC_VALUES: return "AdcValues";
    case TOVARINE_INPUT_CARD_DATA: return "MagCardData";
    case TOVARINE_INPUT_DEBUG_COORDINATE: return "DebugCoordinate";
    case TOVARINE_INPUT_BUTTON_DOWN: return "ButtonDown";
    case TOVARINE_INPUT_BUTTON_MOVE: return "ButtonMove";
    case TOVARINE_INPUT_BUTTON_UP: return "ButtonUp";
    case TOVARINE_INPUT_BUTTON_PRESS: return "ButtonPress";
    default: return "Unknown";
    }
}

}  // namespace

const char* Device::getCardTrackStatusLabel(uint32_t status) {
    switch (status) {
    case TOVARINE_TRACK_VALID: return "Valid";
    case TOVARINE_TRACK_PARITY_ERROR: return "ParityError";
    case TOVARINE_TRACK_UNKNOWN_FORMAT: return "UnknownFormat";
    case TOVARINE_TRACK_CORRUPT: return "Corrupt";
    default: return "Unknown";
    }
}

v8::Local<v8::Object> Device::convertInputReport(const input_report_ref* queued) {
    Nan::EscapableHandleScope scope;
    const tovarine_input_report& report = queued->report;
    v8::Local<v8::Object> event = Nan::New<v8::Object>();
    SetText(event, "type", InputTypeLabel(report.report_id));
    switch (report.report_id) {
    case TOVARINE_INPUT_COORDINATE:
        SetInt(event, "x", report.coordinate.x);
        SetInt(event, "y", report.coordinate.y);
        SetProperty(event, "sampleInfo", SampleInfo(report.coordinate.sample_info));
        break;
    case TOVARINE_INPUT_EXTENDED_COORDINATE:
        SetInt(event, "x", report.coordinate.x);
        SetInt(event, "y", report.coordinate.y);
        SetInt(event, "region", report.coordinate.region);
        SetProperty(event, "sampleInfo", SampleInfo(report.coordinate.sample_info));
        break;
    case TOVARINE_INPUT_CARD_DATA:
        SetText(event, "format", CardFormatLabel(report.card.format));
        SetText(event, "track1Status", getCardTrackStatusLabel(report.card.track1_status));
        SetText(event, "track2Status", getCardTrackStatusLabel(report.card.track2_status));
        SetText(event, "track3Status", getCardTrackStatusLabel(report.card.track3_status));
        SetField(event, "track1", report.card.track1, TOVARINE_TRACK1_SIZE);
        SetField(event, "track2", report.card.track2, TOVARINE_TRACK2_SIZE);
        SetField(event, "track3", report.card.track3, TOVARINE_TRACK3_SIZE);
        break;
    case TOVARINE_INPUT_BUTTON_DOWN:
    case TOVARINE_INPUT_BUTTON_MOVE:
    case TOVARINE_INPUT_BUTTON_UP:
    case TOVARINE_INPUT_BUTTON_PRESS:
        SetInt(event, "x", report.button.x);
        SetInt(event, "y", report.button.y);
        if (report.button.region != nullptr)
            SetProperty(event, "region", convertRegion(report.button.region));
        else
            SetProperty(event, "region", Nan::Null());
        break;
    default:
        break;  // AdcValues and DebugCoordinate carry their type only
    }
    return scope.Escape(event);
}

v8::Local<v8::Object> Device::convertRegion(const tovarine_device_region_info* region) {
    return RegionObject(*region);
}

}  // namespace tovarine_js
