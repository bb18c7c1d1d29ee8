// Display content, display chunks and the framebuffer they draw into, as the
// pad's firmware answers them. The firmware draws exactly what a chunk holds.
//
//   0x65 (2 bytes)     primary region, kept and answered as an image
//   0x67 (2049 bytes)  x, y, width, height big-endian, depth, 2039 graphic bytes
//   0x68 (5 bytes)     where the next read-back starts (x and y, little-endian)
//   0x69 (1031 bytes)  x, y, count, then count pixel values of red, green, blue, 255
//
// Writes of the region list (0x70 to 0x72) draw the region or take it off
// the display (region_display.cpp); screens and device regions draw theirs
// in screens.cpp.
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "field_macros.h"
#include "model_internal.h"
#include "pad_device.h"
#include "region_display.h"
#include "virtual_pad/virtual_pad.h"

namespace virtual_pad {

namespace {

constexpr uint8_t kDisplayContent = 0x65, kDisplayChunk = 0x67, kPixelRequest = 0x68, kPixels = 0x69;
constexpr size_t kChunkLength = 2049, kChunkHeader = 10, kGraphicBytes = kChunkLength - kChunkHeader;
constexpr size_t kPixelsLength = 1031, kPixelsHeader = 7, kPixelsMax = 256;
constexpr uint32_t kWhite = 0xFFFFFF;

uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void put_le16(uint8_t* p, uint16_t value) {
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}
void put_le32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(value >> (8 * i));
}

}  // namespace

// The framebuffer in the display information's size; a new size starts blank.
Framebuffer& shaped_framebuffer(PadModel& model) {
    Framebuffer& fb = model.framebuffer;
    const uint16_t width = uint16_t(std::stoul(model.get_field("display_info.width")));
    const uint16_t height = uint16_t(std::stoul(model.get_field("display_info.height")));
    if (fb.width != width || fb.height != height || fb.pixels.size() != size_t(width) * height) {
        fb.width = width;
        fb.height = height;
        fb.pixels.assign(size_t(width) * height, kWhite);
    }
    return fb;
}

namespace {

Framebuffer& shaped(PadModel& model) { return shaped_framebuffer(model); }

// Pixel `index` of a chunk, counted column by column; false when the graphic
// ends before it (the firmware reads no further than its report).
bool unpack(const uint8_t* graphic, size_t index, uint8_t depth, uint32_t& rgb) {
    if (depth == 1) {
        if (index / 8 >= kGraphicBytes) return false;
        rgb = (graphic[index / 8] & (0x80u >> (index % 8))) ? 0x000000 : kWhite;
    } else if (depth == 4 || depth == 8) {
        if (index / 2 >= kGraphicBytes) return false;
        const uint32_t level = index % 2 ? graphic[index / 2] >> 4 : graphic[index / 2] & 0x0F;
        const uint32_t grey = level * 17;  // 15 -> 255
        rgb = grey << 16 | grey << 8 | grey;
    } else {
        if (3 * index + 2 >= kGraphicBytes) return false;
        const uint8_t* p = graphic + 3 * index;
        rgb = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    return true;
}

long draw_chunk(PadModel& model, const uint8_t* buffer, size_t length) {
    uint8_t report[kChunkLength] = {};
    std::memcpy(report, buffer, std::min(length, kChunkLength));
    const int x = be16(report + 1), y = be16(report + 3), width = be16(report + 5), height = be16(report + 7);
    const uint8_t depth = report[9];
    Framebuffer& fb = shaped(model);
    size_t index = 0;
    for (int px = 0; px < width; ++px)
        for (int py = 0; py < height; ++py, ++index) {
            uint32_t rgb;
            if (!unpack(report + kChunkHeader, index, depth, rgb)) return 0;
            fb.put(x + px, y + py, rgb);
        }
    return 0;
}

long answer_pixels(PadModel& model, uint8_t* buffer, size_t length) {
    const Bytes& request = model.images[kPixelRequest];
    const int x = request.size() >= 5 ? le16(request.data() + 1) : 0;
    const int y = request.size() >= 5 ? le16(request.data() + 3) : 0;
    const Framebuffer& fb = shaped(model);
    uint8_t report[kPixelsLength] = {kPixels};
    put_le16(report + 1, uint16_t(x));
    put_le16(report + 3, uint16_t(y));
    // From (x, y) along the row, on into the rows below, to the display's end.
    size_t count = 0;
    if (x < fb.width && y < fb.height) {
        const size_t start = size_t(y) * fb.width + size_t(x);
        count = std::min(kPixelsMax, fb.pixels.size() - start);
        for (size_t i = 0; i < count; ++i) {
            uint8_t* value = report + kPixelsHeader + 4 * i;
            const uint32_t rgb = fb.pixels[start + i];
            value[0] = uint8_t(rgb >> 16);
            value[1] = uint8_t(rgb >> 8);
            value[2] = uint8_t(rgb);
            value[3] = 0xFF;
        }
    }
    put_le16(report + 5, uint16_t(count));
    const size_t copied = std::min(length, kPixelsLength);
    std::memcpy(buffer, report, copied);
    return long(copied);
}

// Wraps whatever answers a region-list write so far: the region it names is
// looked at before and after, and the display shows the change. An update
// (0x71) that leaves the region shown or hidden draws nothing: its new
// colour shows in what is drawn next, and ink already there stays.
void redraw_on_region_write(PadModel& model, uint8_t id) {
    auto existing = model.set_handlers.find(id);
    PadModel::SetHandler apply = existing != model.set_handlers.end() ? existing->second : apply_region_set;
    model.set_handlers[id] = [apply, id](PadModel& m, const uint8_t* buffer, size_t length) {
        const uint8_t number = length > 1 ? buffer[1] : 0;
        if (number < 1 || number > m.regions().size()) return apply(m, buffer, length);
        const RegionLook before = list_region_look(m.regions()[number - 1]);
        const long result = apply(m, buffer, length);
        if (result != 0) return result;
        const RegionLook after = list_region_look(m.regions()[number - 1]);
        if (id != report_id::kUpdateRegion || before.shown != after.shown) show_region_change(shaped(m), before, after);
        return result;
    };
}

}  // namespace

uint32_t Framebuffer::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return kWhite;
    return pixels[size_t(y) * width + size_t(x)];
}

