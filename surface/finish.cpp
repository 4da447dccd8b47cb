// From a reader's surface to the surface written or shown.
#include "surface/finish.h"

#include "surface/placement.h"
#include "surface/rounding.h"

namespace surface {

namespace {

WeldCounts weld(Surface& surface, bool drawnOnly)
{
    if (!drawnOnly)
        return weldSurface(surface);
    WeldCounts dropped;
    dropped.degenerate = dropFlatTriangles(surface);
    return dropped;
}

}  // namespace

// The points of the triangles with an area are placed (a point only a flat triangle uses would
// widen the view for nothing), and the floats they then have are checked again.
WeldCounts finishSurface(Surface& surface, const Finish& finish)
{
    WeldCounts dropped = weld(surface, finish.drawnOnly);
    if (finish.placed)
        placeInView(surface);
    if (finish.decimals)
        roundCoordinates(surface, *finish.decimals);
    WeldCounts again = weld(surface, finish.drawnOnly);
    dropped.degenerate += again.degenerate;
    dropped.duplicate += again.duplicate;
    return dropped;
}

}  // namespace surface
