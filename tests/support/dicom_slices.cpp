/*
 * Writes synthetic CT slices as DICOM files with GDCM for tests. writeDicomSeries turns a grid's
 * values into one file per slice, storing each value as a 16-bit integer under that slice's
 * rescale, and writeDicomSlice builds the image and series tags and writes the file. quantised
 * applies the same rounding and rescale so a test can predict the values a reader restores. Both
 * pick slope and intercept through rescaleOfSlice, so the writer and the expectation agree slice
 * by slice.
 */
#include "tests/support/dicom_slices.h"

#include <gdcmAttribute.h>
#include <gdcmImageWriter.h>
#include <gdcmMediaStorage.h>
#include <gdcmTrace.h>
#include <gdcmUIDGenerator.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <random>

bool writeDicomSlice(const std::string& path, const DicomSliceFile& slice)
{
    gdcm::Trace::WarningOff();
    gdcm::ImageWriter writer;
    gdcm::Image& image = writer.GetImage();
    // More than one frame adds a third dimension, the frame count; otherwise the image stays 2D.
    image.SetNumberOfDimensions(slice.frames > 1 ? 3 : 2);
    image.SetDimension(0, static_cast<unsigned>(slice.columns));
    image.SetDimension(1, static_cast<unsigned>(slice.rows));
    if (slice.frames > 1)
        image.SetDimension(2, static_cast<unsigned>(slice.frames));
    image.SetPixelFormat(slice.format);
    // Three samples per pixel are written as RGB; any other count is written as MONOCHROME2.
    image.SetPhotometricInterpretation(slice.format.GetSamplesPerPixel() == 3
                                           ? gdcm::PhotometricInterpretation::RGB
                                           : gdcm::PhotometricInterpretation::MONOCHROME2);
    image.SetSpacing(0, slice.spacing[0]);
    image.SetSpacing(1, slice.spacing[1]);
    // A 2D image keeps as many origin values as it has dimensions, unless given one by one.
    for (unsigned axis = 0; axis < 3; ++axis)
        image.SetOrigin(axis, slice.position[axis]);
    image.SetDirectionCosines(slice.orientation);
    image.SetSlope(slice.slope);
    image.SetIntercept(slice.intercept);
    if (slice.explicitVr)
        image.SetTransferSyntax(gdcm::TransferSyntax::ExplicitVRLittleEndian);
    gdcm::DataElement pixelData(gdcm::Tag(0x7fe0, 0x0010));
    // The caller's bytes become the pixel data as they are; their length is cast to 32 bits.
    pixelData.SetByteValue(slice.pixels.data(), static_cast<uint32_t>(slice.pixels.size()));
    image.SetDataElement(pixelData);

    gdcm::DataSet& dataSet = writer.GetFile().GetDataSet();
    gdcm::Attribute<0x0008, 0x0016> sopClass;
    sopClass.SetValue(gdcm::MediaStorage::GetMSString(gdcm::MediaStorage::CTImageStorage));
    dataSet.Replace(sopClass.GetAsDataElement());
    gdcm::Attribute<0x0008, 0x0060> modality;
    modality.SetValue("CT");
    dataSet.Replace(modality.GetAsDataElement());
    gdcm::Attribute<0x0020, 0x000e> seriesUid;
    seriesUid.SetValue(slice.series);
    dataSet.Replace(seriesUid.GetAsDataElement());
    // A series number of 0 or an empty description leaves that tag out of the file.
    if (slice.seriesNumber != 0) {
        gdcm::Attribute<0x0020, 0x0011> seriesNumber;
        seriesNumber.SetValue(slice.seriesNumber);
        dataSet.Replace(seriesNumber.GetAsDataElement());
    }
    if (!slice.description.empty()) {
        gdcm::Attribute<0x0008, 0x103e> description;
        description.SetValue(slice.description);
        dataSet.Replace(description.GetAsDataElement());
    }
    writer.SetFileName(path.c_str());
    bool written = writer.Write();
    // EXPECT_TRUE marks the running test failed but still lets the result be returned.
    EXPECT_TRUE(written) << path;
    return written;
}

std::string pixelBytes(const std::vector<int16_t>& pixels)
{
    // Copies the values' raw memory, so the bytes are in the host's byte order.
    return std::string(reinterpret_cast<const char*>(pixels.data()), pixels.size() * sizeof(int16_t));
}

