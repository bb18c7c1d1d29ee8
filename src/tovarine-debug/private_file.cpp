// Creating the log and trace files. Their default directory is shared and
// world-writable and their names are predictable, so another local user
// could put something there first: a file of theirs that would receive our
// log, a link to one of our files, a FIFO that blocks the open. A new file
// is created exclusively, private to this user; a name that exists is
// reused (and emptied, as a fresh log is) only when it is a regular,
// unlinked-elsewhere file of this user that no one else can read or write.
// Anything else is refused, once said on stderr per name, and that output
// stays off.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>

#include "tovarine-debug/state.h"

namespace {

bool private_to_this_user(int fd) {
    struct stat info;
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & (S_IRWXG | S_IRWXO)) == 0 && info.st_nlink == 1;
}

// Opens an existing name without following a link and without waiting on a
// FIFO, and keeps it only when it is this user's private file.
int reuse_private_file(const char* path) {
    int fd = open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (!private_to_this_user(fd) || ftruncate(fd, 0) != 0) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

void say_refused(const char* what, const char* path) {
    static std::mutex lock;
    static std::string said_log, said_trace;
    std::lock_guard<std::mutex> guard(lock);
    std::string& said = what[0] == 't' ? said_trace : said_log;
    if (said == path) return;
    said = path;
    std::fprintf(stderr,
                 "tovarine: not writing the %s to %s: the name is taken by something other than a private file of "
                 "this user\n",
                 what, path);
}

}  // namespace

FILE* tovarine::debug::open_private_file(const std::string& path, const char* mode, const char* what) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        fd = reuse_private_file(path.c_str());
        if (fd < 0) say_refused(what, path.c_str());
    }
    if (fd < 0) return nullptr;
    FILE* stream = fdopen(fd, mode);
    if (!stream) close(fd);
    return stream;
}
