// Where a scan's values divide: the padding below air that CT scanners put around their field of
// view, found in the histogram.
#pragma once

#include "tools/tomo2mesh/tomo2mesh.h"

namespace tomo2mesh {

// CT scanners fill what lies outside their field of view with a value far below air (-3024, say).
// Those voxels would make a class of their own for Otsu, and averaged with the air beside them
// they would fill the gap that tells them apart. In the scan as stored they are the lowest values,
// below a wide empty gap of its histogram; they are taken as the lowest value above the gap. An
// 8-bit scan has no room for such a value. Nor is a lowest value at air's level or above padding,
// however wide the gap above it: it is the air itself, written as one value (-1024 everywhere
// outside the body, as many CT scanners write it, or an MRI's background of 0), and lifting it to
// the lowest value above the gap would lift the air into the tissue.
struct Padding {
    bool found = false;
    double top = 0.0;  // the padding lies at or below this
    double air = 0.0;  // what it is taken as
};

Padding paddingOf(const Volume& volume);

}  // namespace tomo2mesh
