// The DICOM reader, a module that tomo2mesh loads only for DICOM input: a series of slices in a
// folder, ordered by their position along the slice normal, on GDCM.
#include "tools/tomo2mesh/dicom_folder.h"
#include "tools/tomo2mesh/dicom_module.h"
#include "tools/tomo2mesh/header_checks.h"
#include "tools/tomo2mesh/patient_frame.h"
#include "tools/tomo2mesh/reader_errors.h"

#include <gdcmIPPSorter.h>
#include <gdcmImageReader.h>
#include <gdcmReader.h>
#include <gdcmScanner.h>
#include <gdcmTrace.h>
#include <vtkGDCMImageReader.h>
#include <vtkPointData.h>
#include <vtkStringArray.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace tomo2mesh {

namespace {

const gdcm::Tag SERIES_UID(0x0020, 0x000e);
const gdcm::Tag IMAGE_POSITION(0x0020, 0x0032);
const gdcm::Tag IMAGE_ORIENTATION(0x0020, 0x0037);
const gdcm::Tag ROWS(0x0028, 0x0010);
const gdcm::Tag COLUMNS(0x0028, 0x0011);
const gdcm::Tag SAMPLES_PER_PIXEL(0x0028, 0x0002);
const gdcm::Tag FRAMES(0x0028, 0x0008);
const gdcm::Tag BITS_ALLOCATED(0x0028, 0x0100);
const gdcm::Tag BITS_STORED(0x0028, 0x0101);
const gdcm::Tag PIXEL_REPRESENTATION(0x0028, 0x0103);
const gdcm::Tag PHOTOMETRIC(0x0028, 0x0004);
const gdcm::Tag SERIES_NUMBER(0x0020, 0x0011);
const gdcm::Tag SERIES_DESCRIPTION(0x0008, 0x103e);
const gdcm::Tag PIXEL_DATA(0x7fe0, 0x0010);
const gdcm::Tag RESCALE_INTERCEPT(0x0028, 0x1052);
const gdcm::Tag RESCALE_SLOPE(0x0028, 0x1053);
// A thread reads at least this many files: fewer would cost more to start than they save.
const size_t FILES_PER_THREAD = 16;

// How many threads share count files: one per processor, each with enough files to be worth it.
size_t partsFor(size_t count)
{
    return std::max<size_t>(1, std::min<size_t>(std::thread::hardware_concurrency(), count / FILES_PER_THREAD));
}

// Runs work(part, first, end) on each part of [0, count), the parts at once, each in a thread (or
// here, when no thread can be started).
template <typename Work>
void inParts(size_t count, Work work)
{
    size_t parts = partsFor(count);
    std::vector<std::thread> threads;
    for (size_t part = 1; part < parts; ++part) {
        try {
            threads.emplace_back(work, part, count * part / parts, count * (part + 1) / parts);
        } catch (const std::system_error&) {
            work(part, count * part / parts, count * (part + 1) / parts);
        }
    }
    work(size_t(0), size_t(0), count / parts);
    for (std::thread& thread : threads)
        thread.join();
}

// The tags of every file, read once and kept: one GDCM scanner per thread, each over its own part
// of the files (GDCM's objects are safe to use from one thread each).
class HeaderScan {
public:
    void scan(const std::vector<std::string>& files, const std::vector<gdcm::Tag>& tags)
    {
        scanners.clear();
        owner.clear();
        for (size_t part = 0; part < partsFor(files.size()); ++part) {
            scanners.push_back(std::make_unique<gdcm::Scanner>());
            for (const gdcm::Tag& tag : tags)
                scanners.back()->AddTag(tag);
        }
        inParts(files.size(), [this, &files](size_t part, size_t first, size_t end) {
            scanners[part]->Scan(std::vector<std::string>(files.begin() + first, files.begin() + end));
        });
        for (size_t part = 0; part < scanners.size(); ++part)
            for (size_t i = files.size() * part / scanners.size(); i < files.size() * (part + 1) / scanners.size(); ++i)
                owner[files[i]] = part;
    }

    bool isKey(const std::string& file) const
    {
        auto found = owner.find(file);
        return found != owner.end() && scanners[found->second]->IsKey(file.c_str());
    }

