// Reading a scan in any of the formats the readers know, with the matrix from the image to the
// patient: NIfTI's sform or qform (right, anterior, superior), DICOM's image position and
// orientation (left, posterior, superior), MetaImage's direction (also left, posterior, superior).
#include "tools/tomo2mesh/tomo2mesh.h"

#include <gdcmDirectory.h>
#include <gdcmIPPSorter.h>
#include <gdcmReader.h>
#include <gdcmScanner.h>
#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkGDCMImageReader.h>
#include <vtkImageReader2.h>
#include <vtkImageShiftScale.h>
#include <vtkMetaImageReader.h>
#include <vtkNIFTIImageReader.h>
#include <vtkNrrdReader.h>
#include <vtkPointData.h>
#include <vtkStringArray.h>
#include <vtkmetaio/metaImage.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace {

const gdcm::Tag SERIES_UID(0x0020, 0x000e);
const gdcm::Tag IMAGE_POSITION(0x0020, 0x0032);
const gdcm::Tag IMAGE_ORIENTATION(0x0020, 0x0037);
const gdcm::Tag ROWS(0x0028, 0x0010);
const gdcm::Tag COLUMNS(0x0028, 0x0011);
const gdcm::Tag SAMPLES_PER_PIXEL(0x0028, 0x0002);

// Keeps the first error a VTK object reports, rather than letting VTK print it.
struct ErrorWatch {
    vtkNew<vtkCallbackCommand> command;
    std::string reason;

    explicit ErrorWatch(vtkObject* object)
    {
        command->SetClientData(&reason);
        command->SetCallback([](vtkObject*, unsigned long, void* clientData, void* callData) {
            auto* kept = static_cast<std::string*>(clientData);
            if (kept->empty() && callData)
                *kept = static_cast<const char*>(callData);
        });
        object->AddObserver(vtkCommand::ErrorEvent, command);
    }

    // VTK's text opens with the source line and the object's address; the last line's tail says
    // what went wrong.
    std::string what() const
    {
        std::string text = reason;
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        size_t line = text.find_last_of('\n');
        text = line == std::string::npos ? text : text.substr(line + 1);
        size_t tail = text.find("): ");
        return tail == std::string::npos ? text : text.substr(tail + 3);
    }
};

