// A regular file mapped whole into memory.
#pragma once

#include <cstddef>
#include <string>

namespace tomo2mesh {

// A regular file mapped whole, read where it lies in the page cache; loaded ahead only when it
// is no larger than the most that is read of it (a small file with a long empty tail is not).
struct MappedFile {
    const unsigned char* bytes = nullptr;
    size_t size = 0;

    MappedFile(const std::string& path, size_t used);
    ~MappedFile();
};

}  // namespace tomo2mesh
