// Where a header's voxels lie, checked before a reader allocates for them: their type and grid, the
// data file the header names, and the bytes it holds.
#include "tools/tomo2mesh/header_checks.h"
#include "tools/tomo2mesh/volume_readers.h"

#include <algorithm>

namespace tomo2mesh {

// Checks that the file holds needed bytes from offset.
bool checkLength(const std::string& path, const std::string& data, int64_t offset, int64_t needed,
                 std::string& error)
{
    int64_t size = fileSize(data);
    if (size >= 0 && offset + needed <= size)
        return true;
    error = path + ": cut short: " + (data == path ? std::string("it holds ") : data + " holds ") +
            std::to_string(std::max<int64_t>(0, size - offset)) + " bytes of voxels, of the " +
            std::to_string(needed) + " the header gives";
    return false;
}

// The voxels' type, as a header names it (field, the header's own word for it), and the size it
// gives, within the limits.
bool checkVoxels(const std::string& path, const std::string& field, const std::string& type, int voxelBytes,
                 const int64_t sizes[3], std::string& error)
{
    if (voxelBytes == 0) {
        error = path + ": voxels of " + field + " \"" + type + "\"; expected integers or reals";
        return false;
    }
    return checkGrid(path, sizes, voxelBytes, error);
}

// The data file a header names for its voxels, read from its start: one regular file in the
// header's folder or below it, which is input as much as the header.
bool takeDataFile(const std::string& path, const std::string& dataFile, bool several, Volume& volume,
                  std::string& data, int64_t& start, std::string& error)
{
    if (several) {
        error = path + ": names its voxels in several data files (\"" + dataFile + "\"); expected one";
        return false;
    }
    data = dataFile[0] == '/' ? dataFile : folderOf(path) + dataFile;
    if (!checkDataFile(path, data, error))
        return false;
    volume.files.push_back(data);
    start = 0;
    return true;
}

}  // namespace tomo2mesh
