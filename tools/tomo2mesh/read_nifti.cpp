// NIfTI and Analyze files, with the matrix to the patient from their sform or qform (right,
// anterior, superior).
#include "tools/tomo2mesh/header_checks.h"
#include "tools/tomo2mesh/patient_frame.h"
#include "tools/tomo2mesh/reader_errors.h"
#include "tools/tomo2mesh/volume_readers.h"

#include <vtkImageExtractComponents.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace tomo2mesh {

// How many volumes a NIfTI file holds: a series along its 4th dimension (time, in fMRI), or one.
int64_t volumesIn(vtkNIFTIImageHeader* header)
{
    return header->GetDim(0) >= 4 ? header->GetDim(4) : 1;
}

namespace {

// The bytes of a NIfTI voxel of each grey-level type; 0 for the others (bits, complex, colour,
// 128-bit reals) and for types NIfTI does not have.
int niftiVoxelBytes(int datatype)
{
    switch (datatype) {
    case 2: case 256: return 1;      // uint8, int8
    case 4: case 512: return 2;      // int16, uint16
    case 8: case 16: case 768: return 4;  // int32, float32, uint32
    case 64: case 1024: case 1280: return 8;  // float64, int64, uint64
    default: return 0;
    }
}

// The files a NIfTI or Analyze read takes: the header, and the image beside it for a pair.
std::vector<std::string> niftiFiles(const std::string& path)
{
    std::vector<std::string> files = {path};
    struct Pair {
        const char *from, *to;
    };
    for (Pair pair : {Pair{".hdr", ".img"}, Pair{".img", ".hdr"}, Pair{".hdr.gz", ".img.gz"},
                      Pair{".img.gz", ".hdr.gz"}, Pair{".hdr", ".img.gz"}, Pair{".img", ".hdr.gz"}}) {
        if (!endsWith(path, pair.from))
            continue;
        std::string other = path.substr(0, path.size() - std::strlen(pair.from)) + pair.to;
        if (fileSize(other) >= 0)
            files.push_back(other);
    }
    return files;
}

// What the NIfTI header says, checked before the reader allocates for it.
bool checkNiftiHeader(vtkNIFTIImageReader* reader, const std::string& path, int64_t wanted, std::string& error)
{
    vtkNIFTIImageHeader* header = reader->GetNIFTIHeader();
    if (!header) {
        error = path + ": cannot read: not a NIfTI file (no NIfTI header at its start)";
        return false;
    }
    int64_t dimensions = header->GetDim(0);
    if (dimensions < 1 || dimensions > 7) {
        error = path + ": cannot read: the header gives " + std::to_string(dimensions) +
                " dimensions; expected 3";
        return false;
    }
    for (int d = 5; d <= dimensions; ++d) {
        if (header->GetDim(d) != 1) {
            error = path + ": " + std::to_string(dimensions) + " dimensions (" + std::to_string(header->GetDim(d)) +
                    " along the " + std::to_string(d) + "th); expected one 3D volume, or a series of them along "
                    "the 4th";
            return false;
        }
    }
    int64_t volumes = volumesIn(header);
    if (volumes < 1) {
        error = path + ": cannot read: the header gives " + std::to_string(volumes) + " volumes along the 4th "
                "dimension; expected 1 or more";
        return false;
    }
    if (wanted > volumes) {
        error = path + ": --volume " + std::to_string(wanted) + ": the scan holds " + std::to_string(volumes) +
                (volumes == 1 ? " volume" : " volumes");
        return false;
    }
    int voxelBytes = niftiVoxelBytes(header->GetDataType());
    if (voxelBytes == 0) {
        error = path + ": voxels of NIfTI type " + std::to_string(header->GetDataType()) +
                "; expected grey levels: integers of 8 to 64 bits, or reals of 32 or 64";
        return false;
    }
    int64_t size[3];
    for (int axis = 0; axis < 3; ++axis)
        size[axis] = axis < dimensions ? header->GetDim(axis + 1) : 1;
    if (!checkGrid(path, size, voxelBytes, error))
        return false;
    // A series is read whole when it is inflated, or to take a volume past the first.
    std::vector<std::string> files = niftiFiles(path);
    const std::string& image = files.back();
    int64_t volumeBytes = size[0] * size[1] * size[2] * voxelBytes;
    if (volumes > 1 && (endsWith(image, ".gz") || wanted > 1) && volumes > MAX_VOXEL_BYTES / volumeBytes) {
        error = path + ": " + std::to_string(volumes) + " volumes of " + std::to_string(volumeBytes) +
                " bytes, read whole for one of them: over the limit of " + std::to_string(MAX_VOXEL_BYTES) + " bytes";
        return false;
    }
    // An uncompressed image must hold what its header gives; a compressed one is checked as it
    // is inflated.
    if (!endsWith(image, ".gz")) {
        int64_t offset = files.size() > 1 ? 0 : static_cast<int64_t>(header->GetVoxOffset());
        if (!checkLength(path, image, offset, volumes * volumeBytes, error))
            return false;
    }
    return true;
}

// One volume of a series that is not inflated here: VTK's reader reads the first alone, or every
// one as the components of a voxel, of which the one wanted is kept.
bool readOneOfSeries(vtkNIFTIImageReader* reader, const std::string& path, int64_t wanted, Volume& volume,
                     std::string& error)
{
    if (wanted <= 1)
        return updateReader(reader, path, error);
    int64_t volumes = volumesIn(reader->GetNIFTIHeader());
    reader->TimeAsVectorOn();
    if (!updateReader(reader, path, error, static_cast<int>(volumes)))
        return false;
    vtkNew<vtkImageExtractComponents> one;
    one->SetInputConnection(reader->GetOutputPort());
    one->SetComponents(static_cast<int>(wanted - 1));
    one->Update();
    volume.image = detached(one->GetOutput());
    return true;
}

}  // namespace

