// The tool's readers of each format, and what they share.
#pragma once

#include "tools/tomo2mesh/tomo2mesh.h"

#include <vtkNIFTIImageHeader.h>
#include <vtkNIFTIImageReader.h>

#include <cstdint>
#include <string>

namespace tomo2mesh {

bool endsWith(const std::string& text, const std::string& end);
bool isFolder(const std::string& path);
std::string folderOf(const std::string& path);

// Checks that the file holds needed bytes from offset.
bool checkLength(const std::string& path, const std::string& data, int64_t offset, int64_t needed,
                 std::string& error);

// The voxels' type, as a header names it (field, the header's own word for it), and the size it
// gives, within the limits.
bool checkVoxels(const std::string& path, const std::string& field, const std::string& type, int voxelBytes,
                 const int64_t sizes[3], std::string& error);

// The data file a header names for its voxels, read from its start: one regular file in the
// header's folder or below it, which is input as much as the header.
bool takeDataFile(const std::string& path, const std::string& dataFile, bool several, Volume& volume,
                  std::string& data, int64_t& start, std::string& error);

// NIfTI and Analyze: a .nii, a .nii.gz, or a pair of .hdr and .img.
bool readNifti(const std::string& path, int wanted, Volume& volume, std::string& error);

// How many volumes a NIfTI file holds: a series along its 4th dimension (time, in fMRI), or one.
int64_t volumesIn(vtkNIFTIImageHeader* header);

// The voxels of a .nii.gz, whose header the reader has read: VTK's reader inflates them with zlib
// a row at a time, libdeflate inflates the file at once in less than half the time. Anything but
// one plain volume, and any trouble mapping the file, is left to the reader and its messages; a
// file that inflates to less than its header gives fails with error.
vtkSmartPointer<vtkImageData> inflatedVoxels(vtkNIFTIImageReader* reader, const std::string& path, int64_t wanted,
                                             std::string& error);

bool readNrrd(const std::string& path, Volume& volume, std::string& error);

bool readMetaImage(const std::string& path, Volume& volume, std::string& error);

// The series of the folder's slices that holds slice, or with slice empty the largest.
bool readDicomSeries(const std::string& folder, const std::string& slice, Volume& volume, std::string& error);

// A file of none of the volume formats: one DICOM slice, which stands for its series in the folder
// it lies in (the folder of the file a link leads to), or not a scan at all.
bool readOtherFile(const std::string& path, Volume& volume, std::string& error);

}  // namespace tomo2mesh
