// Checks on what a scan's header claims, in the tool and in its DICOM module, made before a reader
// allocates or reads for it; and the warnings about the input.
#pragma once

#include <cstdint>
#include <string>

namespace tomo2mesh {

// The most a scan may hold, checked before anything is allocated or inflated for it: a head CT
// of 512 x 512 x 2000 voxels of 2 bytes is half of each. Past them a run would take minutes and
// tens of gigabytes, as a small compressed file can make it do.
const int64_t MAX_VOXELS = int64_t(1) << 30;
const int64_t MAX_VOXEL_BYTES = int64_t(4) << 30;

// Checks the size a header gives, each of its three axes from 1 up, within the limits; fails
// with a message naming path.
bool checkGrid(const std::string& path, const int64_t size[3], int64_t voxelBytes, std::string& error);

// Checks the file a header names for its voxels: a regular file (not a pipe or a device, which
// may never end) in the header's folder or below it, as another scan's data may lie elsewhere.
bool checkDataFile(const std::string& header, const std::string& data, std::string& error);

// The size of a regular file, or -1.
int64_t fileSize(const std::string& path);

// Prints a warning about the input on standard error.
void warn(const std::string& message);

}  // namespace tomo2mesh
