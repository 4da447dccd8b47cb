// Rounding a surface's coordinates to a number of decimals.
#include "surface/rounding.h"

#include <cmath>

namespace surface {

void roundCoordinates(Surface& surface, int decimals)
{
    double unit = std::pow(10.0, decimals);
    for (Point& p : surface.points)
        p = {std::round(p.x * unit) / unit, std::round(p.y * unit) / unit, std::round(p.z * unit) / unit};
}

}  // namespace surface
