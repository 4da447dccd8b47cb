// Rounding a surface's coordinates.
#pragma once

#include "surface/surface.h"

namespace surface {

// Rounds every coordinate to the given number of decimals.
void roundCoordinates(Surface& surface, int decimals);

}  // namespace surface
