// The DICOM reader, a module that tomo2mesh loads only for DICOM input: a series of slices in a
// folder, ordered by their position along the slice normal, on GDCM.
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

#include <dirent.h>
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

void warn(const std::string& message)
{
    std::fprintf(stderr, "tomo2mesh: %s\n", message.c_str());
}

// GDCM asserts, ending the process, on a file cut short in its meta header (a half-copied file):
// the meta header's elements must lie within the file. A DICOMDIR lists files, it is not one.
// Whether the file opens as DICOM files do ("DICM" after the preamble) goes to dicom.
bool metaHeaderIsWhole(const std::string& path, std::string& why, bool& dicom)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        why = std::string("cannot read: ") + std::strerror(errno);
        return false;
    }
    std::string bytes(64 * 1024, '\0');
    file.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(file.gcount()));
    dicom = bytes.size() >= 132 && bytes.compare(128, 4, "DICM") == 0;
    if (!dicom)
        return true;  // no meta header: GDCM reads the data set as it comes
    size_t at = 132;
    auto u16 = [&bytes](size_t offset) {
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[offset])) |
               static_cast<unsigned>(static_cast<unsigned char>(bytes[offset + 1])) << 8;
    };
    while (at + 8 <= bytes.size() && u16(at) == 0x0002) {
        std::string vr = bytes.substr(at + 4, 2);
        size_t length = u16(at + 6), header = 8;
        if (vr == "OB" || vr == "OW" || vr == "OF" || vr == "SQ" || vr == "UT" || vr == "UN") {
            if (at + 12 > bytes.size())
                break;
            length = u16(at + 8) | static_cast<size_t>(u16(at + 10)) << 16;
            header = 12;
        }
        if (u16(at + 2) == 0x0002 && bytes.compare(at + header, 20, "1.2.840.10008.1.3.10") == 0) {
            why = "a DICOMDIR, not an image";
            return false;
        }
        at += header + length;
    }
    if (at > bytes.size() || (at == bytes.size() && bytes.size() < 64 * 1024)) {
        why = "cut short in its header";
        return false;
    }
    return true;
}

// A folder's walk stays inside it: a link to a folder elsewhere (to /, say, which holds /proc and
// the whole file system) is not followed, and the walk ends past these bounds. A study of a few
// dozen series of a few thousand slices each lies well within them.
const size_t MOST_FILES = 100000;
const int DEEPEST = 16;

struct Walk {
    std::string inside;  // the folder's real path, with a slash at the end
    std::set<std::pair<dev_t, ino_t>> walked;
    std::vector<std::string> files;
    std::vector<std::string> dicomFiles;        // those that open as DICOM files do
    std::vector<std::string> outside;           // links to folders elsewhere, not followed
    std::vector<std::string> unreadable;        // with the reason after ": "
    std::string tooDeep;                        // the first folder past DEEPEST
};

std::string realPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// The regular files of the folder and its subfolders, each folder walked once however many
// links lead to it; what cannot be a slice (a pipe, a device, an empty file) is passed over, the
// pipes and devices with a word. False past MOST_FILES.
bool filesUnder(const std::string& folder, int depth, Walk& walk)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return true;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string path = folder + "/" + name;
        struct stat info;
        if (stat(path.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            std::string real = realPath(path);
            if ((real + "/").compare(0, walk.inside.size(), walk.inside) != 0) {
                walk.outside.push_back(real.empty() ? path : path + " (to " + real + ")");
            } else if (depth >= DEEPEST) {
                if (walk.tooDeep.empty())
                    walk.tooDeep = path;
            } else if (walk.walked.insert({info.st_dev, info.st_ino}).second && !filesUnder(path, depth + 1, walk)) {
                return false;
            }
        } else if (S_ISREG(info.st_mode) && info.st_size > 0) {
            if (walk.files.size() == MOST_FILES)
                return false;
            std::string why;
            bool dicom = false;
            if (metaHeaderIsWhole(path, why, dicom))
                walk.files.push_back(path);
            else
                warn(path + ": skipped: " + why);
            if (dicom)
                walk.dicomFiles.push_back(path);
            if (why.compare(0, 6, "cannot") == 0)
                walk.unreadable.push_back(path + ": " + why);
        } else if (!S_ISREG(info.st_mode)) {
            warn(path + ": skipped: not a regular file");
        }
    }
    return true;
}

