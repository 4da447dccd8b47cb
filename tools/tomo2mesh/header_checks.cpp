// Checks on what a scan's header claims, made before a reader allocates or reads for it.
#include "tools/tomo2mesh/header_checks.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tomo2mesh {

// Every axis is checked from 1 up before any product is taken, so a zero or negative size fails
// with its own message. Example: 512 x 512 x 2000 is 524288000 voxels, under MAX_VOXELS, and at 2
// bytes it is 1048576000 bytes, under MAX_VOXEL_BYTES.
bool checkGrid(const std::string& path, const int64_t size[3], int64_t voxelBytes, std::string& error)
{
    std::string sizes = std::to_string(size[0]) + " x " + std::to_string(size[1]) + " x " + std::to_string(size[2]);
    for (int axis = 0; axis < 3; ++axis) {
        if (size[axis] < 1) {
            error = path + ": cannot read: the header gives " + sizes + " voxels; expected sizes from 1 up";
            return false;
        }
    }
    // Each factor is at most MAX_VOXELS here, so the products cannot overflow.
    int64_t voxels = 1;
    for (int axis = 0; axis < 3; ++axis) {
        // The running product is checked after each axis, so the first axis that takes it past the
        // limit ends the check.
        if (size[axis] > MAX_VOXELS || voxels * size[axis] > MAX_VOXELS) {
            error = path + ": " + sizes + " voxels, over the limit of " + std::to_string(MAX_VOXELS) + " voxels";
            return false;
        }
        voxels *= size[axis];
    }
    if (voxelBytes < 1 || voxels * voxelBytes > MAX_VOXEL_BYTES) {
        error = path + ": " + sizes + " voxels of " + std::to_string(voxelBytes) + " bytes: " +
                std::to_string(voxels * voxelBytes) + " bytes of voxels, over the limit of " +
                std::to_string(MAX_VOXEL_BYTES) + " bytes";
        return false;
    }
    return true;
}

int64_t fileSize(const std::string& path)
{
    struct stat info;
    // Anything stat cannot reach, and anything that is not a regular file (a folder or a pipe,
    // say), gives -1.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return static_cast<int64_t>(info.st_size);
}

bool checkDataFile(const std::string& header, const std::string& data, std::string& error)
{
    struct stat info;
    if (stat(data.c_str(), &info) != 0) {
        error = data + ": cannot read the voxels " + header + " names: " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = data + ": not a regular file: " + header + " names it for its voxels; expected a file";
        return false;
    }
    size_t slash = header.find_last_of('/');
    // The folder keeps its trailing slash, and a header named without any slash lies in the
    // current folder.
    std::string folder = slash == std::string::npos ? "." : header.substr(0, slash + 1);
    char folderPath[PATH_MAX], dataPath[PATH_MAX];
    // realpath resolves links in both paths, so a data file reached through a link inside the
    // folder is judged by where the link leads.
    if (!realpath(folder.c_str(), folderPath) || !realpath(data.c_str(), dataPath)) {
        error = data + ": cannot read the voxels " + header + " names: " + std::strerror(errno);
        return false;
    }
    // The slash on the end keeps a sibling folder that shares the prefix, /scans/a2 against
    // /scans/a, from passing. The root already ends in one.
    std::string inside = std::string(folderPath) + (std::strcmp(folderPath, "/") == 0 ? "" : "/");
    if (std::string(dataPath).compare(0, inside.size(), inside) != 0) {
        error = data + ": outside the header's folder: " + header + " may name data files in its own folder or "
                "below it, not elsewhere";
        return false;
    }
    return true;
}

void warn(const std::string& message)
{
    std::fprintf(stderr, "tomo2mesh: %s\n", message.c_str());
}

}  // namespace tomo2mesh
