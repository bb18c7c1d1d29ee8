// What reaches the log file: entry and exit lines, failures, the threshold,
// the fingerprint, and how the file itself is created.
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <ctime>

#include "fixture.h"
#include "support/waiting.h"
#include "tovarine-debug/log.h"
#include "tovarine-debug/state.h"
#include "tovarine/trace.h"

namespace debug_test {
namespace {

// The log of the first init in this process, the only one whose
// fingerprint includes the kernel line (the architecture is cached after).
std::string first_log;

class FirstInitEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        test_support::SavedLogEnvironment environment;
        environment.clear();
        std::string dir = make_temp_dir();
        setenv("TOVARINE_DEBUG", "1", 1);
        setenv("TOVARINE_DEBUG_LOCATION", dir.c_str(), 1);
        setenv("TOVARINE_DEBUG_FILE", "first.log", 1);
        tovarine_debug_init("ostrevane");
        tovarine_debug_destroy();
        first_log = read_file(dir + "/first.log");
        remove_tree(dir);
        environment.restore();
    }
};
const auto* const first_init = ::testing::AddGlobalTestEnvironment(new FirstInitEnvironment);

int entry_line = 0;
int leave_line = 0;

// Each __LINE__ shares its line with the macro whose line the log records.
// clang-format off
int traced_function(int value) {
    TOVARINE_ENTER(); entry_line = __LINE__;
    leave_line = __LINE__; TOVARINE_RETURN(value + 1);
}

int fail_line = 0;
int failing_function() {
    TOVARINE_ENTER();
    fail_line = __LINE__; TOVARINE_FAIL("Widget %d is %s", 7, "broken");
    TOVARINE_RETURN(0);
}
// clang-format on

std::string local_time_text(time_t when) {
    char text[30];
    struct tm local;
    localtime_r(&when, &local);
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

unsigned own_thread() { return static_cast<unsigned>(syscall(SYS_gettid)); }

std::vector<entry> entries_of(const std::vector<entry>& all, const std::string& function) {
    std::vector<entry> result;
    for (const entry& e : all)
        if (e.function == function) result.push_back(e);
    return result;
}

using LogFile = DebugLogTest;

TEST_F(LogFile, DefaultsGiveTheDefaultNameInTheDefaultDirectory) {
    set("TOVARINE_DEBUG", "1");
    const std::string path = "/tmp//tovarine-debug-ostrevane-" + std::to_string(getpid()) + ".log";
    unlink(path.c_str());
    tovarine_debug_init("ostrevane");
    const time_t before = time(nullptr);
    EXPECT_EQ(traced_function(1), 2);
    const time_t after = time(nullptr);
    tovarine_debug_destroy();

    ASSERT_TRUE(exists(path));
    std::vector<entry> traced = entries_of(parse_log(read_file(path)), "traced_function");
    unlink(path.c_str());
    ASSERT_EQ(traced.size(), 2u);
    EXPECT_EQ(traced[0].text, "==> Entering Function");
    EXPECT_EQ(traced[0].line, entry_line);
    EXPECT_EQ(traced[1].text, "<== Leaving Function");
    EXPECT_EQ(traced[1].line, leave_line);
    for (const entry& e : traced) {
        EXPECT_EQ(e.level, "FINEST");
        EXPECT_EQ(e.file, __FILE__);
        EXPECT_EQ(e.process, static_cast<unsigned>(getpid()));
        EXPECT_EQ(e.thread, own_thread());
        EXPECT_TRUE(e.time == local_time_text(before) || e.time == local_time_text(after)) << e.time;
    }
}

TEST_F(LogFile, EntryLineHasTheExactLayout) {
    enable_log();
    tovarine_debug_init("ostrevane");
    const std::string before = read_file(path_of("log.txt"));
    const time_t now = time(nullptr);
    tovarine_debug_report_message("some_function", "src/x.cpp", 42, TOVARINE_LEVEL_FINER, "value %d, %s", 5, "ok");
    const std::string added = read_file(path_of("log.txt")).substr(before.size());

    const std::string expected_tail = ", process: " + std::to_string(getpid()) +
                                      ", thread: " + std::to_string(own_thread()) +
                                      ", location: src/x.cpp:42]\n   value 5, ok\n";
    const std::string head = "some_function() [level: FINER, time: ";
    ASSERT_EQ(added.size(), head.size() + 19 + expected_tail.size()) << added;
    EXPECT_EQ(added.substr(0, head.size()), head);
    const std::string when = added.substr(head.size(), 19);
    EXPECT_TRUE(when == local_time_text(now) || when == local_time_text(now + 1)) << when;
    EXPECT_EQ(added.substr(head.size() + 19), expected_tail);
}

TEST_F(LogFile, WarningLevelDropsEntryExitButKeepsFailures) {
    enable_log();
    set("TOVARINE_DEBUG_LEVEL", "WARNING");
    tovarine_debug_init("ostrevane");
    EXPECT_EQ(failing_function(), 0);
    EXPECT_EQ(traced_function(1), 2);
    tovarine_debug_destroy();

    EXPECT_STREQ(tovarine_get_last_error(), "Widget 7 is broken");
    std::vector<entry> all = log_entries();
    ASSERT_EQ(all.size(), 1u) << "only the failure passes WARNING";
    EXPECT_EQ(all[0].function, "failing_function");
    EXPECT_EQ(all[0].level, "WARNING");
    EXPECT_EQ(all[0].line, fail_line);
    EXPECT_EQ(all[0].text, "Error reported: Widget 7 is broken");
}

TEST_F(LogFile, FailureLineCarriesTheLastErrorTextBetweenEntryAndExit) {
    enable_log();
    tovarine_debug_init("ostrevane");
    failing_function();
    tovarine_debug_destroy();
    EXPECT_EQ(texts_of(entries_of(log_entries(), "failing_function")),
              (std::vector<std::string>{"==> Entering Function", "Error reported: Widget 7 is broken",
                                        "<== Leaving Function"}));
}

TEST_F(LogFile, MessageAtTheThresholdIsWrittenAndBelowItIsNot) {
    struct row {
        const char* level_name;
        uint32_t threshold;
    };
    const row rows[] = {{"FINEST", 100}, {"FINE", 300}, {"WARNING", 500}, {"NONE", 700}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.level_name);
        enable_log();
        set("TOVARINE_DEBUG_LEVEL", r.level_name);
        tovarine_debug_init("ostrevane");
        tovarine_debug_report_message("f", "x.cpp", 1, r.threshold - 1, "below");
        tovarine_debug_report_message("f", "x.cpp", 2, r.threshold, "at");
        TOVARINE_LOG(r.threshold - 1, "macro below");
        TOVARINE_LOG(r.threshold, "macro at");
        tovarine_debug_destroy();
        EXPECT_EQ(texts_of(entries_of(log_entries(), "f")), std::vector<std::string>{"at"});
        std::vector<std::string> macro = texts_of(entries_of(log_entries(), __func__));
        EXPECT_EQ(macro, std::vector<std::string>{"macro at"});
        unlink(path_of("log.txt").c_str());  // each level's own log: the same name would go on in it
    }
}

