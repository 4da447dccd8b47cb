// The DICOM module's entry points, which the tool finds by name.
#pragma once

#include "tools/tomo2mesh/tomo2mesh.h"

#include <string>

namespace tomo2mesh {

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
