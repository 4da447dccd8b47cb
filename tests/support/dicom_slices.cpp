#include "tests/support/dicom_slices.h"

#include <gdcmAttribute.h>
#include <gdcmImageWriter.h>
#include <gdcmMediaStorage.h>
#include <gdcmTrace.h>
#include <gtest/gtest.h>

#include <cstdint>

bool writeDicomSlice(const std::string& path, const DicomSliceFile& slice)
{
    gdcm::Trace::WarningOff();
    gdcm::ImageWriter writer;
    gdcm::Image& image = writer.GetImage();
    image.SetNumberOfDimensions(slice.frames > 1 ? 3 : 2);
    image.SetDimension(0, static_cast<unsigned>(slice.columns));
    image.SetDimension(1, static_cast<unsigned>(slice.rows));
    if (slice.frames > 1)
        image.SetDimension(2, static_cast<unsigned>(slice.frames));
    image.SetPixelFormat(slice.format);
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
    gdcm::DataElement pixelData(gdcm::Tag(0x7fe0, 0x0010));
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
    if (slice.seriesNumber != 0) {
        gdcm::Attribute<0x0020, 0x0011> seriesNumber;
        seriesNumber.SetValue(slice.seriesNumber);
        dataSet.Replace(seriesNumber.GetAsDataElement());
    }
    writer.SetFileName(path.c_str());
    bool written = writer.Write();
    EXPECT_TRUE(written) << path;
    return written;
}

std::string pixelBytes(const std::vector<int16_t>& pixels)
{
    return std::string(reinterpret_cast<const char*>(pixels.data()), pixels.size() * sizeof(int16_t));
}
