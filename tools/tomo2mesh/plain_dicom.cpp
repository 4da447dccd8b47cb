// Plainly stored DICOM series, read without GDCM. The header of each slice is read by a small
// parser that gives up on anything it does not know for certain, so that whatever it reads comes
// out as the module's GDCM readers give it: the same order of slices, spacing, orientation, type
// of values and values.
#include "tools/tomo2mesh/plain_dicom.h"

#include "tools/tomo2mesh/dicom_folder.h"
#include "tools/tomo2mesh/header_checks.h"
#include "tools/tomo2mesh/patient_frame.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vtkPointData.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace tomo2mesh {

namespace {

// The header of a slice lies in its first bytes; a slice whose pixel data starts later is left
// to the module.
const size_t HEADER_WINDOW = 64 * 1024;
const int DEEPEST_SEQUENCE = 8;

const char CT_IMAGE[] = "1.2.840.10008.5.1.4.1.1.2";
const char MR_IMAGE[] = "1.2.840.10008.5.1.4.1.1.4";
const char IMPLICIT_LITTLE[] = "1.2.840.10008.1.2";
const char EXPLICIT_LITTLE[] = "1.2.840.10008.1.2.1";

uint32_t tagOf(uint16_t group, uint16_t element)
{
    return uint32_t(group) << 16 | element;
}

const uint32_t SOP_CLASS = tagOf(0x0008, 0x0016);
const uint32_t SERIES_DESCRIPTION = tagOf(0x0008, 0x103e);
const uint32_t GANTRY_TILT = tagOf(0x0018, 0x1120);
const uint32_t SERIES_UID = tagOf(0x0020, 0x000e);
const uint32_t SERIES_NUMBER = tagOf(0x0020, 0x0011);
const uint32_t IMAGE_POSITION = tagOf(0x0020, 0x0032);
const uint32_t IMAGE_ORIENTATION = tagOf(0x0020, 0x0037);
const uint32_t FRAME_OF_REFERENCE = tagOf(0x0020, 0x0052);
const uint32_t SAMPLES_PER_PIXEL = tagOf(0x0028, 0x0002);
const uint32_t PHOTOMETRIC = tagOf(0x0028, 0x0004);
const uint32_t FRAMES = tagOf(0x0028, 0x0008);
const uint32_t ROWS = tagOf(0x0028, 0x0010);
const uint32_t COLUMNS = tagOf(0x0028, 0x0011);
const uint32_t PIXEL_SPACING = tagOf(0x0028, 0x0030);
const uint32_t BITS_ALLOCATED = tagOf(0x0028, 0x0100);
const uint32_t BITS_STORED = tagOf(0x0028, 0x0101);
const uint32_t HIGH_BIT = tagOf(0x0028, 0x0102);
const uint32_t PIXEL_REPRESENTATION = tagOf(0x0028, 0x0103);
const uint32_t RESCALE_INTERCEPT = tagOf(0x0028, 0x1052);
const uint32_t RESCALE_SLOPE = tagOf(0x0028, 0x1053);
const uint32_t PIXEL_DATA = tagOf(0x7fe0, 0x0010);
const uint32_t MEDIA_SOP_CLASS = tagOf(0x0002, 0x0002);
const uint32_t TRANSFER_SYNTAX = tagOf(0x0002, 0x0010);
const uint32_t ITEM = tagOf(0xfffe, 0xe000);
const uint32_t ITEM_END = tagOf(0xfffe, 0xe00d);
const uint32_t SEQUENCE_END = tagOf(0xfffe, 0xe0dd);
const uint32_t UNDEFINED = 0xffffffff;

// The elements a slice's header gives, as text or numbers, and where its pixels lie.
struct SliceHeader {
    std::map<uint32_t, std::string> values;  // the elements kept, as stored
    int64_t pixelStart = 0, pixelLength = 0;
};

// A little-endian reader of the window, which never reads past its end.
class Bytes {
public:
    Bytes(const unsigned char* bytes, size_t count) : data(bytes), size(count) {}

