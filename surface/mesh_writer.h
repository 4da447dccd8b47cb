// The viewer's mesh file, written from a surface.
#pragma once

#include "surface/surface.h"

#include <string>

namespace surface {

// The text of the mesh file: vertex count, "x z y" records, triangle count, 1-based triples.
std::string meshText(const Surface& surface);

}  // namespace surface