// Every regular file under the folder, within the walk's bounds; the links it did not follow and
// the folders too deep to walk are named in one warning each.
bool walkFolder(const std::string& folder, Walk& walk, std::string& error)
{
    walk.inside = realPath(folder);
    if (walk.inside != "/")
        walk.inside += "/";
    struct stat info;
    if (stat(folder.c_str(), &info) == 0)
        walk.walked.insert({info.st_dev, info.st_ino});
    if (!filesUnder(folder, 0, walk)) {
        error = folder + ": more than " + std::to_string(MOST_FILES) + " files under it; give the folder of one "
                "series or study";
        return false;
    }
    if (!walk.outside.empty()) {
        std::string links;
        for (size_t i = 0; i < walk.outside.size() && i < 5; ++i)
            links += (i ? ", " : "") + walk.outside[i];
        if (walk.outside.size() > 5)
            links += " and " + std::to_string(walk.outside.size() - 5) + " more";
        warn(folder + ": not following links to folders outside it: " + links);
    }
    if (!walk.tooDeep.empty())
        warn(folder + ": not searching folders more than " + std::to_string(DEEPEST) + " levels down, such as " +
             walk.tooDeep);
    return true;
}

// The files of the folder (and its subfolders) that hold a DICOM image with a position and an
// orientation, grouped by series; files that hold several frames or colours are refused. Files
// that open as DICOM files do but that GDCM cannot read, or read without a position, are named
// in the walk's unreadable list and in a warning.
bool dicomSeriesIn(const std::string& folder, Walk& walk, std::map<std::string, std::vector<std::string>>& series,
                   HeaderScan& scanner, std::string& error)
{
    if (!walkFolder(folder, walk, error))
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

// A series taken with the gantry tilted has its slices shifted along their planes, one after the
// other: a sheared stack, which the image (a box) cannot hold. Says by how much.
void warnOfShear(const std::string& folder, const std::vector<std::string>& sorted, const HeaderScan& scanner,
                 const double normal[3])
{
    double first[3], last[3];
    for (auto [file, point] : {std::pair{&sorted.front(), first}, std::pair{&sorted.back(), last}}) {
        const char* text = scanner.value(*file, IMAGE_POSITION);
        if (!text || std::sscanf(text, "%lf\\%lf\\%lf", &point[0], &point[1], &point[2]) != 3)
            return;
    }
    double step[3], along = 0.0;
    for (int r = 0; r < 3; ++r) {
        step[r] = last[r] - first[r];
        along += step[r] * normal[r];
    }
    double across = 0.0;
    for (int r = 0; r < 3; ++r)
        across += std::pow(step[r] - along * normal[r], 2);
    across = std::sqrt(across);
    if (across <= 0.01 * std::fabs(along))
        return;
    char text[300];
    std::snprintf(text, sizeof text,
                  "%s: the slices are shifted by %.3g mm each along their planes (a gantry tilt of %.1f degrees); "
                  "the surface is made as if they were stacked straight, off by up to %.3g mm",
                  folder.c_str(), across / (sorted.size() - 1), std::atan2(across, std::fabs(along)) * 180.0 / M_PI,
                  across);
    warn(text);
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
std::string unreadableNote(const Walk& walk)
{
    if (walk.unreadable.empty())
        return "";
    std::string note = "; " + walk.unreadable.front();
    if (walk.unreadable.size() > 1)
        note += " (and " + std::to_string(walk.unreadable.size() - 1) + " more files could not be read)";
    return note;
}

// Reads the slices of one series, ordered by their position.
bool readSeries(const std::string& folder, const std::vector<std::string>& files, const Walk& walk,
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
    Walk walk;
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
        std::string name;
        const char* number = scanner.value(files.front(), SERIES_NUMBER);
        const char* description = scanner.value(files.front(), SERIES_DESCRIPTION);
        if (number && *number)
            name += " " + std::string(number);
        if (description && *description)
            name += " \"" + std::string(description) + "\"";
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        volume.format = "DICOM series" + name + " of " + std::to_string(files.size()) + " slices";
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
