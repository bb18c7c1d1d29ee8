// Message records, the default formatter, and how reporting walks the
// handler list.
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <string>

#include "fixture.h"

namespace debug_test {
namespace {

tovarine_debug_message* make_message(uint32_t level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    tovarine_debug_message* message =
        tovarine_debug_create_message("fn", "file.cpp", 12, 86400 * 365, 1234, 5678, level, format, args);
    va_end(args);
    return message;
}

TEST(Message, RecordKeepsItsFieldsAndCutsTheTextAt8190) {
    struct row {
        size_t length;
        size_t kept;
    };
    // 8190 and 8191 sit on either side of the limit: the first is kept whole, the second loses one
    // character. 20000 shows that far longer text is cut at the same place.
    const row rows[] = {{0, 0}, {10, 10}, {8190, 8190}, {8191, 8190}, {20000, 8190}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.length);
        std::string text(r.length, 'm');
        tovarine_debug_message* message = make_message(TOVARINE_LEVEL_INFO, "%s", text.c_str());
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(strlen(message->message), r.kept);
        EXPECT_EQ(message->level, TOVARINE_LEVEL_INFO);
        EXPECT_EQ(message->time, 86400 * 365);
        EXPECT_EQ(message->process, 1234u);
        EXPECT_EQ(message->thread, 5678u);
        EXPECT_STREQ(message->function, "fn");
        EXPECT_STREQ(message->file, "file.cpp");
        EXPECT_EQ(message->line, 12);
        tovarine_debug_free_message(message);
    }
}

TEST(Message, FormatterPrintsTheExactLineAndItsLength) {
    tovarine_debug_message* message = make_message(TOVARINE_LEVEL_SEVERE, "disk %s at %d%%", "full", 99);
    ASSERT_NE(message, nullptr);
    // Replaces the 12 from make_message with a negative number, which must print as -3; taken as
    // unsigned 32-bit it would read 4294967293.
    message->line = -3;
    char when[30];
    struct tm local;
    // The expected time is converted to local time too, so the result does not depend on the
    // machine's time zone.
    localtime_r(&message->time, &local);
    strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    const std::string expected = std::string("fn() [level: SEVERE, time: ") + when +
                                 ", process: 1234, thread: 5678, location: file.cpp:-3]\n   disk full at 99%\n";

    uint32_t length = 0;
    char* text = tovarine_debug_default_formatter(&tovarine_debug_file_handler, message, &length);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), expected);
    EXPECT_EQ(length, expected.size());
    free(text);
    tovarine_debug_free_message(message);
}

TEST(Message, FormatterCutsALongLineAtTheEndOfItsBuffer) {
    // The record keeps this body whole, so the cut checked below is made by the formatter, which
    // puts its header in front of these 8190 characters.
    std::string body(8190, 'z');
    tovarine_debug_message* message = make_message(TOVARINE_LEVEL_INFO, "%s", body.c_str());
    ASSERT_NE(message, nullptr);
    uint32_t length = 0;
    char* text = tovarine_debug_default_formatter(&tovarine_debug_file_handler, message, &length);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(length, 8191u);
    EXPECT_EQ(strlen(text), 8191u);
    EXPECT_EQ(std::string(text, 4), "fn()");
    // The last character kept is still body text: the header pushed the end of the body and the
    // closing newline out.
    EXPECT_EQ(text[8190], 'z');
    free(text);
    tovarine_debug_free_message(message);
}

// Records what reporting hands to a handler.
struct recorder {
    recorder(uint32_t level, bool accept_all) : accept(accept_all) {
        // The lambdas capture nothing, so they can serve as plain function pointers; they reach
        // their recorder through handler.data.
        handler.open = [](tovarine_debug_handler*) {};
        handler.close = [](tovarine_debug_handler*) {};
        handler.flush = [](tovarine_debug_handler* h) { ++of(h)->flushes; };
        handler.publish = [](tovarine_debug_handler* h, tovarine_debug_message* m) {
            of(h)->published.push_back(m->message);
        };
        handler.format = tovarine_debug_default_formatter;
        handler.filter = [](tovarine_debug_handler* h, tovarine_debug_message*) { return of(h)->accept; };
        handler.level = level;
        handler.data = this;
    }
    // handler.data holds this object's own address, so a copy would carry a handler that still
    // records into the original.
    recorder(const recorder&) = delete;
    recorder& operator=(const recorder&) = delete;
    static recorder* of(tovarine_debug_handler* h) { return static_cast<recorder*>(h->data); }

