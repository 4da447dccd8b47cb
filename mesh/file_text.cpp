// Reading a mesh file's text: one read of its size for a regular file, doubling for a stream.
#include "mesh/file_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <poll.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "os/memory.h"
#include "mesh/mesh.h"

namespace {

#ifdef _WIN32
// Binary, or the C runtime would end the text at a byte 0x1A.
const int OPEN_FLAGS = O_RDONLY | O_BINARY;
#else
// Non-blocking, so that opening a FIFO does not wait for a writer before it can be told.
const int OPEN_FLAGS = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
#endif

bool growText(FileText& text, size_t capacity)
{
    char* grown = static_cast<char*>(std::realloc(text.data, capacity));
    if (!grown)
        return false;
    text.data = grown;
    text.capacity = capacity;
    os::adviseHugePages(grown, capacity);
    return true;
}

// Reads until the end of the file or until the text is full. Returns 0, or the errno of the read
// that failed.
int readUntilFull(int descriptor, FileText& text)
{
    while (text.size < text.capacity) {
        ssize_t got = read(descriptor, text.data + text.size, text.capacity - text.size);
        if (got == 0)
            return 0;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        text.size += static_cast<size_t>(got);
    }
    return 0;
}

bool sameVersion(const struct stat& a, const struct stat& b)
{
#ifdef _WIN32
    return a.st_size == b.st_size && a.st_mtime == b.st_mtime;
#else
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
#endif
}

bool failFile(const char* path, const std::string& message, std::string& error)
{
    error = std::string(path) + ": " + message;
    return false;
}

const char FOLDER[] = "is a folder, not a mesh file";

// Windows will not open a folder as a file at all (EACCES), where Linux opens it and fails to read.
bool failOpen(const char* path, std::string& error)
{
    int openErrno = errno;
    struct stat info {};
    if (stat(path, &info) == 0 && S_ISDIR(info.st_mode))
        return failFile(path, FOLDER, error);
    return failFile(path, std::string("cannot open: ") + std::strerror(openErrno), error);
}

#ifdef _WIN32
void awaitWriter(int, const struct stat&, const char*, WriterWaitNotice)
{
}
#else
bool waitForData(int descriptor, int timeoutMs)
{
    pollfd wanted{descriptor, POLLIN, 0};
    int ready;
    while ((ready = poll(&wanted, 1, timeoutMs)) < 0 && errno == EINTR) {
    }
    return ready > 0;
}

// A FIFO is read as cat reads it, from whoever writes into it, however late. Its data, or the
// end of a writer that wrote nothing, may take a moment; past that the caller is told that the
// read waits, so that a FIFO nobody writes to is no silent hang. A FIFO's reader cannot see
// whether a writer has it open, only whether anything came.
void awaitWriter(int descriptor, const struct stat& info, const char* path, WriterWaitNotice noticeWait)
{
    const int QUIET_WAIT_MS = 1000;
    if (S_ISFIFO(info.st_mode) && !waitForData(descriptor, QUIET_WAIT_MS)) {
        if (noticeWait)
            noticeWait(path);
        waitForData(descriptor, -1);
    }
    // From here reads wait for the data, which a writer may send slowly.
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
}
#endif

// A regular file is read in one piece of its size, and one byte more to see whether it grew. A
// pipe or device has no size, so its text grows by doubling up to one byte past the limit.
bool readOpenFile(int descriptor, const char* path, FileText& text, std::string& error)
{
    const size_t FIRST_STREAM_BYTES = 1 << 16;
    const std::string TOO_LONG = "holds more than " + std::to_string(MESH_FILE_MAX_BYTES) + " bytes (" +
                                 std::to_string(MESH_FILE_MAX_BYTES >> 20) + " MiB), the most a mesh file may hold";
    struct stat before {};
    if (fstat(descriptor, &before) != 0)
        return failFile(path, std::string("cannot read: ") + std::strerror(errno), error);
    bool regular = S_ISREG(before.st_mode);
    size_t fileSize = static_cast<size_t>(before.st_size);
    if (regular && fileSize > MESH_FILE_MAX_BYTES)
        return failFile(path, TOO_LONG, error);
    for (size_t capacity = regular ? fileSize + 1 : FIRST_STREAM_BYTES;;
         capacity = std::min(capacity * 2, MESH_FILE_MAX_BYTES + 1)) {
        if (!growText(text, capacity)) {
            std::string held = regular ? std::to_string(fileSize) : "more than " + std::to_string(text.size);
            return failFile(path, "not enough memory to hold its text (" + held + " bytes)", error);
        }
        if (int readErrno = readUntilFull(descriptor, text))
            return failFile(path, std::string("cannot read: ") + std::strerror(readErrno), error);
        if (text.size < text.capacity || regular || text.size > MESH_FILE_MAX_BYTES)
            break;
    }
    if (text.size > MESH_FILE_MAX_BYTES)
        return failFile(path, TOO_LONG, error);
    struct stat after {};
    bool unchanged = fstat(descriptor, &after) == 0 && sameVersion(before, after);
    // The kernel's own files (/proc, /sys) have no size: their text is made as they are read.
    if (regular && fileSize == 0 && text.size > 0 && unchanged)
        return failFile(path, "a file the system makes up as it is read (its size is 0, yet it has text), as those "
                              "of /proc and /sys are; not a mesh file",
                        error);
    if (regular && (text.size != fileSize || !unchanged))
        return failFile(path, "changed while it was read", error);
    return true;
}

}  // namespace

FileText::~FileText()
{
    std::free(data);
}

bool readFileText(const char* path, FileText& text, std::string& error, WriterWaitNotice noticeWait)
{
    int descriptor = open(path, OPEN_FLAGS);
    if (descriptor < 0)
        return failOpen(path, error);
    struct stat info {};
    if (fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(descriptor);
        return failFile(path, FOLDER, error);
    }
    awaitWriter(descriptor, info, path, noticeWait);
    bool read = readOpenFile(descriptor, path, text, error);
    close(descriptor);
    return read;
}
