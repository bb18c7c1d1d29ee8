// The shaped-text renderer on its own: what opening refuses and why, the
// line box, the depth of what it draws, placement and clipping, visual
// order, fallback fonts, and fonts used on several threads at once.
#include "tovarine/shaped_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "canvas.h"
#include "support/fontconfig_leaks.h"

extern "C" int c_shaped_text_width(const char* family, int size, const char* text, size_t length);

namespace {

const std::string kNoto = "/usr/share/fonts/truetype/noto/";
const std::string kNotoSans = kNoto + "NotoSans-Regular.ttf";
const std::string kHebrew = kNoto + "NotoSansHebrew-Regular.ttf";

struct FontCloser {
    void operator()(tovarine_shaped_font* font) const { tovarine_shaped_font_close(font); }
};
using FontPtr = std::unique_ptr<tovarine_shaped_font, FontCloser>;

FontPtr OpenFile(const std::string& file, int size = 16) {
    tovarine_shaped_status status = TOVARINE_SHAPED_BAD_ARGUMENT;
    FontPtr font(tovarine_shaped_font_open_file(file.c_str(), size, &status));
    EXPECT_EQ(status, TOVARINE_SHAPED_OK) << file;
    return font;
}

tovarine_shaped_extent Measure(tovarine_shaped_font* font, const std::string& text) {
    tovarine_shaped_extent extent{};
    EXPECT_EQ(tovarine_shaped_text_measure(font, text.data(), text.size(), &extent), TOVARINE_SHAPED_OK);
    return extent;
}

// The text's ink drawn at (x, y) on a white canvas.
Points Ink(tovarine_shaped_font* font, const std::string& text, int x, int y, int depth, Canvas* canvas) {
    EXPECT_EQ(tovarine_shaped_text_draw(font, &canvas->bmp, text.data(), text.size(), x, y, depth, kBlack, nullptr),
              TOVARINE_SHAPED_OK);
    return canvas->inked();
}

Points Shifted(const Points& points, int dx, int dy) {
    Points shifted;
    for (const auto& [x, y] : points) shifted.insert({x + dx, y + dy});
    return shifted;
}

class NotAFontFile {
public:
    NotAFontFile() {
        char name[] = "/tmp/tovarine-not-a-font-XXXXXX";
        const int fd = mkstemp(name);
        path_ = name;
        if (fd >= 0) {
            const char text[] = "these bytes are no font\n";
            EXPECT_EQ(write(fd, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
            close(fd);
        }
    }
    ~NotAFontFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

TEST(ShapedText, OpeningRefusesWhatIsNoUsableFontAndSaysWhy) {
    NotAFontFile not_a_font;
    struct Case {
        const char* what;
        const char* file;
        const char* family;
        int size;
        tovarine_shaped_status status;
    } cases[] = {
        {"a missing file", "/nonexistent/font.ttf", nullptr, 16, TOVARINE_SHAPED_UNREADABLE_FILE},
        {"a file of text", not_a_font.path().c_str(), nullptr, 16, TOVARINE_SHAPED_NOT_A_FONT},
        {"a directory", "/usr/share/fonts", nullptr, 16, TOVARINE_SHAPED_NOT_A_FONT},
        {"below the smallest size", kNotoSans.c_str(), nullptr, TOVARINE_SHAPED_SIZE_MIN - 1, TOVARINE_SHAPED_BAD_SIZE},
        {"above the largest size", kNotoSans.c_str(), nullptr, TOVARINE_SHAPED_SIZE_MAX + 1, TOVARINE_SHAPED_BAD_SIZE},
        {"the smallest size", kNotoSans.c_str(), nullptr, TOVARINE_SHAPED_SIZE_MIN, TOVARINE_SHAPED_OK},
        {"the largest size", kNotoSans.c_str(), nullptr, TOVARINE_SHAPED_SIZE_MAX, TOVARINE_SHAPED_OK},
        {"no path", nullptr, nullptr, 16, TOVARINE_SHAPED_BAD_ARGUMENT},
        {"a family nobody has", nullptr, "No Such Family Anywhere", 16, TOVARINE_SHAPED_FAMILY_NOT_INSTALLED},
        {"an installed family", nullptr, "Noto Sans", 16, TOVARINE_SHAPED_OK},
        {"its name in other case and blanks", nullptr, "notosans", 16, TOVARINE_SHAPED_OK},
        {"a generic family", nullptr, "sans-serif", 16, TOVARINE_SHAPED_OK},
        {"a family at a size out of range", nullptr, "Noto Sans", 0, TOVARINE_SHAPED_BAD_SIZE},
    };
    for (const Case& c : cases) {
        tovarine_shaped_status status = TOVARINE_SHAPED_NO_MEMORY;
        errno = 0;
        FontPtr font(c.family || !c.file ? (c.family ? tovarine_shaped_font_open_family(c.family, c.size, &status)
                                                     : tovarine_shaped_font_open_file(nullptr, c.size, &status))
                                         : tovarine_shaped_font_open_file(c.file, c.size, &status));
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(font != nullptr, c.status == TOVARINE_SHAPED_OK) << c.what;
        if (c.status == TOVARINE_SHAPED_UNREADABLE_FILE) {
            EXPECT_EQ(errno, ENOENT) << c.what;
        }
    }
    EXPECT_EQ(tovarine_shaped_font_open_family(nullptr, 16, nullptr), nullptr);
}

TEST(ShapedText, TheLineBoxIsTheFontsLineWhateverTheLetters) {
    FontPtr font = OpenFile(kNotoSans);
    const tovarine_shaped_extent empty = Measure(font.get(), "");
    EXPECT_EQ(empty.width, 0);
    EXPECT_GT(empty.ascent, 10);
    EXPECT_GT(empty.descent, 0);
    EXPECT_EQ(empty.height, empty.ascent + empty.descent);
    for (const char* text : {"x", "Ág", "Ștefan", "...."}) {
        const tovarine_shaped_extent extent = Measure(font.get(), text);
        EXPECT_EQ(extent.height, empty.height) << text;
        EXPECT_GT(extent.width, 0) << text;
        EXPECT_EQ(extent.missing, 0) << text;
    }
    EXPECT_EQ(c_shaped_text_width("Noto Sans", 16, "Ștefan", 7), Measure(font.get(), "Ștefan").width);
}

TEST(ShapedText, OneBitIsInkOrNoneAndGreyDepthsShowCoverage) {
    FontPtr font = OpenFile(kNotoSans);
    const std::string text = "Ștefan";
    for (int depth : {1, 4}) {
        Canvas canvas(100, 30);
        const Points ink = Ink(font.get(), text, 0, 0, depth, &canvas);
        ASSERT_GT(ink.size(), 30u) << depth;
        size_t grey = 0;
        for (const auto& [x, y] : ink)
            if (canvas.at(x, y) != kBlack) ++grey;
        if (depth == 1)
            EXPECT_EQ(grey, 0u);
        else
            EXPECT_GT(grey, 10u);
    }
}

TEST(ShapedText, TheTextLandsWhereAskedAndIsClippedToTheBitmap) {
    FontPtr font = OpenFile(kNotoSans);
    const std::string text = "Ștefan";
    Canvas at_origin(120, 40), moved(120, 40), small(6, 6), far(40, 40);
    const Points ink = Ink(font.get(), text, 0, 0, 1, &at_origin);
    EXPECT_EQ(Ink(font.get(), text, 17, 9, 1, &moved), Shifted(ink, 17, 9));
    const Box box = bounds(ink);
    const tovarine_shaped_extent extent = Measure(font.get(), text);
    EXPECT_GE(box.x0, 0);
    EXPECT_LE(box.x1, extent.width);
    EXPECT_GE(box.y0, 0);
    EXPECT_LT(box.y1, extent.height);
    Points clipped;
    for (const auto& [x, y] : Shifted(ink, -3, -5))
        if (x >= 0 && x < 6 && y >= 0 && y < 6) clipped.insert({x, y});
    EXPECT_EQ(Ink(font.get(), text, -3, -5, 1, &small), clipped);
    EXPECT_TRUE(Ink(font.get(), text, -100000, 0, 1, &far).empty());
    EXPECT_TRUE(Ink(font.get(), text, 0, 100000, 1, &far).empty());
}

TEST(ShapedText, RightToLeftTextIsDrawnInVisualOrder) {
    FontPtr font = OpenFile(kHebrew);
    const std::string alef = "\u05d0", bet = "\u05d1";
    Canvas both(80, 40), first(80, 40), second(80, 40);
    // Alef then bet in memory: bet on the left, alef right of it.
    const Points drawn = Ink(font.get(), alef + bet, 0, 0, 1, &both);
    Points expected = Ink(font.get(), bet, 0, 0, 1, &second);
    for (const Point& p : Shifted(Ink(font.get(), alef, 0, 0, 1, &first), Measure(font.get(), bet).width, 0))
        expected.insert(p);
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(Measure(font.get(), alef + bet).width, Measure(font.get(), alef).width + Measure(font.get(), bet).width);
}

TEST(ShapedText, CharactersTheFontLacksComeFromAnotherInstalledFont) {
    FontPtr font = OpenFile(kNotoSans);
    const tovarine_shaped_extent latin = Measure(font.get(), "A");
    const tovarine_shaped_extent cjk = Measure(font.get(), "A\u6771\u4eac");
    EXPECT_EQ(cjk.missing, 0);
    EXPECT_GT(cjk.width, latin.width + 20);
    EXPECT_GE(cjk.height, latin.height);
    // U+0378 is not a character: no font has it, and it is counted.
    EXPECT_EQ(Measure(font.get(), "A\u0378").missing, 1);
    // Each such character counts, also once the answer is known.
    EXPECT_EQ(Measure(font.get(), "\u0378\u0378").missing, 2);
}

TEST(ShapedText, FontsOnSeveralThreadsDrawWhatOneThreadDraws) {
    const std::string text = "Semnați aici \u05e9\u05dc\u05d5\u05dd \u6771\u4eac";
    Canvas reference(240, 40);
    FontPtr one = OpenFile(kNotoSans);
    const Points expected = Ink(one.get(), text, 0, 0, 1, &reference);
    bool same[4] = {};
    std::thread threads[4];
    for (int t = 0; t < 4; ++t) {
        threads[t] = std::thread([&, t] {
            tovarine_shaped_font* font = tovarine_shaped_font_open_file(kNotoSans.c_str(), 16, nullptr);
            same[t] = font != nullptr;
            for (int i = 0; i < 20 && same[t]; ++i) {
                Canvas canvas(240, 40);
                tovarine_shaped_text_draw(font, &canvas.bmp, text.data(), text.size(), 0, 0, 1, kBlack, nullptr);
                same[t] = canvas.inked() == expected;
            }
            tovarine_shaped_font_close(font);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) EXPECT_TRUE(same[t]) << "thread " << t;
}

TEST(ShapedText, NullArgumentsAreRefused) {
    FontPtr font = OpenFile(kNotoSans);
    Canvas canvas(10, 10);
    tovarine_shaped_extent extent{};
    EXPECT_EQ(tovarine_shaped_text_measure(nullptr, "a", 1, &extent), TOVARINE_SHAPED_BAD_ARGUMENT);
    EXPECT_EQ(tovarine_shaped_text_measure(font.get(), nullptr, 1, &extent), TOVARINE_SHAPED_BAD_ARGUMENT);
    EXPECT_EQ(tovarine_shaped_text_measure(font.get(), "a", 1, nullptr), TOVARINE_SHAPED_BAD_ARGUMENT);
    EXPECT_EQ(tovarine_shaped_text_draw(font.get(), nullptr, "a", 1, 0, 0, 1, kBlack, nullptr),
              TOVARINE_SHAPED_BAD_ARGUMENT);
    tovarine_shaped_font_close(nullptr);
}

TEST(ShapedText, BytesThatAreNotUtf8DrawAsReplacementCharacters) {
    FontPtr font = OpenFile(kNotoSans);
    EXPECT_EQ(Measure(font.get(),
                      "a\xff"
                      "b")
                  .width,
              Measure(font.get(),
                      "a\xef\xbf\xbd"
                      "b")
                  .width);
}

}  // namespace
