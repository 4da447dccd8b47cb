// A new PNG file under the first free number: made with O_EXCL, so it never replaces a file.
#include "picture/picture.h"

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "picture/png_codec.h"

namespace {

#ifdef _WIN32
const int BINARY = O_BINARY;
#else
const int BINARY = 0;
#endif

bool checkImage(const Image& image, std::string& error)
{
    if (image.width < 1 || image.height < 1 ||
        image.rgb.size() != size_t(image.width) * size_t(image.height) * 3) {
        error = "an empty or malformed image (" + std::to_string(image.width) + " x " +
                std::to_string(image.height) + ")";
        return false;
    }
    return true;
}

bool writeAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        auto wrote = write(fd, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += size_t(wrote);
    }
    return true;
}

// Writes bytes into the new file fd names path, removing it again if that fails.
bool fillNewFile(int fd, const std::string& path, const std::string& bytes, std::string& error)
{
    bool written = writeAll(fd, bytes);
    int writeErrno = errno;
    if (close(fd) != 0 && written) {
        written = false;
        writeErrno = errno;
    }
    if (!written) {
        error = path + ": cannot write: " + std::strerror(writeErrno);
        std::remove(path.c_str());
    }
    return written;
}

}  // namespace

bool writeNewPng(const std::string& stem, const Image& image, std::string& path, std::string& error)
{
    std::string bytes;
    if (!checkImage(image, error) || !encodePng(image, bytes, error)) {
        error = stem + ": " + error;
        return false;
    }
    for (int number = 1; number <= 9999; ++number) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "-%04d.png", number);
        std::string candidate = stem + suffix;
        int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | BINARY, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            error = candidate + ": cannot create: " + std::strerror(errno);
            return false;
        }
        if (!fillNewFile(fd, candidate, bytes, error))
            return false;
        path = candidate;
        return true;
    }
    error = stem + "-0001.png to " + stem + "-9999.png are all taken";
    return false;
}
