// Reading a scan in any of the formats the readers know, with the matrix from the image to the
// patient: NIfTI's sform or qform (right, anterior, superior), DICOM's image position and
// orientation (left, posterior, superior), MetaImage's direction (also left, posterior, superior).
#include "tools/tomo2mesh/reader_support.h"

#include <vtkByteSwap.h>
#include <vtkDataArray.h>
#include <vtkInformation.h>
#include <vtkMetaImageReader.h>
#include <vtkNIFTIImageHeader.h>
#include <vtkNIFTIImageReader.h>
#include <vtkNrrdReader.h>
#include <vtkPointData.h>
#include <vtkStreamingDemandDrivenPipeline.h>
#include <vtkmetaio/metaImage.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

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

// The reader's image, apart from the reader, as the tool takes it.
vtkSmartPointer<vtkImageData> detached(vtkImageData* output)
{
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->ShallowCopy(output);
    moveToOrigin(image);
    return image;
}

// The DICOM module: beside this program in a build folder, or where it is installed relative to
// the installed program (DICOM_MODULE_FROM_BIN), so the tool runs from any prefix without a
// path compiled in. Null with the reason if it cannot be loaded.
void* dicomModule(std::string& error)
{
    static void* module = nullptr;
    if (module)
        return module;
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        error = std::string("cannot load the DICOM reader: cannot find this program's folder: ") + std::strerror(errno);
        return nullptr;
    }
    std::string program(self, static_cast<size_t>(length));
    std::string folder = program.substr(0, program.find_last_of('/') + 1);
    std::string beside = folder + DICOM_MODULE;
    std::string installed = folder + DICOM_MODULE_FROM_BIN + "/" + DICOM_MODULE;
    std::string path = access(beside.c_str(), F_OK) == 0 ? beside : installed;
    module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        error = std::string("cannot load the DICOM reader: ") + dlerror();
    return module;
}

template <typename Function>
Function* dicomFunction(const char* name, std::string& error)
{
    void* module = dicomModule(error);
    void* function = module ? dlsym(module, name) : nullptr;
    if (module && !function)
        error = std::string("cannot load the DICOM reader: ") + dlerror();
    return reinterpret_cast<Function*>(function);
}

bool readDicomSeries(const std::string& folder, Volume& volume, std::string& error)
{
    ReadDicomSeries* read = dicomFunction<ReadDicomSeries>("tomo2meshReadDicomSeries", error);
    if (!read) {
        error = folder + ": " + error;
        return false;
    }
    return read(folder, volume, error);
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

// A regular file mapped whole, read where it lies in the page cache.
struct MappedFile {
    const unsigned char* bytes = nullptr;
    size_t size = 0;

    explicit MappedFile(const std::string& path)
    {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info;
        if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
            void* mapped = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
            if (mapped != MAP_FAILED) {
                bytes = static_cast<const unsigned char*>(mapped);
                size = static_cast<size_t>(info.st_size);
            }
        }
        if (fd >= 0)
            close(fd);
    }

    ~MappedFile()
    {
        if (bytes)
            munmap(const_cast<unsigned char*>(bytes), size);
    }
};

