// Configuration of the log from the environment, read once at init.
#include <sys/random.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "tovarine-debug/state.h"

using tovarine::debug::log_state;
using tovarine::debug::replace_owned;
using tovarine::debug::state;

namespace {

// Only these exact spellings count as true; "True" or "Yes" do not.
bool is_true(const char* value) {
    static const char* const truths[] = {"true", "TRUE", "1", "yes", "YES", "on", "ON"};
    for (const char* truth : truths)
        if (strcmp(value, truth) == 0) return true;
    return false;
}

// `count` decimal digits and a terminator. The digits exist to keep the logs
// of concurrent processes apart, so they come from the kernel's generator:
// rand() unseeded gives every process the same ones. Should the kernel give
// none, the time and the process id still differ between processes.
void random_digits(char* digits, int count) {
    uint8_t bytes[64];
    ssize_t got = getrandom(bytes, sizeof bytes, GRND_NONBLOCK);
    uint64_t fallback = static_cast<uint64_t>(time(nullptr)) * 1000003u + static_cast<uint64_t>(getpid());
    int filled = 0;
    for (ssize_t i = 0; i < got && filled < count; ++i)
        if (bytes[i] < 250)  // 250 = 25 * 10: every digit equally likely
            digits[filled++] = static_cast<char>('0' + bytes[i] % 10);
    for (; filled < count; ++filled, fallback /= 10) digits[filled] = static_cast<char>('0' + fallback % 10);
    digits[count] = '\0';
}

// Copies the variable's value, or the fallback when it is unset, into the
// slot and substitutes its tokens.
void read_file_name(char** slot, const char* variable, const char* fallback) {
    const char* value = getenv(variable);
    replace_owned(slot, value ? value : fallback);
    tovarine_debug_file_sub(slot);
}

}  // namespace

void tovarine_debug_setup(void) {
    log_state& s = state();

    const char* debug = getenv("TOVARINE_DEBUG");
    s.debugEnabled = debug && is_true(debug);
    if (s.debugEnabled) {
        tovarine_read_env_debug_path();
        tovarine_read_env_debug_level();
        tovarine_read_env_debug_file();
        tovarine_read_env_handlers();
    } else {
        s.debugLevel = TOVARINE_LEVEL_NONE;
    }

    const char* trace = getenv("TOVARINE_TRACE");
    s.traceEnabled = trace ? is_true(trace) : s.debugEnabled;
    if (s.traceEnabled) {
        // The trace file lives in the log's directory even when the log is off.
        if (!s.debugPath) tovarine_read_env_debug_path();
        tovarine_read_env_trace_file();
        // Card track characters are kept only when asked for on their own:
        // the log's usual support setting must not put card numbers on disk.
        const char* card_data = getenv("TOVARINE_TRACE_CARD_DATA");
        s.traceCardData = card_data && is_true(card_data);
    }
}

void tovarine_read_env_debug_path(void) {
    static const char* const variables[] = {"TOVARINE_DEBUG_LOCATION", "TMPDIR", "TEMP", "TMP"};
    const char* path = "/tmp/";
    for (const char* variable : variables) {
        if (const char* value = getenv(variable)) {
            path = value;
            break;
        }
    }
    replace_owned(&state().debugPath, path);
}

void tovarine_read_env_debug_level(void) {
    struct level_name {
        const char* upper;
        const char* lower;
        uint32_t level;
    };
    static const level_name levels[] = {
        {"INFO", "info", TOVARINE_LEVEL_INFO},       {"ALL", "all", TOVARINE_LEVEL_ALL},
        {"FINEST", "finest", TOVARINE_LEVEL_FINEST}, {"FINER", "finer", TOVARINE_LEVEL_FINER},
        {"FINE", "fine", TOVARINE_LEVEL_FINE},       {"WARNING", "warning", TOVARINE_LEVEL_WARNING},
        {"SEVERE", "severe", TOVARINE_LEVEL_SEVERE}, {"NONE", "none", TOVARINE_LEVEL_NONE},
    };
    uint32_t level = TOVARINE_LEVEL_ALL;
    if (const char* value = getenv("TOVARINE_DEBUG_LEVEL")) {
        for (const level_name& entry : levels) {
            if (strcmp(value, entry.upper) == 0 || strcmp(value, entry.lower) == 0) {
                level = entry.level;
                break;
            }
        }
    }
    state().debugLevel = level;
}

void tovarine_read_env_debug_file(void) {
    read_file_name(&state().debugFile, "TOVARINE_DEBUG_FILE", "tovarine-debug-${label}-${pid}.log");
}

void tovarine_read_env_trace_file(void) {
    read_file_name(&state().traceFile, "TOVARINE_TRACE_FILE", "tovarine-trace-${label}-${pid}.pcap");
}

void tovarine_read_env_handlers(void) {
    const char* value = getenv("TOVARINE_DEBUG_HANDLERS");
    if (!value) value = "file";
    if (value[0] == '\0' || strstr(value, "file"))
        tovarine::debug::add_handler_during_init(&tovarine_debug_file_handler);
}

void tovarine_debug_file_sub(char** name) {
    if (!name || !*name) return;
    char pid[16];
    snprintf(pid, sizeof pid, "%u", tovarine_debug_get_current_process_id());
    char random[10];
    random_digits(random, 9);

    replace_token(name, "${pid}", pid);
    replace_token(name, "${label}", tovarine::debug::label_text());
    replace_token(name, "${random}", random);
}

void replace_token(char** text, const char* token, const char* value) {
    if (!text || !*text || !token || !*token || !value) return;
    char* found = strstr(*text, token);
    if (!found) return;
    size_t before = static_cast<size_t>(found - *text);
    size_t token_length = strlen(token);
    size_t value_length = strlen(value);
    size_t after = strlen(found + token_length);
    char* result = static_cast<char*>(malloc(before + value_length + after + 1));
    if (!result) return;
    memcpy(result, *text, before);
    memcpy(result + before, value, value_length);
    memcpy(result + before + value_length, found + token_length, after + 1);
    free(*text);
    *text = result;
}
