// How the environment configures the log: switches, level, directory, file
// name, handlers and the trace decision.
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include "fixture.h"
#include "tovarine-debug/state.h"

namespace debug_test {
namespace {

std::string pid_text() { return std::to_string(getpid()); }

uint32_t handler_count() { return tovarine_list_count(tovarine_debug_get_handlers()); }

using Configuration = DebugLogTest;

TEST_F(Configuration, DebugUnsetWritesNoFileWhateverElseIsSet) {
    set("TOVARINE_DEBUG_LOCATION", dir_.c_str());
    set("TOVARINE_DEBUG_FILE", "log.txt");
    set("TOVARINE_DEBUG_LEVEL", "ALL");
    set("TOVARINE_DEBUG_HANDLERS", "file");
    tovarine_debug_init("ostrevane");
    tovarine_debug_report_message("f", "x.cpp", 1, TOVARINE_LEVEL_SEVERE, "dropped");

    EXPECT_EQ(list_dir(dir_), std::vector<std::string>{});
    EXPECT_EQ(handler_count(), 0u);
    EXPECT_EQ(tovarine_debug_threshold, TOVARINE_LEVEL_NONE);
    EXPECT_FALSE(tovarine_debug_trace_enabled());
    EXPECT_EQ(tovarine_debug_get_trace_file(), nullptr);
}

TEST_F(Configuration, TraceAloneIsOnWithItsNameInTheLogDirectory) {
    set("TOVARINE_TRACE", "1");
    set("TOVARINE_DEBUG_LOCATION", dir_.c_str());
    tovarine_debug_init("ostrevane");

    EXPECT_TRUE(tovarine_debug_trace_enabled());
    ASSERT_NE(tovarine_debug_get_trace_file(), nullptr);
    EXPECT_EQ(std::string(tovarine_debug_get_trace_file()), "tovarine-trace-ostrevane-" + pid_text() + ".pcap");
    ASSERT_NE(tovarine_debug_get_debug_path(), nullptr);
    EXPECT_EQ(std::string(tovarine_debug_get_debug_path()), dir_);
    EXPECT_EQ(handler_count(), 0u);
    EXPECT_EQ(list_dir(dir_), std::vector<std::string>{});
}

TEST_F(Configuration, TraceFollowsTheLogUnlessSet) {
    struct row {
        const char* debug;
        const char* trace;
        bool on;
    };
    const row rows[] = {
        {"1", nullptr, true}, {nullptr, nullptr, false}, {"1", "0", false},
        {"1", "True", false}, {nullptr, "on", true},     {nullptr, "yes", true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string("debug=") + (r.debug ? r.debug : "(unset)") +
                     " trace=" + (r.trace ? r.trace : "(unset)"));
        set("TOVARINE_DEBUG_LOCATION", dir_.c_str());
        set("TOVARINE_DEBUG_FILE", "log.txt");
        set("TOVARINE_TRACE_FILE", "trace-${label}.pcap");
        r.debug ? set("TOVARINE_DEBUG", r.debug) : unset("TOVARINE_DEBUG");
        r.trace ? set("TOVARINE_TRACE", r.trace) : unset("TOVARINE_TRACE");
        tovarine_debug_init("ostrevane");
        EXPECT_EQ(tovarine_debug_trace_enabled(), r.on);
        if (r.on) {
            ASSERT_NE(tovarine_debug_get_trace_file(), nullptr);
            EXPECT_STREQ(tovarine_debug_get_trace_file(), "trace-ostrevane.pcap");
        } else {
            EXPECT_EQ(tovarine_debug_get_trace_file(), nullptr);
        }
        tovarine_debug_destroy();
    }
}

TEST_F(Configuration, OnlyExactSpellingsAreTrue) {
    struct row {
        const char* value;
        bool on;
    };
    const row rows[] = {
        {"true", true},   {"TRUE", true},  {"1", true},    {"yes", true},      {"YES", true}, {"on", true},
        {"ON", true},     {"True", false}, {"Yes", false}, {"On", false},      {"0", false},  {"", false},
        {"false", false}, {" 1", false},   {"1 ", false},  {"enabled", false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string("TOVARINE_DEBUG=\"") + r.value + "\"");
        enable_log();
        set("TOVARINE_DEBUG", r.value);
        tovarine_debug_init("ostrevane");
        EXPECT_EQ(exists(path_of("log.txt")), r.on);
        EXPECT_EQ(handler_count(), r.on ? 1u : 0u);
        tovarine_debug_destroy();
        unlink(path_of("log.txt").c_str());
    }
}

TEST_F(Configuration, LevelNamesInUpperOrLowerCaseOnly) {
    struct row {
        const char* value;  // null: unset
        uint32_t level;
    };
    const row rows[] = {
        {"INFO", 400},   {"info", 400},   {"ALL", 0},      {"all", 0},    {"FINEST", 100},  {"finest", 100},
        {"FINER", 200},  {"finer", 200},  {"FINE", 300},   {"fine", 300}, {"WARNING", 500}, {"warning", 500},
        {"SEVERE", 600}, {"severe", 600}, {"NONE", 700},   {"none", 700}, {"Warning", 0},   {"Info", 0},
        {"500", 0},      {"", 0},         {"WARNING ", 0}, {nullptr, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string("TOVARINE_DEBUG_LEVEL=") + (r.value ? r.value : "(unset)"));
        enable_log();
        r.value ? set("TOVARINE_DEBUG_LEVEL", r.value) : unset("TOVARINE_DEBUG_LEVEL");
        tovarine_debug_init("ostrevane");
        EXPECT_EQ(tovarine_debug_threshold, r.level);
        EXPECT_EQ(tovarine_debug_file_handler.level, r.level);
        tovarine_debug_destroy();
    }
}

TEST_F(Configuration, HandlerListSelectsTheFileHandler) {
    struct row {
        const char* value;  // null: unset
        bool file;
    };
    const row rows[] = {
        {nullptr, true},    {"", true},      {"file", true},  {"console,file", true}, {"logfile", true},
        {"console", false}, {"FILE", false}, {"none", false}, {"fil", false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string("TOVARINE_DEBUG_HANDLERS=") + (r.value ? r.value : "(unset)"));
        enable_log();
        r.value ? set("TOVARINE_DEBUG_HANDLERS", r.value) : unset("TOVARINE_DEBUG_HANDLERS");
        tovarine_debug_init("ostrevane");
        EXPECT_EQ(handler_count(), r.file ? 1u : 0u);
        if (r.file) {
            ASSERT_NE(tovarine_list_find(tovarine_debug_get_handlers(), &tovarine_debug_file_handler), nullptr);
        }
        tovarine_debug_report_message("f", "x.cpp", 1, TOVARINE_LEVEL_SEVERE, "marker");
        EXPECT_EQ(exists(path_of("log.txt")), r.file);
        tovarine_debug_destroy();
        unlink(path_of("log.txt").c_str());
    }
}

TEST_F(Configuration, DirectoryComesFromTheFirstVariableSet) {
    struct row {
        const char* location;
        const char* tmpdir;
        const char* temp;
        const char* tmp;
        const char* expected;
    };
    const row rows[] = {
        {"/a", "/b", "/c", "/d", "/a"},
        {nullptr, "/b", "/c", "/d", "/b"},
        {nullptr, nullptr, "/c", "/d", "/c"},
        {nullptr, nullptr, nullptr, "/d", "/d"},
        {nullptr, nullptr, nullptr, nullptr, "/tmp/"},
        {"", "/b", nullptr, nullptr, ""},
        {"/a/", nullptr, nullptr, nullptr, "/a/"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string("expected ") + r.expected);
        set("TOVARINE_DEBUG", "1");
        set("TOVARINE_DEBUG_HANDLERS", "none");  // nothing is written to these directories
        const std::pair<const char*, const char*> variables[] = {
            {"TOVARINE_DEBUG_LOCATION", r.location}, {"TMPDIR", r.tmpdir}, {"TEMP", r.temp}, {"TMP", r.tmp}};
        for (const auto& [name, value] : variables) value ? set(name, value) : unset(name);
        tovarine_debug_init("ostrevane");
        ASSERT_NE(tovarine_debug_get_debug_path(), nullptr);
        EXPECT_STREQ(tovarine_debug_get_debug_path(), r.expected);
        tovarine_debug_destroy();
    }
}

TEST_F(Configuration, LocationWithOrWithoutSeparatorGivesTheSameFile) {
    for (const std::string& location : {dir_, dir_ + "/"}) {
        SCOPED_TRACE(location);
        enable_log("named.log");
        set("TOVARINE_DEBUG_LOCATION", location.c_str());
        tovarine_debug_init("ostrevane");
        EXPECT_EQ(list_dir(dir_), std::vector<std::string>{"named.log"});
        tovarine_debug_destroy();
        unlink(path_of("named.log").c_str());
    }
}

// Each process draws its own digits: two processes started from one parent
// must not share a log name (an unseeded generator gives all the same).
TEST_F(Configuration, RandomDigitsDifferBetweenProcesses) {
    std::vector<std::string> names;
    for (int child = 0; child < 2; ++child) {
        int pipe_ends[2];
        ASSERT_EQ(pipe(pipe_ends), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            char* name = strdup("x-${random}");
            tovarine_debug_file_sub(&name);
            const ssize_t written = write(pipe_ends[1], name, strlen(name));
            _exit(written > 0 ? 0 : 1);
        }
        close(pipe_ends[1]);
        char buffer[64] = {};
        const ssize_t got = read(pipe_ends[0], buffer, sizeof buffer - 1);
        close(pipe_ends[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_GT(got, 0);
        names.emplace_back(buffer, size_t(got));
        EXPECT_TRUE(std::regex_match(names.back(), std::regex(R"(x-\d{9})"))) << names.back();
    }
    EXPECT_NE(names[0], names[1]);
}

TEST_F(Configuration, FileNameTokensAreReplacedOnceEach) {
    const std::string pid = pid_text();
    struct row {
        const char* pattern;
        std::string expected;  // a regular expression
    };
    const row rows[] = {
        {"x-${pid}-${pid}.log", "x-" + pid + R"(-\$\{pid\}\.log)"},
        {"${label}.${label}", R"(ostrevane\.\$\{label\})"},
        {"r-${random}.log", R"(r-\d{9}\.log)"},
        {"${random}-${random}", R"(\d{9}-\$\{random\})"},
        {"${label}-${pid}-${random}", "ostrevane-" + pid + R"(-\d{9})"},
        {"plain.log", R"(plain\.log)"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.pattern);
        enable_log(r.pattern);
        tovarine_debug_init("ostrevane");
        std::vector<std::string> names = list_dir(dir_);
        ASSERT_EQ(names.size(), 1u);
        EXPECT_TRUE(std::regex_match(names[0], std::regex(r.expected))) << names[0];
        ASSERT_NE(tovarine_debug_get_debug_file(), nullptr);
        EXPECT_EQ(names[0], tovarine_debug_get_debug_file());
        tovarine_debug_destroy();
        unlink(path_of(names[0]).c_str());
    }
}

TEST_F(Configuration, SecondInitKeepsTheFirstConfiguration) {
    enable_log("first.log");
    tovarine_debug_init("ostrevane");
    const uint32_t threshold = tovarine_debug_threshold;

    set("TOVARINE_DEBUG_FILE", "second.log");
    set("TOVARINE_DEBUG_LEVEL", "SEVERE");
    tovarine_debug_init("other");
    tovarine_debug_report_message("f", "x.cpp", 1, TOVARINE_LEVEL_FINE, "after second init");

    EXPECT_EQ(tovarine_debug_threshold, threshold);
    EXPECT_STREQ(tovarine_debug_get_debug_file(), "first.log");
    EXPECT_EQ(list_dir(dir_), std::vector<std::string>{"first.log"});
    EXPECT_EQ(texts_of(log_entries("first.log")).back(), "after second init");
}

TEST_F(Configuration, DestroyTwiceIsHarmlessAndSilencesTheLog) {
    EXPECT_EQ(tovarine_debug_threshold, 0xFFFFFFFFu);
    enable_log();
    tovarine_debug_init("ostrevane");
    EXPECT_EQ(tovarine_debug_threshold, 0u);
    const std::string written = read_file(path_of("log.txt"));

    tovarine_debug_destroy();
    tovarine_debug_destroy();
    EXPECT_EQ(tovarine_debug_threshold, 0xFFFFFFFFu);
    EXPECT_EQ(tovarine_debug_get_handlers(), nullptr);
    EXPECT_EQ(tovarine_debug_get_debug_path(), nullptr);
    tovarine_debug_report_message("f", "x.cpp", 1, TOVARINE_LEVEL_SEVERE, "after destroy");
    EXPECT_EQ(read_file(path_of("log.txt")), written);
}

// A program that recovers by tearing the library down and starting it
// again keeps the log of what went before: the new initialisation goes on
// in the file of the same name. A file changed since by someone else is
// not this process's any more, and is emptied as a new one would be.
TEST_F(Configuration, NewInitContinuesTheFileOfTheSameName) {
    enable_log();
    tovarine_debug_init("ostrevane");
    tovarine_debug_report_message("f", "x.cpp", 1, TOVARINE_LEVEL_INFO, "from the first run");
    tovarine_debug_destroy();
    ASSERT_NE(read_file(path_of("log.txt")).find("from the first run"), std::string::npos);

    tovarine_debug_init("ostrevane");
    tovarine_debug_report_message("f", "x.cpp", 1, TOVARINE_LEVEL_INFO, "from the second run");
    tovarine_debug_destroy();
    const std::string second = read_file(path_of("log.txt"));
    const size_t first_at = second.find("from the first run"), second_at = second.find("from the second run");
    ASSERT_NE(first_at, std::string::npos) << "the second initialisation emptied the first one's log";
    ASSERT_NE(second_at, std::string::npos);
    EXPECT_LT(first_at, second_at);
    const size_t start = second.find("Process starting");
    EXPECT_NE(second.find("Process starting", start + 1), std::string::npos) << "each run's fingerprint";

    { std::ofstream(path_of("log.txt"), std::ios::app) << "edited\n"; }
    tovarine_debug_init("ostrevane");
    tovarine_debug_destroy();
    const std::string third = read_file(path_of("log.txt"));
    EXPECT_EQ(third.find("from the first run"), std::string::npos) << "a file changed since is not continued";
    EXPECT_EQ(third.find("edited"), std::string::npos);
    EXPECT_NE(third.find("Process starting"), std::string::npos);
}

TEST_F(Configuration, TokenSubstitutionReplacesTheFirstOfEach) {
    struct row {
        const char* text;
        const char* token;
        const char* value;
        const char* expected;
    };
    const row rows[] = {
        {"a${pid}b", "${pid}", "42", "a42b"},
        {"${pid}${pid}", "${pid}", "42", "42${pid}"},
        {"no token", "${pid}", "42", "no token"},
        {"${pid}", "${pid}", "", ""},
        {"end-${label}", "${label}", "a much longer value", "end-a much longer value"},
        {"${pid", "${pid}", "42", "${pid"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        char* text = strdup(r.text);
        replace_token(&text, r.token, r.value);
        EXPECT_STREQ(text, r.expected);
        free(text);
    }
}

}  // namespace
}  // namespace debug_test