bool readNifti(const std::string& path, int wanted, Volume& volume, std::string& error)
{
    vtkNew<vtkNIFTIImageReader> reader;
    if (!reader->CanReadFile(path.c_str())) {
        error = path + ": cannot read: not a NIfTI file (no NIfTI header at its start)";
        return false;
    }
    reader->SetFileName(path.c_str());
    reader->UpdateInformation();
    int64_t taken = std::max(wanted, 1);
    if (!checkNiftiHeader(reader, path, taken, error))
        return false;
    if (reader->GetErrorCode() != 0)
        return updateReader(reader, path, error);
    volume.files = niftiFiles(path);
    volume.image = inflatedVoxels(reader, path, taken, error);
    if (!error.empty())
        return false;
    if (!volume.image && !readOneOfSeries(reader, path, taken, volume, error))
        return false;
    // NIfTI's slope 0 means "not scaled"; some writers put NaN there for the same.
    double slope = reader->GetRescaleSlope(), intercept = reader->GetRescaleIntercept();
    bool scaled = std::isfinite(slope) && slope != 0.0 && std::isfinite(intercept);
    if (!volume.image)
        volume.image = detached(reader->GetOutput());
    volume.slope = scaled ? slope : 1.0;
    volume.intercept = scaled ? intercept : 0.0;
    // The sform is the one meant for display when the file has both (NIfTI's own advice); one
    // that cannot place the volume is passed over.
    vtkMatrix4x4* form = nullptr;
    const char* dropped = nullptr;
    for (auto [name, matrix] : {std::pair{"sform", reader->GetSFormMatrix()}, std::pair{"qform", reader->GetQFormMatrix()}}) {
        if (!matrix || form)
            continue;
        if (placesVolume(matrix)) {
            form = matrix;
            if (dropped)
                warn(path + ": the " + dropped + " cannot place the volume (a matrix of zeros or not numbers); "
                     "taking the " + name);
        } else if (!dropped) {
            dropped = name;
        }
    }
    if (!form && dropped)
        warn(path + ": the " + dropped + " cannot place the volume (a matrix of zeros or not numbers)");
    volume.oriented = form != nullptr;
    if (form)
        volume.toPatient->DeepCopy(form);
    volume.format = "NIfTI";
    int64_t volumes = volumesIn(reader->GetNIFTIHeader());
    if (volumes > 1) {
        volume.format += " volume " + std::to_string(taken) + " of " + std::to_string(volumes);
        if (wanted == 0)
            warn(path + ": a series of " + std::to_string(volumes) + " volumes along its 4th dimension (in time, "
                 "as fMRI has them); taking the first (--volume N takes another, 1 to " + std::to_string(volumes) + ")");
    }
    return true;
}

}  // namespace tomo2mesh
