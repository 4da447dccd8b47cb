// Reading a scan in any of the formats the readers know, chosen by its name, and checking what no
// reader checks.
#include "tools/tomo2mesh/header_checks.h"
#include "tools/tomo2mesh/volume_readers.h"

#include <vtkDataArray.h>
#include <vtkPointData.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

namespace tomo2mesh {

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

std::string folderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

namespace {

// A head is some centimetres across; a volume thinner than a cell of the surface (3 mm at most)
// each way cannot be turned into one.
const double MIN_SPAN_MM = 3.0;

// Voxels that hold no number (NaN, as pipelines that mask the head put around it, or an
// infinity) are taken as air: a little below the lowest value of the scan (above the highest for
// +infinity). False when no voxel holds a number.
template <typename T>
bool replaceNonFinite(T* values, vtkIdType count)
{
    T low = std::numeric_limits<T>::max(), high = std::numeric_limits<T>::lowest();
    bool any = false;
    for (vtkIdType v = 0; v < count; ++v) {
        if (std::isfinite(values[v])) {
            low = std::min(low, values[v]);
            high = std::max(high, values[v]);
            any = true;
        }
    }
    if (!any)
        return false;
    double step = std::max(1.0, (static_cast<double>(high) - low) / 100.0);
    T air = static_cast<T>(std::max<double>(low - step, std::numeric_limits<T>::lowest()));
    for (vtkIdType v = 0; v < count; ++v)
        if (!std::isfinite(values[v]))
            values[v] = values[v] > 0 ? high : air;
    return true;
}

// What no reader checks: voxels that hold numbers, and more than one value; a spacing that is
// a size; a volume of more than one voxel, and thicker than a cell, each way.
bool checkVolume(const std::string& path, Volume& volume, std::string& error)
{
    vtkImageData* image = volume.image;
    int* size = image->GetDimensions();
    if (size[0] < 2 || size[1] < 2 || size[2] < 2) {
        error = path + ": a 2D image (" + std::to_string(size[0]) + " x " + std::to_string(size[1]) + " x " +
                std::to_string(size[2]) + " voxels): expected a volume of at least 2 voxels each way";
        return false;
    }
    double spacing[3];
    image->GetSpacing(spacing);
    for (int axis = 0; axis < 3; ++axis) {
        if (!std::isfinite(spacing[axis]) || spacing[axis] == 0.0) {
            std::ostringstream message;
            message << path << ": the spacing along " << "xyz"[axis] << " is " << spacing[axis]
                    << "; taking 1 mm";
            warn(message.str());
            spacing[axis] = 1.0;
        }
        spacing[axis] = std::fabs(spacing[axis]);
        double span = (size[axis] - 1) * spacing[axis];
        if (span < MIN_SPAN_MM) {
            std::ostringstream message;
            message << path << ": thinner than " << MIN_SPAN_MM << " mm along " << "xyz"[axis] << " (" << size[axis]
                    << " voxels of " << spacing[axis] << " mm): too thin to hold a head";
            error = message.str();
            return false;
        }
    }
    image->SetSpacing(spacing);
    vtkDataArray* values = image->GetPointData()->GetScalars();
    bool numbers = true;
    if (values->GetDataType() == VTK_FLOAT)
        numbers = replaceNonFinite(static_cast<float*>(values->GetVoidPointer(0)), values->GetNumberOfValues());
    else if (values->GetDataType() == VTK_DOUBLE)
        numbers = replaceNonFinite(static_cast<double*>(values->GetVoidPointer(0)), values->GetNumberOfValues());
    values->Modified();
    if (!numbers) {
        error = path + ": nothing to show: no voxel holds a number (all are NaN or infinite)";
        return false;
    }
    double range[2];
    values->GetRange(range);
    if (range[0] == range[1]) {
        std::ostringstream message;
        message << path << ": nothing to show: every voxel holds " << range[0] << ", so nothing stands above a threshold";
        error = message.str();
        return false;
    }
    return true;
}

}  // namespace

bool readVolume(const std::string& path, int wanted, Volume& volume, std::string& error)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        error = path + ": cannot read: " + std::strerror(errno);
        return false;
    }
    // VTK's and GDCM's readers open a scan again for its voxels, and a FIFO or a device would
    // wait there for a second writer, or give other bytes: only what can be read twice is taken.
    if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) {
        error = path + ": " + (S_ISFIFO(info.st_mode) ? "a FIFO" : "a device or socket") +
                ", not a scan file: tomo2mesh reads a scan more than once, so it takes a file or a folder; "
                "save the scan to a file first";
        return false;
    }
    bool nifti = endsWith(path, ".nii") || endsWith(path, ".nii.gz") || endsWith(path, ".hdr") ||
                 endsWith(path, ".img") || endsWith(path, ".img.gz") || endsWith(path, ".hdr.gz");
    if (wanted > 1 && !nifti) {
        error = path + ": --volume " + std::to_string(wanted) + ": only a NIfTI file holds a series of volumes; "
                "this scan holds one";
        return false;
    }
    bool read;
    if (isFolder(path))
        read = readDicomSeries(path, "", volume, error);
    else if (nifti)
        read = readNifti(path, wanted, volume, error);
    else if (endsWith(path, ".nrrd") || endsWith(path, ".nhdr"))
        read = readNrrd(path, volume, error);
    else if (endsWith(path, ".mha") || endsWith(path, ".mhd"))
        read = readMetaImage(path, volume, error);
    else
        read = readOtherFile(path, volume, error);
    return read && checkVolume(path, volume, error);
}

void orientByAxes(surface::Axis up, surface::Axis face, Volume& volume)
{
    double superior[3] = {0.0, 0.0, 0.0}, anterior[3] = {0.0, 0.0, 0.0};
    superior[up.index] = up.sign;
    anterior[face.index] = face.sign;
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
}

}  // namespace tomo2mesh
