// Where a scan's values divide: the padding below air, the threshold between air and the head
// (Otsu's, over the histogram), and how far the head moves when the threshold is lowered.
#include "tools/tomo2mesh/threshold.h"

#include "tools/tomo2mesh/labels.h"

#include <vtkDataArray.h>
#include <vtkImageAccumulate.h>
#include <vtkPointData.h>

namespace tomo2mesh {

namespace {

const int HISTOGRAM_BINS = 1024;
// A lowest value this far below all others (a fraction of the range) is padding around the scan,
// when it lies below air in Hounsfield units (-1000, written as low as -1024), in the scanner's
// units.
const double PADDING_GAP = 0.1;
const double PADDING_BELOW = -1100.0;
// A CT in Hounsfield units has its air from PADDING_BELOW to this.
const double AIR_UP_TO = -900.0;
// The histogram bins, of 1024, that the values above padding fill at the least.
const int MIN_FILLED_BINS = 16;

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

}  // namespace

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

}  // namespace tomo2mesh
