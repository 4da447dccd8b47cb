// Writing a whole buffer to a descriptor, however often a signal cuts the write short.
#include "os/write_all.h"

#include <cerrno>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace os {

bool writeAll(int fd, const char* bytes, size_t size)
{
    while (size > 0) {
#ifdef _WIN32
        // Windows' write takes an unsigned count.
        auto written = write(fd, bytes, static_cast<unsigned>(size));
#else
        ssize_t written = write(fd, bytes, size);
#endif
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool writeAll(int fd, const std::string& bytes)
{
    return writeAll(fd, bytes.data(), bytes.size());
}

}  // namespace os