    bool has(size_t at, size_t count) const { return at <= size && count <= size - at; }
    uint16_t u16(size_t at) const { return uint16_t(data[at] | data[at + 1] << 8); }
    uint32_t u32(size_t at) const { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; }
    uint32_t tag(size_t at) const { return tagOf(u16(at), u16(at + 2)); }
    std::string text(size_t at, size_t count) const { return std::string(reinterpret_cast<const char*>(data + at), count); }
    bool isVr(size_t at) const { return std::isupper(data[at]) && std::isupper(data[at + 1]); }

private:
    const unsigned char* data;
    size_t size;
};

// The value representations whose length takes 4 bytes after 2 reserved ones.
bool hasLongLength(const std::string& vr)
{
    static const char* const LONG[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"};
    return std::any_of(std::begin(LONG), std::end(LONG), [&vr](const char* one) { return vr == one; });
}

// An element's header at at: its tag, value representation (empty where implicit), the length of
// its value and where the value starts. False where it does not fit in the window.
struct Element {
    uint32_t tag = 0;
    std::string vr;
    uint32_t length = 0;
    size_t value = 0;
};

bool elementAt(const Bytes& bytes, size_t at, bool explicitVr, Element& element)
{
    if (!bytes.has(at, 8))
        return false;
    element.tag = bytes.tag(at);
    element.vr.clear();
    // Items and their ends have no value representation, whatever the transfer syntax.
    if (!explicitVr || element.tag >> 16 == 0xfffe) {
        element.length = bytes.u32(at + 4);
        element.value = at + 8;
        return true;
    }
    if (!bytes.isVr(at + 4))
        return false;
    element.vr = bytes.text(at + 4, 2);
    if (!hasLongLength(element.vr)) {
        element.length = bytes.u16(at + 6);
        element.value = at + 8;
        return true;
    }
    if (!bytes.has(at, 12))
        return false;
    element.length = bytes.u32(at + 8);
    element.value = at + 12;
    return true;
}

// Skips the items of a sequence of undefined length whose first item starts at at, to just past
// its end; items of undefined length hold elements that are skipped in turn. Everything must lie
// in the window.
bool skipSequence(const Bytes& bytes, size_t& at, bool explicitVr, int depth);

bool skipElements(const Bytes& bytes, size_t& at, bool explicitVr, int depth, uint32_t endTag)
{
    Element element;
    while (elementAt(bytes, at, explicitVr, element)) {
        if (element.tag == endTag) {
            at = element.value;
            return element.length == 0;
        }
        if (element.tag >> 16 == 0xfffe)
            return false;
        at = element.value;
        if (element.length == UNDEFINED) {
            // Undefined lengths outside sequences (an encapsulated value, a UN holding implicit
            // elements) are not for this reader.
            if ((explicitVr && element.vr != "SQ") || !skipSequence(bytes, at, explicitVr, depth + 1))
                return false;
        } else if (!bytes.has(at, element.length)) {
            return false;
        } else {
            at += element.length;
        }
    }
    return false;
}

bool skipSequence(const Bytes& bytes, size_t& at, bool explicitVr, int depth)
{
    if (depth > DEEPEST_SEQUENCE)
        return false;
    Element item;
    while (elementAt(bytes, at, false, item)) {
        at = item.value;
        if (item.tag == SEQUENCE_END)
            return item.length == 0;
        if (item.tag != ITEM)
            return false;
        if (item.length == UNDEFINED) {
            if (!skipElements(bytes, at, explicitVr, depth, ITEM_END))
                return false;
        } else if (!bytes.has(at, item.length)) {
            return false;
        } else {
            at += item.length;
        }
    }
    return false;
}

bool isKept(uint32_t tag)
{
    static const uint32_t KEPT[] = {SOP_CLASS, SERIES_DESCRIPTION, GANTRY_TILT, SERIES_UID, SERIES_NUMBER,
                                    IMAGE_POSITION, IMAGE_ORIENTATION, FRAME_OF_REFERENCE, SAMPLES_PER_PIXEL,
                                    PHOTOMETRIC, FRAMES, ROWS, COLUMNS, PIXEL_SPACING, BITS_ALLOCATED, BITS_STORED,
                                    HIGH_BIT, PIXEL_REPRESENTATION, RESCALE_INTERCEPT, RESCALE_SLOPE};
    return std::find(std::begin(KEPT), std::end(KEPT), tag) != std::end(KEPT);
}

// Reads the header in the window: the meta header (explicit VR little endian, as always), then the
// data set in its transfer syntax up to the pixel data, keeping the elements the read needs.
// False for anything this reader does not take.
bool parseHeader(const Bytes& bytes, SliceHeader& header)
{
    if (!bytes.has(0, 132) || bytes.text(128, 4) != "DICM")
        return false;
    size_t at = 132;
    Element element;
    std::string syntax;
    while (elementAt(bytes, at, true, element) && element.tag >> 16 == 0x0002) {
        if (element.length == UNDEFINED || !bytes.has(element.value, element.length))
            return false;
        if (element.tag == TRANSFER_SYNTAX)
            syntax = bytes.text(element.value, element.length);
        if (element.tag == MEDIA_SOP_CLASS)
            header.values[MEDIA_SOP_CLASS] = bytes.text(element.value, element.length);
        at = element.value + element.length;
    }
    while (!syntax.empty() && (syntax.back() == '\0' || syntax.back() == ' '))
        syntax.pop_back();
    bool explicitVr = syntax == EXPLICIT_LITTLE;
    if (!explicitVr && syntax != IMPLICIT_LITTLE)
        return false;
    uint32_t previous = 0;
    while (elementAt(bytes, at, explicitVr, element)) {
        // Elements come in the order of their tags, each once; the meta header's group ended.
        if (element.tag <= previous || element.tag >> 16 <= 0x0002 || element.tag >> 16 == 0xfffe)
            return false;
        previous = element.tag;
        at = element.value;
        if (element.tag == PIXEL_DATA) {
            if (element.length == UNDEFINED || (explicitVr && element.vr != "OW"))
                return false;
            header.pixelStart = static_cast<int64_t>(at);
            header.pixelLength = element.length;
            return true;
        }
        if (element.length == UNDEFINED) {
            if ((explicitVr && element.vr != "SQ") || !skipSequence(bytes, at, explicitVr, 1))
                return false;
            continue;
        }
        if (!bytes.has(at, element.length))
            return false;
        if (isKept(element.tag))
            header.values[element.tag] = bytes.text(at, element.length);
        at += element.length;
    }
    return false;
}

// A text value without the spaces around it and the null or space that pads it to an even length.
std::string trimmed(std::string value)
{
    if (!value.empty() && value.back() == '\0')
        value.pop_back();
    size_t first = value.find_first_not_of(' '), last = value.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
}

std::string textOf(const SliceHeader& header, uint32_t tag)
{
    auto found = header.values.find(tag);
    return found == header.values.end() ? std::string() : trimmed(found->second);
}

bool has(const SliceHeader& header, uint32_t tag)
{
    return header.values.count(tag) != 0;
}

// An unsigned short; otherwise where it is missing.
bool unsignedShort(const SliceHeader& header, uint32_t tag, int otherwise, int& value)
{
    auto found = header.values.find(tag);
    if (found == header.values.end()) {
        value = otherwise;
        return true;
    }
    if (found->second.size() != 2)
        return false;
    value = static_cast<unsigned char>(found->second[0]) | static_cast<unsigned char>(found->second[1]) << 8;
    return true;
}

// The decimal strings of a DS or IS value, count of them, each a plain number.
bool numbers(const std::string& text, size_t count, double* values)
{
    if (text.find('\0') != std::string::npos)
        return false;
    size_t start = 0;
    for (size_t i = 0; i < count; ++i) {
        size_t end = i + 1 < count ? text.find('\\', start) : text.size();
        if (end == std::string::npos)
            return false;
        std::string one = trimmed(text.substr(start, end - start));
        const char* last = one.data() + one.size();
        auto [stop, fault] = std::from_chars(one.data(), last, values[i]);
        if (one.empty() || fault != std::errc() || stop != last || !std::isfinite(values[i]))
            return false;
        start = end + 1;
    }
    return true;
}

// A slice as this reader takes it.
struct Slice {
    std::string path;
    SliceHeader header;
    double position[3] = {0, 0, 0};
    double distance = 0;  // along the normal
};

// Reads the header of each slice; false if one is not plainly stored.
bool readHeader(Slice& slice)
{
    int fd = open(slice.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info;
    std::vector<unsigned char> window(HEADER_WINDOW);
    ssize_t got = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? pread(fd, window.data(), window.size(), 0) : -1;
    close(fd);
    if (got <= 0)
        return false;
    if (!parseHeader(Bytes(window.data(), static_cast<size_t>(got)), slice.header))
        return false;
    const SliceHeader& h = slice.header;
    return static_cast<int64_t>(info.st_size) - h.pixelStart >= h.pixelLength &&
           numbers(textOf(h, IMAGE_POSITION), 3, slice.position);
}

// What every slice must share, as the module's stacking of them requires or would read otherwise.
struct SeriesLayout {
    std::string sopClass, series, frameOfReference, orientationText, photometric, gantryTilt;
    int rows = 0, columns = 0, bitsAllocated = 0, bitsStored = 0, highBit = 0, representation = 0;
    int samples = 1;
    double slope = 1.0, intercept = 0.0;
};

bool layoutOf(const SliceHeader& h, SeriesLayout& layout)
{
    layout.sopClass = textOf(h, SOP_CLASS);
    layout.series = textOf(h, SERIES_UID);
    layout.frameOfReference = textOf(h, FRAME_OF_REFERENCE);
    layout.orientationText = textOf(h, IMAGE_ORIENTATION);
    layout.photometric = textOf(h, PHOTOMETRIC);
    layout.gantryTilt = textOf(h, GANTRY_TILT);
    // The elements of the image's pixels that must be there; the module refuses slices that
    // differ in them.
    for (uint32_t tag : {SAMPLES_PER_PIXEL, PHOTOMETRIC, ROWS, COLUMNS, BITS_ALLOCATED, BITS_STORED, HIGH_BIT,
                         PIXEL_REPRESENTATION})
        if (!has(h, tag))
            return false;
    if (!unsignedShort(h, ROWS, 0, layout.rows) || !unsignedShort(h, COLUMNS, 0, layout.columns) ||
        !unsignedShort(h, BITS_ALLOCATED, 0, layout.bitsAllocated) ||
        !unsignedShort(h, BITS_STORED, 0, layout.bitsStored) || !unsignedShort(h, HIGH_BIT, 15, layout.highBit) ||
        !unsignedShort(h, PIXEL_REPRESENTATION, -1, layout.representation) ||
        !unsignedShort(h, SAMPLES_PER_PIXEL, 1, layout.samples))
        return false;
    // Number of Frames is an IS; a single frame is all this reader takes.
    if (has(h, FRAMES) && textOf(h, FRAMES) != "1")
        return false;
    bool rescaled = has(h, RESCALE_SLOPE) || has(h, RESCALE_INTERCEPT);
    if (has(h, RESCALE_SLOPE) && !numbers(textOf(h, RESCALE_SLOPE), 1, &layout.slope))
        return false;
    if (has(h, RESCALE_INTERCEPT) && !numbers(textOf(h, RESCALE_INTERCEPT), 1, &layout.intercept))
        return false;
    // GDCM applies no rescale to an MR image: one would make the two readers differ.
    if (layout.sopClass == MR_IMAGE && rescaled && (layout.slope != 1.0 || layout.intercept != 0.0))
        return false;
    // GDCM's sorter refuses a tilt, or several values of it.
    if (has(h, GANTRY_TILT)) {
        double tilt = 0.0;
        if (!numbers(layout.gantryTilt, 1, &tilt) || tilt != 0.0)
            return false;
    }
    // The class the meta header gives must be the image's own.
    if (has(h, MEDIA_SOP_CLASS) && textOf(h, MEDIA_SOP_CLASS) != layout.sopClass)
        return false;
    return (layout.sopClass == CT_IMAGE || layout.sopClass == MR_IMAGE) && !layout.series.empty() &&
           layout.rows > 0 && layout.columns > 0 && layout.bitsAllocated == 16 && layout.bitsStored == 16 &&
           layout.highBit == 15 && (layout.representation == 0 || layout.representation == 1) &&
           layout.samples == 1 && layout.photometric == "MONOCHROME2" &&
           h.pixelLength == int64_t(layout.rows) * layout.columns * 2 && layout.slope > 0.0;
}

bool sameLayout(const SeriesLayout& a, const SeriesLayout& b)
{
    return a.sopClass == b.sopClass && a.series == b.series && a.frameOfReference == b.frameOfReference &&
           a.orientationText == b.orientationText && a.rows == b.rows && a.columns == b.columns &&
           a.representation == b.representation && a.slope == b.slope && a.intercept == b.intercept &&
           a.gantryTilt == b.gantryTilt;
}

// The type the rescaled values are held in: the stored type without a rescale; for a whole slope
// and intercept the smallest integer type that holds every value the stored type can give
// rescaled; doubles otherwise.
int rescaledType(const SeriesLayout& layout)
{
    if (layout.slope == 1.0 && layout.intercept == 0.0)
        return layout.representation == 1 ? VTK_SHORT : VTK_UNSIGNED_SHORT;
    if (layout.slope != std::trunc(layout.slope) || layout.intercept != std::trunc(layout.intercept) ||
        std::fabs(layout.slope) > 1e6 || std::fabs(layout.intercept) > 1e9)
        return VTK_DOUBLE;
    double low = layout.representation == 1 ? -32768.0 : 0.0, high = layout.representation == 1 ? 32767.0 : 65535.0;
    double least = layout.slope * low + layout.intercept, most = layout.slope * high + layout.intercept;
    if (least >= 0)
        return most <= 255 ? VTK_UNSIGNED_CHAR
               : most <= 65535 ? VTK_UNSIGNED_SHORT
               : most <= 4294967295.0 ? VTK_UNSIGNED_INT
                                      : VTK_VOID;
    return least >= -128 && most <= 127             ? VTK_SIGNED_CHAR
           : least >= -32768 && most <= 32767       ? VTK_SHORT
           : least >= -2147483648.0 && most <= 2147483647.0 ? VTK_INT
                                                    : VTK_VOID;
}

// value * slope + intercept into the volume's type, as GDCM's rescaler computes it.
template <typename Stored, typename Value>
void rescaleInto(const Stored* from, size_t count, double slope, double intercept, Value* to)
{
    for (size_t i = 0; i < count; ++i)
        to[i] = static_cast<Value>(slope * from[i] + intercept);
}

template <typename Stored>
bool rescaleSlice(const Stored* from, size_t count, const SeriesLayout& layout, int type, void* to)
{
    switch (type) {
    case VTK_UNSIGNED_CHAR: rescaleInto(from, count, layout.slope, layout.intercept, static_cast<uint8_t*>(to)); return true;
    case VTK_SIGNED_CHAR: rescaleInto(from, count, layout.slope, layout.intercept, static_cast<int8_t*>(to)); return true;
    case VTK_SHORT: rescaleInto(from, count, layout.slope, layout.intercept, static_cast<int16_t*>(to)); return true;
    case VTK_UNSIGNED_SHORT: rescaleInto(from, count, layout.slope, layout.intercept, static_cast<uint16_t*>(to)); return true;
    case VTK_INT: rescaleInto(from, count, layout.slope, layout.intercept, static_cast<int32_t*>(to)); return true;
    case VTK_UNSIGNED_INT: rescaleInto(from, count, layout.slope, layout.intercept, static_cast<uint32_t*>(to)); return true;
    case VTK_DOUBLE: rescaleInto(from, count, layout.slope, layout.intercept, static_cast<double*>(to)); return true;
    default: return false;
    }
}

// Reads count bytes at offset of the file, all of them or false.
bool readAt(const std::string& path, int64_t offset, void* to, size_t count)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info;
    size_t done = 0;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        while (done < count) {
            ssize_t got = pread(fd, static_cast<char*>(to) + done, count - done, static_cast<off_t>(offset + done));
            if (got <= 0)
                break;
            done += static_cast<size_t>(got);
        }
    }
    close(fd);
    return done == count;
}

// Reads the slice's pixels into its place in the volume.
bool readPixels(const Slice& slice, const SeriesLayout& layout, int type, void* to)
{
    size_t count = size_t(layout.rows) * size_t(layout.columns);
    int stored = layout.representation == 1 ? VTK_SHORT : VTK_UNSIGNED_SHORT;
    if (type == stored)
        return readAt(slice.path, slice.header.pixelStart, to, count * 2);
    std::vector<uint16_t> values(count);
    if (!readAt(slice.path, slice.header.pixelStart, values.data(), count * 2))
        return false;
    return layout.representation == 1
               ? rescaleSlice(reinterpret_cast<const int16_t*>(values.data()), count, layout, type, to)
               : rescaleSlice(values.data(), count, layout, type, to);
}

// The slices sorted along the normal of their planes, as GDCM's sorter orders them, and their
// spacing along it rounded to a hundredth of a millimetre; false where two share a position or
// the spacing is not even within that.
bool sortAlong(const double normal[3], std::vector<Slice>& slices, double& spacing)
{
    for (Slice& slice : slices) {
        slice.distance = 0;
        for (int i = 0; i < 3; ++i)
            slice.distance += normal[i] * slice.position[i];
    }
    std::sort(slices.begin(), slices.end(), [](const Slice& a, const Slice& b) { return a.distance < b.distance; });
    const double TOLERANCE = 0.01;
    double step = slices[1].distance - slices[0].distance;
    for (size_t i = 1; i < slices.size(); ++i) {
        double gap = slices[i].distance - slices[i - 1].distance;
        if (gap == 0.0 || std::fabs(gap - step) > TOLERANCE)
            return false;
    }
    spacing = std::floor(step * 100.0 + 0.5) / 100.0;
    return spacing > 0.0;
}

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat one, other;
    return stat(a.c_str(), &one) == 0 && stat(b.c_str(), &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

}  // namespace

bool hasDicomPreamble(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info;
    char magic[4] = {};
    bool found = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && pread(fd, magic, 4, 128) == 4 &&
                 std::memcmp(magic, "DICM", 4) == 0;
    close(fd);
    return found;
}

bool readPlainDicomSeries(const std::string& folder, const std::string& slice, Volume& volume)
{
    FolderWalk walk;
    std::string ignored;
    if (!walkFolder(folder, walk, ignored) || walkSkippedAnything(walk) || walk.files.size() < 2 ||
        walk.dicomFiles.size() != walk.files.size())
        return false;
    std::vector<Slice> slices(walk.files.size());
    SeriesLayout layout;
    for (size_t i = 0; i < slices.size(); ++i) {
        slices[i].path = walk.files[i];
        SeriesLayout own;
        if (!readHeader(slices[i]) || !layoutOf(slices[i].header, own) || (i > 0 && !sameLayout(own, layout)))
            return false;
        if (i == 0)
            layout = own;
    }
    if (!slice.empty() && std::none_of(slices.begin(), slices.end(), [&slice](const Slice& one) {
            return sameFile(one.path, slice);
        }))
        return false;
    const SliceHeader& named = slices.front().header;
    // Named as the module names it, from the values as they are stored.
    auto stored = [&named](uint32_t tag) {
        auto found = named.values.find(tag);
        return found == named.values.end() ? std::string() : found->second;
    };
    std::string number = stored(SERIES_NUMBER), description = stored(SERIES_DESCRIPTION);

    double orientation[6];
    if (!numbers(layout.orientationText, 6, orientation))
        return false;
    const double* along = orientation;
    const double* down = orientation + 3;
    double alongNorm = along[0] * along[0] + along[1] * along[1] + along[2] * along[2];
    double downNorm = down[0] * down[0] + down[1] * down[1] + down[2] * down[2];
    double dot = along[0] * down[0] + along[1] * down[1] + along[2] * down[2];
    if (std::fabs(alongNorm - 1) >= 1e-3 || std::fabs(downNorm - 1) >= 1e-3 || std::fabs(dot) >= 1e-3)
        return false;
    double normal[3] = {along[1] * down[2] - along[2] * down[1], along[2] * down[0] - along[0] * down[2],
                        along[0] * down[1] - along[1] * down[0]};
    double zSpacing = 0.0;
    if (!sortAlong(normal, slices, zSpacing))
        return false;

    // The spacing along a row and down a column, from the first slice as sorted: Pixel Spacing
    // gives the distance between rows first.
    double pixelSpacing[2];
    if (!numbers(textOf(slices.front().header, PIXEL_SPACING), 2, pixelSpacing) || pixelSpacing[0] <= 0 ||
        pixelSpacing[1] <= 0)
        return false;
    int type = rescaledType(layout);
    auto image = vtkSmartPointer<vtkImageData>::New();
    int64_t size[3] = {layout.columns, layout.rows, static_cast<int64_t>(slices.size())};
    int64_t typeSize = type == VTK_UNSIGNED_CHAR || type == VTK_SIGNED_CHAR ? 1
                       : type == VTK_SHORT || type == VTK_UNSIGNED_SHORT ? 2
               : type == VTK_DOUBLE                              ? 8
                                                                 : 4;
    std::string unused;
    if (type == VTK_VOID || !checkGrid(folder, size, typeSize, unused))
        return false;
    image->SetExtent(0, layout.columns - 1, 0, layout.rows - 1, 0, static_cast<int>(slices.size()) - 1);
    image->SetSpacing(pixelSpacing[1], pixelSpacing[0], zSpacing);
    image->AllocateScalars(type, 1);
    image->GetPointData()->GetScalars()->SetName("GDCMImage");
    size_t sliceBytes = size_t(layout.columns) * size_t(layout.rows) * size_t(image->GetScalarSize());
    auto* first = static_cast<char*>(image->GetScalarPointer());
    for (size_t k = 0; k < slices.size(); ++k)
        if (!readPixels(slices[k], layout, type, first + k * sliceBytes))
            return false;

    warnOfShear(folder, slices.front().position, slices.back().position, slices.size(), normal);
    moveToOrigin(image);
    volume.image = image;
    setColumns(volume.toPatient, along, down, normal, slices.front().position);
    lpsToRas(volume.toPatient);
    volume.oriented = true;
    volume.files = walk.files;
    volume.format = seriesFormat(seriesName(number, description), slices.size());
    return true;
}

}  // namespace tomo2mesh
