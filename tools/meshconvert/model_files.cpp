// The files a model may open: Assimp reaches every file, the model's own and those it refers to,
// through this IOSystem.
#include "tools/meshconvert/import.h"

#include "surface/paths.h"

#include <assimp/DefaultIOStream.h>
#include <assimp/MemoryIOWrapper.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using surface::canonicalPath;
using surface::folderOf;

// The path of an open descriptor as the kernel resolved it, so a link swapped after the open
// cannot mislead the check.
std::string openedPath(int fd, const std::string& path)
{
    char link[64], target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, target, sizeof target - 1);
    if (length <= 0)
        return canonicalPath(path);
    return std::string(target, static_cast<size_t>(length));
}

bool isInside(const std::string& path, const std::string& folder)
{
    if (folder == "/")
        return true;
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

// Assimp's stream asks the file's size by name; this one asks the open descriptor.
class OpenedFileStream : public Assimp::DefaultIOStream {
public:
    OpenedFileStream(FILE* opened, const std::string& name) : DefaultIOStream(opened, name), file(opened) {}

    size_t FileSize() const override
    {
        struct stat info;
        return fstat(fileno(file), &info) == 0 ? static_cast<size_t>(info.st_size) : 0;
    }

private:
    FILE* file;
};

bool isObjFile(const std::string& path)
{
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return false;
    std::string extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    return extension == ".obj";
}

// Assimp's OBJ reader looks each object ("o NAME") up among all those before it, name by name, so
// a file of many objects takes time as the square of their count (docs/performance.md has the
// figures). It keeps groups ("g NAME") in a map, and
// whether a face is in an object or a group changes none of the triangles: the model file is read
// with each "o" taken as a "g". Null, with the file closed, when it cannot be read whole.
Assimp::IOStream* objectsAsGroups(FILE* file)
{
    struct stat info;
    size_t size = fstat(fileno(file), &info) == 0 ? static_cast<size_t>(info.st_size) : 0;
    auto* bytes = new uint8_t[size > 0 ? size : 1];
    bool whole = size > 0 && std::fread(bytes, 1, size, file) == size;
    std::fclose(file);
    if (!whole) {
        delete[] bytes;
        return nullptr;
    }
    bool lineStart = true;
    for (size_t i = 0; i < size; ++i) {
        uint8_t c = bytes[i];
        if (c == '\n' || c == '\r') {
            lineStart = true;
        } else if (lineStart && c != ' ' && c != '\t') {
            if (c == 'o' && i + 1 < size && (bytes[i + 1] == ' ' || bytes[i + 1] == '\t'))
                bytes[i] = 'g';
            lineStart = false;
        }
    }
    return new Assimp::MemoryIOStream(bytes, size, true);
}

}  // namespace

ModelFiles::ModelFiles(const std::string& path)
    : modelPath(path), modelFile(canonicalPath(path)), folder(canonicalPath(folderOf(path)))
{
}

FILE* openRegularFile(const std::string& path)
{
    // Non-blocking, so that a FIFO is seen for what it is rather than waited on.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        errno = EINVAL;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* file = fdopen(fd, "rb");
    if (file == nullptr)
        close(fd);
    return file;
}

bool ModelFiles::Exists(const char* path) const
{
    // Only asks: the default opens the file, and opening a FIFO waits for a writer.
    struct stat info;
    return stat(path, &info) == 0;
}

Assimp::IOStream* ModelFiles::Open(const char* path, const char* mode)
{
    if (std::strpbrk(mode, "wa+") != nullptr)
        return refuse(path, "the reader asked to write to it");
    FILE* file = openRegularFile(path);
    if (file == nullptr && errno == EINVAL)
        return refuse(path, "not a regular file");
    if (file == nullptr)
        return nullptr;  // a missing file: the reader says what it needed it for
    struct stat info;
    std::string real = openedPath(fileno(file), path);
    if (fstat(fileno(file), &info) != 0 || (real != modelFile && (folder.empty() || !isInside(real, folder)))) {
        std::fclose(file);
        return refuse(path, "outside the model's folder");
    }
    filesRead.push_back({info.st_dev, info.st_ino, path});
    if (real == modelFile && isObjFile(modelPath) && info.st_size > 0)
        return objectsAsGroups(file);
    return new OpenedFileStream(file, path);
}

Assimp::IOStream* ModelFiles::refuse(const std::string& path, const std::string& reason)
{
    std::string shown = path.compare(0, 2, "./") == 0 ? path.substr(2) : path;
    std::string refusal = shown + ": " + reason;
    // Readers may try a reference several times; one word of it is enough.
    if (std::find(refusals.begin(), refusals.end(), refusal) == refusals.end())
        refusals.push_back(refusal);
    return nullptr;
}
