// What the volume readers share, in the tool and in its DICOM module.
#pragma once

#include "tools/tomo2mesh/tomo2mesh.h"

#include <vtkImageReader2.h>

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

// Runs a reader and checks that it gave components values per voxel; fails with a message naming
// path.
bool updateReader(vtkImageReader2* reader, const std::string& path, std::string& error, int components = 1);

// Columns of the matrix: where the image's x, y and z axes point, and where its origin lies.
void setColumns(vtkMatrix4x4* m, const double x[3], const double y[3], const double z[3], const double origin[3]);

// DICOM and MetaImage measure towards the patient's left and back; NIfTI towards right and front.
void lpsToRas(vtkMatrix4x4* m);

// The image as the tool takes it: its origin at 0 and no direction of its own, as the matrix to
// the patient holds where the image lies.
void moveToOrigin(vtkImageData* image);

// The DICOM reader is a module of its own, loaded only for DICOM input: GDCM builds its
// dictionaries as it is loaded, which takes longer than reading a whole NIfTI scan.
const char DICOM_MODULE[] = "tomo2mesh_dicom.so";
extern "C" {
// The series of the folder's slices that holds slice, or with slice empty the largest.
using ReadDicomSeries = bool(const std::string& folder, const std::string& slice, Volume& volume, std::string& error);
using IsDicomFile = bool(const std::string& path);
ReadDicomSeries tomo2meshReadDicomSeries;
IsDicomFile tomo2meshIsDicomFile;
}

}  // namespace tomo2mesh
