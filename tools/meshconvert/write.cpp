// The mesh file's text, and writing a file so that a failure leaves no partial file behind.
#include "tools/meshconvert/meshconvert.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mesh/mesh.h"

namespace {

// Returns "." for a bare name and "/" for a file at the root, so that the temporary file below is
// made in the same folder as the target and the rename stays within one file system; "out/m.mesh"
// gives "out".
std::string folderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A write may take fewer bytes than asked, so the loop goes on from where it stopped; an
// interrupted write is retried, and a write of nothing counts as a failure rather than looping
// forever.
bool writeAll(int fd, const std::string& text)
{
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t written = write(fd, p, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        p += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

mode_t newFileMode()
{
    // The mask can only be read by setting it, so it is put straight back; with a mask of 022 the
    // file gets 0644, as a file made by open would, where mkstemp gives 0600.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

// Points are written x, z, y, with y and z swapped, and face corners are counted from 1; both
// counts come first.
std::string meshText(const Surface& surface)
{
    std::string text;
    text.reserve(surface.points.size() * 30 + surface.faces.size() * 24 + 32);
    appendInteger(text, static_cast<int>(surface.points.size()));
    text += '\n';
    for (const Point& p : surface.points) {
        appendReal(text, p.x, SHORTEST_FLOAT);
        text += ' ';
        appendReal(text, p.z, SHORTEST_FLOAT);
        text += ' ';
        appendReal(text, p.y, SHORTEST_FLOAT);
        text += '\n';
    }
    appendInteger(text, static_cast<int>(surface.faces.size()));
    text += '\n';
    for (const Face& f : surface.faces) {
        appendInteger(text, f.a + 1);
        text += ' ';
        appendInteger(text, f.b + 1);
        text += ' ';
        appendInteger(text, f.c + 1);
        text += '\n';
    }
    return text;
}

bool writeFileReplacing(const std::string& path, const std::string& text, std::string& error)
{
    // "out/m.mesh" becomes "out/.m.mesh.XXXXXX"; mkstemp replaces the Xs with a name no other file
    // has.
    std::string temporary = folderOf(path) + "/." + baseNameOf(path) + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = path + ": cannot write: " + std::strerror(errno);
        return false;
    }
    bool written = fchmod(fd, newFileMode()) == 0 && writeAll(fd, text) && fsync(fd) == 0;
    // Taken at once, before close can change errno; it is used only when a step failed.
    int reason = errno;
    if (close(fd) != 0 && written) {
        written = false;
        reason = errno;
    }
    // The rename comes only after fsync and close, so the path holds either its old content or the
    // whole new text.
    if (written && std::rename(temporary.c_str(), path.c_str()) != 0) {
        written = false;
        reason = errno;
    }
    if (!written) {
        unlink(temporary.c_str());
        error = path + ": cannot write: " + std::strerror(reason);
        return false;
    }
    return true;
}
