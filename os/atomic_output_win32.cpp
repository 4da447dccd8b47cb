// Writing a new file on Windows, whole or not at all: the one way of writing an output the
// Windows build needs (the picture key's numbered PNG).
#include "os/atomic_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>

#include "os/write_all.h"

namespace os {

// Made with O_EXCL, so it never replaces a file; removed again if the write fails.
bool writeNewFile(const std::string& path, const std::string& text, bool& taken, std::string& error)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY, 0666);
    taken = fd < 0 && errno == EEXIST;
    if (fd < 0) {
        error = path + ": cannot create: " + std::strerror(errno);
        return false;
    }
    bool written = writeAll(fd, text);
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

}  // namespace os
