/*
 * Helpers that measure or limit the test process itself: whether AddressSanitizer is built in, how
 * much address space it maps, a cap on that space, a sparse file, a seccomp filter against unnamed
 * files, and no core files. The limits and the filter stay on the process and pass to every
 * program it starts.
 */
#include "tests/support/process_limits.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

#ifndef __has_feature
// GCC has no __has_feature and sets __SANITIZE_ADDRESS__ instead, so this lets the test below
// compile there.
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
    // Reads word by word up to the VmSize: line, whose number is in kB; gives 0 if that line is
    // missing.
    while (status >> key)
        if (key == "VmSize:" && status >> kilobytes)
            return kilobytes * 1024;
    return 0;
}

bool capAddressSpace(size_t bytes)
{
    // The soft and hard limits are set alike, so an unprivileged process cannot raise its own cap
    // again.
    rlimit cap{bytes, bytes};
    return setrlimit(RLIMIT_AS, &cap) == 0;
}

bool writeSparseFile(const std::string& path, const std::string& text, size_t size)
{
    int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return false;
    // ftruncate past the end of the text leaves a hole that reads as zeros. close runs even when
    // writing failed.
    bool written = write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                   ftruncate(descriptor, static_cast<off_t>(size)) == 0;
    return close(descriptor) == 0 && written;
}

bool refuseUnnamedFiles()
{
    // The filter allows every call on any architecture other than x86-64, and every call other
    // than openat. O_TMPFILE includes O_DIRECTORY's bit, so only the remaining bit is tested and
    // opening a folder still works.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),  // flags, low half
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_TMPFILE & ~O_DIRECTORY, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    // The kernel accepts a filter from an unprivileged process only once no_new_privs is set.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

void dropCoreFiles()
{
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
}
