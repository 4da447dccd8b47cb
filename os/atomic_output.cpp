// Writing an output whole or not at all: a regular file is written beside its name and renamed
// into place; FIFOs, terminals and other character devices get a stream.
#include "os/atomic_output.h"

#include "os/file_names.h"
#include "os/paths.h"
#include "os/signal_cleanup.h"
#include "os/write_all.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

// How the written file takes its name: in place of a file there, or only where there is none.
enum class Naming { REPLACING, NEW };

// What a replaced file keeps: its mode and its owner.
struct Kept {
    bool any = false;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};

// A short name of its own, so that the temporary name stays within the file system's limit
// whatever the length of the final name.
void pickTemporaryName(char (&name)[32])
{
    static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static unsigned seed = static_cast<unsigned>(getpid()) * 2654435761u ^ static_cast<unsigned>(time(nullptr));
    std::strcpy(name, ".meshview-");
    size_t length = std::strlen(name);
    for (int i = 0; i < 8; ++i) {
        seed = seed * 1103515245u + 12345u;
        name[length++] = LETTERS[(seed >> 16) % (sizeof LETTERS - 1)];
    }
    name[length] = '\0';
}

// Makes a temporary name in folder: a new file (fd < 0) or a link to fd; returns the new file's
// descriptor, or for a link 0, and -1 on failure with errno set.
int makeTemporary(int folder, int fd)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        pickTemporaryName(name);
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        sigset_t previous;
        blockCleanupSignals(previous);
        int made = fd < 0 ? openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)
                          : linkat(AT_FDCWD, self, folder, name, AT_SYMLINK_FOLLOW);
        int reason = errno;
        if (made >= 0)
            recordTemporary(folder, name);
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        errno = reason;
        if (made >= 0 || reason != EEXIST)
            return made;
    }
    return -1;
}

// Gives the temporary file its final name, replacing what was there or, for a new file, only
// where nothing is; false with errno set, and the temporary name gone either way.
bool renameIntoPlace(int folder, const std::string& name, Naming naming)
{
    sigset_t previous;
    blockCleanupSignals(previous);
    bool renamed, linked = false;
    if (naming == Naming::REPLACING) {
        renamed = renameat(folder, recordedTemporary(), folder, name.c_str()) == 0;
    } else {
        renamed = renameat2(folder, recordedTemporary(), folder, name.c_str(), RENAME_NOREPLACE) == 0;
        // A file system that cannot rename without replacing can still make a second name.
        if (!renamed && errno == EINVAL)
            renamed = linked = linkat(folder, recordedTemporary(), folder, name.c_str(), 0) == 0;
    }
    int reason = errno;
    if (!renamed || linked)
        unlinkat(folder, recordedTemporary(), 0);
    forgetTemporary();
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    errno = reason;
    return renamed;
}

// Writes the text, and gives the file the mode and owner of the one it replaces (only root may
// give a file away; the mode is kept all the same).
bool fillFile(int fd, const std::string& text, const Kept& kept, int& reason)
{
    bool written = writeAll(fd, text) && fsync(fd) == 0;
    if (written && kept.any) {
        if (fchown(fd, kept.owner, kept.group) != 0) {
        }
        written = fchmod(fd, kept.mode) == 0;
    }
    reason = errno;
    return written;
}

