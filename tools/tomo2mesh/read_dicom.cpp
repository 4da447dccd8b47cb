// The DICOM reader, a module that tomo2mesh loads only for DICOM input: a series of slices in a
// folder, ordered by their position along the slice normal, on GDCM.
#include "tools/tomo2mesh/reader_support.h"

#include <gdcmDirectory.h>
#include <gdcmIPPSorter.h>
#include <gdcmReader.h>
#include <gdcmScanner.h>
#include <gdcmTrace.h>
#include <vtkGDCMImageReader.h>
#include <vtkStringArray.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

const gdcm::Tag SERIES_UID(0x0020, 0x000e);
const gdcm::Tag IMAGE_POSITION(0x0020, 0x0032);
const gdcm::Tag IMAGE_ORIENTATION(0x0020, 0x0037);
const gdcm::Tag ROWS(0x0028, 0x0010);
const gdcm::Tag COLUMNS(0x0028, 0x0011);
const gdcm::Tag SAMPLES_PER_PIXEL(0x0028, 0x0002);

// The files of the folder (and its subfolders) that hold a DICOM image with a position and an
// orientation, grouped by series.
std::map<std::string, std::vector<std::string>> dicomSeriesIn(const std::string& folder)
{
    gdcm::Directory directory;
    directory.Load(folder, true);
    gdcm::Scanner scanner;
    for (const gdcm::Tag& tag : {SERIES_UID, IMAGE_POSITION, IMAGE_ORIENTATION, ROWS, COLUMNS})
        scanner.AddTag(tag);
    std::map<std::string, std::vector<std::string>> series;
    if (directory.GetFilenames().empty() || !scanner.Scan(directory.GetFilenames()))
        return series;
    for (const std::string& file : directory.GetFilenames()) {
        if (!scanner.IsKey(file.c_str()))
            continue;
        bool complete = true;
        for (const gdcm::Tag& tag : {IMAGE_POSITION, IMAGE_ORIENTATION, ROWS, COLUMNS})
            complete = complete && scanner.GetValue(file.c_str(), tag) != nullptr;
        const char* uid = scanner.GetValue(file.c_str(), SERIES_UID);
        if (complete)
            series[uid ? uid : ""].push_back(file);
    }
    return series;
}

// The slices must match before GDCM's VTK reader stacks them: it takes the first one's size.
bool sameSliceSize(const std::vector<std::string>& files, const std::string& folder, std::string& error)
{
    gdcm::Scanner scanner;
    scanner.AddTag(ROWS);
    scanner.AddTag(COLUMNS);
    scanner.AddTag(SAMPLES_PER_PIXEL);
    scanner.Scan(files);
    auto sizeOf = [&scanner](const std::string& file) {
        std::string size;
        for (const gdcm::Tag& tag : {ROWS, COLUMNS, SAMPLES_PER_PIXEL}) {
            const char* value = scanner.GetValue(file.c_str(), tag);
            size += std::string(value ? value : "?") + "/";
        }
        return size;
    };
    for (const std::string& file : files) {
        if (sizeOf(file) != sizeOf(files.front())) {
            error = folder + ": cannot read: " + file + " differs in size or samples per pixel from " +
                    files.front();
            return false;
        }
    }
    return true;
}

// GDCM prints what it finds odd in a file on the terminal; the reasons that matter come back
// from the readers, and the rest is noise to a person running the tool.
void silenceGdcm()
{
    gdcm::Trace::WarningOff();
    gdcm::Trace::ErrorOff();
    gdcm::Trace::DebugOff();
}

}  // namespace

bool tomo2meshReadDicomSeries(const std::string& folder, Volume& volume, std::string& error)
{
    silenceGdcm();
    std::map<std::string, std::vector<std::string>> series = dicomSeriesIn(folder);
    if (series.empty()) {
        error = folder + ": no DICOM slices: no file in it is a DICOM image with a position and an orientation";
        return false;
    }
    auto largest = std::max_element(series.begin(), series.end(), [](const auto& a, const auto& b) {
        return a.second.size() < b.second.size();
    });
    if (series.size() > 1)
        std::fprintf(stderr, "tomo2mesh: %s: %zu series; taking the one of %zu slices\n", folder.c_str(),
                     series.size(), largest->second.size());
    std::vector<std::string> files = largest->second;
    if (files.size() < 2) {
        error = folder + ": a single DICOM slice (" + files.front() + "): expected a series of slices";
        return false;
    }
    if (!sameSliceSize(files, folder, error))
        return false;
    gdcm::IPPSorter sorter;
    sorter.SetComputeZSpacing(true);
    sorter.SetZSpacingTolerance(0.01);
    if (!sorter.Sort(files)) {
        error = folder + ": cannot order the slices by position: they differ in orientation or two share a position";
        return false;
    }
    if (sorter.GetZSpacing() <= 0.0) {
        error = folder + ": the slices are not evenly spaced (is one missing?)";
        return false;
    }
    const std::vector<std::string>& sorted = sorter.GetFilenames();
    vtkNew<vtkStringArray> names;
    for (const std::string& file : sorted)
        names->InsertNextValue(file);
    vtkNew<vtkGDCMImageReader> reader;
    reader->SetFileNames(names);
    // Rows stay in the file's order, so the image's y runs down the columns as DICOM's does.
    reader->FileLowerLeftOn();
    if (!updateReader(reader, folder, error))
        return false;

    // The orientation gives the directions along a row and down a column; the slices were sorted
    // along their cross product.
    const double* orientation = reader->GetImageOrientationPatient();
    const double* along = orientation;
    const double* down = orientation + 3;
    double normal[3] = {along[1] * down[2] - along[2] * down[1], along[2] * down[0] - along[0] * down[2],
                        along[0] * down[1] - along[1] * down[0]};
    // The reader has applied each slice's rescale slope and intercept.
    volume.image = vtkSmartPointer<vtkImageData>::New();
    volume.image->ShallowCopy(reader->GetOutput());
    double* spacing = volume.image->GetSpacing();
    volume.image->SetSpacing(spacing[0], spacing[1], sorter.GetZSpacing());
    moveToOrigin(volume.image);
    setColumns(volume.toPatient, along, down, normal, reader->GetImagePositionPatient());
    lpsToRas(volume.toPatient);
    volume.oriented = true;
    volume.format = "DICOM series of " + std::to_string(sorted.size()) + " slices";
    return true;
}

bool tomo2meshIsDicomFile(const std::string& path)
{
    silenceGdcm();
    gdcm::Reader reader;
    reader.SetFileName(path.c_str());
    return reader.CanRead();
}