    tovarine_debug_handler handler{};
    bool accept;
    std::vector<std::string> published;
    int flushes = 0;
};

using Reporting = DebugLogTest;

TEST_F(Reporting, EachHandlerGetsWhatPassesItsOwnLevelAndFilter) {
    enable_log();
    set("TOVARINE_DEBUG_LEVEL", "WARNING");
    tovarine_debug_init("ostrevane");
    recorder fine(TOVARINE_LEVEL_FINE, true);
    recorder refusing(TOVARINE_LEVEL_ALL, false);
    tovarine_debug_add_handler(&fine.handler);
    EXPECT_EQ(tovarine_debug_threshold, TOVARINE_LEVEL_FINE) << "adding lowers the threshold";
    tovarine_debug_add_handler(&refusing.handler);
    EXPECT_EQ(tovarine_debug_threshold, TOVARINE_LEVEL_ALL);

    // The threshold is ALL by now, so the handlers' own checks decide. FINER is below the level of
    // the first recorder; the second takes every level, but its filter refuses.
    tovarine_debug_report_message("f", "x.cpp", 1, TOVARINE_LEVEL_FINER, "finer");
    tovarine_debug_report_message("f", "x.cpp", 2, TOVARINE_LEVEL_FINE, "fine");
    tovarine_debug_report_message("f", "x.cpp", 3, TOVARINE_LEVEL_WARNING, "warning");

    EXPECT_EQ(fine.published, (std::vector<std::string>{"fine", "warning"}));
    // One flush for each published message.
    EXPECT_EQ(fine.flushes, 2);
    EXPECT_EQ(refusing.published, std::vector<std::string>{});
    EXPECT_EQ(refusing.flushes, 0);

    tovarine_debug_remove_handler(&refusing.handler);
    tovarine_debug_remove_handler(&fine.handler);
    EXPECT_EQ(tovarine_debug_threshold, TOVARINE_LEVEL_ALL) << "removing does not recompute";
    // Only the log handler set up by init is left, and its WARNING becomes the threshold again.
    tovarine_debug_recalculate_debug_level();
    EXPECT_EQ(tovarine_debug_threshold, TOVARINE_LEVEL_WARNING);
    tovarine_debug_destroy();

    // The log handler applies its own WARNING level, so "fine" is absent although the lowered
    // threshold let it through.
    EXPECT_EQ(texts_of(log_entries()), std::vector<std::string>{"warning"});
}

TEST_F(Reporting, NothingIsReportedBeforeInit) {
    recorder early(TOVARINE_LEVEL_ALL, true);
    tovarine_debug_add_handler(&early.handler);  // no list yet: ignored
    EXPECT_EQ(tovarine_debug_get_handlers(), nullptr);
    // The handler's level is ALL, so an add that took effect would have lowered this.
    EXPECT_EQ(tovarine_debug_threshold, 0xFFFFFFFFu);
    tovarine_debug_report_message("f", "x.cpp", 1, TOVARINE_LEVEL_SEVERE, "too early");
    EXPECT_EQ(early.published, std::vector<std::string>{});
}

TEST_F(Reporting, RecalculationWithoutHandlersGivesNone) {
    set("TOVARINE_DEBUG", "1");
    set("TOVARINE_DEBUG_HANDLERS", "none");
    tovarine_debug_init("ostrevane");
    EXPECT_EQ(tovarine_debug_threshold, TOVARINE_LEVEL_ALL) << "the configured level, though nothing listens";
    // Init took the threshold from the settings; the recalculation takes it from the handler list,
    // which is empty here.
    tovarine_debug_recalculate_debug_level();
    EXPECT_EQ(tovarine_debug_threshold, TOVARINE_LEVEL_NONE);
}

}  // namespace
}  // namespace debug_test
