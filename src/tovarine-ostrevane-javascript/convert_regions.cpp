// Region objects of both protocol generations. The key tables below are the
// API: their rows are the keys in the order they are read (setters) or set
// (getters). Where a setter reads its keys in another order than the getter
// returns them, each direction has its own table.
#include "convert_regions.h"

#include <string>

#include "js_object.h"
#include "marshal.h"
#include "record_fields.h"

namespace tovarine_js {

namespace {

// MarshalString gets this text from ReadCaption, the one place where buttons of both generations
// have their caption read, so the two setters report a bad caption in the same words.
const char kCaptionMessage[] = "Index caption must be set and a string.";

// Callers pass the caption array inside their own record, and it must have room for
// TOVARINE_REGION_CAPTION_MAX characters plus the terminator. Only the BUTTON cases call this, so
// a caption key on another type of region is ignored.
bool ReadCaption(v8::Local<v8::Object> source, char* caption) {
    // The record is zeroed and holds 100 bytes plus a terminator.
    return MarshalString(Nan::Get(source, Key("caption")), caption, TOVARINE_REGION_CAPTION_MAX, kCaptionMessage,
                         nullptr, "Index caption");
}

// ---- colours (both generations) ------------------------------------------------

const Field kColor[] = {
    TOVARINE_JS_FIELD(tovarine_region_color, "red", Integer, red),
    TOVARINE_JS_FIELD(tovarine_region_color, "green", Integer, green),
    TOVARINE_JS_FIELD(tovarine_region_color, "blue", Integer, blue),
    TOVARINE_JS_FIELD(tovarine_region_color, "alpha", Integer, alpha),
};

// The colour object {red, green, blue, alpha} under `key` of `source`.
bool ReadColor(v8::Local<v8::Object> source, const char* key, tovarine_region_color* color) {
    v8::Local<v8::Value> value;
    if (!Nan::Get(source, Key(key)).ToLocal(&value) || !value->IsObject()) {
        const std::string message =
            std::string("Index ") + key + " must be an object and contain: red, blue, green, and alpha.";
        Refuse(message.c_str());
        return false;
    }
    return ReadFields(value.As<v8::Object>(), kColor, color, key);
}

// The foreground is read first, and && skips the background once that has failed, so a second read
// never runs with an exception already pending. On false the foreground may already be filled in,
// so the caller must drop the record.
bool ReadColors(v8::Local<v8::Object> source, tovarine_region_color* foreground, tovarine_region_color* background) {
    return ReadColor(source, "colorForeground", foreground) && ReadColor(source, "colorBackground", background);
}

// Both colours go out through kColor, the table ReadColor reads with, so a colour object from a
// getter has the keys that a setter looks for.
void WriteColors(v8::Local<v8::Object> target, const tovarine_region_color& foreground,
                 const tovarine_region_color& background) {
    SetProperty(target, "colorForeground", ConvertRecord(&foreground, kColor));
    SetProperty(target, "colorBackground", ConvertRecord(&background, kColor));
}

// ---- region list ----------------------------------------------------------------

using Info = tovarine_device_region_info;

// ReadRegion and RegionObject share this table, so a row added here is read by the setter and
// shown by the getter at once. The same holds for the container, line and button tables below.
const Field kRegionCommon[] = {
    TOVARINE_JS_FIELD(Info, "regionNumber", Integer, region_number),
    TOVARINE_JS_FIELD(Info, "acceptTouch", Boolean, accept_touch),
    TOVARINE_JS_FIELD(Info, "decode", Boolean, decode),
    TOVARINE_JS_FIELD(Info, "visible", Boolean, visible),
    TOVARINE_JS_FIELD(Info, "inUse", Boolean, in_use),
    TOVARINE_JS_FIELD(Info, "hasFrame", Boolean, has_frame),
    TOVARINE_JS_FIELD(Info, "reserved1", Integer, reserved1),
    TOVARINE_JS_FIELD(Info, "reserved2", Unsigned, reserved2),
    TOVARINE_JS_FIELD(Info, "x1", Integer, x1),
    TOVARINE_JS_FIELD(Info, "x2", Integer, x2),
    TOVARINE_JS_FIELD(Info, "y1", Integer, y1),
    TOVARINE_JS_FIELD(Info, "y2", Integer, y2),
};

// These rows point into the container member, so they may be used only once the type is known to
// be CONTAINER. The line and button tables follow the same rule for their own members.
const Field kRegionContainer[] = {
    TOVARINE_JS_FIELD(Info, "inkEnable", Flag, container.ink_enable),
    TOVARINE_JS_FIELD(Info, "containerReserved1", Number, container.container_reserved1),
    TOVARINE_JS_FIELD(Info, "containerReserved2", Number, container.container_reserved2),
    TOVARINE_JS_FIELD(Info, "containerReserved3", Number, container.container_reserved3),
};

// The key "parent" also appears in the button table but lands in another member there. Which one
// is meant depends on the type alone, which is why type has to be read before these tables.
const Field kRegionLine[] = {
    TOVARINE_JS_FIELD(Info, "parent", Number, line.parent),
    TOVARINE_JS_FIELD(Info, "width", Number, line.width),
    TOVARINE_JS_FIELD(Info, "lineReserved", Number, line.line_reserved),
};

// The caption has no row here because it is a character array: ReadCaption fills it and
// RegionObject sets it separately.
const Field kRegionButton[] = {
    TOVARINE_JS_FIELD(Info, "parent", Number, button.parent),
    TOVARINE_JS_FIELD(Info, "enable", Boolean, button.enable),
    TOVARINE_JS_FIELD(Info, "highlightOnSelect", Boolean, button.highlight_on_select),
    TOVARINE_JS_FIELD(Info, "clearOnSelect", Boolean, button.clear_on_select),
    TOVARINE_JS_FIELD(Info, "buttonReserved", Number, button.button_reserved),
};

// The one table serves both directions: ReadChoice turns a name into its value and NameOf turns
// the value back. A type added here also needs a case in ReadRegion and RegionObject if it has
// keys of its own.
const NamedValue kRegionTypes[] = {
    {"CONTAINER", TOVARINE_REGION_CONTAINER},
    {"LINE", TOVARINE_REGION_LINE},
    {"BUTTON", TOVARINE_REGION_BUTTON},
    {"NULL", TOVARINE_REGION_NULL},
};
// ReadRegion passes this text for both of ReadChoice's messages, so it has to make sense for a
// missing type as well as for an unknown name. The names are typed out by hand and must be kept in
// step with kRegionTypes.
const char kRegionTypeMessage[] = "Index type must be set and a string: CONTAINER, LINE, BUTTON, NULL";

using Update = tovarine_hid_feature_region_update;

// Only ReadRegionUpdate uses this table. The foreground colour is a nested object, so it is read
// after these rows by ReadColor.
const Field kUpdate[] = {
    TOVARINE_JS_FIELD(Update, "regionNumber", Integer, region_number),
    TOVARINE_JS_FIELD(Update, "functionEnable", Boolean, function_enable),
    TOVARINE_JS_FIELD(Update, "visible", Boolean, visible),
    TOVARINE_JS_FIELD(Update, "reserved1", Integer, reserved1),
    TOVARINE_JS_FIELD(Update, "reserved2", Integer, reserved2),
};

// ---- device regions -------------------------------------------------------------

using Region = tovarine_hid_feature_region;

const Field kDeviceCommon[] = {
    TOVARINE_JS_FIELD(Region, "regionNumber", Integer, region_number),
    TOVARINE_JS_FIELD(Region, "acceptTouch", Boolean, accept_touch),
    TOVARINE_JS_FIELD(Region, "decode", Boolean, decode),
    TOVARINE_JS_FIELD(Region, "hasFrame", Boolean, has_frame),
    TOVARINE_JS_FIELD(Region, "outputToHost", Boolean, output_to_host),
    TOVARINE_JS_FIELDS(Region, "reserved", Integer, reserved1, 1, 9),
    TOVARINE_JS_FIELD(Region, "x1", Integer, x1),
    TOVARINE_JS_FIELD(Region, "x2", Integer, x2),
    TOVARINE_JS_FIELD(Region, "y1", Integer, y1),
    TOVARINE_JS_FIELD(Region, "y2", Integer, y2),
};
// The range row above reaches reserved1 to reserved9 from the address of the first, so the last
// must lie 9 - 1 = 8 bytes further on. A member slipped in between or a wider type would move
// reserved9 and stop the build.
static_assert(offsetof(Region, reserved9) == offsetof(Region, reserved1) + 8, "reserved1..9 are consecutive bytes");

const Field kDeviceContainer[] = {
    TOVARINE_JS_FIELD(Region, "inkEnable", Flag, container.ink_enable),
    TOVARINE_JS_FIELD(Region, "inkWidth", Number, container.ink_width),
    TOVARINE_JS_FIELD(Region, "containerReserved1", Number, container.container_reserved1),
    TOVARINE_JS_FIELD(Region, "containerReserved2", Number, container.container_reserved2),
};

// Unlike a line in the region list, a device line has no "parent" key.
const Field kDeviceLine[] = {
    TOVARINE_JS_FIELD(Region, "width", Number, line.width),
    TOVARINE_JS_FIELD(Region, "lineReserved1", Number, line.line_reserved1),
    TOVARINE_JS_FIELD(Region, "lineReserved2", Number, line.line_reserved2),
    TOVARINE_JS_FIELD(Region, "lineReserved3", Number, line.line_reserved3),
};

// The button keys are split into macros so that both tables below can list the same rows in a
// different order. A key added to a macro reaches getter and setter together. The last row has no
// trailing comma, since the tables supply it.
#define TOVARINE_JS_BUTTON_FLAGS                                                             \
    TOVARINE_JS_FIELD(Region, "enable", Boolean, button.enable),                             \
        TOVARINE_JS_FIELD(Region, "highlightOnSelect", Boolean, button.highlight_on_select), \
        TOVARINE_JS_FIELD(Region, "clearOnSelect", Boolean, button.clear_on_select),         \
        TOVARINE_JS_FIELD(Region, "confirmOnSelect", Boolean, button.confirm_on_select)
#define TOVARINE_JS_BUTTON_RESERVED                                                    \
    TOVARINE_JS_FIELD(Region, "buttonReserved1", Number, button.button_reserved1),     \
        TOVARINE_JS_FIELD(Region, "buttonReserved2", Number, button.button_reserved2), \
        TOVARINE_JS_FIELD(Region, "buttonReserved3", Number, button.button_reserved3)
#define TOVARINE_JS_USE_RESOURCE TOVARINE_JS_FIELD(Region, "useResource", Boolean, button.use_resource)

// The getter gives useResource with the flags; the setter reads it last, as it
// decides which keys follow.
const Field kDeviceButtonOut[] = {TOVARINE_JS_BUTTON_FLAGS, TOVARINE_JS_USE_RESOURCE, TOVARINE_JS_BUTTON_RESERVED};
// With useResource in this table, ReadFields has stored use_resource by the time ReadDeviceRegion
// tests it to choose between the resource keys and the caption.
const Field kDeviceButtonIn[] = {TOVARINE_JS_BUTTON_FLAGS, TOVARINE_JS_BUTTON_RESERVED, TOVARINE_JS_USE_RESOURCE};

// These two keys take the place of the caption when use_resource is set; a button has one or the
// other in both directions.
const Field kDeviceButtonResources[] = {
    TOVARINE_JS_FIELD(Region, "resourceNormal", Number, button.resource_normal),
    TOVARINE_JS_FIELD(Region, "resourceSelected", Number, button.resource_selected),
};

// The two justifications have no rows because they travel as names, not numbers; ReadJustification
// and WriteJustification handle them after this table.
const Field kDeviceGraphic[] = {
    TOVARINE_JS_FIELD(Region, "graphicResource", Number, graphic.graphic_resource),
    TOVARINE_JS_FIELD(Region, "graphicReserved1", Number, graphic.graphic_reserved1),
    TOVARINE_JS_FIELD(Region, "graphicReserved2", Number, graphic.graphic_reserved2),
};

// This holds the same three fields as kDeviceTextIn in the getter's order. A field added to one
// table must be added to the other, or it would be shown but not settable, or the reverse.
const Field kDeviceTextOut[] = {
    TOVARINE_JS_FIELD(Region, "textResource", Number, text.text_resource),
    TOVARINE_JS_FIELD(Region, "textReserved1", Number, text.text_reserved1),
    TOVARINE_JS_FIELD(Region, "fontNumber", Number, text.font_number),
};

const Field kDeviceTextIn[] = {
    TOVARINE_JS_FIELD(Region, "fontNumber", Number, text.font_number),
    TOVARINE_JS_FIELD(Region, "textResource", Number, text.text_resource),
    TOVARINE_JS_FIELD(Region, "textReserved1", Number, text.text_reserved1),
};

// This extends the region list's types with GRAPHIC and TEXT, so those two names are known only to
// the device region functions.
const NamedValue kDeviceTypes[] = {
    {"CONTAINER", TOVARINE_REGION_CONTAINER}, {"LINE", TOVARINE_REGION_LINE}, {"BUTTON", TOVARINE_REGION_BUTTON},
    {"GRAPHIC", TOVARINE_REGION_GRAPHIC},     {"TEXT", TOVARINE_REGION_TEXT}, {"NULL", TOVARINE_REGION_NULL},
};
const char kDeviceTypeMessage[] = "Index type must be set and a string: CONTAINER, LINE, BUTTON, GRAPHIC, TEXT, NULL";

// Any nibble other than 1 and 8 names the default side.
const NamedValue kHorizontal[] = {
    {"RIGHT", TOVARINE_JUSTIFY_RIGHT}, {"CENTER", TOVARINE_JUSTIFY_CENTER}, {"LEFT", TOVARINE_JUSTIFY_LEFT}};
// The vertical names reuse the horizontal constants: BOTTOM is stored as TOVARINE_JUSTIFY_RIGHT
// and TOP as TOVARINE_JUSTIFY_LEFT. The two tables must stay apart, since one value has a
// different name on each axis.
const NamedValue kVertical[] = {
    {"BOTTOM", TOVARINE_JUSTIFY_RIGHT}, {"CENTER", TOVARINE_JUSTIFY_CENTER}, {"TOP", TOVARINE_JUSTIFY_LEFT}};

// Each ReadChoice gets two messages, one for a key that is missing or no string and one for a
// string outside the table. The vertical key is not looked at once the horizontal one has failed.
bool ReadJustification(v8::Local<v8::Object> source, uint32_t* horizontal, uint32_t* vertical) {
    return ReadChoice(source, "horizontalJustification", kHorizontal,
                      "Index horizontalJustification must be set and a string.",
                      "Horizontal Justification must be one of the following: RIGHT, CENTER, LEFT", horizontal) &&
           ReadChoice(source, "verticalJustification", kVertical,
                      "Index verticalJustification must be set and a string.",
                      "Vertical Justification must be one of the following: BOTTOM, CENTER, TOP", vertical);
}

// A value without a row is shown as LEFT or TOP. Passing such an object back to the setter
// therefore stores TOVARINE_JUSTIFY_LEFT, not the value that was read.
void WriteJustification(v8::Local<v8::Object> target, uint32_t horizontal, uint32_t vertical) {
    SetText(target, "horizontalJustification", NameOf(kHorizontal, static_cast<int32_t>(horizontal), "LEFT"));
    SetText(target, "verticalJustification", NameOf(kVertical, static_cast<int32_t>(vertical), "TOP"));
}

const Field kScreenRegionInfo[] = {
    TOVARINE_JS_FIELD(tovarine_hid_feature_screen_region_info, "screenCount", Integer, screen_count),
    TOVARINE_JS_FIELD(tovarine_hid_feature_screen_region_info, "regionCount", Integer, region_count),
    TOVARINE_JS_FIELD(tovarine_hid_feature_screen_region_info, "regionsPerScreen", Integer, regions_per_screen),
    TOVARINE_JS_FIELD(tovarine_hid_feature_screen_region_info, "resourceCount", Integer, resource_count),
    TOVARINE_JS_FIELD(tovarine_hid_feature_screen_region_info, "captionLength", Integer, caption_length),
    TOVARINE_JS_FIELD(tovarine_hid_feature_screen_region_info, "textRegionLength", Integer, text_region_length),
    TOVARINE_JS_FIELD(tovarine_hid_feature_screen_region_info, "textWidth", Integer, text_width),
    TOVARINE_JS_FIELD(tovarine_hid_feature_screen_region_info, "textHeight", Integer, text_height),
    TOVARINE_JS_FIELDS(tovarine_hid_feature_screen_region_info, "reserved", Integer, reserved1, 1, 16),
};
// As with the device regions, the range row counts on adjacent bytes: reserved16 must lie 16 - 1 =
// 15 bytes after reserved1.
static_assert(offsetof(tovarine_hid_feature_screen_region_info, reserved16) ==
                  offsetof(tovarine_hid_feature_screen_region_info, reserved1) + 15,
              "reserved1..16 are consecutive bytes");

}  // namespace

// Fills the record in steps: common keys, colours, type, then the keys of that type. The record
// should come in zeroed, since members of other types are not touched, and it may be half filled
// when false is returned.
bool ReadRegion(v8::Local<v8::Object> source, Info* region) {
    uint32_t type = 0;
    // The order decides which error the script sees: with both a bad colour and a bad type, the
    // colour is reported. The type goes into a local first, so region->type is set only once the
    // name has been accepted.
    if (!ReadFields(source, kRegionCommon, region) ||
        !ReadColors(source, &region->color_foreground, &region->color_background) ||
        !ReadChoice(source, "type", kRegionTypes, kRegionTypeMessage, kRegionTypeMessage, &type))
        return false;
    region->type = type;
    switch (type) {
        case TOVARINE_REGION_CONTAINER: return ReadFields(source, kRegionContainer, region);
        case TOVARINE_REGION_LINE: return ReadFields(source, kRegionLine, region);
        case TOVARINE_REGION_BUTTON:
            return ReadFields(source, kRegionButton, region) && ReadCaption(source, region->button.caption);
        // NULL is the one name in kRegionTypes without a case, and it has no further keys to read.
        default: return true;
    }
}

// The handles made while filling the object are released with the scope on return; Escape carries
// the finished object out to the caller's scope.
v8::Local<v8::Object> RegionObject(const Info& region) {
    Nan::EscapableHandleScope scope;
    v8::Local<v8::Object> object = Nan::New<v8::Object>();
    WriteFields(object, kRegionCommon, &region);
    WriteColors(object, region.color_foreground, region.color_background);
    SetText(object, "type", NameOf(kRegionTypes, static_cast<int32_t>(region.type)));
    switch (region.type) {
        case TOVARINE_REGION_CONTAINER: WriteFields(object, kRegionContainer, &region); break;
        case TOVARINE_REGION_LINE: WriteFields(object, kRegionLine, &region); break;
        case TOVARINE_REGION_BUTTON:
            WriteFields(object, kRegionButton, &region);
            // The limit is the one ReadCaption uses, which leaves out the terminator.
            SetField(object, "caption", region.button.caption, TOVARINE_REGION_CAPTION_MAX);
            break;
        // A NULL region, or a type value with no case here, ends up with just the common keys, the
        // colours and type.
        default: break;
    }
    return scope.Escape(object);
}

// An update carries the foreground colour alone; a colorBackground key in the source is not looked
// at.
bool ReadRegionUpdate(v8::Local<v8::Object> source, Update* update) {
    return ReadFields(source, kUpdate, update) && ReadColor(source, "colorForeground", &update->color_foreground);
}

// Works in the same steps as ReadRegion and asks the same of the record, but uses the device
// tables and knows GRAPHIC and TEXT as well.
bool ReadDeviceRegion(v8::Local<v8::Object> source, Region* region) {
    uint32_t type = 0;
    if (!ReadFields(source, kDeviceCommon, region) ||
        !ReadColors(source, &region->color_foreground, &region->color_background) ||
        !ReadChoice(source, "type", kDeviceTypes, kDeviceTypeMessage, kDeviceTypeMessage, &type))
        return false;
    region->type = type;
    switch (type) {
        case TOVARINE_REGION_CONTAINER: return ReadFields(source, kDeviceContainer, region);
        case TOVARINE_REGION_LINE: return ReadFields(source, kDeviceLine, region);
        case TOVARINE_REGION_BUTTON:
            if (!ReadFields(source, kDeviceButtonIn, region)) return false;
            // The flag was stored by the line above. With useResource true, resourceNormal and
            // resourceSelected are read and a caption is ignored; with false, the caption is read
            // and the resource keys are ignored.
            if (region->button.use_resource) return ReadFields(source, kDeviceButtonResources, region);
            return ReadCaption(source, region->button.caption);
        case TOVARINE_REGION_GRAPHIC:
            return ReadFields(source, kDeviceGraphic, region) &&
                   ReadJustification(source, &region->graphic.horizontal_justification,
                                     &region->graphic.vertical_justification);
        case TOVARINE_REGION_TEXT:
            return ReadFields(source, kDeviceTextIn, region) &&
                   ReadJustification(source, &region->text.horizontal_justification,
                                     &region->text.vertical_justification);
        default: return true;
    }
}

// Mirrors ReadDeviceRegion: each type shows the keys the setter reads for it, though buttons and
// text use their Out tables and so list them in another order.
v8::Local<v8::Object> DeviceRegionObject(const Region& region) {
    Nan::EscapableHandleScope scope;
    v8::Local<v8::Object> object = Nan::New<v8::Object>();
    WriteFields(object, kDeviceCommon, &region);
    WriteColors(object, region.color_foreground, region.color_background);
    SetText(object, "type", NameOf(kDeviceTypes, static_cast<int32_t>(region.type)));
    switch (region.type) {
        case TOVARINE_REGION_CONTAINER: WriteFields(object, kDeviceContainer, &region); break;
        case TOVARINE_REGION_LINE: WriteFields(object, kDeviceLine, &region); break;
        case TOVARINE_REGION_BUTTON:
            WriteFields(object, kDeviceButtonOut, &region);
            // The same test as in the setter, so the object shows either the resource numbers or
            // the caption, and can be handed back with the keys the setter will then ask for.
            if (region.button.use_resource)
                WriteFields(object, kDeviceButtonResources, &region);
            else
                SetField(object, "caption", region.button.caption, TOVARINE_REGION_CAPTION_MAX);
            break;
        case TOVARINE_REGION_GRAPHIC:
            WriteFields(object, kDeviceGraphic, &region);
            WriteJustification(object, region.graphic.horizontal_justification, region.graphic.vertical_justification);
            break;
        case TOVARINE_REGION_TEXT:
            WriteFields(object, kDeviceTextOut, &region);
            WriteJustification(object, region.text.horizontal_justification, region.text.vertical_justification);
            break;
        default: break;
    }
    return scope.Escape(object);
}

// This record is only ever turned into an object here; it has no reader, so kScreenRegionInfo
// needs to suit the getter alone.
v8::Local<v8::Object> ScreenRegionInfoObject(const tovarine_hid_feature_screen_region_info& info) {
    Nan::EscapableHandleScope scope;
    v8::Local<v8::Object> object = Nan::New<v8::Object>();
    WriteFields(object, kScreenRegionInfo, &info);
    return scope.Escape(object);
}

}  // namespace tovarine_js
