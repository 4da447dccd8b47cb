// The head's labels closed, by a box, in passes that count the voxels in a sliding window.
#include "tools/tomo2mesh/labels.h"

#include <vtkNew.h>
#include <vtkSMPTools.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tomo2mesh {

namespace {

// Openings narrower than twice this (nostrils, ear canals, gaps in a thin scalp) are closed.
const double CLOSING_RADIUS_MM = 4.0;

}  // namespace

// How many voxels of the given size the closing reaches.
int closingReach(double spacing)
{
    return static_cast<int>(std::lround(CLOSING_RADIUS_MM / spacing));
}

namespace {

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

}  // namespace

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

}  // namespace tomo2mesh
