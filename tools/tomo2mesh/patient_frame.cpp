// Where an image lies: the matrix from its voxels to the patient.
#include "tools/tomo2mesh/patient_frame.h"

#include <cmath>

namespace tomo2mesh {

void setColumns(vtkMatrix4x4* m, const double x[3], const double y[3], const double z[3], const double origin[3])
{
    // Identity first leaves the bottom row 0 0 0 1, so the matrix is an affine map.
    m->Identity();
    for (int row = 0; row < 3; ++row) {
        m->SetElement(row, 0, x[row]);
        m->SetElement(row, 1, y[row]);
        m->SetElement(row, 2, z[row]);
        m->SetElement(row, 3, origin[row]);
    }
}

void lpsToRas(vtkMatrix4x4* m)
{
    // Negating rows 0 and 1, translation included, flips x and y: a point at (10, 20, 5) becomes
    // (-10, -20, 5).
    for (int column = 0; column < 4; ++column) {
        m->SetElement(0, column, -m->GetElement(0, column));
        m->SetElement(1, column, -m->GetElement(1, column));
    }
}

void moveToOrigin(vtkImageData* image)
{
    image->SetOrigin(0.0, 0.0, 0.0);
    image->SetDirectionMatrix(1, 0, 0, 0, 1, 0, 0, 0, 1);
}

vtkSmartPointer<vtkImageData> detached(vtkImageData* output)
{
    auto image = vtkSmartPointer<vtkImageData>::New();
    // ShallowCopy shares the reader's arrays in a new object, so moving its origin leaves the
    // reader's output alone.
    image->ShallowCopy(output);
    moveToOrigin(image);
    return image;
}

bool placesVolume(vtkMatrix4x4* matrix)
{
    if (!matrix)
        return false;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!std::isfinite(matrix->GetElement(r, c)))
                return false;
    // A tiny determinant means two columns collapsed onto each other or an axis has zero length.
    double determinant = matrix->Determinant();
    return std::isfinite(determinant) && std::fabs(determinant) > 1e-12;
}

}  // namespace tomo2mesh
