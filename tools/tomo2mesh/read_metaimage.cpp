// MetaImage files, with the matrix to the patient from their TransformMatrix (left, posterior,
// superior).
#include "tools/tomo2mesh/header_checks.h"
#include "tools/tomo2mesh/mapped_file.h"
#include "tools/tomo2mesh/patient_frame.h"
#include "tools/tomo2mesh/reader_errors.h"
#include "tools/tomo2mesh/text_header.h"
#include "tools/tomo2mesh/volume_readers.h"

#include <vtkMetaImageReader.h>
#include <vtkmetaio/metaImage.h>

#include <libdeflate.h>

#include <cstdlib>
#include <map>
#include <new>
#include <vector>

namespace tomo2mesh {

namespace {

// Maps a MetaImage ElementType to its bytes per voxel; an unknown or missing type gives 0, which
// checkVoxels then receives and judges.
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
    // Maps the data file only as far as the compressed stream's end; the size check turns down a
    // file shorter than start plus length.
    MappedFile file(data, static_cast<size_t>(start + length));
    if (!file.bytes || start + length > static_cast<int64_t>(file.size))
        return false;
    std::vector<unsigned char> out;
    try {
        // The buffer has one byte more than wanted, so a stream that inflates to more than wanted
        // cannot pass the comparison on return; a size too big to allocate counts as not
        // inflating.
        out.resize(static_cast<size_t>(wanted) + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // If the decompressor cannot be allocated, the result is taken as bad data, so the check
    // fails.
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    size_t made = 0;
    libdeflate_result result = inflater ? libdeflate_zlib_decompress(inflater, file.bytes + start,
                                                                     static_cast<size_t>(length), out.data(),
                                                                     out.size(), &made)
                                        : LIBDEFLATE_BAD_DATA;
    libdeflate_free_decompressor(inflater);
    // Example: with wanted 1000, a stream that yields 998 bytes still succeeds in libdeflate but
    // returns false here.
    return result == LIBDEFLATE_SUCCESS && made == static_cast<size_t>(wanted);
}

// What a MetaImage header says, checked before MetaIO and VTK read it: as for NRRD.
bool checkMetaImageHeader(const std::string& path, Volume& volume, std::string& error)
{
    // Keys are looked up in lower case; dataStart is where the voxels begin after the header, or
    // negative when the header does not give it.
    TextHeader header = readTextHeader(path, "=", "elementdatafile");
    std::vector<int64_t> sizes;
    // atoll gives 0 for a missing or non-numeric NDims, which no parsed DimSize count can match.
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
    // checkVoxels receives the sizes as the three checks above have left them: exactly three.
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
    // A file list, a printf-style pattern or a LIST entry spreads the voxels over several files;
    // takeDataFile resolves them and may reset data and start.
    bool several = dataFile.find(' ') != std::string::npos || dataFile.find('%') != std::string::npos ||
                   lowered(dataFile).compare(0, 4, "list") == 0;
    if (dataFile != "LOCAL" && !takeDataFile(path, dataFile, several, volume, data, start, error))
        return false;
    // Text voxels have no fixed byte length, so none is checked.
    if (lowered(header.get("binarydata")) == "false")
        return true;
    // Only a positive HeaderSize moves the start; zero or negative values leave it.
    long long skip = std::atoll(header.get("headersize").c_str());
    if (skip > 0)
        start += skip;
    // Example: 512 by 512 by 100 of MET_SHORT needs 52,428,800 bytes.
    int64_t needed = sizes[0] * sizes[1] * sizes[2] * voxelBytes;
    if (lowered(header.get("compresseddata")) != "true")
        return checkLength(path, data, start, needed, error);
    // The compressed stream runs to the end of the file unless CompressedDataSize gives a smaller
    // positive length.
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

}  // namespace

bool readMetaImage(const std::string& path, Volume& volume, std::string& error)
{
    vtkNew<vtkMetaImageReader> reader;
    // Turning down non-MetaImage files here gives a plain error before the header is parsed by
    // hand.
    if (!reader->CanReadFile(path.c_str())) {
        error = path + ": cannot read: not a MetaImage header";
        return false;
    }
    // The header is checked before Update so that VTK never allocates or reads for a header that
    // fails.
    if (!checkMetaImageHeader(path, volume, error))
        return false;
    reader->SetFileName(path.c_str());
    if (!updateReader(reader, path, error))
        return false;
    // VTK's reader keeps the offset but not the directions; MetaIO, under it, reads them. Row a
    // of TransformMatrix is where the file's axis a points.
    vtkmetaio::MetaImage header;
    // Passing false reads the header alone, not the voxels a second time.
    if (!header.Read(path.c_str(), false) || header.NDims() != 3) {
        error = path + ": cannot read the header's TransformMatrix";
        return false;
    }
    double axes[3][3];
    // axes[a] takes row a of TransformMatrix: the direction of the file's axis a.
    for (int axis = 0; axis < 3; ++axis)
        for (int r = 0; r < 3; ++r)
            axes[axis][r] = header.TransformMatrix(axis, r);
    vtkImageData* image = reader->GetOutput();
    // The three axis directions become the columns of toPatient, with the image origin as its
    // translation; lpsToRas then moves it from MetaImage's left-posterior-superior frame.
    setColumns(volume.toPatient, axes[0], axes[1], axes[2], image->GetOrigin());
    lpsToRas(volume.toPatient);
    volume.image = detached(image);
    volume.oriented = placesVolume(volume.toPatient);
    // A matrix that cannot place the volume is replaced by the identity, and the volume is marked
    // as not oriented.
    if (!volume.oriented)
        volume.toPatient->Identity();
    if (!volume.oriented)
        warn(path + ": the TransformMatrix cannot place the volume (a matrix of zeros or not numbers)");
    volume.format = "MetaImage";
    return true;
}

}  // namespace tomo2mesh
