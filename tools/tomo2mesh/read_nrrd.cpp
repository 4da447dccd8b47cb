// NRRD files, their header checked before VTK's reader allocates for it.
#include "tools/tomo2mesh/patient_frame.h"
#include "tools/tomo2mesh/reader_errors.h"
#include "tools/tomo2mesh/text_header.h"
#include "tools/tomo2mesh/volume_readers.h"

#include <vtkNrrdReader.h>

#include <cstdlib>
#include <map>
#include <vector>

namespace tomo2mesh {

namespace {

// The bytes of a voxel of each NRRD type; 0 for none.
int nrrdVoxelBytes(const std::string& type)
{
    // The table is built on each call and holds only lowercase names. The lookup lowers the type
    // first, so "UInt16" finds 2. A type not in the table gives 0.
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

// What an NRRD header says, checked before VTK's reader allocates for it: three axes of one
// value each, a type it knows, and the bytes it gives in a data file that may be read.
bool checkNrrdHeader(const std::string& path, Volume& volume, std::string& error)
{
    // With ":" as separator and no last key, the header ends at its first blank line, and
    // dataStart falls just past it. It stays -1 when no blank line comes within the first 64 KiB.
    TextHeader header = readTextHeader(path, ":", nullptr);
    std::vector<int64_t> sizes;
    // A missing "sizes" field parses to nothing and returns true, so the empty check is what
    // rejects it.
    if (!parseSizes(header.get("sizes"), sizes) || sizes.empty()) {
        error = path + ": cannot read: its sizes are not whole numbers (\"" + header.get("sizes") + "\")";
        return false;
    }
    // "sizes: 256 256" and "sizes: 256 256 1" are both taken as one slice, not a volume.
    if (sizes.size() == 2 || (sizes.size() == 3 && sizes[2] == 1)) {
        error = path + ": a 2D image; expected a volume of at least 2 voxels each way";
        return false;
    }
    // Any other count is refused here, for example a fourth axis holding vector components.
    if (sizes.size() != 3) {
        error = path + ": " + std::to_string(sizes.size()) + " dimensions (sizes " + header.get("sizes") +
                "); expected one 3D volume of one value per voxel";
        return false;
    }
    int voxelBytes = nrrdVoxelBytes(header.get("type"));
    // The type's text and its byte count (0 when unknown) go in together with the sizes.
    if (!checkVoxels(path, "type", header.get("type"), voxelBytes, sizes.data(), error))
        return false;
    volume.files = {path};
    // By default the voxels lie in the header's own file, starting past its blank line.
    // takeDataFile gets data and start by reference when a data file is named.
    std::string data = path;
    int64_t start = header.dataStart;
    // Both spellings of the key are accepted; "data file" wins when both appear.
    std::string dataFile = header.has("data file") ? header.get("data file") : header.get("datafile");
    // A name with a space in it, or "LIST", marks more than one data file.
    bool several = dataFile.find(' ') != std::string::npos || dataFile == "LIST";
    if (!dataFile.empty() && !takeDataFile(path, dataFile, several, volume, data, start, error))
        return false;
    // This comes after the data file is taken, so start here is whatever takeDataFile left.
    if (start < 0) {
        error = path + ": cannot read: no blank line ends its header";
        return false;
    }
    std::string encoding = lowered(header.get("encoding"));
    // Only raw voxels have a byte length known from the header, so only they are checked against
    // the file.
    if (encoding == "raw") {
        // A negative skip or text that is not a number leaves start unchanged.
        long long skip = std::atoll(header.get("byte skip").c_str());
        if (skip > 0)
            start += skip;
        // For example, 256 x 256 x 180 voxels of 2 bytes need 23,592,960 bytes from start.
        if (!checkLength(path, data, start, sizes[0] * sizes[1] * sizes[2] * voxelBytes, error))
            return false;
    }
    return true;
}

}  // namespace

bool readNrrd(const std::string& path, Volume& volume, std::string& error)
{
    vtkNew<vtkNrrdReader> reader;
    if (!reader->CanReadFile(path.c_str())) {
        error = path + ": cannot read: not an NRRD file (it does not start with \"NRRD\")";
        return false;
    }
    // The header is checked before SetFileName and Update, so VTK's reader allocates only for
    // sizes that passed.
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

}  // namespace tomo2mesh