namespace {

struct Rescale {
    double slope, intercept;
};

Rescale rescaleOfSlice(int k, const SeriesStorage& storage)
{
    const Rescale RESCALES[] = {{1.0, -1024.0}, {0.5, -1000.0}, {2.0, -1010.0}};
    // Without oneRescale the three pairs cycle by slice index, e.g. slice 4 takes slope 0.5 and
    // intercept -1000.
    return storage.oneRescale ? Rescale{storage.slope, storage.intercept} : RESCALES[k % 3];
}

// The value as stored, in the 16 bits of a signed or an unsigned value.
int16_t storedValue(double value, const Rescale& rescale, const SeriesStorage& storage)
{
    // E.g. value 0 with slope 0.5 and intercept -1000 gives (0 + 1000) / 0.5 = 2000. For unsigned
    // storage the cast through uint16_t keeps the low 16 bits, so 40000 is held as -25536.
    long stored = std::lround((value - rescale.intercept) / rescale.slope);
    return storage.unsignedValues ? static_cast<int16_t>(static_cast<uint16_t>(stored)) : static_cast<int16_t>(stored);
}

double restored(int16_t stored, const SeriesStorage& storage)
{
    // Reverses the reinterpretation of storedValue, e.g. a stored -25536 reads back as 40000 when
    // unsigned.
    return storage.unsignedValues ? static_cast<double>(static_cast<uint16_t>(stored)) : static_cast<double>(stored);
}

}  // namespace

std::vector<double> quantised(const Grid& grid, const std::vector<double>& values, const SeriesStorage& storage)
{
    std::vector<double> result(values.size());
    // Values run slice by slice, so v / perSlice is the slice index k that writeDicomSeries used
    // for the same value.
    size_t perSlice = static_cast<size_t>(grid.size[0]) * grid.size[1];
    for (size_t v = 0; v < values.size(); ++v) {
        Rescale r = rescaleOfSlice(static_cast<int>(v / perSlice), storage);
        result[v] = restored(storedValue(values[v], r, storage), storage) * r.slope + r.intercept;
    }
    return result;
}

// DICOM measures towards the patient's left and back (LPS), so x and y change sign.
void writeDicomSeries(const std::string& folder, const Grid& grid, const std::vector<double>& values,
                      const SeriesStorage& storage)
{
    gdcm::Trace::WarningOff();
    mkdir(folder.c_str(), 0755);
    std::vector<int> names(grid.size[2]);
    std::iota(names.begin(), names.end(), 1);
    // The fixed seed gives the same shuffle on each run, so file names IM0001 onward are not in
    // slice order, yet are repeatable.
    std::shuffle(names.begin(), names.end(), std::mt19937(14));
    std::string series = gdcm::UIDGenerator().Generate();
    auto lps = [](const Vec3& v) { return Vec3{-v[0], -v[1], v[2]}; };
    Vec3 along = lps(grid.axes[0]), down = lps(grid.axes[1]);
    // The row direction comes first and the column direction second, both already flipped to LPS.
    double orientation[6] = {along[0], along[1], along[2], down[0], down[1], down[2]};
    size_t perSlice = static_cast<size_t>(grid.size[0]) * grid.size[1];
    for (int k = 0; k < grid.size[2]; ++k) {
        Rescale rescale = rescaleOfSlice(k, storage);
        std::vector<int16_t> pixels(perSlice);
        for (size_t p = 0; p < perSlice; ++p)
            pixels[p] = storedValue(values[k * perSlice + p], rescale, storage);

        DicomSliceFile slice;
        slice.columns = grid.size[0];
        slice.rows = grid.size[1];
        slice.pixels = pixelBytes(pixels);
        slice.spacing[0] = grid.spacing[0];
        slice.spacing[1] = grid.spacing[1];
        // The position of the slice's first voxel (0, 0, k), flipped to LPS like the axes.
        Vec3 position = lps(grid.position(0, 0, k));
        std::copy(position.begin(), position.end(), slice.position);
        std::copy(orientation, orientation + 6, slice.orientation);
        slice.slope = rescale.slope;
        slice.intercept = rescale.intercept;
        slice.series = series;
        slice.format = storage.unsignedValues ? gdcm::PixelFormat::UINT16 : gdcm::PixelFormat::INT16;
        slice.seriesNumber = storage.seriesNumber;
        slice.description = storage.description;
        slice.explicitVr = storage.explicitVr;
        char name[32];
        std::snprintf(name, sizeof name, "/IM%04d", names[k]);
        // ASSERT_TRUE returns from this function on the first failed write, so later slices are
        // not written.
        ASSERT_TRUE(writeDicomSlice(folder + name, slice));
    }
}