bool endsWith(const std::string& text, const std::string& end)
{
    if (text.size() < end.size())
        return false;
    return std::equal(end.rbegin(), end.rend(), text.rbegin(),
                      [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

bool isFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Runs a reader and checks that it gave one value per voxel.
bool updateReader(vtkImageReader2* reader, const std::string& path, std::string& error)
{
    ErrorWatch watch(reader);
    reader->Update();
    vtkImageData* image = reader->GetOutput();
    if (!watch.reason.empty() || reader->GetErrorCode() != 0 || !image->GetPointData()->GetScalars()) {
        std::string why = watch.reason.empty() ? "the data cannot be read" : watch.what();
        error = path + ": cannot read: " + why;
        return false;
    }
    if (image->GetNumberOfScalarComponents() != 1) {
        error = path + ": holds " + std::to_string(image->GetNumberOfScalarComponents()) +
                " values per voxel (colour or vectors); expected a grey-level scan";
        return false;
    }
    return true;
}

// A copy of the image as floats, value * slope + intercept, with its origin moved to 0 (the
// matrix to the patient holds where the image lies).
vtkSmartPointer<vtkImageData> floatImage(vtkImageData* image, double slope, double intercept)
{
    vtkNew<vtkImageShiftScale> rescale;
    rescale->SetInputData(image);
    rescale->SetShift(slope != 0.0 ? intercept / slope : 0.0);
    rescale->SetScale(slope != 0.0 ? slope : 1.0);
    rescale->SetOutputScalarTypeToFloat();
    rescale->ClampOverflowOn();
    rescale->Update();
    vtkSmartPointer<vtkImageData> result = rescale->GetOutput();
    result->SetOrigin(0.0, 0.0, 0.0);
    result->SetDirectionMatrix(1, 0, 0, 0, 1, 0, 0, 0, 1);
    return result;
}

// Columns of the matrix: where the image's x, y and z axes point, and where its origin lies.
void setColumns(vtkMatrix4x4* m, const double x[3], const double y[3], const double z[3], const double origin[3])
{
    m->Identity();
    for (int row = 0; row < 3; ++row) {
        m->SetElement(row, 0, x[row]);
        m->SetElement(row, 1, y[row]);
        m->SetElement(row, 2, z[row]);
        m->SetElement(row, 3, origin[row]);
    }
}

// DICOM and MetaImage measure towards the patient's left and back; NIfTI towards right and front.
void lpsToRas(vtkMatrix4x4* m)
{
    for (int column = 0; column < 4; ++column) {
        m->SetElement(0, column, -m->GetElement(0, column));
        m->SetElement(1, column, -m->GetElement(1, column));
    }
}

// Reads one file with a reader that first looks at whether the file is of its format.
bool readFile(vtkImageReader2* reader, const std::string& path, const char* notThisFormat, std::string& error)
{
    if (!reader->CanReadFile(path.c_str())) {
        error = path + ": cannot read: " + notThisFormat;
        return false;
    }
    reader->SetFileName(path.c_str());
    return updateReader(reader, path, error);
}

bool readNifti(const std::string& path, Volume& volume, std::string& error)
{
    vtkNew<vtkNIFTIImageReader> reader;
    if (!readFile(reader, path, "not a NIfTI file (no NIfTI header at its start)", error))
        return false;
    // NIfTI's slope 0 means "not scaled"; some writers put NaN there for the same.
    double slope = reader->GetRescaleSlope(), intercept = reader->GetRescaleIntercept();
    bool scaled = std::isfinite(slope) && slope != 0.0 && std::isfinite(intercept);
    volume.image = floatImage(reader->GetOutput(), scaled ? slope : 1.0, scaled ? intercept : 0.0);
    // The sform is the one meant for display when the file has both (NIfTI's own advice).
    vtkMatrix4x4* form = reader->GetSFormMatrix() ? reader->GetSFormMatrix() : reader->GetQFormMatrix();
    volume.oriented = form != nullptr;
    if (form)
        volume.toPatient->DeepCopy(form);
    volume.format = "NIfTI";
    return true;
}

bool readNrrd(const std::string& path, Volume& volume, std::string& error)
{
    vtkNew<vtkNrrdReader> reader;
    if (!readFile(reader, path, "not an NRRD file (it does not start with \"NRRD\")", error))
        return false;
    // VTK's NRRD reader keeps the spacing but not the axes' directions.
    volume.image = floatImage(reader->GetOutput(), 1.0, 0.0);
    volume.format = "NRRD";
    return true;
}

bool readMetaImage(const std::string& path, Volume& volume, std::string& error)
{
    vtkNew<vtkMetaImageReader> reader;
    if (!readFile(reader, path, "not a MetaImage header", error))
        return false;
    // VTK's reader keeps the offset but not the directions; MetaIO, under it, reads them. Row a
    // of TransformMatrix is where the file's axis a points.
    vtkmetaio::MetaImage header;
    if (!header.Read(path.c_str(), false) || header.NDims() != 3) {
        error = path + ": cannot read the header's TransformMatrix";
        return false;
    }
    double axes[3][3];
    for (int axis = 0; axis < 3; ++axis)
        for (int r = 0; r < 3; ++r)
            axes[axis][r] = header.TransformMatrix(axis, r);
    vtkImageData* image = reader->GetOutput();
    setColumns(volume.toPatient, axes[0], axes[1], axes[2], image->GetOrigin());
    lpsToRas(volume.toPatient);
    volume.image = floatImage(image, 1.0, 0.0);
    volume.oriented = true;
    volume.format = "MetaImage";
    return true;
}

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

bool readDicomSeries(const std::string& folder, Volume& volume, std::string& error)
{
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
    volume.image = floatImage(reader->GetOutput(), 1.0, 0.0);
    double* spacing = volume.image->GetSpacing();
    volume.image->SetSpacing(spacing[0], spacing[1], sorter.GetZSpacing());
    setColumns(volume.toPatient, along, down, normal, reader->GetImagePositionPatient());
    lpsToRas(volume.toPatient);
    volume.oriented = true;
    volume.format = "DICOM series of " + std::to_string(sorted.size()) + " slices";
    return true;
}

bool isDicomFile(const std::string& path)
{
    gdcm::Reader reader;
    reader.SetFileName(path.c_str());
    return reader.CanRead();
}

bool checkIsVolume(const std::string& path, const Volume& volume, std::string& error)
{
    int* size = volume.image->GetDimensions();
    if (size[0] < 2 || size[1] < 2 || size[2] < 2) {
        error = path + ": a 2D image (" + std::to_string(size[0]) + " x " + std::to_string(size[1]) + " x " +
                std::to_string(size[2]) + " voxels): expected a volume of at least 2 voxels each way";
        return false;
    }
    return true;
}

}  // namespace

bool readVolume(const std::string& path, Volume& volume, std::string& error)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        error = path + ": cannot read: " + std::strerror(errno);
        return false;
    }
    bool read;
    if (isFolder(path))
        read = readDicomSeries(path, volume, error);
    else if (endsWith(path, ".nii") || endsWith(path, ".nii.gz") || endsWith(path, ".hdr") ||
             endsWith(path, ".img") || endsWith(path, ".img.gz") || endsWith(path, ".hdr.gz"))
        read = readNifti(path, volume, error);
    else if (endsWith(path, ".nrrd") || endsWith(path, ".nhdr"))
        read = readNrrd(path, volume, error);
    else if (endsWith(path, ".mha") || endsWith(path, ".mhd"))
        read = readMetaImage(path, volume, error);
    else if (isDicomFile(path)) {
        error = path + ": one DICOM file: give the folder that holds the whole series";
        return false;
    }
    else {
        error = path + ": not a volume: expected NIfTI (.nii, .nii.gz), NRRD (.nrrd, .nhdr), MetaImage "
                       "(.mha, .mhd), a DICOM file or a folder of DICOM slices";
        return false;
    }
    return read && checkIsVolume(path, volume, error);
}

