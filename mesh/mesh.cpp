// Reader of the mesh file: a vertex count, that many x z y records, a triangle count and that
// many triples of 1-based vertex numbers, all separated by any white space.
#include "mesh/mesh.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/mman.h>
#endif

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>

namespace {

// The shortest record is three one-digit numbers, each after one separator.
const size_t MIN_RECORD_BYTES = 6;

#ifdef _WIN32
// Binary, or the C runtime would end the text at a byte 0x1A.
const int OPEN_FLAGS = O_RDONLY | O_BINARY;
#else
const int OPEN_FLAGS = O_RDONLY | O_CLOEXEC;
#endif

// Below this size a second thread costs more than it saves.
const size_t SECTIONS_AT_ONCE_BYTES = 1 << 20;

// The bounding box starts from these instead of the first vertex, so an axis whose coordinates all
// lie beyond them keeps the starting value.
const float EXTREME_START = 100000.0f;

struct Scanner {
    std::string_view text;
    size_t position;
    const char* fileName;
    std::string* error;
};

// Blank, or one of '\t' '\n' '\v' '\f' '\r', which are the codes 9 to 13.
bool isSpace(char c)
{
    return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
}

// Line numbers are only needed for messages, so they are counted when one is written.
int lineAt(const Scanner& scan, size_t position)
{
    int line = 1;
    const char* p = scan.text.data();
    const char* end = p + position;
    while ((p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr) {
        ++line;
        ++p;
    }
    return line;
}

bool fail(Scanner& scan, size_t position, const std::string& message)
{
    *scan.error = std::string(scan.fileName) + ":" + std::to_string(lineAt(scan, position)) + ": " + message;
    return false;
}

size_t skipSpace(const Scanner& scan, size_t position)
{
    while (position < scan.text.size() && isSpace(scan.text[position]))
        ++position;
    return position;
}

size_t tokenEnd(const Scanner& scan, size_t position)
{
    while (position < scan.text.size() && !isSpace(scan.text[position]))
        ++position;
    return position;
}

std::string_view nextToken(Scanner& scan)
{
    size_t start = skipSpace(scan, scan.position);
    scan.position = tokenEnd(scan, start);
    return scan.text.substr(start, scan.position - start);
}

size_t tokenStart(const Scanner& scan, std::string_view token)
{
    return token.data() - scan.text.data();
}

// No number holds a byte outside printable ASCII, so such bytes are shown as \xHH: a binary file
// must not put control codes on the terminal or cut the message at a zero byte.
std::string quoted(std::string_view token)
{
    const size_t SHOWN = 40;
    std::string shown = "'";
    for (unsigned char c : token.substr(0, SHOWN)) {
        if (c >= 0x20 && c < 0x7f) {
            shown += static_cast<char>(c);
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            shown += escape;
        }
    }
    return shown + (token.size() > SHOWN ? "...'" : "'");
}

// Where the file runs out, reported on its last line that has anything on it.
size_t endOfContent(const Scanner& scan)
{
    size_t end = scan.text.size();
    while (end > 0 && isSpace(scan.text[end - 1]))
        --end;
    return end;
}

enum NumberStatus { NUMBER_OK, NUMBER_MISSING, NUMBER_MALFORMED, NUMBER_TOO_LARGE };

// Like scanf's %d and %f, a number may carry a leading '+', which from_chars does not take.
std::string_view withoutPlus(std::string_view token)
{
    if (token.size() > 1 && token[0] == '+' && token[1] != '-' && token[1] != '+')
        return token.substr(1);
    return token;
}

// Reads the whole token as one number; range sets whether it fitted in value. NUMBER_OK then
// means only that the token has the form of a number.
template <typename Number>
NumberStatus parseWholeToken(std::string_view token, Number& value, std::errc& range)
{
    if (token.empty())
        return NUMBER_MISSING;
    std::string_view digits = withoutPlus(token);
    auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    range = status;
    if (status == std::errc::invalid_argument || end != digits.data() + digits.size())
        return NUMBER_MALFORMED;
    return NUMBER_OK;
}

NumberStatus parseInteger(std::string_view token, int& value)
{
    std::errc range;
    NumberStatus status = parseWholeToken(token, value, range);
    if (status != NUMBER_OK)
        return status;
    return range == std::errc() ? NUMBER_OK : NUMBER_TOO_LARGE;
}

// A value too small for a float reads as zero, as strtof gives it; one too large is refused, and
// so are infinities and NaNs, which no mesh coordinate can be.
NumberStatus parseReal(std::string_view token, float& value)
{
    std::errc range;
    NumberStatus status = parseWholeToken(token, value, range);
    if (status != NUMBER_OK)
        return status;
    if (range == std::errc::result_out_of_range) {
        float nearest = std::strtof(std::string(withoutPlus(token)).c_str(), nullptr);
        if (std::isinf(nearest))
            return NUMBER_TOO_LARGE;
        value = nearest;
    }
    return std::isfinite(value) ? NUMBER_OK : NUMBER_MALFORMED;
}

// Takes text[start, end) as the token just read, if it is not empty and white space or the end of
// the text follows it.
bool takeToken(Scanner& scan, size_t start, size_t end, std::string_view& token)
{
    if (end == start || (end < scan.text.size() && !isSpace(scan.text[end])))
        return false;
    token = scan.text.substr(start, end - start);
    scan.position = end;
    return true;
}

// Nearly every number of a mesh file is plain, and these two read such a number in place, without
// finding the token first. They give up, moving nothing, on anything unusual; the caller then
// reads the token again the careful way, so the value or the message is the same either way.

// Up to nine digits, so the value cannot overflow; signs and longer numbers take the careful way.
bool scanPlainInteger(Scanner& scan, int& value, std::string_view& token)
{
    const char* text = scan.text.data();
    size_t start = skipSpace(scan, scan.position);
    size_t end = std::min(scan.text.size(), start + 9);
    int result = 0;
    size_t p = start;
    for (unsigned digit; p < end && (digit = static_cast<unsigned char>(text[p] - '0')) <= 9; ++p)
        result = result * 10 + static_cast<int>(digit);
    if (!takeToken(scan, start, p, token))
        return false;
    value = result;
    return true;
}

bool scanPlainReal(Scanner& scan, float& value, std::string_view& token)
{
    const char* text = scan.text.data();
    size_t start = skipSpace(scan, scan.position);
    float result;
    auto [end, status] = std::from_chars(text + start, text + scan.text.size(), result);
    if (status != std::errc() || !std::isfinite(result) || !takeToken(scan, start, end - text, token))
        return false;
    value = result;
    return true;
}

// Reads the next number and sets token to its text, for a message.
NumberStatus readInteger(Scanner& scan, int& value, std::string_view& token)
{
    if (scanPlainInteger(scan, value, token))
        return NUMBER_OK;
    token = nextToken(scan);
    return parseInteger(token, value);
}

NumberStatus readReal(Scanner& scan, float& value, std::string_view& token)
{
    if (scanPlainReal(scan, value, token))
        return NUMBER_OK;
    token = nextToken(scan);
    return parseReal(token, value);
}

bool failNumber(Scanner& scan, std::string_view token, NumberStatus status, const char* kind,
                const std::string& what)
{
    switch (status) {
    case NUMBER_MISSING:
        return fail(scan, endOfContent(scan), std::string("expected ") + kind + " for " + what +
                                             ", found the end of the file");
    case NUMBER_TOO_LARGE:
        return fail(scan, tokenStart(scan, token), std::string("expected ") + kind + " for " + what +
                                                       ", found " + quoted(token) + ", which is out of range");
    default:
        return fail(scan, tokenStart(scan, token),
                    std::string("expected ") + kind + " for " + what + ", found " + quoted(token));
    }
}

// Reads a count and refuses one the rest of the file cannot hold, before anything is allocated.
bool readCount(Scanner& scan, const char* what, int& count)
{
    std::string name = std::string("the ") + what + " count";
    std::string_view token;
    NumberStatus status = readInteger(scan, count, token);
    if (status != NUMBER_OK)
        return failNumber(scan, token, status, "an integer", name);
    size_t at = tokenStart(scan, token);
    if (count < 0)
        return fail(scan, at, name + " must be 0 or more, found " + std::to_string(count));
    size_t left = scan.text.size() - scan.position;
    if (static_cast<size_t>(count) > left / MIN_RECORD_BYTES || count == INT_MAX)
        return fail(scan, at, name + " " + std::to_string(count) + " is more than the rest of the file can hold");
    return true;
}

bool atEnd(Scanner& scan)
{
    scan.position = skipSpace(scan, scan.position);
    return scan.position == scan.text.size();
}

// Whether record k of count has anything left to be read from; if not, says where the file ended.
bool recordFollows(Scanner& scan, int k, int count, const char* record, const char* records)
{
    if (!atEnd(scan))
        return true;
    return fail(scan, endOfContent(scan), "file ends after " + std::to_string(k - 1) + " of " +
                                         std::to_string(count) + " " + (count == 1 ? record : records));
}

// The arrays say which record they could not hold (appendRecord); this is for what is left, the
// strings of messages, when memory runs out even for those.
bool failOutOfMemory(const char* fileName, std::string& error) noexcept
{
    try {
        error = std::string(fileName) + ": not enough memory to read it";
    } catch (const std::bad_alloc&) {
        error.clear();
    }
    return false;
}

// Each fresh 4 KiB page of memory costs a fault when it is first written, and on a virtual
// machine those faults can take longer than parsing the numbers; 2 MiB pages, where the kernel
// grants them, make a big mesh's arrays and text a few dozen faults instead of thousands.
void adviseHugePages(const void* start, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    const uintptr_t HUGE_PAGE = 2 << 20;
    uintptr_t first = (reinterpret_cast<uintptr_t>(start) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    uintptr_t last = (reinterpret_cast<uintptr_t>(start) + bytes) & ~(HUGE_PAGE - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}

// Room for count records is only address space until records are written into it, so a count
// that the text does not back holds no memory. Where even the address space is refused, the
// array starts empty and grows as records are read: only what the text holds must then fit.
template <typename Record>
void reserveRecords(std::vector<Record>& records, size_t count)
{
    try {
        records.reserve(count);
    } catch (const std::exception&) {
        return;
    }
    adviseHugePages(records.data(), count * sizeof(Record));
}

// Adds record k of count, growing the array if the reservation was refused. Growing is the one
// place the reader can run out of memory, and it says which record did not fit.
template <typename Record>
bool appendRecord(Scanner& scan, std::vector<Record>& records, const Record& record, int k, int count,
                  const char* what)
{
    if (records.size() == records.capacity()) {
        const size_t FIRST_GROWTH = 1024;
        size_t wanted = std::min(std::max(records.capacity() * 2, FIRST_GROWTH), static_cast<size_t>(count) + 1);
        try {
            records.reserve(wanted);
        } catch (const std::exception&) {
            return fail(scan, scan.position, "not enough memory for " + std::string(what) + " " + std::to_string(k) +
                                                 " of " + std::to_string(count));
        }
    }
    records.push_back(record);
    return true;
}

const char* const AXIS_NAMES[3] = {"x", "z", "y"};

// Extremes of opposite sign near the float limit overflow maximum - minimum; halve them first then.
float centreOf(float minimum, float maximum)
{
    float centre = minimum + (maximum - minimum) / 2;
    return std::isfinite(centre) ? centre : minimum / 2 + maximum / 2;
}

bool readVertices(Scanner& scan, Mesh& mesh, int count)
{
    reserveRecords(mesh.vertices, static_cast<size_t>(count) + 1);
    // Slot 0, the centre, is known only at the end.
    if (!appendRecord(scan, mesh.vertices, MeshVertex{0, 0, 0}, 1, count, "vertex"))
        return false;

    // Extremes in the order the file gives the axes: x, z, y.
    float minimum[3] = {EXTREME_START, EXTREME_START, EXTREME_START};
    float maximum[3] = {-EXTREME_START, -EXTREME_START, -EXTREME_START};
    for (int k = 1; k <= count; ++k) {
        if (!recordFollows(scan, k, count, "vertex", "vertices"))
            return false;
        MeshVertex vertex{0, 0, 0};
        float* slots[3] = {&vertex.x, &vertex.z, &vertex.y};
        for (int axis = 0; axis < 3; ++axis) {
            std::string_view token;
            NumberStatus status = readReal(scan, *slots[axis], token);
            if (status != NUMBER_OK)
                return failNumber(scan, token, status, "a real number",
                                  std::string(AXIS_NAMES[axis]) + " of vertex " + std::to_string(k));
            float value = *slots[axis];
            if (maximum[axis] < value)
                maximum[axis] = value;
            if (minimum[axis] > value)
                minimum[axis] = value;
        }
        if (!appendRecord(scan, mesh.vertices, vertex, k, count, "vertex"))
            return false;
    }
    MeshVertex& centre = mesh.vertices[0];
    centre.x = centreOf(minimum[0], maximum[0]);
    centre.z = centreOf(minimum[1], maximum[1]);
    centre.y = centreOf(minimum[2], maximum[2]);
    return true;
}

const char* const CORNER_NAMES[3] = {"first", "second", "third"};

bool readTriangles(Scanner& scan, Mesh& mesh, int highest)
{
    int count = 0;
    if (!readCount(scan, "triangle", count))
        return false;
    reserveRecords(mesh.triangles, static_cast<size_t>(count) + 1);
    // Slot 0 is never read.
    if (!appendRecord(scan, mesh.triangles, MeshTriangle{0, 0, 0}, 1, count, "triangle"))
        return false;

    for (int k = 1; k <= count; ++k) {
        if (!recordFollows(scan, k, count, "triangle", "triangles"))
            return false;
        MeshTriangle triangle{0, 0, 0};
        int* slots[3] = {&triangle.a, &triangle.b, &triangle.c};
        for (int corner = 0; corner < 3; ++corner) {
            std::string_view token;
            NumberStatus status = readInteger(scan, *slots[corner], token);
            if (status == NUMBER_OK && *slots[corner] >= 0 && *slots[corner] <= highest)
                continue;
            std::string what = std::string("the ") + CORNER_NAMES[corner] + " vertex number of triangle " +
                               std::to_string(k);
            if (status != NUMBER_OK)
                return failNumber(scan, token, status, "an integer", what);
            return fail(scan, tokenStart(scan, token), "expected a vertex number from 0 to " +
                                                           std::to_string(highest) + " for " + what +
                                                           ", found " + quoted(token));
        }
        if (!appendRecord(scan, mesh.triangles, triangle, k, count, "triangle"))
            return false;
    }
    return true;
}

// A file's text in memory of its own. A mapped file could be cut short by another program while
// it is parsed, and touching a page past its new end ends the process with SIGBUS.
struct FileText {
    char* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;
};

bool growText(FileText& text, size_t capacity)
{
    char* grown = static_cast<char*>(std::realloc(text.data, capacity));
    if (!grown)
        return false;
    text.data = grown;
    text.capacity = capacity;
    adviseHugePages(grown, capacity);
    return true;
}

// Reads until the end of the file or until the text is full. Returns 0, or the errno of the read
// that failed.
int readUntilFull(int descriptor, FileText& text)
{
    while (text.size < text.capacity) {
        ssize_t got = read(descriptor, text.data + text.size, text.capacity - text.size);
        if (got == 0)
            return 0;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        text.size += static_cast<size_t>(got);
    }
    return 0;
}

bool sameVersion(const struct stat& a, const struct stat& b)
{
#ifdef _WIN32
    return a.st_size == b.st_size && a.st_mtime == b.st_mtime;
#else
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
#endif
}

bool failFile(const char* path, const std::string& message, std::string& error)
{
    error = std::string(path) + ": " + message;
    return false;
}

// A regular file is read in one piece of its size, and one byte more to see whether it grew. A
// pipe or device has no size, so its text grows by doubling up to one byte past the limit.
bool readFileText(int descriptor, const char* path, FileText& text, std::string& error)
{
    const size_t FIRST_STREAM_BYTES = 1 << 16;
    const std::string TOO_LONG = "holds more than " + std::to_string(MESH_FILE_MAX_BYTES) + " bytes (" +
                                 std::to_string(MESH_FILE_MAX_BYTES >> 20) + " MiB), the most a mesh file may hold";
    struct stat before {};
    if (fstat(descriptor, &before) != 0)
        return failFile(path, std::string("cannot read: ") + std::strerror(errno), error);
    bool regular = S_ISREG(before.st_mode);
    size_t fileSize = static_cast<size_t>(before.st_size);
    if (regular && fileSize > MESH_FILE_MAX_BYTES)
        return failFile(path, TOO_LONG, error);
    for (size_t capacity = regular ? fileSize + 1 : FIRST_STREAM_BYTES;;
         capacity = std::min(capacity * 2, MESH_FILE_MAX_BYTES + 1)) {
        if (!growText(text, capacity)) {
            std::string held = regular ? std::to_string(fileSize) : "more than " + std::to_string(text.size);
            return failFile(path, "not enough memory to hold its text (" + held + " bytes)", error);
        }
        if (int readErrno = readUntilFull(descriptor, text))
            return failFile(path, std::string("cannot read: ") + std::strerror(readErrno), error);
        if (text.size < text.capacity || regular || text.size > MESH_FILE_MAX_BYTES)
            break;
    }
    if (text.size > MESH_FILE_MAX_BYTES)
        return failFile(path, TOO_LONG, error);
    struct stat after {};
    if (regular && (text.size != fileSize || fstat(descriptor, &after) != 0 || !sameVersion(before, after)))
        return failFile(path, "changed while it was read", error);
    return true;
}

// Where the section after count tokens from position starts, found without reading the numbers.
size_t skipTokens(const Scanner& scan, size_t position, size_t count)
{
    for (; count > 0 && position < scan.text.size(); --count)
        position = tokenEnd(scan, skipSpace(scan, position));
    return position;
}

struct TriangleSection {
    Scanner scan;
    Mesh* mesh;
    int vertexCount;
    bool read;
};

void* readTriangleSection(void* argument)
{
    TriangleSection& section = *static_cast<TriangleSection*>(argument);
    size_t vertexTokens = 3 * static_cast<size_t>(section.vertexCount);
    section.scan.position = skipTokens(section.scan, section.scan.position, vertexTokens);
    try {
        section.read = readTriangles(section.scan, *section.mesh, section.vertexCount);
    } catch (const std::bad_alloc&) {
        section.read = failOutOfMemory(section.scan.fileName, *section.scan.error);
    }
    return nullptr;
}

// A big file's triangles are read on a second thread while this one reads the vertices. Their
// section starts after three tokens per vertex; skipping those is much quicker than reading them.
// The vertex section's message, if any, wins, as it would reading in order, and when that section
// is sound the skip has found the very place where reading in order would go on. Without a second
// thread the sections are read in order.
bool readSectionsAtOnce(Scanner& scan, Mesh& mesh, int vertexCount)
{
    std::string triangleError;
    TriangleSection section{{scan.text, scan.position, scan.fileName, &triangleError}, &mesh, vertexCount, false};
    pthread_t triangleReader;
    if (pthread_create(&triangleReader, nullptr, readTriangleSection, &section) != 0)
        return readVertices(scan, mesh, vertexCount) && readTriangles(scan, mesh, vertexCount);
    bool verticesRead = readVertices(scan, mesh, vertexCount);
    pthread_join(triangleReader, nullptr);
    if (verticesRead && !section.read)
        *scan.error = triangleError;
    return verticesRead && section.read;
}

bool parseMeshText(std::string_view text, const char* fileName, Mesh& mesh, std::string& error)
{
    // Notepad saves "UTF-8 with BOM" with these three bytes first.
    const std::string_view BYTE_ORDER_MARK = "\xef\xbb\xbf";
    Scanner scan{text, text.substr(0, 3) == BYTE_ORDER_MARK ? BYTE_ORDER_MARK.size() : 0, fileName, &error};
    mesh.vertices.clear();
    mesh.triangles.clear();
    int vertexCount = 0;
    if (!readCount(scan, "vertex", vertexCount))
        return false;
    if (text.size() >= SECTIONS_AT_ONCE_BYTES)
        return readSectionsAtOnce(scan, mesh, vertexCount);
    return readVertices(scan, mesh, vertexCount) && readTriangles(scan, mesh, vertexCount);
}

}  // namespace

int vertexCount(const Mesh& mesh)
{
    return mesh.vertices.empty() ? 0 : static_cast<int>(mesh.vertices.size()) - 1;
}

int triangleCount(const Mesh& mesh)
{
    return mesh.triangles.empty() ? 0 : static_cast<int>(mesh.triangles.size()) - 1;
}

bool parseMesh(std::string_view text, const char* fileName, Mesh& mesh, std::string& error)
{
    try {
        return parseMeshText(text, fileName, mesh, error);
    } catch (const std::bad_alloc&) {
        return failOutOfMemory(fileName, error);
    }
}

bool readMeshFile(const char* path, Mesh& mesh, std::string& error)
{
    int descriptor = open(path, OPEN_FLAGS);
    if (descriptor < 0)
        return failFile(path, std::string("cannot open: ") + std::strerror(errno), error);
    FileText text;
    bool read = readFileText(descriptor, path, text, error);
    close(descriptor);
    bool parsed = read && parseMesh(std::string_view(text.data, text.size), path, mesh, error);
    std::free(text.data);
    return parsed;
}
