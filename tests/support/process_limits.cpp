#include "tests/support/process_limits.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

#ifndef __has_feature
#define __has_feature(feature) 0
#endif

bool addressSanitized()
{
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
}

size_t mappedBytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    size_t kilobytes = 0;
    while (status >> key)
        if (key == "VmSize:" && status >> kilobytes)
            return kilobytes * 1024;
    return 0;
}

bool capAddressSpace(size_t bytes)
{
    rlimit cap{bytes, bytes};
    return setrlimit(RLIMIT_AS, &cap) == 0;
}

bool writeSparseFile(const std::string& path, const std::string& text, size_t size)
{
    int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return false;
    bool written = write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                   ftruncate(descriptor, static_cast<off_t>(size)) == 0;
    return close(descriptor) == 0 && written;
}