    const char* value(const std::string& file, const gdcm::Tag& tag) const
    {
        auto found = owner.find(file);
        return found == owner.end() ? nullptr : scanners[found->second]->GetValue(file.c_str(), tag);
    }

private:
    std::vector<std::unique_ptr<gdcm::Scanner>> scanners;
    std::map<std::string, size_t> owner;
};

// The files of the folder (and its subfolders) that hold a DICOM image with a position and an
// orientation, grouped by series; files that hold several frames or colours are refused. Files
// that open as DICOM files do but that GDCM cannot read, or read without a position, are named
// in the walk's unreadable list and in a warning.
bool dicomSeriesIn(const std::string& folder, FolderWalk& walk,
                   std::map<std::string, std::vector<std::string>>& series, HeaderScan& scanner, std::string& error)
{
    bool walked = walkFolder(folder, walk, error);
    warnOfWalk(folder, walk);
    if (!walked)
        return false;
    const std::vector<std::string>& all = walk.files;
    if (all.empty())
        return true;
    scanner.scan(all, {SERIES_UID, IMAGE_POSITION, IMAGE_ORIENTATION, ROWS, COLUMNS, SAMPLES_PER_PIXEL, FRAMES,
                       SERIES_NUMBER, SERIES_DESCRIPTION, PIXEL_REPRESENTATION});
    std::set<std::string> dicom(walk.dicomFiles.begin(), walk.dicomFiles.end());
    for (const std::string& file : all) {
        if (!scanner.isKey(file)) {
            if (dicom.count(file)) {
                walk.unreadable.push_back(file + ": GDCM cannot read it (damaged?)");
                warn(walk.unreadable.back() + "; skipped");
            }
            continue;
        }
        const char* frames = scanner.value(file, FRAMES);
        if (frames && std::atoi(frames) > 1) {
            error = file + ": holds " + std::to_string(std::atoi(frames)) + " frames; expected one slice per file "
                    "(multi-frame files are not read)";
            return false;
        }
        const char* samples = scanner.value(file, SAMPLES_PER_PIXEL);
        if (samples && std::atoi(samples) != 1) {
            error = file + ": holds " + std::to_string(std::atoi(samples)) + " samples per pixel (colour); "
                    "expected a grey-level scan";
            return false;
        }
        bool complete = true;
        for (const gdcm::Tag& tag : {IMAGE_POSITION, IMAGE_ORIENTATION, ROWS, COLUMNS})
            complete = complete && scanner.value(file, tag) != nullptr;
        const char* uid = scanner.value(file, SERIES_UID);
        if (complete)
            series[uid ? uid : ""].push_back(file);
    }
    return true;
}

// A number of the header: an unsigned short as GDCM keeps it (Rows, Columns, ...), 0 if missing.
long long headerNumber(const gdcm::DataSet& data, const gdcm::Tag& tag, bool bigEndian)
{
    const gdcm::ByteValue* value = data.FindDataElement(tag) ? data.GetDataElement(tag).GetByteValue() : nullptr;
    if (!value || value->GetLength() < 2)
        return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(value->GetPointer());
    return bigEndian ? bytes[0] << 8 | bytes[1] : bytes[1] << 8 | bytes[0];
}

// The length the pixel data element gives, read from the 4 bytes before its value (which start at
// valueStart); -1 where the element is not there.
long long pixelDataLength(const std::string& file, std::streamoff valueStart, bool bigEndian)
{
    unsigned char bytes[12];
    std::ifstream in(file, std::ios::binary);
    if (valueStart < 12 || !in.seekg(valueStart - 12) || !in.read(reinterpret_cast<char*>(bytes), sizeof bytes))
        return -1;
    const unsigned char tag[2][4] = {{0xe0, 0x7f, 0x10, 0x00}, {0x7f, 0xe0, 0x00, 0x10}};
    const unsigned char* wanted = tag[bigEndian];
    // Explicit VR (tag, VR, 2 reserved bytes, length) or implicit (tag, length).
    if (std::memcmp(bytes, wanted, 4) != 0 && std::memcmp(bytes + 4, wanted, 4) != 0)
        return -1;
    const unsigned char* l = bytes + 8;
    return bigEndian ? static_cast<long long>(l[0]) << 24 | l[1] << 16 | l[2] << 8 | l[3]
                     : static_cast<long long>(l[3]) << 24 | l[2] << 16 | l[1] << 8 | l[0];
}

// Whether GDCM can decode a compressed slice: VTK's reader would leave one it cannot at 0.
bool decodes(const std::string& file, std::string& error)
{
    gdcm::ImageReader reader;
    reader.SetFileName(file.c_str());
    bool read = reader.Read();
    std::vector<char> pixels;
    if (read) {
        try {
            pixels.resize(reader.GetImage().GetBufferLength());
        } catch (const std::bad_alloc&) {
            read = false;
        }
    }
    if (!read || !reader.GetImage().GetBuffer(pixels.data())) {
        const char* syntax = gdcm::TransferSyntax::GetTSString(reader.GetFile().GetHeader().GetDataSetTransferSyntax());
        error = file + ": cannot decode its compressed pixel data (transfer syntax " +
                (syntax ? std::string(syntax) : "unknown") + "): damaged, or a kind GDCM cannot read";
        return false;
    }
    return true;
}

// Where a slice's pixels go when they are stored plainly: 16-bit grey values, little endian, every
// bit used. The volume holds them as GDCM's VTK reader would: rescaled into the type it chose
// for the first slice, which every slice must then share with it. Anything else (compressed,
// packed, another rescale) goes through that reader instead.
struct SliceCopy {
    char* to = nullptr;            // the slice's place in the volume, or null to check only
    size_t bytes = 0;              // columns x rows x 2, as stored
    int pixelRepresentation = -1;  // 1 for signed values
    int type = VTK_VOID;           // the volume's values
    double slope = 1.0, intercept = 0.0;
    bool copied = false;
};

// value * slope + intercept into the volume's type, the way GDCM's rescaler computes it.
template <typename Stored>
bool rescale(const Stored* from, size_t count, const SliceCopy& copy)
{
    auto into = [&](auto* to) {
        using Value = std::remove_pointer_t<decltype(to)>;
        for (size_t i = 0; i < count; ++i)
            to[i] = static_cast<Value>(copy.slope * from[i] + copy.intercept);
        return true;
    };
    switch (copy.type) {
    case VTK_SHORT: return into(reinterpret_cast<int16_t*>(copy.to));
    case VTK_UNSIGNED_SHORT: return into(reinterpret_cast<uint16_t*>(copy.to));
    case VTK_INT: return into(reinterpret_cast<int32_t*>(copy.to));
    case VTK_UNSIGNED_INT: return into(reinterpret_cast<uint32_t*>(copy.to));
    case VTK_FLOAT: return into(reinterpret_cast<float*>(copy.to));
    case VTK_DOUBLE: return into(reinterpret_cast<double*>(copy.to));
    default: return false;
    }
}

// Reads count bytes at offset of the file into to.
bool readAt(const std::string& file, std::streamoff offset, char* to, size_t count)
{
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < count) {
        ssize_t got = pread(fd, to + done, count - done, static_cast<off_t>(offset + done));
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    close(fd);
    return done == count;
}

// Whether the slice holds the pixels its header gives (Rows x Columns x Bits Allocated x Samples
// per Pixel x frames), checked before GDCM reads them: GDCM takes a slice cut short without a word
// (its missing tail read as 0), and asserts on some lengths that do not match. Copies the pixels
// where copy says, if they are stored as the volume holds them.
bool checkAndCopyPixels(const std::string& file, SliceCopy& copy, std::string& error)
{
    gdcm::Reader reader;
    reader.SetFileName(file.c_str());
    // Skipping the pixel data stops the stream where its value starts.
    if (!reader.ReadUpToTag(PIXEL_DATA, {PIXEL_DATA})) {
        error = file + ": cannot read: damaged before or in its pixel data";
        return false;
    }
    const gdcm::TransferSyntax& syntax = reader.GetFile().GetHeader().GetDataSetTransferSyntax();
    if (syntax.IsEncapsulated())
        return decodes(file, error);
    bool bigEndian = syntax.GetSwapCode() == gdcm::SwapCode::BigEndian;
    const gdcm::DataSet& data = reader.GetFile().GetDataSet();
    long long bits = headerNumber(data, BITS_ALLOCATED, bigEndian);
    if (bits != 8 && bits != 16 && bits != 32) {
        error = file + ": pixels of " + std::to_string(bits) + " bits allocated; expected 8, 16 or 32";
        return false;
    }
    long long frames = std::max(1LL, headerNumber(data, FRAMES, bigEndian));
    long long samples = std::max(1LL, headerNumber(data, SAMPLES_PER_PIXEL, bigEndian));
    long long needed = headerNumber(data, ROWS, bigEndian) * headerNumber(data, COLUMNS, bigEndian) * samples *
                       frames * bits / 8;
    std::streamoff start = reader.GetStreamCurrentPosition();
    long long stated = pixelDataLength(file, start, bigEndian);
    long long held = std::min(stated, static_cast<long long>(fileSize(file)) - start);
    if (stated < 0) {
        error = file + ": holds no pixel data";
        return false;
    }
    if (held < stated || held < needed) {
        error = file + ": cut short: its pixel data holds " + std::to_string(held) + " of the " +
                std::to_string(held < stated ? stated : needed) + " bytes " +
                (held < stated ? "its length gives" : "its rows and columns give");
        return false;
    }
    auto text = [&data](const gdcm::Tag& tag) {
        const gdcm::ByteValue* value = data.FindDataElement(tag) ? data.GetDataElement(tag).GetByteValue() : nullptr;
        std::string kept = value ? std::string(value->GetPointer(), value->GetLength()) : "";
        while (!kept.empty() && (kept.back() == ' ' || kept.back() == '\0'))
            kept.pop_back();
        return kept;
    };
    auto numberIn = [&text](const gdcm::Tag& tag, double otherwise) {
        std::string value = text(tag);
        return value.empty() ? otherwise : std::strtod(value.c_str(), nullptr);
    };
    bool plain = (syntax == gdcm::TransferSyntax::ImplicitVRLittleEndian ||
                  syntax == gdcm::TransferSyntax::ExplicitVRLittleEndian) &&
                 samples == 1 && frames == 1 && bits == 16 && headerNumber(data, BITS_STORED, false) == 16 &&
                 headerNumber(data, PIXEL_REPRESENTATION, false) == copy.pixelRepresentation &&
                 text(PHOTOMETRIC) == "MONOCHROME2" && static_cast<size_t>(needed) == copy.bytes &&
                 numberIn(RESCALE_SLOPE, 1.0) == copy.slope && numberIn(RESCALE_INTERCEPT, 0.0) == copy.intercept;
    if (!copy.to || !plain)
        return true;
    int storedType = copy.pixelRepresentation == 1 ? VTK_SHORT : VTK_UNSIGNED_SHORT;
    if (copy.type == storedType && copy.slope == 1.0 && copy.intercept == 0.0) {
        copy.copied = readAt(file, start, copy.to, copy.bytes);
        return true;
    }
    std::vector<char> stored(copy.bytes);
    if (!readAt(file, start, stored.data(), copy.bytes))
        return true;
    size_t count = copy.bytes / 2;
    copy.copied = copy.pixelRepresentation == 1 ? rescale(reinterpret_cast<const int16_t*>(stored.data()), count, copy)
                                                : rescale(reinterpret_cast<const uint16_t*>(stored.data()), count, copy);
    return true;
}

// Whether each slice holds the pixels its rows and columns give; copies them where copies say
// (one for each file, or none).
bool checkAndCopyPixels(const std::vector<std::string>& files, std::vector<SliceCopy>& copies, std::string& error)
{
    // Each file is checked on its own, the parts of the list at once; the first file in the
    // list that fails is the one named.
    std::vector<std::string> errors(files.size());
    copies.resize(files.size());
    inParts(files.size(), [&files, &copies, &errors](size_t, size_t first, size_t end) {
        for (size_t i = first; i < end; ++i)
            if (!checkAndCopyPixels(files[i], copies[i], errors[i]))
                break;
    });
    for (const std::string& one : errors)
        if (!one.empty()) {
            error = one;
            return false;
        }
    return true;
}

// The slices must match before GDCM's VTK reader stacks them: it takes the first one's size.
bool sameSliceSize(const std::vector<std::string>& files, const std::string& folder, const HeaderScan& scanner,
                   std::string& error)
{
    auto sizeOf = [&scanner](const std::string& file) {
        std::string size;
        for (const gdcm::Tag& tag : {ROWS, COLUMNS, SAMPLES_PER_PIXEL}) {
            const char* value = scanner.value(file, tag);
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

// The shear of the series, from the positions of its first and last slices.
void warnOfShear(const std::string& folder, const std::vector<std::string>& sorted, const HeaderScan& scanner,
                 const double normal[3])
{
    double first[3], last[3];
    for (auto [file, point] : {std::pair{&sorted.front(), first}, std::pair{&sorted.back(), last}}) {
        const char* text = scanner.value(*file, IMAGE_POSITION);
        if (!text || std::sscanf(text, "%lf\\%lf\\%lf", &point[0], &point[1], &point[2]) != 3)
            return;
    }
    tomo2mesh::warnOfShear(folder, first, last, sorted.size(), normal);
}

// Reads the slices, checking that each holds all its pixels, into volume.image in the order of
// sorted, with the size, spacing and type of values GDCM's VTK reader gives (reader, which has
// read the first slice's header). Plainly stored slices are read straight into the volume as
// they are checked, the parts of the series at once; otherwise the reader reads them all.
bool readSlices(const std::string& folder, const std::vector<std::string>& files,
                const std::vector<std::string>& sorted, const HeaderScan& scanner, vtkGDCMImageReader* reader,
                Volume& volume, std::string& error)
{
    int type = reader->GetDataScalarType();
    int* extent = reader->GetDataExtent();
    std::map<std::string, size_t> place;
    for (size_t i = 0; i < sorted.size(); ++i)
        place[sorted[i]] = i;
    const char* representation = scanner.value(sorted.front(), PIXEL_REPRESENTATION);
    bool direct = reader->GetErrorCode() == 0 && reader->GetNumberOfScalarComponents() == 1 &&
                  (type == VTK_SHORT || type == VTK_UNSIGNED_SHORT || type == VTK_INT || type == VTK_UNSIGNED_INT ||
                   type == VTK_FLOAT || type == VTK_DOUBLE) &&
                  representation && (std::atoi(representation) == 0 || std::atoi(representation) == 1) &&
                  extent[0] == 0 && extent[2] == 0 && extent[4] == 0 && extent[5] + 1 == int(sorted.size()) &&
                  place.size() == files.size() &&
                  std::all_of(files.begin(), files.end(), [&place](const std::string& file) {
                      return place.count(file) == 1;
                  });
    std::vector<SliceCopy> copies(files.size());
    if (direct) {
        volume.image = vtkSmartPointer<vtkImageData>::New();
        volume.image->SetExtent(extent);
        volume.image->SetSpacing(reader->GetDataSpacing());
        volume.image->SetOrigin(reader->GetDataOrigin());
        volume.image->AllocateScalars(type, 1);
        volume.image->GetPointData()->GetScalars()->SetName("GDCMImage");
        size_t pixels = size_t(extent[1] + 1) * size_t(extent[3] + 1);
        auto* first = static_cast<char*>(volume.image->GetScalarPointer());
        for (size_t i = 0; i < files.size(); ++i) {
            copies[i].to = first + place.at(files[i]) * pixels * size_t(volume.image->GetScalarSize());
            copies[i].bytes = pixels * 2;
            copies[i].pixelRepresentation = std::atoi(representation);
            copies[i].type = type;
            copies[i].slope = reader->GetScale();
            copies[i].intercept = reader->GetShift();
        }
    }
    if (!checkAndCopyPixels(files, copies, error))
        return false;
    if (direct && std::all_of(copies.begin(), copies.end(), [](const SliceCopy& copy) { return copy.copied; }))
        return true;
    if (!updateReader(reader, folder, error))
        return false;
    volume.image = vtkSmartPointer<vtkImageData>::New();
    volume.image->ShallowCopy(reader->GetOutput());
    return true;
}

// What the walk could not read, for a message on a series that lacks slices: "; X could not be
// read: why" (and how many more), or nothing.
std::string unreadableNote(const FolderWalk& walk)
{
    if (walk.unreadable.empty())
        return "";
    std::string note = "; " + walk.unreadable.front();
    if (walk.unreadable.size() > 1)
        note += " (and " + std::to_string(walk.unreadable.size() - 1) + " more files could not be read)";
    return note;
}

// Reads the slices of one series, ordered by their position.
bool readSeries(const std::string& folder, const std::vector<std::string>& files, const FolderWalk& walk,
                const HeaderScan& scanner, Volume& volume, std::string& error)
{
    if (files.size() < 2) {
        error = folder + ": a single DICOM slice (" + files.front() + "): expected a series of slices" +
                unreadableNote(walk);
        return false;
    }
    if (!sameSliceSize(files, folder, scanner, error))
        return false;
    gdcm::IPPSorter sorter;
    sorter.SetComputeZSpacing(true);
    sorter.SetZSpacingTolerance(0.01);
    bool ordered = sorter.Sort(files);
    if (!ordered || sorter.GetZSpacing() <= 0.0) {
        // A slice cut short is the first thing to tell.
        std::vector<SliceCopy> checkOnly;
        if (!checkAndCopyPixels(files, checkOnly, error))
            return false;
        error = folder + (ordered ? ": the slices are not evenly spaced (is one missing?)"
                                  : ": cannot order the slices by position: they differ in orientation or two share "
                                    "a position") +
                unreadableNote(walk);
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
    reader->UpdateInformation();
    if (!readSlices(folder, files, sorted, scanner, reader.Get(), volume, error))
        return false;

    // The orientation gives the directions along a row and down a column; the slices were sorted
    // along their cross product.
    const double* orientation = reader->GetImageOrientationPatient();
    const double* along = orientation;
    const double* down = orientation + 3;
    double normal[3] = {along[1] * down[2] - along[2] * down[1], along[2] * down[0] - along[0] * down[2],
                        along[0] * down[1] - along[1] * down[0]};
    warnOfShear(folder, sorted, scanner, normal);
    double* spacing = volume.image->GetSpacing();
    volume.image->SetSpacing(spacing[0], spacing[1], sorter.GetZSpacing());
    moveToOrigin(volume.image);
    setColumns(volume.toPatient, along, down, normal, reader->GetImagePositionPatient());
    lpsToRas(volume.toPatient);
    volume.oriented = true;
    return true;
}


}  // namespace

bool tomo2meshReadDicomSeries(const std::string& folder, const std::string& slice, Volume& volume,
                              std::string& error)
{
    silenceGdcm();
    FolderWalk walk;
    std::map<std::string, std::vector<std::string>> series;
    HeaderScan scanner;
    if (!dicomSeriesIn(folder, walk, series, scanner, error))
        return false;
    // Every file of the folder counts as input: none may be overwritten by the output.
    volume.files = walk.files;
    if (series.empty()) {
        error = folder + ": no DICOM slices: no file in it is a DICOM image with a position and an orientation" +
                unreadableNote(walk);
        return false;
    }
    std::vector<const std::pair<const std::string, std::vector<std::string>>*> candidates;
    if (!slice.empty()) {
        // A slice named stands for its own series.
        struct stat named;
        if (stat(slice.c_str(), &named) == 0)
            for (const auto& one : series)
                for (const std::string& file : one.second) {
                    struct stat info;
                    if (candidates.empty() && stat(file.c_str(), &info) == 0 && info.st_dev == named.st_dev &&
                        info.st_ino == named.st_ino)
                        candidates.push_back(&one);
                }
        if (candidates.empty()) {
            error = slice + ": not a slice of a series: it holds no DICOM image with a position and an orientation" +
                    unreadableNote(walk);
            return false;
        }
    } else {
        // The series of the most slices; of several as large, the first that holds more than one
        // value (a blank series is often stored beside the scan).
        for (const auto& one : series) {
            if (!candidates.empty() && one.second.size() > candidates.front()->second.size())
                candidates.clear();
            if (candidates.empty() || one.second.size() == candidates.front()->second.size())
                candidates.push_back(&one);
        }
    }
    for (size_t candidate = 0; candidate < candidates.size(); ++candidate) {
        const std::vector<std::string>& files = candidates[candidate]->second;
        if (!readSeries(folder, files, walk, scanner, volume, error))
            return false;
        double range[2];
        volume.image->GetScalarRange(range);
        if (range[0] == range[1] && candidate + 1 < candidates.size())
            continue;
        const char* number = scanner.value(files.front(), SERIES_NUMBER);
        const char* description = scanner.value(files.front(), SERIES_DESCRIPTION);
        std::string name = seriesName(number ? number : "", description ? description : "");
        volume.format = seriesFormat(name, files.size());
        if (series.size() > 1)
            std::fprintf(stderr, "tomo2mesh: %s: %zu series; taking series%s, of %zu slices%s\n", folder.c_str(),
                         series.size(), name.empty() ? " without a number" : name.c_str(), files.size(),
                         slice.empty() ? "" : (", the one of " + slice).c_str());
        return true;
    }
    return false;
}

bool tomo2meshIsDicomFile(const std::string& path)
{
    silenceGdcm();
    gdcm::Reader reader;
    reader.SetFileName(path.c_str());
    return reader.CanRead();
}

}  // namespace tomo2mesh
