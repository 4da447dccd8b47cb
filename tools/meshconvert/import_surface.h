// meshconvert's reading: any mesh that Assimp reads, as a surface.
#pragma once

#include "surface/input_files.h"
#include "surface/surface.h"

#include <string>
#include <vector>

struct ImportReport {
    std::vector<surface::FileRead> filesRead;  // the model, and the files it refers to
    std::vector<std::string> warnings;  // references that were skipped
};

// Reads every triangle of the file's scene, with node transforms applied and polygons
// triangulated. The model may refer only to regular files in its own folder or below it. Fails
// with a message naming the file when it cannot be read, falls short of its own header or has
// no triangles.
bool importSurface(const std::string& path, surface::Surface& surface, ImportReport& report, std::string& error);
