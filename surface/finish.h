// The one way from a surface as a reader made it to the surface a program writes or shows: welded,
// placed in the view, rounded and welded again, so that meshconvert's file, tomo2mesh's and the
// viewer's own read of a binary STL show one mesh to the pixel.
#pragma once

#include <optional>

#include "surface/surface.h"
#include "surface/welding.h"

namespace surface {

struct Finish {
    bool placed = true;               // placed in the viewer's view (placeInView)
    std::optional<int> decimals;      // rounded to that many decimals, 0 to 9; none: not rounded
    // Drawn, not written: dropFlatTriangles in place of weldSurface, one pass without its tables;
    // equal points stay apart and repeated triangles stay, which looks the same.
    bool drawnOnly = false;
};

// Welds the surface, places it as finish says, rounds it as finish says and welds it again, as
// the points then have other floats; returns what both welds dropped.
WeldCounts finishSurface(Surface& surface, const Finish& finish);

}  // namespace surface
