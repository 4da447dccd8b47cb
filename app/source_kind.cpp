// What a path holds: the magic numbers of DICOM and NIfTI, a binary STL's size, the viewer's own
// format by its counts, then the scans by the rest of their content and their names.
#include "app/source_kind.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/file_names.h"
#include "surface/binary_stl.h"

namespace {

const size_t SNIFF_BYTES = 4096;
const size_t DICOM_MAGIC_AT = 128;
const size_t NIFTI1_MAGIC_AT = 344;
// The fewest bytes a record of the viewer's format takes: "0 0 0" and a blank.
const uint64_t OWN_RECORD_BYTES = 6;

bool startsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Whether the bytes are text: something besides blanks, and no control character but blanks,
// zero bytes at the very end of the file aside (some programs pad their text with them).
bool isText(const std::string& bytes, bool toTheEnd)
{
    size_t end = bytes.size();
    while (toTheEnd && end > 0 && bytes[end - 1] == '\0')
        --end;
    bool written = false;
    for (size_t i = 0; i < end; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (isSpace(static_cast<char>(c)))
            continue;
        if (c < 0x20 || c == 0x7F)
            return false;
        written = true;
    }
    return written;
}

bool isInteger(const std::string& token)
{
    char* end = nullptr;
    errno = 0;
    std::strtoll(token.c_str(), &end, 10);
    return !token.empty() && *end == '\0' && errno == 0;
}

bool isReal(const std::string& token)
{
    char* end = nullptr;
    std::strtod(token.c_str(), &end);
    return !token.empty() && *end == '\0';
}

// The viewer's format: a vertex count, that many records of three reals, a triangle count and that
// many records of three vertex numbers. Text is taken for it when it opens with a whole number and
// goes on as the counts say, as far as the head shows, in a file long enough for the records they
// announce. More numbers after the last triangle are another format of numbers (Assimp's RAW, nine
// a line); words where a number belongs are a broken file of this format, for the reader to place.
bool matchesOwnFormat(const FileHead& head, uint64_t fileSize)
{
    const std::string& text = head.text;
    size_t at = 0;
    std::string token;
    auto next = [&]() {
        while (at < text.size() && isSpace(text[at]))
            ++at;
        size_t start = at;
        while (at < text.size() && !isSpace(text[at]))
            ++at;
        token = text.substr(start, at - start);
        return !token.empty() && (at < text.size() || head.textIsAll);
    };
    uint64_t bytes = fileSize - head.textAt;
    if (!next() || !isInteger(token))
        return false;
    long long vertices = std::strtoll(token.c_str(), nullptr, 10);
    if (vertices < 0)
        return true;
    if (OWN_RECORD_BYTES * uint64_t(vertices) > bytes)
        return false;
    for (long long i = 0; i < 3 * vertices; ++i)
        if (!next() || !isReal(token))
            return true;
    if (!next() || !isInteger(token))
        return true;
    long long triangles = std::strtoll(token.c_str(), nullptr, 10);
    if (triangles < 0)
        return true;
    if (OWN_RECORD_BYTES * uint64_t(triangles) > bytes - at)
        return false;
    for (long long i = 0; i < 3 * triangles; ++i)
        if (!next() || !isInteger(token))
            return true;
    return !next() || !isReal(token);
}

unsigned littleEndian32(const std::string& head, size_t at)
{
    unsigned value = 0;
    for (int byte = 3; byte >= 0; --byte)
        value = value << 8 | static_cast<unsigned char>(head[at + byte]);
    return value;
}

// The header's own size (348, or 540 for NIfTI-2) in either byte order.
bool opensWithHeaderSize(const std::string& head, unsigned header)
{
    if (head.size() < 4)
        return false;
    unsigned size = littleEndian32(head, 0);
    unsigned swapped = (size >> 24) | ((size >> 8) & 0xFF00) | ((size << 8) & 0xFF0000) | (size << 24);
    return size == header || swapped == header;
}

// NIfTI's magic numbers: "n+1" or "ni1" (a pair) at 344 of a NIfTI-1 header, "n+2" at 4 of NIfTI-2.
bool hasNiftiMagic(const std::string& head)
{
    return (opensWithHeaderSize(head, 348) && head.size() >= NIFTI1_MAGIC_AT + 4 &&
            (head.compare(NIFTI1_MAGIC_AT, 4, std::string("n+1\0", 4)) == 0 ||
             head.compare(NIFTI1_MAGIC_AT, 4, std::string("ni1\0", 4)) == 0)) ||
           (opensWithHeaderSize(head, 540) && head.compare(4, 4, std::string("n+2\0", 4)) == 0);
}

// A scan by the rest of its content (an Analyze header has no magic number, only its size; a
// .nii.gz is gzip), or by the names tomo2mesh reads by.
bool isScan(const std::string& path, const std::string& head)
{
    if (opensWithHeaderSize(head, 348) || opensWithHeaderSize(head, 540))
        return true;
    if (startsWith(head, "\x1F\x8B") || startsWith(head, "NRRD") || startsWith(head, "ObjectType") ||
        startsWith(head, "NDims"))
        return true;
    return os::scanFormatByName(path) != os::ScanFormat::NONE;
}

// The kind of a regular file, by its content first: the magic numbers of DICOM and NIfTI; a binary
// STL's size, which its count announces, in a file that is not text; the viewer's format by its
// counts; a file named .stl that is not text, for the STL reader to say what is wrong with it;
// then the scans by the rest of their content and their names. What is left is meshconvert's.
SourceKind judgeContent(const std::string& path, const FileHead& head, uint64_t size)
{
    const std::string& bytes = head.bytes;
    if (bytes.size() >= DICOM_MAGIC_AT + 4 && bytes.compare(DICOM_MAGIC_AT, 4, "DICM") == 0)
        return SourceKind::DICOM_SLICE;
    if (hasNiftiMagic(bytes))
        return SourceKind::SCAN;
    bool text = isText(bytes, bytes.size() == size);
    if (!text && bytes.size() >= surface::STL_HEADER_BYTES && size == surface::binaryStlSize(littleEndian32(bytes, 80)))
        return SourceKind::BINARY_STL;
    if (text && matchesOwnFormat(head, size))
        return SourceKind::OWN_FORMAT;
    if (!text && os::endsWith(path, ".stl"))
        return SourceKind::BINARY_STL;
    if (isScan(path, bytes))
        return SourceKind::SCAN;
    return SourceKind::MESH;
}

}  // namespace

