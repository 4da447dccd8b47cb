// DICOM slice files for the tests of tomo2mesh, written by GDCM as a scanner's would be.
#pragma once

#include <gdcmPixelFormat.h>

#include "tests/support/phantoms.h"

#include <string>
#include <vector>

// One CT image file: its pixels as the pixel format stores them, frame after frame, and where it
// lies (DICOM's patient axes, towards the left, back and head).
struct DicomSliceFile {
    int columns = 0, rows = 0, frames = 1;
    gdcm::PixelFormat format = gdcm::PixelFormat::INT16;
    std::string pixels;
    double spacing[2] = {1.0, 1.0};
    double position[3] = {0.0, 0.0, 0.0};
    double orientation[6] = {1, 0, 0, 0, 1, 0};
    double slope = 1.0, intercept = 0.0;
    std::string series;    // the series' UID
    int seriesNumber = 0;  // 0 for none
    std::string description;  // Series Description, none if empty
    bool explicitVr = false;  // explicit VR little endian rather than GDCM's implicit
};

// Writes the slice; false (and a test failure naming path) if GDCM cannot.
bool writeDicomSlice(const std::string& path, const DicomSliceFile& slice);

// The bytes of 16-bit pixels, as a slice holds them.
std::string pixelBytes(const std::vector<int16_t>& pixels);

// How writeDicomSeries stores a series: by default each slice with its own slope and intercept,
// which differ from slice to slice, as some scanners write them; or, with oneRescale, every slice
// with the same, as most do.
struct SeriesStorage {
    bool oneRescale = false;
    double slope = 1.0, intercept = 0.0;  // with oneRescale
    bool unsignedValues = false;          // stored as unsigned 16-bit values rather than signed
    bool explicitVr = false;
    int seriesNumber = 0;
    std::string description;
};

// The values as the slices of writeDicomSeries hold them once rescaled.
std::vector<double> quantised(const Grid& grid, const std::vector<double>& values, const SeriesStorage& storage = {});

// A CT series of the scan in folder (made if missing): one slice file per k, named in an order
// that is not the slices' order.
void writeDicomSeries(const std::string& folder, const Grid& grid, const std::vector<double>& values,
                      const SeriesStorage& storage = {});
