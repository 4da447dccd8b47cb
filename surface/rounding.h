// Rounding a surface's coordinates.
#pragma once

#include "surface/surface.h"

namespace surface {

// Rounds every coordinate to the given number of decimals, 0 to MAX_DECIMALS (a surface that is
// not rounded is not given to it: see Finish::decimals).
void roundCoordinates(Surface& surface, int decimals);

}  // namespace surface
