// From the volume to the skin: the threshold, the head apart from everything else in the scan,
// its surface, smoothed and reduced.
#include "tools/tomo2mesh/tomo2mesh.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkExtractVOI.h>
#include <vtkFlyingEdges3D.h>
#include <vtkImageAccumulate.h>
#include <vtkImageConnectivityFilter.h>
#include <vtkImageDataStreamer.h>
#include <vtkImageInterpolator.h>
#include <vtkImageResize.h>
#include <vtkImageShiftScale.h>
#include <vtkImageShrink3D.h>
#include <vtkImageThreshold.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkQuadricDecimation.h>
#include <vtkReverseSense.h>
#include <vtkSMPTools.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkWindowedSincPolyDataFilter.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

namespace tomo2mesh {

namespace {

const int HISTOGRAM_BINS = 1024;
// Ten passes leave the eyes and brows of a head on 2.5 mm cells about as sharp as twenty left
// them on 2 mm cells, in half the time.
const int SMOOTHING_ITERATIONS = 10;
const double SMOOTHING_PASS_BAND = 0.05;
// Openings narrower than twice this (nostrils, ear canals, gaps in a thin scalp) are closed.
const double CLOSING_RADIUS_MM = 4.0;
// A lowest value this far below all others (a fraction of the range) is padding around the scan,
// when it lies below air in Hounsfield units (-1000, written as low as -1024), in the scanner's
// units.
const double PADDING_GAP = 0.1;
const double PADDING_BELOW = -1100.0;
// A CT in Hounsfield units has its air from PADDING_BELOW to this.
const double AIR_UP_TO = -900.0;
// The histogram bins, of 1024, that the values above padding fill at the least.
const int MIN_FILLED_BINS = 16;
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
// "About" the number asked for: a surface less than this much over it is kept as made, as the
// reduction of the last few triangles costs as much as the whole surface.
const double REDUCE_ABOVE = 1.2;
// Edge collapses on a head's skin cost a few microseconds a triangle; on a surface of many flat
// faces (a lattice of rods) the points gather hundreds of edges and the same count of triangles
// takes minutes and gigabytes. The reduction is given up past this much processor time.
const double REDUCE_SECONDS = 2.0;
const double REDUCE_SECONDS_PER_TRIANGLE = 20e-6;

// The labels of the largest piece above iso (1) against everything else (0), every piece counted.
vtkSmartPointer<vtkImageData> largestPieceAbove(vtkImageData* image, double iso)
{
    vtkNew<vtkImageConnectivityFilter> connectivity;
    connectivity->SetInputData(image);
    connectivity->SetScalarRange(iso, VTK_DOUBLE_MAX);
    connectivity->SetExtractionModeToLargestRegion();
    connectivity->SetLabelModeToConstantValue();
    connectivity->SetLabelConstantValue(1);
    connectivity->SetLabelScalarTypeToUnsignedChar();
    connectivity->Update();
    return connectivity->GetOutput();
}

vtkIdType countOnes(vtkImageData* labels)
{
    auto* label = static_cast<unsigned char*>(labels->GetScalarPointer());
    return std::count(label, label + labels->GetNumberOfPoints(), 1);
}

// VTK's vtkImageSeedConnectivity allocates a list node for every voxel it reaches, and
// vtkImageDilateErode3D looks at every voxel of its kernel for every voxel: on a 0.5 mm scan the
// head's isolation took 6 s in them. The passes below give the same labels: a fill along runs of
// a row, and a closing that counts the voxels in a sliding window.

// Labels become 1 at the voxels of value reached from seed through voxels of that value, across
// faces, and 0 elsewhere, in place. A seed of another value moves on along its row until it
// meets one.
void keepReached(vtkImageData* labels, const int seed[3], unsigned char value)
{
    const int* size = labels->GetDimensions();
    const vtkIdType nx = size[0], ny = size[1], nz = size[2], row = nx, slice = nx * ny;
    auto* out = static_cast<unsigned char*>(labels->GetScalarPointer());
    // 1 marks a voxel that may be reached, 2 one that was.
    const vtkIdType count = slice * nz;
    for (vtkIdType i = 0; i < count; ++i)
        out[i] = out[i] == value ? 1 : 0;
    const int* extent = labels->GetExtent();
    int at[3];
    for (int axis = 0; axis < 3; ++axis)
        at[axis] = std::clamp(seed[axis], extent[2 * axis], extent[2 * axis + 1]) - extent[2 * axis];
    vtkIdType start = at[0] + at[1] * row + at[2] * slice, rowEnd = start - at[0] + nx;
    while (start < rowEnd && out[start] != 1)
        ++start;
    std::vector<vtkIdType> pending;
    if (start < rowEnd)
        pending.push_back(start);
    while (!pending.empty()) {
        vtkIdType voxel = pending.back();
        pending.pop_back();
        if (out[voxel] != 1)
            continue;
        // The whole run of the row through the voxel, then a seed for each run beside it.
        vtkIdType x = voxel % nx, first = voxel - x, last = first + nx - 1, low = voxel, high = voxel;
        while (low > first && out[low - 1] == 1)
            --low;
        while (high < last && out[high + 1] == 1)
            ++high;
        std::fill(out + low, out + high + 1, 2);
        vtkIdType y = voxel / row % ny, z = voxel / slice;
        const vtkIdType besides[4] = {y > 0 ? -row : 0, y + 1 < ny ? row : 0, z > 0 ? -slice : 0,
                                      z + 1 < nz ? slice : 0};
        for (vtkIdType step : besides) {
            if (step == 0)
                continue;
            bool inRun = false;
            for (vtkIdType v = low + step; v <= high + step; ++v) {
                bool open = out[v] == 1;
                if (open && !inRun)
                    pending.push_back(v);
                inRun = open;
            }
        }
    }
    for (vtkIdType i = 0; i < count; ++i)
        out[i] = out[i] == 2 ? 1 : 0;
    labels->Modified();
}

// The same, found faster from the middle of the scan, where a head scan has its head: the piece
// there is the largest when it holds at least half of all that lies above iso. When it does not,
// every piece is counted.
vtkSmartPointer<vtkImageData> headPieceAbove(vtkImageData* image, double iso)
{
    vtkNew<vtkImageThreshold> above;
    above->SetInputData(image);
    above->ThresholdByUpper(iso);
    above->SetInValue(1);
    above->SetOutValue(0);
    above->SetOutputScalarTypeToUnsignedChar();
    above->Update();
    int* extent = image->GetExtent();
    const int middle[3] = {(extent[0] + extent[1]) / 2, (extent[2] + extent[3]) / 2, (extent[4] + extent[5]) / 2};
    vtkSmartPointer<vtkImageData> piece = above->GetOutput();
    vtkIdType ones = countOnes(piece);
    keepReached(piece, middle, 1);
    if (2 * countOnes(piece) >= ones)
        return piece;
    return largestPieceAbove(image, iso);
}

// The extent of the labels' ones, grown by margin on every side; empty (low above high) when
// there are none.
void extentOfOnes(vtkImageData* labels, int margin, int box[6])
{
    int* extent = labels->GetExtent();
    for (int axis = 0; axis < 3; ++axis) {
        box[2 * axis] = extent[2 * axis + 1] + 1;
        box[2 * axis + 1] = extent[2 * axis] - 1;
    }
    const auto* label = static_cast<const unsigned char*>(labels->GetScalarPointer());
    const size_t length = static_cast<size_t>(extent[1] - extent[0] + 1);
    for (int k = extent[4]; k <= extent[5]; ++k)
        for (int j = extent[2]; j <= extent[3]; ++j, label += length) {
            const void* first = std::memchr(label, 1, length);
            if (!first)
                continue;
            const void* last = memrchr(label, 1, length);
            box[0] = std::min(box[0], extent[0] + static_cast<int>(static_cast<const unsigned char*>(first) - label));
            box[1] = std::max(box[1], extent[0] + static_cast<int>(static_cast<const unsigned char*>(last) - label));
            box[2] = std::min(box[2], j);
            box[3] = std::max(box[3], j);
            box[4] = std::min(box[4], k);
            box[5] = std::max(box[5], k);
        }
    for (int axis = 0; axis < 3; ++axis) {
        box[2 * axis] -= margin;
        box[2 * axis + 1] += margin;
    }
}

// The head's labels become those of the air reached from the corner of the image without
// crossing the head (1).
void keepOutsideAir(vtkImageData* headLabels)
{
    int* extent = headLabels->GetExtent();
    const int corner[3] = {extent[0], extent[2], extent[4]};
    keepReached(headLabels, corner, 0);
}

// Where the labels' first one lies.
void firstOne(vtkImageData* labels, int at[3])
{
    auto* label = static_cast<unsigned char*>(labels->GetScalarPointer());
    vtkIdType first = std::find(label, label + labels->GetNumberOfPoints(), 1) - label;
    int* extent = labels->GetExtent();
    int* size = labels->GetDimensions();
    at[0] = extent[0] + static_cast<int>(first % size[0]);
    at[1] = extent[2] + static_cast<int>(first / size[0] % size[1]);
    at[2] = extent[4] + static_cast<int>(first / (size[0] * size[1]));
}

// How many voxels of the given size the closing reaches.
int closingReach(double spacing)
{
    return static_cast<int>(std::lround(CLOSING_RADIUS_MM / spacing));
}

// One pass of a closing by a box: every voxel within reach of a voxel of value along the axis
// takes that value, and the others the other value (the image holds 0 and 1 alone). Along x each
// run of value is widened by the reach.
void spreadAlongRows(const unsigned char* in, unsigned char* out, const int size[3], int reach, unsigned char value)
{
    const vtkIdType length = size[0];
    const unsigned char other = value ? 0 : 1;
    vtkSMPTools::For(0, static_cast<vtkIdType>(size[1]) * size[2], [&](vtkIdType firstRow, vtkIdType endRow) {
        for (vtkIdType r = firstRow; r < endRow; ++r) {
            const unsigned char* line = in + r * length;
            const unsigned char* end = line + length;
            unsigned char* target = out + r * length;
            std::fill(target, target + length, other);
            const void* at = line;
            while ((at = std::memchr(at, value, end - static_cast<const unsigned char*>(at)))) {
                const auto* runStart = static_cast<const unsigned char*>(at);
                const void* after = std::memchr(runStart, other, end - runStart);
                const auto* runEnd = after ? static_cast<const unsigned char*>(after) : end;
                std::fill(target + std::max<vtkIdType>(0, runStart - line - reach),
                          target + std::min<vtkIdType>(length, runEnd - line + reach), value);
                at = after;
                if (!after)
                    break;
            }
        }
    });
}

// The same across rows, along y or z: the voxels of value within reach are counted in a window
// that slides along the axis, a whole row of them side by side at a time, so a pass costs a few
// steps per voxel whatever the reach. Count holds twice the reach and one.
template <typename Count>
void spreadAcrossRows(const unsigned char* in, unsigned char* out, const int size[3], int axis, int reach,
                      unsigned char value)
{
    const unsigned char other = value ? 0 : 1;
    const vtkIdType width = size[0], slice = width * size[1];
    const vtkIdType stride = axis == 1 ? width : slice, length = size[axis];
    const vtkIdType bundles = axis == 1 ? size[2] : size[1];
    const vtkIdType bundleStride = axis == 1 ? slice : width;
    vtkSMPTools::For(0, bundles, [&](vtkIdType firstBundle, vtkIdType endBundle) {
        std::vector<Count> window(static_cast<size_t>(width));
        Count* __restrict counts = window.data();
        for (vtkIdType b = firstBundle; b < endBundle; ++b) {
            const unsigned char* __restrict line = in + b * bundleStride;
            unsigned char* __restrict target = out + b * bundleStride;
            std::fill(counts, counts + width, 0);
            for (vtkIdType t = 0; t < std::min<vtkIdType>(reach, length); ++t)
                for (vtkIdType w = 0; w < width; ++w)
                    counts[w] += line[t * stride + w] == value;
            for (vtkIdType t = 0; t < length; ++t) {
                if (t + reach < length) {
                    const unsigned char* __restrict entering = line + (t + reach) * stride;
                    for (vtkIdType w = 0; w < width; ++w)
                        counts[w] += entering[w] == value;
                }
                if (t - reach - 1 >= 0) {
                    const unsigned char* __restrict leaving = line + (t - reach - 1) * stride;
                    for (vtkIdType w = 0; w < width; ++w)
                        counts[w] -= leaving[w] == value;
                }
                unsigned char* __restrict row = target + t * stride;
                for (vtkIdType w = 0; w < width; ++w)
                    row[w] = counts[w] ? value : other;
            }
        }
    });
}

void spreadAlong(const unsigned char* in, unsigned char* out, const int size[3], int axis, int reach,
                 unsigned char value)
{
    if (axis == 0)
        spreadAlongRows(in, out, size, reach, value);
    else if (2 * reach + 1 <= std::numeric_limits<unsigned char>::max())
        spreadAcrossRows<unsigned char>(in, out, size, axis, reach, value);
    else
        spreadAcrossRows<int>(in, out, size, axis, reach, value);
}

// The head with its narrow openings and clefts closed, so that the air in the sinuses and the
// ears, as dark as bone in an MRI, does not join the outside to the inside of the skull.
vtkSmartPointer<vtkImageData> closeGaps(vtkImageData* headLabels)
{
    // A closing by a box: grown then shrunk along each axis in turn, where a round kernel costs
    // a hundred steps per voxel. The reach stops at the image's faces.
    vtkNew<vtkImageData> spare;
    spare->CopyStructure(headLabels);
    spare->AllocateScalars(VTK_UNSIGNED_CHAR, 1);
    vtkSmartPointer<vtkImageData> from = spare.Get(), to = headLabels;
    int* size = headLabels->GetDimensions();
    for (int grow = 1; grow >= 0; --grow) {
        for (int axis = 0; axis < 3; ++axis) {
            std::swap(from, to);
            spreadAlong(static_cast<unsigned char*>(from->GetScalarPointer()),
                        static_cast<unsigned char*>(to->GetScalarPointer()), size, axis,
                        closingReach(headLabels->GetSpacing()[axis]), static_cast<unsigned char>(grow));
        }
    }
    to->Modified();
    return to;
}

// Where the scan cuts through the head, the cut face becomes part of the head, so that the outside
// air cannot come in through it: on each face of the volume, what the air around the slice does
// not reach is filled.
void capCuts(vtkImageData* headLabels, const int scanExtent[6])
{
    int* extent = headLabels->GetExtent();
    for (int axis = 0; axis < 3; ++axis) {
        for (int side = 0; side < 2; ++side) {
            int slice = scanExtent[2 * axis + side];
            if (slice < extent[2 * axis] || slice > extent[2 * axis + 1])
                continue;  // the head lies well inside this face
            int face[6] = {extent[0], extent[1], extent[2], extent[3], extent[4], extent[5]};
            face[2 * axis] = face[2 * axis + 1] = slice;
            vtkNew<vtkExtractVOI> extract;
            extract->SetInputData(headLabels);
            extract->SetVOI(face);
            extract->Update();
            vtkImageData* air = extract->GetOutput();
            keepOutsideAir(air);
            for (int k = face[4]; k <= face[5]; ++k)
                for (int j = face[2]; j <= face[3]; ++j)
                    for (int i = face[0]; i <= face[1]; ++i) {
                        auto* label = static_cast<unsigned char*>(headLabels->GetScalarPointer(i, j, k));
                        if (*label == 0 && !*static_cast<unsigned char*>(air->GetScalarPointer(i, j, k)))
                            *label = 1;
                    }
        }
    }
    headLabels->Modified();
}

// The image's values over the box, where it holds them, and value beyond them.
template <typename T>
void copyOverBox(vtkImageData* image, vtkImageData* framed, double value)
{
    const int* from = image->GetExtent();
    const int* to = framed->GetExtent();
    const T fill = static_cast<T>(value);
    const vtkIdType fromRow = from[1] - from[0] + 1, fromSlice = fromRow * (from[3] - from[2] + 1);
    const vtkIdType toRow = to[1] - to[0] + 1, toSlice = toRow * (to[3] - to[2] + 1);
    const auto* source = static_cast<const T*>(image->GetScalarPointer());
    auto* target = static_cast<T*>(framed->GetScalarPointer());
    // The columns both hold.
    const int first = std::max(from[0], to[0]), last = std::min(from[1], to[1]);
    vtkSMPTools::For(to[4], to[5] + 1, [&](vtkIdType firstSlice, vtkIdType endSlice) {
        for (vtkIdType k = firstSlice; k < endSlice; ++k) {
            for (vtkIdType j = to[2]; j <= to[3]; ++j) {
                T* row = target + (k - to[4]) * toSlice + (j - to[2]) * toRow;
                if (k < from[4] || k > from[5] || j < from[2] || j > from[3] || first > last) {
                    std::fill(row, row + toRow, fill);
                    continue;
                }
                const T* held = source + (k - from[4]) * fromSlice + (j - from[2]) * fromRow + (first - from[0]);
                T* start = row + (first - to[0]);
                std::fill(row, start, fill);
                T* end = std::copy(held, held + (last - first + 1), start);
                std::fill(end, row + toRow, fill);
            }
        }
    });
}

// The image over the box: cut down where the box lies inside it, padded with the value beyond it.
vtkSmartPointer<vtkImageData> reframed(vtkImageData* image, const int box[6], double value)
{
    auto framed = vtkSmartPointer<vtkImageData>::New();
    framed->SetExtent(const_cast<int*>(box));
    framed->SetOrigin(image->GetOrigin());
    framed->SetSpacing(image->GetSpacing());
    framed->SetDirectionMatrix(image->GetDirectionMatrix());
    framed->AllocateScalars(image->GetScalarType(), 1);
    switch (image->GetScalarType()) {
        vtkTemplateMacro(copyOverBox<VTK_TT>(image, framed, value));
    }
    return framed;
}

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

// The counts of the image's values in HISTOGRAM_BINS bins of equal width over range.
vtkSmartPointer<vtkDataArray> histogramOf(vtkImageData* image, const double range[2])
{
    vtkNew<vtkImageAccumulate> histogram;
    histogram->SetInputData(image);
    histogram->SetComponentExtent(0, HISTOGRAM_BINS - 1, 0, 0, 0, 0);
    histogram->SetComponentOrigin(range[0], 0, 0);
    histogram->SetComponentSpacing((range[1] - range[0]) / HISTOGRAM_BINS, 1, 1);
    histogram->Update();
    return histogram->GetOutput()->GetPointData()->GetScalars();
}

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

Padding paddingOf(const Volume& volume)
{
    Padding padding;
    vtkImageData* image = volume.image;
    double range[2];
    image->GetScalarRange(range);
    int type = image->GetScalarType();
    if (type == VTK_UNSIGNED_CHAR || type == VTK_SIGNED_CHAR || type == VTK_CHAR || range[1] <= range[0] ||
        volume.slope <= 0.0 || range[0] * volume.slope + volume.intercept >= PADDING_BELOW)
        return padding;
    vtkSmartPointer<vtkDataArray> counts = histogramOf(image, range);
    int gap = static_cast<int>(PADDING_GAP * HISTOGRAM_BINS);
    int above = 1;
    while (above < HISTOGRAM_BINS && counts->GetTuple1(above) == 0)
        ++above;
    if (above <= gap)
        return padding;
    // Above padding lie the air and the head, over many values; a mask or a label image has a
    // few, with gaps between them.
    int filled = 0;
    for (int bin = above; bin < HISTOGRAM_BINS; ++bin)
        filled += counts->GetTuple1(bin) > 0;
    if (filled < MIN_FILLED_BINS)
        return padding;
    double width = (range[1] - range[0]) / HISTOGRAM_BINS;
    padding.found = true;
    padding.top = range[0] + width;
    padding.air = range[0] + above * width;
    return padding;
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

double chooseThreshold(vtkImageData* image)
{
    double range[2];
    image->GetScalarRange(range);
    if (range[1] <= range[0])
        return range[0];
    double width = (range[1] - range[0]) / HISTOGRAM_BINS;
    vtkSmartPointer<vtkDataArray> counts = histogramOf(image, range);

    // Otsu: the split of the bins that leaves the two classes' means furthest apart, weighted.
    double total = 0.0, totalSum = 0.0;
    for (int bin = 0; bin < HISTOGRAM_BINS; ++bin) {
        total += counts->GetTuple1(bin);
        totalSum += counts->GetTuple1(bin) * bin;
    }
    double below = 0.0, belowSum = 0.0, best = -1.0;
    int split = 0;
    for (int bin = 0; bin < HISTOGRAM_BINS - 1; ++bin) {
        below += counts->GetTuple1(bin);
        belowSum += counts->GetTuple1(bin) * bin;
        double above = total - below;
        if (below == 0.0 || above == 0.0)
            continue;
        double gap = belowSum / below - (totalSum - belowSum) / above;
        double spread = below * above * gap * gap;
        if (spread > best) {
            best = spread;
            split = bin;
        }
    }
    // The threshold lies between the last bin below and the first above.
    return range[0] + (split + 1) * width;
}

namespace {

// How many cells the air reaches from the image's first corner through cells below iso.
vtkIdType outsideAir(vtkImageData* image, double iso)
{
    vtkNew<vtkImageData> labels;
    labels->CopyStructure(image);
    labels->AllocateScalars(VTK_UNSIGNED_CHAR, 1);
    auto* label = static_cast<unsigned char*>(labels->GetScalarPointer());
    const auto* values = static_cast<const float*>(image->GetScalarPointer());
    for (vtkIdType i = 0; i < labels->GetNumberOfPoints(); ++i)
        label[i] = values[i] >= iso;
    keepOutsideAir(labels);
    return countOnes(labels);
}

}  // namespace

double outlineChange(vtkImageData* image, double iso)
{
    double range[2];
    image->GetScalarRange(range);
    double air = range[0];
    // In an MRI the skin's edge spreads over many values, and lowering the threshold grows the head
    // by a fifth however right it is (ch2 by 22 %); a CT's air and tissues have their own values.
    if (air < PADDING_BELOW || air > AIR_UP_TO || air >= iso)
        return 0.0;
    vtkIdType cells = image->GetNumberOfPoints();
    vtkIdType head = cells - outsideAir(image, iso);
    if (head <= 0)
        return 0.0;
    vtkIdType halfway = cells - outsideAir(image, (air + iso) / 2);
    return static_cast<double>(halfway - head) / head;
}

bool isolateHead(vtkImageData* image, double iso, vtkSmartPointer<vtkImageData>& field, std::string& error)
{
    double range[2];
    image->GetScalarRange(range);
    if (range[1] < iso) {
        std::ostringstream message;
        message << "nothing to show: no voxel reaches the threshold " << iso << " (the values run from "
                << range[0] << " to " << range[1] << ")";
        error = message.str();
        return false;
    }
    // The work is done on the head's box. The closing needs air beyond the head as far as it
    // reaches, or it would stick to the box's faces, and to the scan's where the head is cut.
    int margin = 1;
    for (int axis = 0; axis < 3; ++axis)
        margin = std::max(margin, closingReach(image->GetSpacing()[axis]) + 1);
    vtkSmartPointer<vtkImageData> piece = headPieceAbove(image, iso);
    int box[6], inPiece[3];
    extentOfOnes(piece, margin, box);
    firstOne(piece, inPiece);
    vtkSmartPointer<vtkImageData> head = closeGaps(reframed(piece, box, 0.0));
    piece = nullptr;
    capCuts(head, image->GetExtent());
    // The head with the cavities the outside air does not reach: what lies off the outside air
    // and joins the head's piece. A closed piece of its own, which the closing may leave, is not
    // part of it.
    vtkSmartPointer<vtkImageData> inside = head;
    head = nullptr;
    keepOutsideAir(inside);
    keepReached(inside, inPiece, 0);
    double air = range[0] < iso ? range[0] : iso - 1.0 - std::fabs(iso);
    field = reframed(image, box, air);

    // Everything else sinks below the threshold and the head's cavities rise above it; the values
    // next to the outside air stay as they are, so the skin keeps its place between the voxels.
    auto* values = static_cast<float*>(field->GetScalarPointer());
    auto* indoors = static_cast<unsigned char*>(inside->GetScalarPointer());
    vtkIdType count = field->GetNumberOfPoints();
    float low = static_cast<float>(air), high = static_cast<float>(range[1]);
    float level = static_cast<float>(iso);
    for (vtkIdType i = 0; i < count; ++i) {
        if (!indoors[i] && values[i] >= level)
            values[i] = low;
        else if (indoors[i] && values[i] < level)
            values[i] = high;
    }
    field->Modified();
    return true;
}

vtkSmartPointer<vtkPolyData> contourSkin(vtkImageData* field, double iso, vtkMatrix4x4* toPatient)
{
    vtkNew<vtkFlyingEdges3D> contour;
    contour->SetInputData(field);
    contour->SetValue(0, iso);
    contour->ComputeNormalsOff();
    contour->ComputeGradientsOff();
    contour->ComputeScalarsOff();

    // Patient (right, anterior, superior) to the viewer: x to the left, y up, z out of the face.
    vtkNew<vtkMatrix4x4> toViewer;
    toViewer->Zero();
    toViewer->SetElement(0, 0, -1.0);
    toViewer->SetElement(1, 2, 1.0);
    toViewer->SetElement(2, 1, 1.0);
    toViewer->SetElement(3, 3, 1.0);
    vtkNew<vtkTransform> transform;
    transform->SetMatrix(toViewer);
    transform->Concatenate(toPatient);
    vtkNew<vtkTransformPolyDataFilter> turn;
    turn->SetTransform(transform);
    turn->SetInputConnection(contour->GetOutputPort());

    // The viewer draws each triangle c, b, a, so the file lists them clockwise seen from outside.
    // The contour comes counter-clockwise, unless the matrix mirrors it.
    if (transform->GetMatrix()->Determinant() < 0.0) {
        turn->Update();
        return turn->GetOutput();
    }
    vtkNew<vtkReverseSense> reverse;
    reverse->ReverseCellsOn();
    reverse->ReverseNormalsOff();
    reverse->SetInputConnection(turn->GetOutputPort());
    reverse->Update();
    return reverse->GetOutput();
}

vtkSmartPointer<vtkPolyData> smoothSkin(vtkPolyData* skin)
{
    vtkNew<vtkWindowedSincPolyDataFilter> smooth;
    smooth->SetInputData(skin);
    smooth->SetNumberOfIterations(SMOOTHING_ITERATIONS);
    smooth->SetPassBand(SMOOTHING_PASS_BAND);
    smooth->BoundarySmoothingOff();
    smooth->FeatureEdgeSmoothingOff();
    smooth->NonManifoldSmoothingOn();
    smooth->NormalizeCoordinatesOn();
    smooth->Update();
    return smooth->GetOutput();
}

// Watches the process's processor time while VTK reduces, which it cannot be asked to stop
// promptly, and calls giveUp past the budget.
class ReductionWatch {
public:
    // Without a thread to watch, the reduction runs unwatched.
    ReductionWatch(double seconds, const std::function<void(double seconds)>& giveUp)
    {
        try {
            thread = std::thread([this, seconds, giveUp] {
                std::clock_t start = std::clock();
                std::unique_lock<std::mutex> lock(mutex);
                while (!done) {
                    if (static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC > seconds)
                        giveUp(seconds);
                    wake.wait_for(lock, std::chrono::milliseconds(100));
                }
            });
        } catch (const std::system_error&) {
        }
    }
    ~ReductionWatch()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        wake.notify_one();
        if (thread.joinable())
            thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::thread thread;
};

vtkSmartPointer<vtkPolyData> reduceSkin(vtkPolyData* skin, int triangles,
                                        const std::function<void(const std::string& reason)>& giveUp)
{
    vtkIdType have = skin->GetNumberOfPolys();
    if (have <= REDUCE_ABOVE * triangles)
        return skin;
    vtkNew<vtkQuadricDecimation> reduce;
    reduce->SetInputData(skin);
    reduce->SetTargetReduction(1.0 - static_cast<double>(triangles) / have);
    reduce->VolumePreservationOn();
    ReductionWatch watch(REDUCE_SECONDS + REDUCE_SECONDS_PER_TRIANGLE * have, [&](double seconds) {
        std::ostringstream reason;
        reason << "the surface of " << have << " triangles did not reduce to " << triangles << " in "
               << std::lround(seconds) << " s of processor time: not a head's skin (a lattice of flat faces?)";
        giveUp(reason.str());
    });
    reduce->Update();
    return reduce->GetOutput();
}

void surfaceOf(vtkPolyData* skin, surface::Surface& surface)
{
    surface.points.clear();
    surface.faces.clear();
    vtkPoints* points = skin->GetPoints();
    if (!points)
        return;
    // Only the points the triangles use, numbered as they come, as the filters may leave others.
    std::vector<int> index(static_cast<size_t>(points->GetNumberOfPoints()), -1);
    auto indexOf = [&](vtkIdType id) {
        if (index[id] < 0) {
            index[id] = static_cast<int>(surface.points.size());
            double p[3];
            points->GetPoint(id, p);
            surface.points.push_back({p[0], p[1], p[2]});
        }
        return index[id];
    };
    vtkCellArray* polys = skin->GetPolys();
    vtkNew<vtkIdList> corners;
    for (polys->InitTraversal(); polys->GetNextCell(corners);) {
        if (corners->GetNumberOfIds() == 3)
            surface.faces.push_back({indexOf(corners->GetId(0)), indexOf(corners->GetId(1)), indexOf(corners->GetId(2))});
    }
}

}  // namespace tomo2mesh