void Framebuffer::put(int x, int y, uint32_t rgb) {
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[size_t(y) * width + size_t(x)] = rgb;
}

Bytes Framebuffer::bmp() const {
    const size_t row = (3 * size_t(width) + 3) / 4 * 4, array = row * height, total = 54 + array;
    Bytes file(total, 0);
    file[0] = 'B';
    file[1] = 'M';
    put_le32(&file[2], uint32_t(total));
    put_le32(&file[10], 54);
    put_le32(&file[14], 40);
    put_le32(&file[18], width);
    put_le32(&file[22], height);  // positive: rows bottom-up
    put_le16(&file[26], 1);
    put_le16(&file[28], 24);
    put_le32(&file[34], uint32_t(array));
    for (int y = 0; y < height; ++y) {
        uint8_t* out = &file[54 + row * size_t(height - 1 - y)];
        for (int x = 0; x < width; ++x) {
            const uint32_t rgb = pixel(x, y);
            out[3 * x] = uint8_t(rgb);
            out[3 * x + 1] = uint8_t(rgb >> 8);
            out[3 * x + 2] = uint8_t(rgb >> 16);
        }
    }
    return file;
}

Framebuffer Pad::framebuffer() const {
    std::lock_guard<std::mutex> lock(device_->mutex);
    return shaped(device_->model);
}

void write_snapshot(const Pad& pad, const std::string& path) {
    const auto ends_with = [&](const char* suffix) {
        const size_t n = std::strlen(suffix);
        return path.size() >= n && strcasecmp(path.c_str() + path.size() - n, suffix) == 0;
    };
    const Framebuffer fb = pad.framebuffer();
    // A PNG or BMP image has at least one pixel each way; a file of a 0-wide
    // display would be one that no reader opens.
    if (fb.width == 0 || fb.height == 0)
        throw std::runtime_error("cannot write " + path + ": the display is " + std::to_string(fb.width) + " x " +
                                 std::to_string(fb.height) + " pixels");
    const Bytes file = ends_with(".png") ? fb.png() : fb.bmp();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

bool Pad::snapshot(const std::string& path) const {
    try {
        write_snapshot(*this, path);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

const std::vector<ReportTable>& display_tables() {
    static const std::vector<ReportTable> tables = {
        {"display_content", kDisplayContent, 2, {VP_INT("primary_region", 1, 1)}},
        {"pixel_request", kPixelRequest, 5, {VP_INT("x", 1, 2), VP_INT("y", 3, 2)}},
    };
    return tables;
}

void install_display_reports(PadModel& model) {
    for (const ReportTable& table : display_tables()) {
        Bytes image(table.length, 0);
        image[0] = table.id;
        model.images[table.id] = image;
    }
    model.set_handlers[kDisplayChunk] = draw_chunk;
    model.get_handlers[kPixels] = answer_pixels;
    for (uint8_t id : {report_id::kSetRegion, report_id::kUpdateRegion, report_id::kDeleteRegion})
        redraw_on_region_write(model, id);
}

}  // namespace virtual_pad
