// Device: the drawing methods. Text goes to the library as its UTF-8 bytes,
// which the library turns back into code points.
#include <cmath>
#include <cstring>
#include <string>

#include "device.h"
#include "device_methods.h"
#include "marshal.h"
#include "record_fields.h"
#include "tovarine/display.h"

namespace tovarine_js {

namespace {

// Room for 2047 bytes of UTF-8 and the zero byte the library stops at.
constexpr size_t kTextBufferSize = 2048;

struct TextBuffer {
    char bytes[kTextBufferSize] = {};
};

// `value` must already be known to be a string.
void WriteText(v8::Local<v8::Value> value, TextBuffer* buffer) {
    size_t written = 0;
    MarshalText(Nan::MaybeLocal<v8::Value>(value), buffer->bytes, kTextBufferSize - 1, "", &written);
}

const NamedValue kAlignments[] = {
    {"LEFT", TOVARINE_TEXT_ALIGN_LEFT},
    {"RIGHT", TOVARINE_TEXT_ALIGN_RIGHT},
    {"CENTER", TOVARINE_TEXT_ALIGN_CENTER},
};

// The argument checks of drawText, in the order that decides the message.
bool CheckDrawArguments(const Nan::FunctionCallbackInfo<v8::Value>& info) {
    if (info.Length() < 3) return Refuse("Missing required argument: text, x, y, [alignment], [invert]");
    if (!info[0]->IsString()) return Refuse("Argument 1 must be a string.");
    if (!info[1]->IsNumber()) return Refuse("Argument 2 must be a number.");
    if (!info[2]->IsNumber()) return Refuse("Argument 3 must be a number.");
    if (info.Length() >= 4 && !info[3]->IsString())
        return Refuse("Argument 4 must be a string containing an alignment: LEFT, RIGHT, CENTER.");
    if (info.Length() >= 5 && !info[4]->IsBoolean()) return Refuse("Argument 5 must be a boolean.");
    return true;
}

// Measuring uses the pad's font only: it stays on the JavaScript thread in both APIs.
template <unsigned (*Measure)(tovarine_device*, const char*)>
void MeasureText(const Nan::FunctionCallbackInfo<v8::Value>& info) {
    Device* self = Device::Receiver(info);
    if (self == nullptr) return;
    if (info.Length() < 1 || !info[0]->IsString()) {
        Refuse("Argument 1 must be a string.");
        return;
    }
    TextBuffer text;
    WriteText(info[0], &text);
    info.GetReturnValue().Set(Nan::New<v8::Uint32>(Measure(self->record(), text.bytes)));
}

using Chunk = tovarine_hid_feature_display_chunk;
const Field kChunkFields[] = {
    TOVARINE_JS_FIELD(Chunk, "x", Integer, x),
    TOVARINE_JS_FIELD(Chunk, "y", Integer, y),
    TOVARINE_JS_FIELD(Chunk, "width", Integer, width),
    TOVARINE_JS_FIELD(Chunk, "height", Integer, height),
    TOVARINE_JS_FIELD(Chunk, "bitsPerPixel", Integer, bits_per_pixel),
};

constexpr const char* kFontArgument = "Argument 1 must be null or an object with a file or a family, and a size.";
constexpr const char* kFontFile = "Index file must be a string naming a font file.";
constexpr const char* kFontFamily = "Index family must be a string naming an installed font family.";
constexpr const char* kFontSize = "Index size must be a whole number of pixels per em from 4 to 255.";

// The font setTextFont selects, as plain data for the library call.
struct FontChoice {
    bool builtIn = true;
    bool byFile = false;
    std::string name;
    int size = 0;
};

// A string property that may be absent: false after throwing `message` when
// it is present but not a string.
bool OptionalString(v8::Local<v8::Object> object, const char* key, const char* message, bool* present,
                    std::string* out) {
    v8::Local<v8::Value> value;
    // A property whose read throws is refused like a wrong one, as the other setters do.
    if (!Nan::Get(object, Nan::New(key).ToLocalChecked()).ToLocal(&value)) return Refuse(message);
    *present = !value->IsUndefined();
    if (!*present) return true;
    if (!value->IsString()) return Refuse(message);
    Nan::Utf8String text(value);
    out->assign(*text, static_cast<size_t>(text.length()));
    return true;
}

bool ReadFontChoice(const Arguments& info, FontChoice* choice) {
    if (info.Length() < 1 || (!info[0]->IsNull() && !info[0]->IsObject())) return Refuse(kFontArgument);
    if (info[0]->IsNull()) return true;
    v8::Local<v8::Object> object = info[0].As<v8::Object>();
    bool hasFile = false, hasFamily = false;
    std::string file, family;
    if (!OptionalString(object, "file", kFontFile, &hasFile, &file)) return false;
    if (!OptionalString(object, "family", kFontFamily, &hasFamily, &family)) return false;
    if (hasFile == hasFamily) return Refuse(kFontArgument);
    v8::Local<v8::Value> size;
    if (!Nan::Get(object, Nan::New("size").ToLocalChecked()).ToLocal(&size)) return Refuse(kFontSize);
    // The library refuses a size out of range with the same words; a
    // fraction or a non-number never reaches it.
    if (!size->IsNumber()) return Refuse(kFontSize);
    const double pixels = Nan::To<double>(size).FromJust();
    if (!(pixels >= 0 && pixels <= 65535) || std::floor(pixels) != pixels) return Refuse(kFontSize);
    choice->builtIn = false;
    choice->byFile = hasFile;
    choice->name = hasFile ? file : family;
    choice->size = static_cast<int>(pixels);
    return true;
}

}  // namespace

// Opening a font may read font files and fontconfig's cache: a pad call, so
// that the promise API opens it on the pad's worker, in call order.
const PadMethod methods::setTextFont{[](const Arguments& info, Device*) -> PadCallPtr {
    FontChoice choice;
    if (!ReadFontChoice(info, &choice)) return nullptr;
    return MakeCall([choice](tovarine_device* device) {
        if (choice.builtIn) return Succeeded(tovarine_device_set_text_font(device, nullptr));
        tovarine_text_font_choice font{};
        (choice.byFile ? font.file : font.family) = choice.name.c_str();
        font.size = choice.size;
        return Succeeded(tovarine_device_set_text_font(device, &font));
    });
}};

const PadMethod methods::drawText{[](const Arguments& info, Device*) -> PadCallPtr {
    if (!CheckDrawArguments(info)) return nullptr;
    TextBuffer text;
    WriteText(info[0], &text);
    // Any string that names no alignment draws left-aligned.
    int32_t alignment = TOVARINE_TEXT_ALIGN_LEFT;
    if (info.Length() >= 4) ValueOfString(info[3], kAlignments, &alignment);
    int x = Nan::To<int32_t>(info[1]).FromJust();
    int y = Nan::To<int32_t>(info[2]).FromJust();
    bool invert = info.Length() >= 5 && Nan::To<bool>(info[4]).FromJust();
    return MakeCall([text, x, y, alignment, invert](tovarine_device* device) {
        return Succeeded(tovarine_device_draw_text(device, text.bytes, x, y, alignment, invert));
    });
}};

const LocalMethod methods::getTextWidth{MeasureText<tovarine_measure_text_width>};
const LocalMethod methods::getTextHeight{MeasureText<tovarine_measure_text_height>};

const PadMethod methods::clearScreen{[](const Arguments&, Device*) {
    return MakeCall([](tovarine_device* device) { return Succeeded(tovarine_clear_screen(device)); });
}};

const PadMethod methods::writeDisplayChunk{[](const Arguments& info, Device*) -> PadCallPtr {
    if (info.Length() < 1 || !info[0]->IsObject()) {
        Refuse("Argument 1 must be an object containing a display chunk.");
        return nullptr;
    }
    v8::Local<v8::Object> object = info[0].As<v8::Object>();
    // Zeroed, so that a field never read (on an abandoned call) holds no garbage.
    tovarine_hid_feature_display_chunk chunk;
    std::memset(&chunk, 0, sizeof chunk);
    if (!ReadFields(object, kChunkFields, &chunk)) return nullptr;
    if (!MarshalBytes(Nan::Get(object, Nan::New("graphic").ToLocalChecked()), chunk.graphic,
                      TOVARINE_DISPLAY_CHUNK_GRAPHIC_SIZE,
                      "Index graphic must be an array containing 2039 numeric elements."))
        return nullptr;
    return MakeCall([chunk](tovarine_device* device) { return Succeeded(tovarine_set_display_chunk(device, chunk)); });
}};

}  // namespace tovarine_js
