// The device's host text font through the real driver and the virtual pad:
// text in any encoding reaches the shaped-text renderer as its characters,
// the display shows what that renderer draws for them, and a font that
// cannot be had fails with its message, logged, leaving the font as it was.

#include <string>

#include "display_fixture.h"
#include "support/fontconfig_leaks.h"
#include "tovarine/shaped_text.h"

namespace display_test {
namespace {

using TextFont = DisplayTest;

const char* const noto_sans = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";

// "Υπογράψτε εδώ" in UTF-8 and in ISO-8859-7.
const std::string greek_utf8 =
    "\xCE\xA5\xCF\x80\xCE\xBF\xCE\xB3\xCF\x81\xCE\xAC\xCF\x88\xCF\x84\xCE\xB5 \xCE\xB5\xCE\xB4\xCF\x8E";
const std::string greek_iso8859_7 = "\xD5\xF0\xEF\xE3\xF1\xDC\xF8\xF4\xE5 \xE5\xE4\xFE";

tovarine_text_font_choice file_font(const char* file, int size) { return {file, nullptr, size}; }

// The renderer's own drawing of the text, black on white, as 0xRRGGBB rows.
std::vector<uint32_t> shaped_rendering(const std::string& utf8, int size, int* width, int* height) {
    tovarine_shaped_font* font = tovarine_shaped_font_open_file(noto_sans, size, nullptr);
    tovarine_shaped_extent extent{};
    tovarine_shaped_text_measure(font, utf8.data(), utf8.size(), &extent);
    owned_bitmap bitmap(extent.width, extent.height);
    tovarine_shaped_text_draw(font, &bitmap.bitmap, utf8.data(), utf8.size(), 0, 0, 1, 0x000000FFu, nullptr);
    tovarine_shaped_font_close(font);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < extent.height; ++y)
        for (int x = 0; x < extent.width; ++x) pixels.push_back(tovarine_get_pixel(&bitmap.bitmap, x, y) >> 8);
    *width = extent.width;
    *height = extent.height;
    return pixels;
}

TEST_F(TextFont, TheDisplayShowsTheShapedRenderingInEveryEncoding) {
    const tovarine_text_font_choice font = file_font(noto_sans, 16);
    ASSERT_EQ(tovarine_device_set_text_font(device_, &font), 1) << last_error();
    int width = 0, height = 0;
    const std::vector<uint32_t> expected = shaped_rendering(greek_utf8, 16, &width, &height);
    ASSERT_GT(width, 50);
    EXPECT_EQ(tovarine_measure_text_width(device_, greek_utf8.c_str()), unsigned(width));
    EXPECT_EQ(tovarine_measure_text_height(device_, greek_utf8.c_str()), unsigned(height));
    EXPECT_EQ(tovarine_measure_text_width_encoding(device_, greek_iso8859_7.data(), unsigned(greek_iso8859_7.size()),
                                                   "ISO-8859-7"),
              unsigned(width));

    for (const auto& [bytes, encoding] : {std::pair{greek_utf8, "utf-8"}, std::pair{greek_iso8859_7, "ISO-8859-7"}}) {
        pad_.with_model([](virtual_pad::PadModel& m) { m.framebuffer = {}; });
        ASSERT_EQ(
            tovarine_device_draw_text_encoded(device_, bytes.data(), unsigned(bytes.size()), 7, 5, 0, false, encoding),
            1)
            << last_error();
        EXPECT_EQ(screen(7, 5, width, height), expected) << encoding;
        EXPECT_TRUE(blank_outside(7, 5, width, height)) << encoding;
    }
    ASSERT_EQ(tovarine_device_set_text_font(device_, nullptr), 1);
    const UChar32 a[] = {'A', 0};
    EXPECT_EQ(tovarine_measure_text_width(device_, "A"), enhanced_get_string_width(&tovarine_default, a))
        << "the built-in font again";
}

TEST_F(TextFont, AFontThatCannotBeHadFailsWithItsMessageAndKeepsTheFont) {
    const tovarine_text_font_choice kept = file_font(noto_sans, 16);
    ASSERT_EQ(tovarine_device_set_text_font(device_, &kept), 1);
    const unsigned width = tovarine_measure_text_width(device_, greek_utf8.c_str());
    struct refusal {
        tovarine_text_font_choice choice;
        std::string message;
    } refusals[] = {
        {{nullptr, "No Such Family Anywhere", 12}, "Font family \"No Such Family Anywhere\" is not installed."},
        {{"/nonexistent.ttf", nullptr, 12},
         "Font file \"/nonexistent.ttf\" cannot be read: No such file or directory."},
        {{"/proc/self/status", nullptr, 12}, "Font file \"/proc/self/status\" is not a font."},
        {{noto_sans, nullptr, 300}, "Font size 300 is out of range: give 4 to 255 pixels per em."},
        {{noto_sans, "Noto Sans", 12}, "Give either a font file or a font family, not both."},
        {{nullptr, nullptr, 12}, "Give either a font file or a font family, not neither."},
    };
    for (const refusal& r : refusals) {
        const size_t sent = exchanges().size();
        EXPECT_EQ(tovarine_device_set_text_font(device_, &r.choice), 0) << r.message;
        EXPECT_EQ(last_error(), r.message);
        EXPECT_EQ(count_messages("Error reported: " + r.message), 1) << r.message;
        EXPECT_EQ(exchanges().size(), sent) << r.message << ": nothing sent";
        EXPECT_EQ(tovarine_measure_text_width(device_, greek_utf8.c_str()), width) << r.message << ": the font stays";
    }
    EXPECT_EQ(tovarine_device_set_text_font(nullptr, &kept), 0);
    EXPECT_EQ(last_error(), "Parameter passed into tovarine_device_set_text_font was null.");
}

}  // namespace
}  // namespace display_test
