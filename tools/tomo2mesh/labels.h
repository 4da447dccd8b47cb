// Images of labels, 1 and 0, the head against everything else or the air against the head:
// filled from a seed, counted, measured, and closed.
#pragma once

#include <vtkImageData.h>
#include <vtkSmartPointer.h>

namespace tomo2mesh {

vtkIdType countOnes(vtkImageData* labels);

// Labels become 1 at the voxels of value reached from seed through voxels of that value, across
// faces, and 0 elsewhere, in place. A seed of another value moves on along its row until it
// meets one.
void keepReached(vtkImageData* labels, const int seed[3], unsigned char value);

// The extent of the labels' ones, grown by margin on every side; empty (low above high) when
// there are none.
void extentOfOnes(vtkImageData* labels, int margin, int box[6]);

// The head's labels become those of the air reached from the corner of the image without
// crossing the head (1).
void keepOutsideAir(vtkImageData* headLabels);

// Where the labels' first one lies.
void firstOne(vtkImageData* labels, int at[3]);

// How many voxels of the given size the closing reaches.
int closingReach(double spacing);

// The head with its narrow openings and clefts closed, so that the air in the sinuses and the
// ears, as dark as bone in an MRI, does not join the outside to the inside of the skull.
vtkSmartPointer<vtkImageData> closeGaps(vtkImageData* headLabels);

}  // namespace tomo2mesh
