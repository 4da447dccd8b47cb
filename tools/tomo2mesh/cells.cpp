// The scan on cells as large as the number of triangles wanted allows: its voxels averaged over
// blocks, in the scanner's units, with the padding around it taken as air, then resampled.
#include "tools/tomo2mesh/threshold.h"
#include "tools/tomo2mesh/tomo2mesh.h"

#include <vtkImageDataStreamer.h>
#include <vtkImageInterpolator.h>
#include <vtkImageResize.h>
#include <vtkImageShiftScale.h>
#include <vtkImageShrink3D.h>
#include <vtkImageThreshold.h>

#include <algorithm>
#include <cmath>

namespace tomo2mesh {

namespace {

// On cells of 2.5 mm a head's skin has about 57,000 triangles; the count goes roughly as one over
// the square of the cells' size.
const double REFERENCE_CELL_MM = 2.5;
const double TRIANGLES_ON_REFERENCE = 57000.0;
const double COARSEST_CELL_MM = 3.0;
// Cells within this fraction of the size wanted are kept as averaged.
const double CELL_TOLERANCE = 0.05;
// Integer values over at least this many steps are averaged in their own type.
const double MANY_STEPS = 100.0;
// Cells made at a time from the scan's slices.
const int SLAB_CELLS = 8;

// The spacing of the cells along each axis where the voxels are smaller than wanted, 0 where they
// are not; false when they are not along any axis.
bool finerSpacing(vtkImageData* image, double cellMm, double spacing[3])
{
    bool finer = false;
    for (int axis = 0; axis < 3; ++axis) {
        bool resample = image->GetSpacing()[axis] < (1.0 - CELL_TOLERANCE) * cellMm;
        spacing[axis] = resample ? cellMm : 0.0;  // 0 keeps the axis as it is
        finer = finer || resample;
    }
    return finer;
}

void resampleLinearly(vtkImageResize* resize, vtkImageInterpolator* linear, const double spacing[3])
{
    linear->SetInterpolationModeToLinear();
    resize->SetResizeMethodToOutputSpacing();
    resize->SetOutputSpacing(spacing[0], spacing[1], spacing[2]);
    resize->SetInterpolator(linear);
}

// The averages resampled, linearly, along the axes where a whole number of voxels made cells
// smaller than wanted.
vtkSmartPointer<vtkImageData> resampledTo(vtkImageData* cells, double cellMm)
{
    double spacing[3];
    if (!finerSpacing(cells, cellMm, spacing))
        return cells;
    vtkNew<vtkImageInterpolator> linear;
    vtkNew<vtkImageResize> resize;
    resize->SetInputData(cells);
    resampleLinearly(resize, linear, spacing);
    resize->Update();
    return resize->GetOutput();
}

bool holdsIntegers(vtkImageData* image)
{
    return image->GetScalarType() != VTK_FLOAT && image->GetScalarType() != VTK_DOUBLE;
}

// Whether the image's values run over at least MANY_STEPS steps.
bool holdsManySteps(vtkImageData* image)
{
    double range[2];
    image->GetScalarRange(range);
    return range[1] - range[0] >= MANY_STEPS;
}

// Feeds the filter from the one before it, or from the image when it comes first.
void connectAfter(vtkAlgorithm* filter, vtkAlgorithm* before, vtkImageData* image)
{
    if (before)
        filter->SetInputConnection(before->GetOutputPort());
    else
        filter->SetInputDataObject(image);
}

// The scan's padding taken as air, if it has any; null otherwise.
vtkAlgorithm* unpad(vtkImageThreshold* unpadded, const Volume& volume)
{
    vtkImageData* image = volume.image;
    Padding padding = paddingOf(volume);
    unpadded->SetInputData(image);
    unpadded->ThresholdByLower(padding.top);
    unpadded->SetInValue(padding.air);
    unpadded->ReplaceInOn();
    unpadded->ReplaceOutOff();
    return padding.found ? unpadded : nullptr;
}

void toScannerUnits(vtkImageShiftScale* rescale, const Volume& volume)
{
    rescale->SetShift(volume.intercept / volume.slope);
    rescale->SetScale(volume.slope);
    rescale->SetOutputScalarTypeToFloat();
    rescale->ClampOverflowOn();
}

// The scan's voxels averaged over blocks of factors, in the scanner's units, as floats, with its
// padding taken as air.
vtkSmartPointer<vtkImageData> averaged(const Volume& volume, const int factors[3])
{
    vtkImageData* image = volume.image;
    vtkNew<vtkImageThreshold> unpadded;
    vtkAlgorithm* first = unpad(unpadded, volume);
    vtkNew<vtkImageShrink3D> shrink;
    shrink->SetShrinkFactors(factors[0], factors[1], factors[2]);
    shrink->AveragingOn();
    vtkNew<vtkImageShiftScale> rescale;
    toScannerUnits(rescale, volume);
    // An integer type's average drops its fraction; over a range of many steps that is nothing,
    // and averaging in the scan's own type saves making floats of every voxel.
    if (holdsIntegers(image)) {
        connectAfter(shrink, first, image);
        shrink->Update();
        if (holdsManySteps(shrink->GetOutput())) {
            connectAfter(rescale, shrink, image);
            rescale->Update();
            return rescale->GetOutput();
        }
    }
    // Otherwise (a mask of 0 and 1, say) the floats come first, slab by slab, so that they are
    // never all held at full size at once.
    connectAfter(rescale, first, image);
    connectAfter(shrink, rescale, image);
    vtkNew<vtkImageDataStreamer> slabs;
    slabs->SetInputConnection(shrink->GetOutputPort());
    slabs->SetNumberOfStreamDivisions(std::max(1, image->GetDimensions()[2] / (SLAB_CELLS * factors[2])));
    slabs->Update();
    return slabs->GetOutput();
}

// Voxels less than twice as fine as the cells are not averaged: they are made floats and
// resampled slab by slab, so that the scan is never held as floats at full size (230 MB for a
// head in 0.5 mm voxels).
vtkSmartPointer<vtkImageData> resampledFloats(const Volume& volume, double cellMm)
{
    vtkImageData* image = volume.image;
    vtkNew<vtkImageThreshold> unpadded;
    vtkAlgorithm* first = unpad(unpadded, volume);
    vtkNew<vtkImageShiftScale> rescale;
    toScannerUnits(rescale, volume);
    connectAfter(rescale, first, image);
    double spacing[3];
    if (!finerSpacing(image, cellMm, spacing)) {
        rescale->Update();
        return rescale->GetOutput();
    }
    vtkNew<vtkImageInterpolator> linear;
    vtkNew<vtkImageResize> resize;
    resize->SetInputConnection(rescale->GetOutputPort());
    resampleLinearly(resize, linear, spacing);
    vtkNew<vtkImageDataStreamer> slabs;
    slabs->SetInputConnection(resize->GetOutputPort());
    double cells = image->GetDimensions()[2] * image->GetSpacing()[2] / cellMm;
    slabs->SetNumberOfStreamDivisions(std::max(1, static_cast<int>(cells / SLAB_CELLS)));
    slabs->Update();
    return slabs->GetOutput();
}

}  // namespace

vtkSmartPointer<vtkImageData> cellsForTriangles(const Volume& volume, int triangles)
{
    double cellMm =
        std::min(REFERENCE_CELL_MM * std::sqrt(TRIANGLES_ON_REFERENCE / triangles), COARSEST_CELL_MM);
    int factors[3];
    for (int axis = 0; axis < 3; ++axis)
        factors[axis] = std::max(1, static_cast<int>(cellMm / volume.image->GetSpacing()[axis]));
    if (factors[0] == 1 && factors[1] == 1 && factors[2] == 1)
        return resampledFloats(volume, cellMm);
    vtkSmartPointer<vtkImageData> cells = averaged(volume, factors);
    // Each cell averages the voxels it covers, so its centre lies half a cell in from the first.
    double* spacing = volume.image->GetSpacing();
    cells->SetOrigin((factors[0] - 1) * spacing[0] / 2, (factors[1] - 1) * spacing[1] / 2,
                     (factors[2] - 1) * spacing[2] / 2);
    return resampledTo(cells, cellMm);
}

}  // namespace tomo2mesh
