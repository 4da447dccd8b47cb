// Images of labels: filled from a seed, counted and measured.
#include "tools/tomo2mesh/labels.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tomo2mesh {

vtkIdType countOnes(vtkImageData* labels)
{
    auto* label = static_cast<unsigned char*>(labels->GetScalarPointer());
    return std::count(label, label + labels->GetNumberOfPoints(), 1);
}

// VTK's vtkImageSeedConnectivity allocates a list node for every voxel it reaches, and
// vtkImageDilateErode3D looks at every voxel of its kernel for every voxel, seconds on a fine scan.
// The passes below give the same labels: a fill along runs of a row, and a closing
// (closing.cpp) that counts the voxels in a sliding window.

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

}  // namespace tomo2mesh
