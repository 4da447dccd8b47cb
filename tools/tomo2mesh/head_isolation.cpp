// The head apart from everything else in the scan: its largest piece above the threshold, with its
// narrow openings closed, its cut faces capped and its cavities filled.
#include "tools/tomo2mesh/labels.h"
#include "tools/tomo2mesh/tomo2mesh.h"

#include <vtkExtractVOI.h>
#include <vtkImageConnectivityFilter.h>
#include <vtkImageThreshold.h>
#include <vtkSMPTools.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace tomo2mesh {

namespace {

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

}  // namespace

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

}  // namespace tomo2mesh
