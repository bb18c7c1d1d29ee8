// Text to the display through the real driver and the virtual pad: the
// conversion agrees with ICU's own uconv, the display shows what the graphics
// library renders for the same code points, and the placement checks fail
// with their exact messages before anything is sent.

#include <cstdlib>

#include "display_fixture.h"

namespace display_test {
namespace {

using TextOutput = DisplayTest;

// These are compared with last_error() character by character, and the placement test also looks
// for them in the log, so a change of wording in the library has to be made here too.
const char* const conversion_failed = "String encoding problem, unable to convert string.";
// Covers a start outside the display on either side, including one that alignment has moved below
// zero. The next message is for a start that fits but an end that does not.
const char* const off_left = "Requested coordinate is off the screen in the horizontal direction.";
const char* const past_right = "Requested string would draw off the screen in the horizontal direction.";
const char* const off_top = "Requested coordinate is off the screen in the vertical direction.";
const char* const past_bottom = "Requested string would draw off the screen in the vertical direction.";

// A refused conversion comes back as an empty vector, which lets the failure tests compare without
// handling a null pointer.
std::vector<UChar32> library_code_points(const std::string& bytes, const char* encoding) {
    size_t count = 0;
    UChar32* converted = parse_string_encoding(bytes.data(), unsigned(bytes.size()), encoding, &count);
    if (!converted) return {};
    std::vector<UChar32> out(converted, converted + count);
    // The count leaves out the terminator, so index count is still inside the array.
    EXPECT_EQ(converted[count], 0) << "the array ends with a 0 element";
    // The array belongs to the caller and is released with free(), after its contents have been
    // copied.
    std::free(converted);
    return out;
}

struct encoding_case {
    const char* name;
    const char* encoding;
    // A std::string with its own length, because UTF-16 text contains zero bytes that would cut a
    // C string short.
    std::string bytes;
};

// "Žluťoučký kůň" in UTF-8 and in ISO-8859-2 written byte by byte; Shift_JIS
// with a backslash byte, half-width katakana and double-byte "テスト".
const encoding_case encoding_cases[] = {
    {"utf8_czech", "utf-8", "\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88"},
    {"iso8859_2_czech", "ISO-8859-2", "\xAElu\xBBou\xE8k\xFD k\xF9\xF2"},
    {"shift_jis", "Shift_JIS", "A\x5C\xB6\xC0 \x83\x65\x83\x58\x83\x67"},
    {"utf8_invalid_bytes", "utf-8",
     "A\xFF\xC3"
     "B"},
    {"utf16le", "UTF-16LE", std::string("H\0i\0\xAC\x20", 6)},
};

class Encodings : public DisplayTest, public testing::WithParamInterface<encoding_case> {};

// The expected code points come from uconv and also feed the reference rendering. A conversion
// error in the library therefore shows up twice, in the code points and on the display, and is not
// hidden by using the library's result for both sides.
TEST_P(Encodings, CodePointsAgreeWithUconvAndTheDisplayShowsTheirRendering) {
    const encoding_case& c = GetParam();
    const std::vector<UChar32> expected = uconv_code_points(c.bytes, c.encoding);
    // If uconv gave nothing, an equally empty library result would count as agreement.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(library_code_points(c.bytes, c.encoding), expected);

    ASSERT_EQ(tovarine_device_draw_text_encoded(device_, c.bytes.data(), unsigned(c.bytes.size()), 20, 30, 0, false,
                                                c.encoding),
              1)
        << last_error();
    const rendering r = render_text(expected);
    EXPECT_EQ(screen(20, 30, int(r.width), int(r.height)), r.pixels);
    // Nothing outside the text's rectangle may have been touched.
    EXPECT_TRUE(blank_outside(20, 30, int(r.width), int(r.height)));
}

INSTANTIATE_TEST_SUITE_P(Texts, Encodings, testing::ValuesIn(encoding_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextOutput, SameTextInTwoEncodingsDrawsTheSamePixels) {
    // Relies on the order of the table: the first two entries hold the same Czech text in two
    // encodings.
    const encoding_case& utf8 = encoding_cases[0];
    const encoding_case& latin2 = encoding_cases[1];
    ASSERT_EQ(tovarine_device_draw_text(device_, utf8.bytes.c_str(), 0, 0, 0, false), 1) << last_error();
    const std::vector<uint32_t> first = screen(0, 0, 240, 64);
    // Wipes the display between the drawings, so the second picture cannot borrow pixels from the
    // first.
    pad_.with_model([](virtual_pad::PadModel& m) { m.framebuffer = {}; });
    ASSERT_EQ(tovarine_device_draw_text_encoded(device_, latin2.bytes.data(), unsigned(latin2.bytes.size()), 0, 0, 0,
                                                false, latin2.encoding),
              1)
        << last_error();
    EXPECT_EQ(screen(0, 0, 240, 64), first);
    // Two blank displays would be equal too; this shows that the text did leave ink.
    EXPECT_NE(first, std::vector<uint32_t>(240 * 64, white));
}

TEST_F(TextOutput, TextEndsAtItsFirstZeroCharacter) {
    // The length keeps the zero and the CD behind it in the string; a plain literal would stop at
    // AB and test nothing. Both the conversion and the measuring have to stop at the zero although
    // they are told of five bytes.
    const std::string text("AB\0CD", 5);
    EXPECT_EQ(library_code_points(text, "utf-8"), (std::vector<UChar32>{'A', 'B'}));
    EXPECT_EQ(tovarine_measure_text_width_encoding(device_, text.data(), 5, "utf-8"),
              tovarine_measure_text_width(device_, "AB"));
}

// Position and size of the chunk must be those of the rendered text, which is small enough to
// travel in one chunk.
TEST_F(TextOutput, ChunkCarriesTheTextBitmapAtDepthOne) {
    ASSERT_EQ(tovarine_device_draw_text(device_, "Hi", 7, 9, 0, false), 1) << last_error();
    const rendering r = render_text({'H', 'i'});
    auto sent = chunks();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::make_tuple(sent[0].x, sent[0].y, sent[0].width, sent[0].height, sent[0].depth),
              std::make_tuple(7, 9, int(r.width), int(r.height), 1));
}

TEST_F(TextOutput, DepthIsTheSmallerOfDisplayAndFont) {
    // Opens the pad again with a display of depth 4. The chunk must still go out at depth 1, the
    // smaller of the two.
    open_pad({{"display_info.color_depth", "4"}});
    ASSERT_EQ(tovarine_device_draw_text(device_, "x", 0, 0, 0, false), 1) << last_error();
    ASSERT_EQ(chunks().size(), 1u);
    EXPECT_EQ(chunks()[0].depth, 1);
}

TEST_F(TextOutput, InvertSendsTheComplementIncludingTheBlankColumn) {
    const char* text = "Ab";
    const rendering r = render_text({'A', 'b'});
    ASSERT_EQ(tovarine_device_draw_text(device_, text, 0, 0, 0, false), 1) << last_error();
    // Drawn 20 rows lower, so both versions stay on the display and the inverted one can be
    // checked there as well.
    ASSERT_EQ(tovarine_device_draw_text(device_, text, 0, 20, 0, true), 1) << last_error();
    auto sent = chunks();
    ASSERT_EQ(sent.size(), 2u);
    // The graphic is packed without padding between rows, so one running index covers the whole
    // bitmap.
    const size_t bits = r.width * r.height;
    for (size_t i = 0; i < bits; ++i) {
        // The highest bit comes first: bit 10 is in byte 1 under the mask 0x80 >> 2 = 0x20.
        const bool plain = sent[0].graphic[i / 8] & (0x80 >> (i % 8));
        const bool inverted = sent[1].graphic[i / 8] & (0x80 >> (i % 8));
        ASSERT_NE(plain, inverted) << "bit " << i;
    }
    // The last column, the blank one after the last character, is all dark.
    for (unsigned y = 0; y < r.height; ++y) EXPECT_EQ(pad_.framebuffer().pixel(int(r.width) - 1, 20 + int(y)), black);
    // Compares the whole inverted text with the reference, not only the bits with each other: two
    // wrong drawings could still be complements.
    EXPECT_EQ(screen(0, 20, int(r.width), int(r.height)), render_text({'A', 'b'}, true).pixels);
}

struct alignment_case {
    const char* name;
    int alignment;
    int x;
};

class Alignment : public DisplayTest, public testing::WithParamInterface<alignment_case> {};

// The width is measured, not written down, so the test survives a change of font. With a width of
// 65, centring at 120 would start at 120 - 32 = 88 and right alignment at 55. A value that is
// neither 1 nor 2, such as 7, behaves like left.
TEST_P(Alignment, MovesTheTextLeftOfX) {
    const char* text = "Tovarine";  // odd or even, the centre shift truncates
    const unsigned w = tovarine_measure_text_width(device_, text);
    const int expected_x = GetParam().alignment == 1   ? GetParam().x - int(w)
                           : GetParam().alignment == 2 ? GetParam().x - int(w) / 2
                                                       : GetParam().x;
    ASSERT_EQ(tovarine_device_draw_text(device_, text, GetParam().x, 3, GetParam().alignment, false), 1)
        << last_error();
    ASSERT_EQ(chunks().size(), 1u);
    EXPECT_EQ(chunks()[0].x, expected_x);
}

INSTANTIATE_TEST_SUITE_P(Values, Alignment,
                         testing::Values(alignment_case{"left", 0, 50}, alignment_case{"right", 1, 120},
                                         alignment_case{"center", 2, 120}, alignment_case{"other", 7, 50}),
                         [](const auto& info) { return std::string(info.param.name); });

// With x = 240 - w the last column is 239, the last one there is. Together with the one-pixel
// cases in the placement table this fixes the limit from both sides.
TEST_F(TextOutput, TextMayEndExactlyAtTheRightAndBottomEdges) {
    const unsigned w = tovarine_measure_text_width(device_, "Wy");
    const unsigned h = tovarine_measure_text_height(device_, "Wy");
    ASSERT_EQ(tovarine_device_draw_text(device_, "Wy", int(240 - w), int(64 - h), 0, false), 1) << last_error();
    const rendering r = render_text({'W', 'y'});
    EXPECT_EQ(screen(int(240 - w), int(64 - h), int(w), int(h)), r.pixels);
    // Right alignment at the display's width ends there too.
    EXPECT_EQ(tovarine_device_draw_text(device_, "Wy", 240, 0, 1, false), 1) << last_error();
}

struct placement_case {
    const char* name;
    const char* text;
    int x, y, alignment;  // x or y of -1000 stands for "one pixel too far"
    const char* message;
};

// With right alignment at 3 or centring at 1 the given x is on the display, but the text is wider
// than that leaves room for, so the shifted start is negative. In the case with 500 for both, the
// vertical check would fail too; the message shows which one runs first.
const placement_case placement_cases[] = {
    {"x_beyond_width", "A", 241, 0, 0, off_left},
    {"one_pixel_past_right", "Wy", -1000, 0, 0, past_right},
    {"negative_x", "A", -1, 0, 0, off_left},
    {"right_aligned_at_x_below_width", "Tovarine", 3, 0, 1, off_left},
    {"centred_past_left", "Tovarine", 1, 0, 2, off_left},
    {"y_beyond_height", "A", 0, 65, 0, off_top},
    {"one_pixel_past_bottom", "Wy", 0, -1000, 0, past_bottom},
    {"negative_y", "A", 0, -5, 0, off_top},
    {"horizontal_checked_first", "A", 500, 500, 0, off_left},
    {"empty_text", "", 0, 0, 0, conversion_failed},
};

class Placement : public DisplayTest, public testing::WithParamInterface<placement_case> {};

TEST_P(Placement, FailsWithItsMessageAndSendsNothing) {
    const placement_case& c = GetParam();
    // Starting at 241 - w puts the last column at 240, one past the edge; the height works the
    // same way with 65 and row 64.
    const int x = c.x == -1000 ? int(241 - tovarine_measure_text_width(device_, c.text)) : c.x;
    const int y = c.y == -1000 ? int(65 - tovarine_measure_text_height(device_, c.text)) : c.y;
    pad_.clear_log();
    EXPECT_EQ(tovarine_device_draw_text(device_, c.text, x, y, c.alignment, false), 0);
    EXPECT_EQ(last_error(), c.message);
    EXPECT_EQ(count_messages(std::string("Error reported: ") + c.message), 1);
    // The checks have to finish before the driver is called, so a refused text leaves no
    // half-drawn display.
    EXPECT_TRUE(traffic().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, Placement, testing::ValuesIn(placement_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextOutput, UnknownOrMissingEncodingFails) {
    // An empty name must not fall back to some default encoding, and a name that looks like a path
    // is just another unknown one.
    for (const char* encoding : {"no-such-encoding", "", "../../etc/passwd"}) {
        EXPECT_EQ(tovarine_device_draw_text_encoded(device_, "abc", 3, 0, 0, 0, false, encoding), 0) << encoding;
        EXPECT_EQ(last_error(), conversion_failed);
        EXPECT_EQ(library_code_points("abc", encoding), std::vector<UChar32>{}) << encoding;
    }
    EXPECT_EQ(tovarine_device_draw_text_encoded(device_, "abc", 3, 0, 0, 0, false, nullptr), 0);
    // A missing text fails in the same way as a missing encoding, even though a length of 3 is
    // given.
    EXPECT_EQ(tovarine_device_draw_text_encoded(device_, nullptr, 3, 0, 0, 0, false, "utf-8"), 0);
    EXPECT_EQ(last_error(), conversion_failed);
    // The log was not cleared in this test, so none of the failed calls may have sent a report.
    EXPECT_TRUE(traffic().empty());
}

TEST_F(TextOutput, MeasuringUsesTheDevicesFont) {
    // The trailing 0 is needed: the library's measuring functions get no length and stop there.
    const std::vector<UChar32> text = {'g', 'A', 0xE9, 0x4E00, 0};
    const unsigned width = enhanced_get_string_width(&tovarine_default, text.data());
    const unsigned height = enhanced_get_string_height(&tovarine_default, text.data());
    const char* utf8 = "gA\xC3\xA9\xE4\xB8\x80";
    EXPECT_EQ(tovarine_measure_text_width(device_, utf8), width);
    EXPECT_EQ(tovarine_measure_text_height(device_, utf8), height);
    // The Latin-1 text lacks the last character, so its width is subtracted. This holds because
    // the width of a string is the sum of its characters' widths.
    EXPECT_EQ(tovarine_measure_text_width_encoding(device_, "gA\xE9", 3, "ISO-8859-1"),
              enhanced_get_string_width(&tovarine_default, text.data()) -
                  enhanced_get_string_width(&tovarine_default, std::vector<UChar32>{0x4E00, 0}.data()));
    // A font the caller set on the record is the one measured.
    device_->font = &ubuntu_mono_e_16pt;
    EXPECT_EQ(tovarine_measure_text_width(device_, "gA"), 18u);
    EXPECT_EQ(tovarine_measure_text_height(device_, "gA"), 17u);
    EXPECT_TRUE(traffic().empty());
}

// Zero is the failure result of measuring, and the reason is left in the last error just as it is
// for drawing.
TEST_F(TextOutput, MeasuringWhatCannotBeConvertedGivesZero) {
    EXPECT_EQ(tovarine_measure_text_width(device_, ""), 0u);
    EXPECT_EQ(tovarine_measure_text_height_encoding(device_, "abc", 3, "no-such-encoding"), 0u);
    EXPECT_EQ(last_error(), conversion_failed);
}

}  // namespace
}  // namespace display_test
