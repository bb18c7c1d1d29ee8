// The distribution name, read from the key=value files the distributions
// ship under /etc and /usr/lib.
#include <cstdlib>
#include <cstring>

#include "tovarine-debug/state.h"

namespace {

// fgets keeps one byte for the terminator, so one read yields at most 2047 characters.
constexpr size_t line_size = 2048;

// Removes one newline at most; the last line of a file may have none and is then left as it is.
void strip_newline(char* text) {
    size_t length = strlen(text);
    if (length > 0 && text[length - 1] == '\n') text[length - 1] = '\0';
}

// Null when the key is absent; the pair stays owned by the list.
const char* find_description(tovarine_list* pairs) {
    // The first match in file order wins, whichever of the two keys it carries.
    for (tovarine_list_node* node = pairs->head; node; node = node->next) {
        auto* pair = static_cast<tovarine_keypair*>(node->data);
        if (strcmp(pair->key, "PRETTY_NAME") == 0 || strcmp(pair->key, "DISTRIB_DESCRIPTION") == 0) return pair->value;
    }
    return nullptr;
}

}  // namespace

namespace tovarine::debug {

// Null when the file cannot be opened or its first line is blank; otherwise the caller frees the
// copy.
char* first_line_of(const char* path) {
    FILE* file = fopen(path, "r");
    if (!file) return nullptr;
    char line[line_size] = {0};
    char* result = nullptr;
    if (fgets(line, sizeof line, file)) {
        strip_newline(line);
        if (line[0] != '\0') result = strdup(line);
    }
    fclose(file);
    return result;
}

// Tries the files in order and stops at the first with a description, even an empty one. Each file
// gets a fresh list, so pairs of different files never mix. The last resort is copied too, so the
// caller can free whatever it gets.
char* distribution_from(const char* const* paths, size_t count, const char* redhat_path) {
    for (size_t i = 0; i < count; ++i) {
        tovarine_list* pairs = tovarine_create_list();
        if (!pairs) break;
        char* result = nullptr;
        if (read_key_value_pair_file(paths[i], pairs)) {
            // Copied because the value belongs to the pair, which is freed just below.
            if (const char* description = find_description(pairs)) result = strdup(description);
        }
        free_keypair_list(pairs);
        if (result) return result;
    }
    if (char* redhat = first_line_of(redhat_path)) return redhat;
    return strdup("Linux (Unknown)");
}

}  // namespace tovarine::debug

char* linux_get_distribution(void) {
    static const char* const paths[] = {"/etc/os-release", "/usr/lib/os-release", "/etc/lsb-release"};
    return tovarine::debug::distribution_from(paths, sizeof paths / sizeof paths[0], "/etc/redhat-release");
}

char* linux_get_redhat_distribution(void) { return tovarine::debug::first_line_of("/etc/redhat-release"); }

// True means only that the file could be opened: it may hold no pairs, and when memory runs out
// the pairs added so far remain in the list.
bool read_key_value_pair_file(const char* path, tovarine_list* list) {
    if (!path || !list) return false;
    FILE* file = fopen(path, "r");
    if (!file) return false;
    // A line longer than the buffer arrives as several lines, each of which
    // is judged on its own.
    char line[line_size];
    while (fgets(line, sizeof line, file)) {
        // Splits at the first '=', so a value may contain more of them. PRETTY_NAME="Some Linux=1"
        // gives the key PRETTY_NAME and, once the quotes are gone, the value Some Linux=1.
        char* equals = strchr(line, '=');
        if (!equals) continue;
        *equals = '\0';
        char* value = equals + 1;
        strip_newline(value);
        if (value[0] == '"') {
            ++value;
            size_t length = strlen(value);
            if (length > 0 && value[length - 1] == '"') value[length - 1] = '\0';
        }
        auto* pair = static_cast<tovarine_keypair*>(calloc(1, sizeof(tovarine_keypair)));
        if (!pair) break;
        pair->key = strdup(line);
        pair->value = strdup(value);
        // A pair that did not get into the list has no other owner, so it is released here.
        if (!pair->key || !pair->value || !tovarine_list_add(list, pair)) {
            free(pair->key);
            free(pair->value);
            free(pair);
            break;
        }
    }
    fclose(file);
    return true;
}

// Frees what the nodes point to first, since the nodes are needed to reach the pairs.
void free_keypair_list(tovarine_list* list) {
    if (!list) return;
    for (tovarine_list_node* node = list->head; node; node = node->next) {
        auto* pair = static_cast<tovarine_keypair*>(node->data);
        free(pair->key);
        free(pair->value);
        free(pair);
    }
    tovarine_list_free(list);
}
