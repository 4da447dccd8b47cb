// tomo2mesh: reads a CT or MRI volume and makes the skin surface of the head in it.
#pragma once

#include "surface/axis.h"
#include "surface/surface.h"

#include <vtkImageData.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <functional>
#include <string>
#include <vector>

namespace tomo2mesh {

// A scan as read: one value per voxel in the file's own type, the image's origin at 0 and its
// spacing in millimetres, and the matrix from those image coordinates to the patient's right,
// anterior and superior (RAS) millimetres.
struct Volume {
    vtkSmartPointer<vtkImageData> image;
    double slope = 1.0, intercept = 0.0;  // value * slope + intercept is in the scanner's units
    vtkNew<vtkMatrix4x4> toPatient;
    bool oriented = false;     // whether the file said how the patient lies in it
    std::string format;        // "NIfTI", "DICOM series", ...
    std::vector<std::string> files;  // every file the read took: none may be the output
};

// Reads a NIfTI file, a folder of DICOM slices, an NRRD or a MetaImage file. Fails with a message
// naming the input and what is wrong with it: what the header claims is checked against the
// limits and the data before any reader allocates for it. Voxels that are not numbers become
// air; a volume of one value is refused. Of a NIfTI series of volumes (4D) the one numbered wanted
// is taken, from 1; with wanted 0 the first, with a warning that says so.
bool readVolume(const std::string& path, int wanted, Volume& volume, std::string& error);

// Which of the volume's own axes points up and which to the face, two different axes; replaces
// the orientation the file gives.
void orientByAxes(surface::Axis up, surface::Axis face, Volume& volume);

// The volume in the scanner's units, as floats, on cells as large as the number of triangles
// wanted allows (about 2.5 mm for 60,000, never over 3 mm) where its voxels are smaller: the
// voxels averaged, then resampled to the size.
vtkSmartPointer<vtkImageData> cellsForTriangles(const Volume& volume, int triangles);

// The threshold between air and the head: Otsu's, over the volume's histogram.
double chooseThreshold(vtkImageData* image);

// By what fraction of its volume the head (all that the outside air does not reach through values
// below iso) grows when the threshold is lowered halfway to the lowest value, the air's. Where
// iso lies between the air and the skin, that only moves the surface within the cells that
// straddle it; where iso lies among a tissue's values, or between two tissues, the head gains a
// layer. Measured for a CT in Hounsfield units (its air about -1000) only; 0 for other scans.
double outlineChange(vtkImageData* image, double iso);

// The field whose surface at iso is the skin alone, in one piece: the volume around the head with
// air on every side, everything but the largest piece above iso put below it, and the cavities
// inside the head (closed off from the outside air) filled. Fails when nothing lies above iso.
bool isolateHead(vtkImageData* image, double iso, vtkSmartPointer<vtkImageData>& field,
                 std::string& error);

// The surface of field at iso, turned into the viewer's frame (x to the patient's left, y up,
// z out of the face), with its triangles facing out.
vtkSmartPointer<vtkPolyData> contourSkin(vtkImageData* field, double iso, vtkMatrix4x4* toPatient);

// Smooths the surface without shrinking it (a windowed sinc filter).
vtkSmartPointer<vtkPolyData> smoothSkin(vtkPolyData* skin);

// Reduces the surface to about the given number of triangles, if it has a fifth more or over.
// When that takes far longer than a head's skin does, giveUp is called, from another thread, with
// the reason; it must end the program.
vtkSmartPointer<vtkPolyData> reduceSkin(vtkPolyData* skin, int triangles,
                                        const std::function<void(const std::string& reason)>& giveUp);

// The triangles of the surface as the mesh writer takes them, with the points they use.
void surfaceOf(vtkPolyData* skin, surface::Surface& surface);

}  // namespace tomo2mesh
