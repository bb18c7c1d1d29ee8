// Event objects for input reports (the region objects they carry are
// convert_regions.cpp's). Property names and their order are part of the
// API: applications and tests compare whole objects.
//
// Pen samples come at up to hundreds per second per pad, so their events
// are built by object literals (js_helpers.h): setting the keys one by one
// from native code costs several times as much. The rarer kinds (card
// swipes, button events, diagnostics) are built natively.
#include "input_convert.h"

#include "convert_regions.h"
#include "device.h"
#include "js_helpers.h"
#include "js_object.h"

namespace tovarine_js {

namespace {

// The event object helper `which` builds from `argv`; empty when JavaScript
// can no longer run.
template <int N>
v8::Local<v8::Object> Build(JsHelper which, v8::Local<v8::Value> (&argv)[N]) {
    v8::Local<v8::Value> object;
    if (!CallJsHelper(which, N, argv).ToLocal(&object) || !object->IsObject()) return v8::Local<v8::Object>();
    return object.As<v8::Object>();
}

v8::Local<v8::Object> PenSample(const tovarine_input_report& report) {
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    const tovarine_input_coordinate& sample = report.coordinate;
    const tovarine_sample_info& info = sample.sample_info;
    v8::Local<v8::Value> x = v8::Integer::New(isolate, sample.x);
    v8::Local<v8::Value> y = v8::Integer::New(isolate, sample.y);
    v8::Local<v8::Value> down = v8::Boolean::New(isolate, info.down != 0);
    v8::Local<v8::Value> dataSource = v8::Integer::New(isolate, info.data_source);
    v8::Local<v8::Value> reserved1 = v8::Integer::New(isolate, info.reserved1);
    v8::Local<v8::Value> reserved2 = v8::Integer::New(isolate, info.reserved2);
    if (report.report_id == TOVARINE_INPUT_COORDINATE) {
        v8::Local<v8::Value> argv[] = {x, y, down, dataSource, reserved1, reserved2};
        return Build(JsHelper::kCoordinateEvent, argv);
    }
    v8::Local<v8::Value> argv[] = {x,         y,        v8::Integer::New(isolate, sample.region), down, dataSource,
                                   reserved1, reserved2};
    return Build(JsHelper::kExtendedCoordinateEvent, argv);
}

// Host time: the reader's stamps are uv_hrtime() nanoseconds; performance.now()
// is uv_hrtime() in milliseconds less the process's time origin, which this
// estimates from the narrowest of a few readings taken around a call of it.
double hostClockOriginMs = 0;
bool hostClockStarted = false;

bool PerformanceNow(v8::Local<v8::Context> context, v8::Local<v8::Object> performance, v8::Local<v8::Function> now,
                    double* ms) {
    v8::Local<v8::Value> value;
    if (!now->Call(context, performance, 0, nullptr).ToLocal(&value) || !value->IsNumber()) return false;
    *ms = value.As<v8::Number>()->Value();
    return true;
}

}  // namespace

void StartHostClock() {
    if (hostClockStarted) return;
    hostClockStarted = true;
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    Nan::TryCatch tryCatch;
    v8::Local<v8::Value> performance;
    v8::Local<v8::Value> now;
    if (!context->Global()->Get(context, Key("performance")).ToLocal(&performance) || !performance->IsObject() ||
        !performance.As<v8::Object>()->Get(context, Key("now")).ToLocal(&now) || !now->IsFunction())
        return;  // no performance.now() to follow: the origin stays 0
    uint64_t narrowest = UINT64_MAX;
    for (int i = 0; i < 5; ++i) {
        const uint64_t before = MonotonicNanoseconds();
        double ms = 0;
        if (!PerformanceNow(context, performance.As<v8::Object>(), now.As<v8::Function>(), &ms)) return;
        const uint64_t after = MonotonicNanoseconds();
        if (after - before < narrowest) {
            narrowest = after - before;
            hostClockOriginMs = (static_cast<double>(before) + static_cast<double>(after - before) / 2) / 1e6 - ms;
        }
    }
}

v8::Local<v8::Value> InputDetails(uint64_t readTime) {
    v8::Local<v8::Value> argv[] = {
        v8::Number::New(v8::Isolate::GetCurrent(), static_cast<double>(readTime) / 1e6 - hostClockOriginMs)};
    v8::Local<v8::Object> details = Build(JsHelper::kInputDetails, argv);
    if (details.IsEmpty()) return v8::Local<v8::Value>();
    return details;
}

namespace {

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
    if (report.report_id == TOVARINE_INPUT_COORDINATE || report.report_id == TOVARINE_INPUT_EXTENDED_COORDINATE)
        return scope.Escape(PenSample(report));
    v8::Local<v8::Object> event = Nan::New<v8::Object>();
    SetText(event, "type", InputTypeLabel(report.report_id));
    switch (report.report_id) {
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
        default: break;  // AdcValues and DebugCoordinate carry their type only
    }
    return scope.Escape(event);
}

v8::Local<v8::Object> Device::convertRegion(const tovarine_device_region_info* region) { return RegionObject(*region); }

}  // namespace tovarine_js