// Each fresh 4 KiB page costs a fault when it is first written, which on a virtual machine can
// take as long as inflating into it; 2 MiB pages, where the kernel grants them, make a scan's
// voxels a few faults instead of thousands.
void preferHugePages(void* memory, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    const uintptr_t HUGE_PAGE = 2 << 20;
    uintptr_t start = reinterpret_cast<uintptr_t>(memory);
    uintptr_t first = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    uintptr_t last = (start + bytes) & ~(HUGE_PAGE - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

// The voxels of a .nii.gz, whose header the reader has read: VTK's reader inflates them with zlib
// a row at a time, libdeflate inflates the file at once in less than half the time. Anything but
// one plain volume, and any trouble with the file, is left to the reader and its messages.
vtkSmartPointer<vtkImageData> inflatedVoxels(vtkNIFTIImageReader* reader, const std::string& path)
{
    vtkNIFTIImageHeader* header = reader->GetNIFTIHeader();
    vtkInformation* information = reader->GetOutputInformation(0);
    if (!endsWith(path, ".nii.gz") || !header || vtkImageData::GetNumberOfScalarComponents(information) != 1)
        return nullptr;
    for (int d = 4; d <= std::min<vtkTypeInt64>(header->GetDim(0), 7); ++d)
        if (header->GetDim(d) > 1)
            return nullptr;
    int extent[6];
    information->Get(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT(), extent);
    int type = vtkImageData::GetScalarType(information);
    size_t voxelBytes = static_cast<size_t>(vtkDataArray::GetDataTypeSize(type));
    size_t count = 1;
    for (int axis = 0; axis < 3; ++axis)
        count *= static_cast<size_t>(extent[2 * axis + 1] - extent[2 * axis] + 1);
    size_t offset = static_cast<size_t>(header->GetVoxOffset()), dataBytes = count * voxelBytes;
    MappedFile compressed(path);
    if (voxelBytes == 0 || !compressed.bytes)
        return nullptr;

    // The header and the voxels inflate into one block, which then becomes the image's array
    // without a copy.
    auto* block = static_cast<unsigned char*>(std::malloc(offset + dataBytes));
    if (block)
        preferHugePages(block, offset + dataBytes);
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    size_t in = 0, out = 0;
    // A gzip file may be several members one after the other.
    while (block && inflater && out < offset + dataBytes && in < compressed.size) {
        size_t used = 0, made = 0;
        if (libdeflate_gzip_decompress_ex(inflater, compressed.bytes + in, compressed.size - in, block + out,
                                          offset + dataBytes - out, &used, &made) != LIBDEFLATE_SUCCESS)
            break;
        in += used;
        out += made;
    }
    libdeflate_free_decompressor(inflater);
    if (out < offset + dataBytes) {
        std::free(block);
        return nullptr;
    }
    std::memmove(block, block + offset, dataBytes);
    // The reader's own layout: slices in reverse when the qform's qfac is -1, bytes in the
    // machine's order.
    size_t slices = static_cast<size_t>(extent[5] - extent[4] + 1), sliceBytes = dataBytes / slices;
    if (reader->GetQFac() < 0)
        for (size_t k = 0; k < slices / 2; ++k)
            std::swap_ranges(block + k * sliceBytes, block + (k + 1) * sliceBytes,
                             block + (slices - 1 - k) * sliceBytes);
    if (reader->GetSwapBytes() && voxelBytes > 1)
        vtkByteSwap::SwapVoidRange(block, static_cast<vtkIdType>(count), static_cast<int>(voxelBytes));
    vtkSmartPointer<vtkDataArray> voxels = vtk::TakeSmartPointer(vtkDataArray::CreateDataArray(type));
    voxels->SetVoidArray(block, static_cast<vtkIdType>(count), 0, vtkAbstractArray::VTK_DATA_ARRAY_FREE);
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetExtent(extent);
    image->SetSpacing(information->Get(vtkDataObject::SPACING()));
    image->GetPointData()->SetScalars(voxels);
    return image;
}

bool readNifti(const std::string& path, Volume& volume, std::string& error)
{
    vtkNew<vtkNIFTIImageReader> reader;
    if (!reader->CanReadFile(path.c_str())) {
        error = path + ": cannot read: not a NIfTI file (no NIfTI header at its start)";
        return false;
    }
    reader->SetFileName(path.c_str());
    reader->UpdateInformation();
    if (reader->GetErrorCode() == 0)
        volume.image = inflatedVoxels(reader, path);
    if (!volume.image && !updateReader(reader, path, error))
        return false;
    // NIfTI's slope 0 means "not scaled"; some writers put NaN there for the same.
    double slope = reader->GetRescaleSlope(), intercept = reader->GetRescaleIntercept();
    bool scaled = std::isfinite(slope) && slope != 0.0 && std::isfinite(intercept);
    if (!volume.image)
        volume.image = detached(reader->GetOutput());
    volume.slope = scaled ? slope : 1.0;
    volume.intercept = scaled ? intercept : 0.0;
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
    volume.image = detached(reader->GetOutput());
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
    volume.image = detached(image);
    volume.oriented = true;
    volume.format = "MetaImage";
    return true;
}

// A file of none of the volume formats: one DICOM slice, or not a scan at all.
bool refuseOtherFile(const std::string& path, std::string& error)
{
    IsDicomFile* isDicomFile = dicomFunction<IsDicomFile>("tomo2meshIsDicomFile", error);
    if (!isDicomFile)
        error = path + ": " + error;
    else if (isDicomFile(path))
        error = path + ": one DICOM file: give the folder that holds the whole series";
    else
        error = path + ": not a volume: expected NIfTI (.nii, .nii.gz), NRRD (.nrrd, .nhdr), MetaImage "
                       "(.mha, .mhd), a DICOM file or a folder of DICOM slices";
    return false;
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
    else
        return refuseOtherFile(path, error);
    return read && checkIsVolume(path, volume, error);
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
