// Placing a surface in the viewer's view.
#pragma once

#include "surface/surface.h"

namespace surface {

// Scales the surface uniformly and moves it so that it fills the viewer's orthographic view above
// the caption panel at every angle of its turn.
void placeInView(Surface& surface);

}  // namespace surface
