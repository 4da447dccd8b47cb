// What the volume readers share, in the tool and in its DICOM module.
#pragma once

#include "tools/tomo2mesh/tomo2mesh.h"

#include <vtkImageReader2.h>

#include <string>

// Runs a reader and checks that it gave one value per voxel; fails with a message naming path.
bool updateReader(vtkImageReader2* reader, const std::string& path, std::string& error);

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
using ReadDicomSeries = bool(const std::string& folder, Volume& volume, std::string& error);
using IsDicomFile = bool(const std::string& path);
ReadDicomSeries tomo2meshReadDicomSeries;
IsDicomFile tomo2meshIsDicomFile;
}
