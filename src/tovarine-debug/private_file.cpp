// Creating the log and trace files. Their default directory is shared and
// world-writable and their names are predictable, so another local user
// could put something there first: a file of theirs that would receive our
// log, a link to one of our files, a FIFO that blocks the open. A new file
// is created exclusively, private to this user; a name that exists is
// reused (and emptied, as a fresh log is) only when it is a regular,
// unlinked-elsewhere file of this user that no one else can read or write.
// Anything else is refused, once said on stderr per name, and that output
// stays off. A trace that cannot be created at all (a directory that is
// missing or not writable) is said too: asking for a trace and finding none
// after the session is the worse surprise. The log keeps quiet about that.
//
// A file this process has written and closed before in its life (an
// earlier initialisation, before a teardown) is continued, not emptied, as
// long as it is as this process left it: a program
// that recovers from a failure by tearing the library down and starting it
// again keeps the log and trace of the failure. Only the first
// initialisation that opens a name empties what is there.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "tovarine-debug/state.h"

namespace {

bool private_to_this_user(int fd) {
    struct stat info;
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & (S_IRWXG | S_IRWXO)) == 0 && info.st_nlink == 1;
}

// The files this process closed, each as it was when closed: device,
// inode, size and modification time. A later initialisation continues a
// file only when it finds it so, which tells its own file from one that
// another process made under the same name since (a new file may get a
// freed inode number, but not the same size and time as well). A handful
// of entries for the life of the process.
struct closed_file {
    dev_t device;
    ino_t inode;
    off_t size;
    struct timespec modified;
};
std::mutex closed_lock;
std::vector<closed_file> closed_files;

bool same_file(const closed_file& file, const struct stat& info) {
    return file.device == info.st_dev && file.inode == info.st_ino && file.size == info.st_size &&
           file.modified.tv_sec == info.st_mtim.tv_sec && file.modified.tv_nsec == info.st_mtim.tv_nsec;
}

// True, and forgotten, when `fd` is a file this process closed and nothing changed since.
bool closed_by_this_process(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return false;
    std::lock_guard<std::mutex> guard(closed_lock);
    for (auto it = closed_files.begin(); it != closed_files.end(); ++it) {
        if (same_file(*it, info)) {
            closed_files.erase(it);
            return true;
        }
    }
    return false;
}

// Opens an existing name without following a link and without waiting on a
// FIFO, and keeps it only when it is this user's private file: continued
// when this process wrote it, else emptied.
int reuse_private_file(const char* path) {
    int fd = open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (!private_to_this_user(fd) || (!closed_by_this_process(fd) && ftruncate(fd, 0) != 0)) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, (fcntl(fd, F_GETFL) & ~O_NONBLOCK) | O_APPEND);
    return fd;
}

// Once per name and kind of file, so a program that starts the library
// again and again is told once.
void say_not_writing(const char* what, const char* path, const char* reason) {
    static std::mutex lock;
    static std::string said_log, said_trace;
    std::lock_guard<std::mutex> guard(lock);
    std::string& said = what[0] == 't' ? said_trace : said_log;
    if (said == path) return;
    said = path;
    std::fprintf(stderr, "tovarine: not writing the %s to %s: %s\n", what, path, reason);
}

}  // namespace

std::string tovarine::debug::file_path(const char* directory, const char* name) {
    const std::string file = name ? name : "";
    // A whole path names the file itself; the directory is for plain names.
    if (!file.empty() && file[0] == '/') return file;
    return std::string(directory ? directory : "") + '/' + file;
}

FILE* tovarine::debug::open_private_file(const std::string& path, const char* mode, const char* what,
                                         bool tell_failure) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_APPEND, 0600);
    if (fd < 0 && errno == EEXIST) {
        fd = reuse_private_file(path.c_str());
        if (fd < 0)
            say_not_writing(what, path.c_str(),
                            "the name is taken by something other than a private file of this user");
    } else if (fd < 0 && tell_failure) {
        say_not_writing(what, path.c_str(), strerror(errno));
    }
    if (fd < 0) return nullptr;
    FILE* stream = fdopen(fd, mode);
    if (!stream) close(fd);
    return stream;
}

void tovarine::debug::close_private_file(FILE* stream) {
    if (!stream) return;
    fflush(stream);
    struct stat info {};
    if (fstat(fileno(stream), &info) == 0 && S_ISREG(info.st_mode)) {
        std::lock_guard<std::mutex> guard(closed_lock);
        closed_files.push_back({info.st_dev, info.st_ino, info.st_size, info.st_mtim});
    }
    fclose(stream);
}
