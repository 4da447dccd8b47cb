// A regular file mapped whole into memory.
#include "tools/tomo2mesh/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

namespace tomo2mesh {

// On any failure (no such file, not regular, empty, or mmap refused) bytes stays null and size 0,
// so callers test bytes; MAP_POPULATE reads every page in at once only when the whole file is at
// most used bytes, otherwise pages load as touched.
MappedFile::MappedFile(const std::string& path, size_t used)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        int ahead = static_cast<uint64_t>(info.st_size) <= used ? MAP_POPULATE : 0;
        void* mapped = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE | ahead, fd, 0);
        if (mapped != MAP_FAILED) {
            bytes = static_cast<const unsigned char*>(mapped);
            size = static_cast<size_t>(info.st_size);
        }
    }
    // The mapping stays valid after its descriptor closes, so the descriptor is never kept.
    if (fd >= 0)
        close(fd);
}

MappedFile::~MappedFile()
{
    // bytes is set only after a successful mmap, so an empty object unmaps nothing.
    if (bytes)
        munmap(const_cast<unsigned char*>(bytes), size);
}

}  // namespace tomo2mesh
