// The meshes the viewer places itself, as the tools would: a binary STL it reads without
// meshconvert, and a mesh turned upright by --up and --face.
#pragma once

#include <string>

#include "mesh/mesh.h"
#include "surface/options.h"
#include "surface/surface.h"

// Reads the binary STL at path, turned upright as upright says (or as its file records) and
// placed in the view as meshconvert places it, so that the frame is meshconvert's to the pixel.
bool readPlacedStl(const std::string& path, const surface::UprightOptions& upright, Mesh& mesh, std::string& error);

// A surface read in process from path, turned and placed as readPlacedStl places a binary STL.
bool placeReadSurface(const std::string& path, const surface::UprightOptions& upright, surface::Surface& surface,
                      Mesh& mesh, std::string& error);

// A mesh that came upright in the viewer's frame, turned as upright asks and placed again; nothing
// when it asks for no turn.
bool turnShownMesh(const std::string& path, const surface::UprightOptions& upright, Mesh& mesh, std::string& error);

// Whether upright asks for a turn.
bool asksForTurn(const surface::UprightOptions& upright);
