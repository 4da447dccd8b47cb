// Where an image lies: the matrix from its voxels to the patient's right, anterior and superior
// millimetres.
#pragma once

#include <vtkImageData.h>
#include <vtkMatrix4x4.h>
#include <vtkSmartPointer.h>

namespace tomo2mesh {

// Columns of the matrix: where the image's x, y and z axes point, and where its origin lies.
void setColumns(vtkMatrix4x4* m, const double x[3], const double y[3], const double z[3], const double origin[3]);

// DICOM and MetaImage measure towards the patient's left and back; NIfTI towards right and front.
void lpsToRas(vtkMatrix4x4* m);

// The image as the tool takes it: its origin at 0 and no direction of its own, as the matrix to
// the patient holds where the image lies.
void moveToOrigin(vtkImageData* image);

// The reader's image, apart from the reader, as the tool takes it.
vtkSmartPointer<vtkImageData> detached(vtkImageData* output);

// A matrix that places the volume: every element a number, and no axis lost.
bool placesVolume(vtkMatrix4x4* matrix);

}  // namespace tomo2mesh