// The file is written without a name, so that nothing is left behind however the process ends,
// and named once complete. A file of that name is replaced through a second name that lives
// only between two system calls. Returns -1 when the file system has no unnamed files (or there
// is no /proc to name one through), 0 on failure with errno set, 1 on success.
int writeUnnamed(int folder, const std::string& name, const std::string& text, const Kept& kept, Naming naming)
{
    int fd = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? -1 : 0;
    int reason = 0;
    bool done = fillFile(fd, text, kept, reason);
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (done && linkat(AT_FDCWD, self, folder, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        done = errno == EEXIST && naming == Naming::REPLACING && makeTemporary(folder, fd) == 0 &&
               renameIntoPlace(folder, name, naming);
        reason = errno;
    }
    close(fd);
    errno = reason;
    if (!done && reason == ENOENT && access("/proc/self/fd", F_OK) != 0)
        return -1;
    return done ? 1 : 0;
}

// The same with a named temporary file, removed on failure and by the signals that end the process.
bool writeNamed(int folder, const std::string& name, const std::string& text, const Kept& kept, Naming naming)
{
    int fd = makeTemporary(folder, -1);
    if (fd < 0)
        return false;
    int reason = 0;
    bool written = fillFile(fd, text, kept, reason);
    if (close(fd) != 0 && written) {
        written = false;
        reason = errno;
    }
    if (written)
        return renameIntoPlace(folder, name, naming);
    sigset_t previous;
    blockCleanupSignals(previous);
    unlinkat(folder, recordedTemporary(), 0);
    forgetTemporary();
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    errno = reason;
    return false;
}

bool writeStream(int fd, const std::string& name, const std::string& text, std::string& error)
{
    if (!writeAll(fd, text)) {
        error = name + ": cannot write: " + std::strerror(errno);
        return false;
    }
    return true;
}

// What a regular file already at name keeps when it is replaced. False, with the reason, for one
// that may not be written: rename would replace it all the same, where cp refuses.
bool keptOfExisting(int folder, const std::string& name, Kept& kept, std::string& reason)
{
    struct stat info;
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
        return true;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    if ((info.st_mode & 0222) == 0) {
        reason = std::string("it is read-only (mode ") + mode + ")";
        return false;
    }
    if (faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0) {
        reason = std::string(std::strerror(errno)) + " (mode " + mode + ")";
        return false;
    }
    kept = {true, static_cast<mode_t>(info.st_mode & 0777), info.st_uid, info.st_gid};
    return true;
}

// Writes text under name in path's folder; 1 on success, 0 on failure with errno set or, when
// refused, reason.
int writeBeside(const std::string& path, const std::string& text, Naming naming, std::string& reason)
{
    int folder = open(folderOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return 0;
    std::string name = baseNameOf(path);
    Kept kept;
    int written = 0;
    if (name.size() > NAME_MAX) {
        errno = ENAMETOOLONG;
    } else if (naming == Naming::NEW || keptOfExisting(folder, name, kept, reason)) {
        written = writeUnnamed(folder, name, text, kept, naming);
        if (written < 0)
            written = writeNamed(folder, name, text, kept, naming) ? 1 : 0;
    }
    int saved = errno;
    close(folder);
    errno = saved;
    return written;
}

}  // namespace

bool writeFileReplacing(const std::string& path, const std::string& text, std::string& error)
{
    std::string reason;
    if (writeBeside(path, text, Naming::REPLACING, reason) == 1)
        return true;
    error = path + ": cannot write: " + (reason.empty() ? std::strerror(errno) : reason);
    return false;
}

bool writeNewFile(const std::string& path, const std::string& text, bool& taken, std::string& error)
{
    std::string reason;
    taken = false;
    if (writeBeside(path, text, Naming::NEW, reason) == 1)
        return true;
    taken = errno == EEXIST;
    error = path + ": cannot create: " + std::strerror(errno);
    return false;
}

bool writeOutput(const std::string& path, const std::string& text, std::string& error)
{
    if (path == "-")
        return writeStream(STDOUT_FILENO, "standard output", text, error);
    std::string reason;
    if (!linksAreTrusted(path, reason)) {
        error = path + ": cannot write: " + reason;
        return false;
    }
    struct stat info, link;
    if (stat(path.c_str(), &info) != 0) {
        int missing = errno;
        if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            error = path + ": cannot write: " +
                    (missing == ENOENT ? "it is a link to a file that does not exist"
                     : missing == ELOOP ? "it is a link that leads round a loop of links to no file"
                                        : std::strerror(missing));
            return false;
        }
        return writeFileReplacing(path, text, error);  // says why, or makes the new file
    }
    if (S_ISDIR(info.st_mode)) {
        error = path + ": cannot write: it is a folder";
        return false;
    }
    if (S_ISBLK(info.st_mode)) {
        error = path + ": cannot write: it is a block device; a mesh is not written over a disk";
        return false;
    }
    // A regular file is replaced at its own place, the end of any links to it. Where that place
    // cannot be named (a descriptor of /proc or /dev/fd whose file was removed) it is written over.
    struct stat target;
    std::string real = S_ISREG(info.st_mode) ? canonicalPath(path) : std::string();
    if (!real.empty() && stat(real.c_str(), &target) == 0 && target.st_dev == info.st_dev &&
        target.st_ino == info.st_ino)
        return writeFileReplacing(lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) ? real : path,
                                  text, error);
    // FIFOs, terminals and other devices take the text as a stream.
    int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (S_ISREG(info.st_mode) ? O_TRUNC : 0));
    if (fd < 0) {
        error = path + ": cannot write: " + std::strerror(errno);
        return false;
    }
    bool written = writeStream(fd, path, text, error);
    if (close(fd) != 0 && written) {
        error = path + ": cannot write: " + std::strerror(errno);
        written = false;
    }
    return written;
}

}  // namespace os