bool readFileHead(const std::string& path, FileHead& head, std::string& error)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = path + ": cannot read: " + std::strerror(errno);
        return false;
    }
    std::string block(SNIFF_BYTES, '\0');
    size_t got = std::fread(&block[0], 1, SNIFF_BYTES, file);
    head.bytes = block.substr(0, got);
    size_t skip = startsWith(head.bytes, "\xEF\xBB\xBF") ? 3 : 0;
    // Past the blanks, a block at a time.
    for (;;) {
        while (skip < got && isSpace(block[skip]))
            ++skip;
        if (skip < got || got < SNIFF_BYTES)
            break;
        head.textAt += got;
        got = std::fread(&block[0], 1, SNIFF_BYTES, file);
        skip = 0;
    }
    head.textAt += skip;
    head.text = block.substr(skip, got - skip);
    if (got == SNIFF_BYTES && skip > 0) {
        std::string more(skip, '\0');
        head.text += more.substr(0, std::fread(&more[0], 1, skip, file));
    }
    head.textIsAll = std::fgetc(file) == EOF;
    bool failed = std::ferror(file);
    int readErrno = errno;
    std::fclose(file);
    if (failed) {
        error = path + ": cannot read: " + std::strerror(readErrno);
        return false;
    }
    return true;
}

bool judgeSource(const std::string& path, SourceKind& kind, std::string& error)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        error = path + ": cannot read: " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        kind = SourceKind::SCAN;
        return true;
    }
    // A pipe or a device gives its bytes once: it goes to the viewer's reader untouched.
    if (!S_ISREG(info.st_mode)) {
        kind = SourceKind::OWN_FORMAT;
        return true;
    }
    FileHead head;
    if (!readFileHead(path, head, error))
        return false;
    // A file the kernel makes up as it is read (of /proc or /sys) gives text while its size is 0:
    // the viewer's reader says what it is.
    if (info.st_size == 0 && !head.bytes.empty())
        kind = SourceKind::OWN_FORMAT;
    else
        kind = judgeContent(path, head, uint64_t(info.st_size));
    return true;
}
