// A VTK reader run with its errors caught rather than printed.
#pragma once

#include <vtkImageReader2.h>

#include <string>

namespace tomo2mesh {

// Runs a reader and checks that it gave components values per voxel; fails with a message naming
// path.
bool updateReader(vtkImageReader2* reader, const std::string& path, std::string& error, int components = 1);

}  // namespace tomo2mesh
