// A new PNG file under the first free number: it never replaces a file, and a write that is cut
// short, by a failure or by a signal, leaves none.
#include "picture/picture.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "picture/png_codec.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include "surface/atomic_output.h"
#endif

namespace {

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

#ifdef _WIN32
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

// Made with O_EXCL, so it never replaces a file; removed again if the write fails.
bool writeNewFile(const std::string& path, const std::string& bytes, bool& taken, std::string& error)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY, 0666);
    taken = fd < 0 && errno == EEXIST;
    if (fd < 0) {
        error = path + ": cannot create: " + std::strerror(errno);
        return false;
    }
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
#else
using surface::writeNewFile;
#endif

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
        bool taken = false;
        if (writeNewFile(candidate, bytes, taken, error)) {
            path = candidate;
            return true;
        }
        if (!taken)
            return false;
    }
    error = stem + "-0001.png to " + stem + "-9999.png are all taken";
    return false;
}
