// Reading a mesh file's text: one read of its size for a regular file, doubling for a stream.
#include "mesh/file_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "mesh/huge_pages.h"
#include "mesh/mesh.h"

namespace {

#ifdef _WIN32
// Binary, or the C runtime would end the text at a byte 0x1A.
const int OPEN_FLAGS = O_RDONLY | O_BINARY;
#else
const int OPEN_FLAGS = O_RDONLY | O_CLOEXEC;
#endif

bool growText(FileText& text, size_t capacity)
{
    char* grown = static_cast<char*>(std::realloc(text.data, capacity));
    if (!grown)
        return false;
    text.data = grown;
    text.capacity = capacity;
    adviseHugePages(grown, capacity);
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
    if (regular && (text.size != fileSize || fstat(descriptor, &after) != 0 || !sameVersion(before, after)))
        return failFile(path, "changed while it was read", error);
    return true;
}

}  // namespace

FileText::~FileText()
{
    std::free(data);
}

bool readFileText(const char* path, FileText& text, std::string& error)
{
    int descriptor = open(path, OPEN_FLAGS);
    if (descriptor < 0)
        return failFile(path, std::string("cannot open: ") + std::strerror(errno), error);
    bool read = readOpenFile(descriptor, path, text, error);
    close(descriptor);
    return read;
}
