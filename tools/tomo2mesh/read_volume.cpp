// Reading a scan in any of the formats the readers know, with the matrix from the image to the
// patient: NIfTI's sform or qform (right, anterior, superior), DICOM's image position and
// orientation (left, posterior, superior), MetaImage's direction (also left, posterior, superior).
#include "tools/tomo2mesh/plain_dicom.h"
#include "tools/tomo2mesh/reader_support.h"

#include "mesh/huge_pages.h"

#include <vtkByteSwap.h>
#include <vtkDataArray.h>
#include <vtkImageExtractComponents.h>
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
#include <zlib.h>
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
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <vector>

namespace tomo2mesh {

namespace {

// A head is some centimetres across; a volume thinner than a cell of the surface (3 mm at most)
// each way cannot be turned into one.
const double MIN_SPAN_MM = 3.0;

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

std::string lowered(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t\r"), last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// The fields of a text header, "key<separator>value" a line, keys lowered; dataStart is where
// the bytes after the header begin, after the blank line (NRRD) or the line of lastKey
// (MetaImage). Only the first 64 KiB are looked at: a header is never longer.
struct TextHeader {
    std::map<std::string, std::string> fields;
    int64_t dataStart = -1;

    bool has(const std::string& key) const { return fields.count(key) != 0; }
    std::string get(const std::string& key) const
    {
        auto found = fields.find(key);
        return found == fields.end() ? "" : found->second;
    }
};

TextHeader readTextHeader(const std::string& path, const char* separator, const char* lastKey)
{
    TextHeader header;
    std::ifstream file(path, std::ios::binary);
    std::string text(64 * 1024, '\0');
    file.read(&text[0], static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(file.gcount()));
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            break;
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (trimmed(line).empty() && !lastKey) {
            header.dataStart = static_cast<int64_t>(at);
            break;
        }
        size_t split = line.find(separator);
        if (line.empty() || line[0] == '#' || split == std::string::npos)
            continue;
        std::string key = lowered(trimmed(line.substr(0, split)));
        header.fields[key] = trimmed(line.substr(split + std::strlen(separator)));
        if (lastKey && key == lastKey) {
            header.dataStart = static_cast<int64_t>(at);
            break;
        }
    }
    return header;
}

// Whole numbers, as many as the text holds; false if any is not one.
bool parseSizes(const std::string& text, std::vector<int64_t>& sizes)
{
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        char* end = nullptr;
        errno = 0;
        long long value = std::strtoll(word.c_str(), &end, 10);
        if (end == word.c_str() || *end != '\0' || errno != 0)
            return false;
        sizes.push_back(value);
    }
    return true;
}

// Checks that the file holds needed bytes from offset.
bool checkLength(const std::string& path, const std::string& data, int64_t offset, int64_t needed,
                 std::string& error)
{
    int64_t size = fileSize(data);
    if (size >= 0 && offset + needed <= size)
        return true;
    error = path + ": cut short: " + (data == path ? std::string("it holds ") : data + " holds ") +
            std::to_string(std::max<int64_t>(0, size - offset)) + " bytes of voxels, of the " +
            std::to_string(needed) + " the header gives";
    return false;
}

// How many volumes a NIfTI file holds: a series along its 4th dimension (time, in fMRI), or one.
int64_t volumesIn(vtkNIFTIImageHeader* header)
{
    return header->GetDim(0) >= 4 ? header->GetDim(4) : 1;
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

bool readDicomSeries(const std::string& folder, const std::string& slice, Volume& volume, std::string& error)
{
    if (readPlainDicomSeries(folder, slice, volume))
        return true;
    ReadDicomSeries* read = dicomFunction<ReadDicomSeries>("tomo2meshReadDicomSeries", error);
    if (!read) {
        error = (slice.empty() ? folder : slice) + ": " + error;
        return false;
    }
    return read(folder, slice, volume, error);
}

// A regular file mapped whole, read where it lies in the page cache; loaded ahead only when it
// is no larger than the most that is read of it (a small file with a long empty tail is not).
struct MappedFile {
    const unsigned char* bytes = nullptr;
    size_t size = 0;

    MappedFile(const std::string& path, size_t used)
    {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info;
        if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
            int ahead = static_cast<uint64_t>(info.st_size) <= used ? MAP_POPULATE : 0;
            void* mapped = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE | ahead, fd, 0);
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

// How much of a gzip file that libdeflate refused inflates, with zlib, which keeps what it made
// before the end or the fault; out has room for size bytes.
struct Inflated {
    size_t bytes = 0;
    std::string fault;  // zlib's word for a fault in the data; empty when the data just ends
};

Inflated inflateWhatHolds(const unsigned char* in, size_t length, unsigned char* out, size_t size)
{
    Inflated inflated;
    z_stream stream = {};
    // 16 + MAX_WBITS: gzip members, one after the other.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return inflated;
    stream.next_in = const_cast<unsigned char*>(in);
    stream.next_out = out;
    // zlib counts in unsigned ints: the file and the block are handed over a gigabyte at a time.
    const size_t STEP = size_t(1) << 30;
    for (;;) {
        size_t inLeft = length - static_cast<size_t>(stream.next_in - in);
        size_t outLeft = size - static_cast<size_t>(stream.next_out - out);
        if (inLeft == 0 || outLeft == 0)
            break;
        stream.avail_in = static_cast<unsigned>(std::min(inLeft, STEP));
        stream.avail_out = static_cast<unsigned>(std::min(outLeft, STEP));
        int result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            inflateReset(&stream);
        } else if (result != Z_OK) {
            inflated.fault = stream.msg ? stream.msg : "error " + std::to_string(result);
            break;
        }
    }
    inflated.bytes = static_cast<size_t>(stream.next_out - out);
    inflateEnd(&stream);
    return inflated;
}

// The voxels of a .nii.gz, whose header the reader has read: VTK's reader inflates them with zlib
// a row at a time, libdeflate inflates the file at once in less than half the time. Anything but
// one plain volume, and any trouble mapping the file, is left to the reader and its messages; a
// file that inflates to less than its header gives fails with error.
vtkSmartPointer<vtkImageData> inflatedVoxels(vtkNIFTIImageReader* reader, const std::string& path, int64_t wanted,
                                             std::string& error)
{
    vtkNIFTIImageHeader* header = reader->GetNIFTIHeader();
    vtkInformation* information = reader->GetOutputInformation(0);
    if (!endsWith(path, ".nii.gz") || !header || vtkImageData::GetNumberOfScalarComponents(information) != 1)
        return nullptr;
    size_t volumes = static_cast<size_t>(volumesIn(header));
    int extent[6];
    information->Get(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT(), extent);
    int type = vtkImageData::GetScalarType(information);
    size_t voxelBytes = static_cast<size_t>(vtkDataArray::GetDataTypeSize(type));
    size_t count = 1;
    for (int axis = 0; axis < 3; ++axis)
        count *= static_cast<size_t>(extent[2 * axis + 1] - extent[2 * axis] + 1);
    size_t offset = static_cast<size_t>(header->GetVoxOffset()), dataBytes = count * voxelBytes;
    // libdeflate inflates a gzip member whole: a series of volumes is inflated whole too.
    size_t total = offset + volumes * dataBytes;
    MappedFile compressed(path, total);
    if (voxelBytes == 0 || !compressed.bytes)
        return nullptr;

    // The header and the voxels inflate into one block, which then becomes the image's array
    // without a copy.
    auto* block = static_cast<unsigned char*>(std::malloc(total));
    if (!block) {
        error = path + ": not enough memory for its " + std::to_string(total - offset) + " bytes of voxels";
        return nullptr;
    }
    adviseHugePages(block, total);
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    size_t in = 0, out = 0;
    libdeflate_result result = LIBDEFLATE_SUCCESS;
    // A gzip file may be several members one after the other.
    while (inflater && out < total && in < compressed.size) {
        size_t used = 0, made = 0;
        result = libdeflate_gzip_decompress_ex(inflater, compressed.bytes + in, compressed.size - in, block + out,
                                               total - out, &used, &made);
        if (result != LIBDEFLATE_SUCCESS)
            break;
        in += used;
        out += made;
    }
    libdeflate_free_decompressor(inflater);
    if (out < total) {
        // A member that holds more than the voxels (data after them) is the reader's to read.
        if (inflater && result != LIBDEFLATE_INSUFFICIENT_SPACE) {
            Inflated inflated = inflateWhatHolds(compressed.bytes, compressed.size, block, total);
            error = path + ": cannot read: " + (inflated.fault.empty() ? "cut short" : "damaged") +
                    ": it inflates to " + std::to_string(inflated.bytes) + " of the " + std::to_string(total) +
                    " bytes its header gives" + (inflated.fault.empty() ? "" : ", then: " + inflated.fault);
        }
        std::free(block);
        return nullptr;
    }
    std::memmove(block, block + offset + static_cast<size_t>(wanted - 1) * dataBytes, dataBytes);
    if (volumes > 1)
        block = static_cast<unsigned char*>(std::realloc(block, dataBytes));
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

// A matrix that places the volume: every element a number, and no axis lost.
bool placesVolume(vtkMatrix4x4* matrix)
{
    if (!matrix)
        return false;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!std::isfinite(matrix->GetElement(r, c)))
                return false;
    double determinant = matrix->Determinant();
    return std::isfinite(determinant) && std::fabs(determinant) > 1e-12;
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

// The bytes of a voxel of each NRRD type; 0 for none.
int nrrdVoxelBytes(const std::string& type)
{
    const std::map<std::string, int> BYTES = {
        {"signed char", 1}, {"int8", 1}, {"int8_t", 1}, {"uchar", 1}, {"unsigned char", 1}, {"uint8", 1},
        {"uint8_t", 1}, {"short", 2}, {"short int", 2}, {"signed short", 2}, {"signed short int", 2},
        {"int16", 2}, {"int16_t", 2}, {"ushort", 2}, {"unsigned short", 2}, {"unsigned short int", 2},
        {"uint16", 2}, {"uint16_t", 2}, {"int", 4}, {"signed int", 4}, {"int32", 4}, {"int32_t", 4},
        {"uint", 4}, {"unsigned int", 4}, {"uint32", 4}, {"uint32_t", 4}, {"longlong", 8}, {"long long", 8},
        {"long long int", 8}, {"signed long long", 8}, {"signed long long int", 8}, {"int64", 8},
        {"int64_t", 8}, {"ulonglong", 8}, {"unsigned long long", 8}, {"unsigned long long int", 8},
        {"uint64", 8}, {"uint64_t", 8}, {"float", 4}, {"double", 8}};
    auto found = BYTES.find(lowered(type));
    return found == BYTES.end() ? 0 : found->second;
}

// The voxels' type, as a header names it (field, the header's own word for it), and the size it
// gives, within the limits.
bool checkVoxels(const std::string& path, const std::string& field, const std::string& type, int voxelBytes,
                 const int64_t sizes[3], std::string& error)
{
    if (voxelBytes == 0) {
        error = path + ": voxels of " + field + " \"" + type + "\"; expected integers or reals";
        return false;
    }
    return checkGrid(path, sizes, voxelBytes, error);
}

// The data file a header names for its voxels, read from its start: one regular file in the
// header's folder or below it, which is input as much as the header.
bool takeDataFile(const std::string& path, const std::string& dataFile, bool several, Volume& volume,
                  std::string& data, int64_t& start, std::string& error)
{
    if (several) {
        error = path + ": names its voxels in several data files (\"" + dataFile + "\"); expected one";
        return false;
    }
    data = dataFile[0] == '/' ? dataFile : folderOf(path) + dataFile;
    if (!checkDataFile(path, data, error))
        return false;
    volume.files.push_back(data);
    start = 0;
    return true;
}

// What an NRRD header says, checked before VTK's reader allocates for it: three axes of one
// value each, a type it knows, and the bytes it gives in a data file that may be read.
bool checkNrrdHeader(const std::string& path, Volume& volume, std::string& error)
{
    TextHeader header = readTextHeader(path, ":", nullptr);
    std::vector<int64_t> sizes;
    if (!parseSizes(header.get("sizes"), sizes) || sizes.empty()) {
        error = path + ": cannot read: its sizes are not whole numbers (\"" + header.get("sizes") + "\")";
        return false;
    }
    if (sizes.size() == 2 || (sizes.size() == 3 && sizes[2] == 1)) {
        error = path + ": a 2D image; expected a volume of at least 2 voxels each way";
        return false;
    }
    if (sizes.size() != 3) {
        error = path + ": " + std::to_string(sizes.size()) + " dimensions (sizes " + header.get("sizes") +
                "); expected one 3D volume of one value per voxel";
        return false;
    }
    int voxelBytes = nrrdVoxelBytes(header.get("type"));
    if (!checkVoxels(path, "type", header.get("type"), voxelBytes, sizes.data(), error))
        return false;
    volume.files = {path};
    std::string data = path;
    int64_t start = header.dataStart;
    std::string dataFile = header.has("data file") ? header.get("data file") : header.get("datafile");
    bool several = dataFile.find(' ') != std::string::npos || dataFile == "LIST";
    if (!dataFile.empty() && !takeDataFile(path, dataFile, several, volume, data, start, error))
        return false;
    if (start < 0) {
        error = path + ": cannot read: no blank line ends its header";
        return false;
    }
    std::string encoding = lowered(header.get("encoding"));
    if (encoding == "raw") {
        long long skip = std::atoll(header.get("byte skip").c_str());
        if (skip > 0)
            start += skip;
        if (!checkLength(path, data, start, sizes[0] * sizes[1] * sizes[2] * voxelBytes, error))
            return false;
    }
    return true;
}

bool readNrrd(const std::string& path, Volume& volume, std::string& error)
{
    vtkNew<vtkNrrdReader> reader;
    if (!reader->CanReadFile(path.c_str())) {
        error = path + ": cannot read: not an NRRD file (it does not start with \"NRRD\")";
        return false;
    }
    if (!checkNrrdHeader(path, volume, error))
        return false;
    reader->SetFileName(path.c_str());
    if (!updateReader(reader, path, error))
        return false;
    // VTK's NRRD reader keeps the spacing but not the axes' directions.
    volume.image = detached(reader->GetOutput());
    volume.format = "NRRD";
    return true;
}

int metaVoxelBytes(const std::string& type)
{
    const std::map<std::string, int> BYTES = {
        {"MET_CHAR", 1}, {"MET_UCHAR", 1}, {"MET_SHORT", 2}, {"MET_USHORT", 2}, {"MET_INT", 4},
        {"MET_UINT", 4}, {"MET_LONG", 4}, {"MET_ULONG", 4}, {"MET_LONG_LONG", 8}, {"MET_ULONG_LONG", 8},
        {"MET_FLOAT", 4}, {"MET_DOUBLE", 8}};
    auto found = BYTES.find(type);
    return found == BYTES.end() ? 0 : found->second;
}

// Whether the zlib stream inflates to exactly the bytes wanted; MetaIO takes less without a word.
bool inflatesTo(const std::string& data, int64_t start, int64_t length, int64_t wanted)
{
    MappedFile file(data, static_cast<size_t>(start + length));
    if (!file.bytes || start + length > static_cast<int64_t>(file.size))
        return false;
    std::vector<unsigned char> out;
    try {
        out.resize(static_cast<size_t>(wanted) + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    size_t made = 0;
    libdeflate_result result = inflater ? libdeflate_zlib_decompress(inflater, file.bytes + start,
                                                                     static_cast<size_t>(length), out.data(),
                                                                     out.size(), &made)
                                        : LIBDEFLATE_BAD_DATA;
    libdeflate_free_decompressor(inflater);
    return result == LIBDEFLATE_SUCCESS && made == static_cast<size_t>(wanted);
}

// What a MetaImage header says, checked before MetaIO and VTK read it: as for NRRD.
bool checkMetaImageHeader(const std::string& path, Volume& volume, std::string& error)
{
    TextHeader header = readTextHeader(path, "=", "elementdatafile");
    std::vector<int64_t> sizes;
    int64_t dimensions = std::atoll(header.get("ndims").c_str());
    if (!parseSizes(header.get("dimsize"), sizes) || static_cast<int64_t>(sizes.size()) != dimensions) {
        error = path + ": cannot read: its DimSize (\"" + header.get("dimsize") + "\") does not give NDims = " +
                header.get("ndims") + " whole numbers";
        return false;
    }
    if (dimensions == 2) {
        error = path + ": a 2D image (" + header.get("dimsize") + "); expected a volume";
        return false;
    }
    if (dimensions != 3) {
        error = path + ": " + std::to_string(dimensions) + " dimensions (DimSize " + header.get("dimsize") +
                "); expected one 3D volume";
        return false;
    }
    std::string channels = header.get("elementnumberofchannels");
    if (!channels.empty() && channels != "1") {
        error = path + ": holds " + channels + " values per voxel (colour or vectors); expected a grey-level scan";
        return false;
    }
    int voxelBytes = metaVoxelBytes(header.get("elementtype"));
    if (!checkVoxels(path, "ElementType", header.get("elementtype"), voxelBytes, sizes.data(), error))
        return false;
    volume.files = {path};
    std::string dataFile = header.get("elementdatafile");
    std::string data = path;
    int64_t start = header.dataStart;
    if (dataFile.empty() || start < 0) {
        error = path + ": cannot read: not a MetaImage header (no ElementDataFile)";
        return false;
    }
    bool several = dataFile.find(' ') != std::string::npos || dataFile.find('%') != std::string::npos ||
                   lowered(dataFile).compare(0, 4, "list") == 0;
    if (dataFile != "LOCAL" && !takeDataFile(path, dataFile, several, volume, data, start, error))
        return false;
    if (lowered(header.get("binarydata")) == "false")
        return true;
    long long skip = std::atoll(header.get("headersize").c_str());
    if (skip > 0)
        start += skip;
    int64_t needed = sizes[0] * sizes[1] * sizes[2] * voxelBytes;
    if (lowered(header.get("compresseddata")) != "true")
        return checkLength(path, data, start, needed, error);
    int64_t length = fileSize(data) - start;
    long long stated = std::atoll(header.get("compresseddatasize").c_str());
    if (stated > 0 && stated < length)
        length = stated;
    if (length <= 0 || !inflatesTo(data, start, length, needed)) {
        error = path + ": cut short or damaged: its compressed voxels do not inflate to the " +
                std::to_string(needed) + " bytes the header gives";
        return false;
    }
    return true;
}

bool readMetaImage(const std::string& path, Volume& volume, std::string& error)
{
    vtkNew<vtkMetaImageReader> reader;
    if (!reader->CanReadFile(path.c_str())) {
        error = path + ": cannot read: not a MetaImage header";
        return false;
    }
    if (!checkMetaImageHeader(path, volume, error))
        return false;
    reader->SetFileName(path.c_str());
    if (!updateReader(reader, path, error))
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
    volume.oriented = placesVolume(volume.toPatient);
    if (!volume.oriented)
        volume.toPatient->Identity();
    if (!volume.oriented)
        warn(path + ": the TransformMatrix cannot place the volume (a matrix of zeros or not numbers)");
    volume.format = "MetaImage";
    return true;
}

// A file of none of the volume formats: one DICOM slice, which stands for its series in the folder
// it lies in (the folder of the file a link leads to), or not a scan at all.
bool readOtherFile(const std::string& path, Volume& volume, std::string& error)
{
    // A plainly stored slice's series is read without the DICOM module.
    char plain[PATH_MAX];
    if (hasDicomPreamble(path) && realpath(path.c_str(), plain)) {
        std::string slice = plain;
        if (readPlainDicomSeries(slice.substr(0, std::max<size_t>(1, slice.find_last_of('/'))), slice, volume))
            return true;
    }
    IsDicomFile* isDicomFile = dicomFunction<IsDicomFile>("tomo2meshIsDicomFile", error);
    if (!isDicomFile) {
        error = path + ": " + error;
        return false;
    }
    if (!isDicomFile(path)) {
        error = path + ": not a volume: expected NIfTI (.nii, .nii.gz), NRRD (.nrrd, .nhdr), MetaImage "
                       "(.mha, .mhd), a DICOM file or a folder of DICOM slices";
        return false;
    }
    char real[PATH_MAX];
    if (!realpath(path.c_str(), real)) {
        error = path + ": cannot read: " + std::strerror(errno);
        return false;
    }
    std::string slice = real;
    return readDicomSeries(slice.substr(0, std::max<size_t>(1, slice.find_last_of('/'))), slice, volume, error);
}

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