bool orientByAxes(const std::string& up, const std::string& face, Volume& volume)
{
    auto axisOf = [](const std::string& name, double direction[3]) {
        if (name.size() != 2 || (name[0] != '+' && name[0] != '-') || name[1] < 'x' || name[1] > 'z')
            return -1;
        direction[0] = direction[1] = direction[2] = 0.0;
        direction[name[1] - 'x'] = name[0] == '+' ? 1.0 : -1.0;
        return name[1] - 'x';
    };
    double superior[3], anterior[3];
    int upAxis = axisOf(up, superior), faceAxis = axisOf(face, anterior);
    if (upAxis < 0 || faceAxis < 0 || upAxis == faceAxis)
        return false;
    // right = anterior x superior, so the patient's frame stays right-handed.
    double right[3] = {anterior[1] * superior[2] - anterior[2] * superior[1],
                       anterior[2] * superior[0] - anterior[0] * superior[2],
                       anterior[0] * superior[1] - anterior[1] * superior[0]};
    // The rows of the matrix are the image axes seen from the patient: R, A and S as image vectors.
    volume.toPatient->Identity();
    for (int column = 0; column < 3; ++column) {
        volume.toPatient->SetElement(0, column, right[column]);
        volume.toPatient->SetElement(1, column, anterior[column]);
        volume.toPatient->SetElement(2, column, superior[column]);
    }
    volume.oriented = true;
    return true;
}