TEST_F(LogFile, LevelNamesFollowTheTable) {
    struct row {
        uint32_t level;
        const char* name;
    };
    const row rows[] = {{0, "ALL"},      {100, "FINEST"},  {200, "FINER"},       {300, "FINE"},
                        {400, "INFO"},   {500, "WARNING"}, {600, "SEVERE"},      {700, "NONE"},
                        {50, "UNKNOWN"}, {701, "UNKNOWN"}, {UINT_MAX, "UNKNOWN"}};
    for (const row& r : rows) EXPECT_STREQ(tovarine_debug_get_level_name(r.level), r.name) << r.level;
}

TEST_F(LogFile, FileIsCreatedPrivateWhateverTheUmask) {
    enable_log();
    const mode_t saved = umask(0);
    tovarine_debug_init("ostrevane");
    umask(saved);
    struct stat info;
    ASSERT_EQ(stat(path_of("log.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(LogFile, SymbolicLinkAtTheLogPathIsNotFollowed) {
    write_file(path_of("target.txt"), "untouched\n");
    ASSERT_EQ(symlink(path_of("target.txt").c_str(), path_of("log.txt").c_str()), 0);
    enable_log();
    tovarine_debug_init("ostrevane");
    tovarine_debug_report_message("f", "x.cpp", 1, TOVARINE_LEVEL_SEVERE, "must not land in the target");
    tovarine_debug_destroy();

    EXPECT_EQ(read_file(path_of("target.txt")), "untouched\n");
    struct stat info;
    ASSERT_EQ(lstat(path_of("log.txt").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

// Something may already sit at the log's or the trace's predictable name
// in a shared directory. Only a private regular file of this user is
// written (emptied, as a fresh log); anything else stays as it was, that
// output stays off, and stderr says why once.
struct planted_case {
    const char* name;
    bool trace;  // the trace file instead of the log
    mode_t mode;
    void (*plant)(const std::string& path, mode_t mode);
    bool written;
    bool root_only = false;  // only root can give a file away
};

void plant_file(const std::string& path, mode_t mode) {
    write_file(path, "planted\n");
    chmod(path.c_str(), mode);
}

const planted_case planted_cases[] = {
    {"own_private_file", false, 0600, plant_file, true},
    {"own_private_trace", true, 0600, plant_file, true},
    {"readable_by_others", false, 0644, plant_file, false},
    {"trace_readable_by_others", true, 0604, plant_file, false},
    {"group_writable", false, 0620, plant_file, false},
    {"another_users_file", false, 0600,
     [](const std::string& path, mode_t mode) {
         plant_file(path, mode);
         EXPECT_EQ(chown(path.c_str(), 65534, 65534), 0);
     },
     false, true},
    {"hard_link", false, 0600,
     [](const std::string& path, mode_t mode) {
         plant_file(path + ".target", mode);
         EXPECT_EQ(link((path + ".target").c_str(), path.c_str()), 0);
     },
     false},
    {"fifo", false, 0600, [](const std::string& path, mode_t mode) { EXPECT_EQ(mkfifo(path.c_str(), mode), 0); },
     false},
    {"directory", false, 0700, [](const std::string& path, mode_t mode) { EXPECT_EQ(mkdir(path.c_str(), mode), 0); },
     false},
};

TEST_F(LogFile, APlantedFileIsWrittenOnlyWhenItIsThisUsersPrivateFile) {
    test_support::Watchdog guard(std::chrono::seconds(20), "opening the log over a planted file");
    for (const planted_case& c : planted_cases) {
        SCOPED_TRACE(c.name);
        if (c.root_only && geteuid() != 0) continue;
        const std::string file = std::string(c.name) + (c.trace ? ".pcap" : ".log");
        const std::string path = path_of(file);
        c.plant(path, c.mode);
        struct stat before;
        ASSERT_EQ(lstat(path.c_str(), &before), 0);
        if (c.trace) {
            set("TOVARINE_TRACE", "1");
            set("TOVARINE_TRACE_FILE", file.c_str());
            set("TOVARINE_DEBUG_LOCATION", dir_.c_str());
        } else {
            enable_log(file.c_str());
        }
        for (int round = 0; round < 2; ++round) {
            ::testing::internal::CaptureStderr();
            tovarine_debug_init("ostrevane");
            tovarine_debug_report_message("f", "x.cpp", 1, TOVARINE_LEVEL_SEVERE, "for the log only");
            tovarine_debug_write_trace_header();
            tovarine_debug_destroy();
            const std::string said = ::testing::internal::GetCapturedStderr();
            const std::string expected = c.written || round > 0
                                             ? ""
                                             : std::string("tovarine: not writing the ") +
                                                   (c.trace ? "trace" : "debug log") + " to " + path +
                                                   ": the name is taken by something other than a private file of "
                                                   "this user\n";
            EXPECT_EQ(said, expected) << "round " << round;
        }
        struct stat after;
        ASSERT_EQ(lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode) << "the mode is left as it was";
        if (S_ISREG(after.st_mode)) {
            const std::string content = read_file(path);
            if (!c.written) {
                EXPECT_EQ(content, "planted\n");
            } else if (c.trace) {
                EXPECT_EQ(content.size(), 24u) << "the pcap file header alone";
            } else {
                EXPECT_EQ(content.find("planted"), std::string::npos);
                EXPECT_NE(content.find("for the log only"), std::string::npos);
            }
        }
        unset("TOVARINE_DEBUG");
        unset("TOVARINE_TRACE");
        unset("TOVARINE_TRACE_FILE");
    }
}

TEST_F(LogFile, UnopenableFileLeavesTheLogSilent) {
    enable_log();
    set("TOVARINE_DEBUG_LOCATION", (dir_ + "/missing").c_str());
    tovarine_debug_init("ostrevane");
    tovarine_debug_report_message("f", "x.cpp", 1, TOVARINE_LEVEL_SEVERE, "nowhere to go");
    auto* state = static_cast<tovarine_debug_file_state*>(tovarine_debug_file_handler.data);
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(state->open);
    EXPECT_EQ(state->stream, nullptr);
    tovarine_debug_destroy();
    EXPECT_EQ(tovarine_debug_file_handler.data, nullptr);
    EXPECT_EQ(list_dir(dir_), std::vector<std::string>{});
}

TEST_F(LogFile, FirstFingerprintHasTheKernelLineBeforeTheProcessLine) {
    struct utsname system;
    ASSERT_EQ(uname(&system), 0);
    char exe[1024] = {0};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    char* distribution = linux_get_distribution();
    ASSERT_NE(distribution, nullptr);

    std::vector<entry> entries = parse_log(first_log);
    ASSERT_EQ(entries.size(), 2u) << first_log;
    EXPECT_EQ(entries[0].level, "INFO");
    EXPECT_EQ(entries[0].text, std::string("Linux kernel version is ") + system.release + " - " + system.version);
    EXPECT_EQ(entries[1].level, "INFO");
    EXPECT_EQ(entries[1].text, std::string("Process starting, proccess name: '") + exe +
                                   "', process architecture: x64, os version: " + distribution +
                                   ", os architecture: " + system.machine);
    free(distribution);
}

TEST_F(LogFile, LaterFingerprintsReuseTheCachedHostDescription) {
    enable_log();
    tovarine_debug_init("ostrevane");
    tovarine_debug_destroy();
    std::vector<std::string> texts = texts_of(log_entries());
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("Process starting, proccess name: '", 0), 0u) << texts[0];
    EXPECT_EQ(tovarine_debug_get_native_architecture(), tovarine_debug_get_native_architecture());
    EXPECT_STREQ(tovarine_debug_get_process_architecture(), "x64");
}

}  // namespace
}  // namespace debug_test
