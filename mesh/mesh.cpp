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

// Each fresh 4 KiB page of an array costs a fault when it is first written, and on a virtual
// machine those faults can take longer than parsing the numbers; 2 MiB pages, where the kernel
// grants them, make a big mesh's arrays a few dozen faults instead of thousands.
template <typename Record>
void allocateRecords(std::vector<Record>& records, size_t count)
{
    records.reserve(count);
#ifdef MADV_HUGEPAGE
    const uintptr_t HUGE_PAGE = 2 << 20;
    uintptr_t start = reinterpret_cast<uintptr_t>(records.data());
    uintptr_t first = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    uintptr_t last = (start + count * sizeof(Record)) & ~(HUGE_PAGE - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
    records.assign(count, Record{0, 0, 0});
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
    allocateRecords(mesh.vertices, static_cast<size_t>(count) + 1);

    // Extremes in the order the file gives the axes: x, z, y.
    float minimum[3] = {EXTREME_START, EXTREME_START, EXTREME_START};
    float maximum[3] = {-EXTREME_START, -EXTREME_START, -EXTREME_START};
    for (int k = 1; k <= count; ++k) {
        if (!recordFollows(scan, k, count, "vertex", "vertices"))
            return false;
        MeshVertex& vertex = mesh.vertices[k];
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
    allocateRecords(mesh.triangles, static_cast<size_t>(count) + 1);

    for (int k = 1; k <= count; ++k) {
        if (!recordFollows(scan, k, count, "triangle", "triangles"))
            return false;
        MeshTriangle& triangle = mesh.triangles[k];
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
    }
    return true;
}

#ifdef _WIN32
// No mapping here: the file is always read the ordinary way.
const char* mapWholeFile(int, size_t&)
{
    return nullptr;
}

void unmapWholeFile(const char*, size_t)
{
}
#else
// The file is parsed in the page cache's own pages: no copy of the text is made, and no fresh
// memory has to be found for one. Null when the file cannot be mapped, for example when it is
// empty or not a regular file; it is then read the ordinary way.
const char* mapWholeFile(int descriptor, size_t& size)
{
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0)
        return nullptr;
    size = static_cast<size_t>(status.st_size);
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, descriptor, 0);
    return text == MAP_FAILED ? nullptr : static_cast<const char*>(text);
}

void unmapWholeFile(const char* text, size_t size)
{
    munmap(const_cast<char*>(text), size);
}
#endif

// Returns 0, or the errno of the read that failed.
int readWholeFile(int descriptor, std::string& text)
{
    char buffer[1 << 16];
    ssize_t got;
    while ((got = read(descriptor, buffer, sizeof buffer)) != 0) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        text.append(buffer, static_cast<size_t>(got));
    }
    return 0;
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
    section.read = readTriangles(section.scan, *section.mesh, section.vertexCount);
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
    Scanner scan{text, 0, fileName, &error};
    mesh.vertices.clear();
    mesh.triangles.clear();
    int vertexCount = 0;
    if (!readCount(scan, "vertex", vertexCount))
        return false;
    if (text.size() >= SECTIONS_AT_ONCE_BYTES)
        return readSectionsAtOnce(scan, mesh, vertexCount);
    return readVertices(scan, mesh, vertexCount) && readTriangles(scan, mesh, vertexCount);
}

bool readMeshFile(const char* path, Mesh& mesh, std::string& error)
{
    int descriptor = open(path, OPEN_FLAGS);
    if (descriptor < 0) {
        error = std::string(path) + ": cannot open: " + std::strerror(errno);
        return false;
    }
    size_t size = 0;
    if (const char* mapped = mapWholeFile(descriptor, size)) {
        close(descriptor);
        bool parsed = parseMesh(std::string_view(mapped, size), path, mesh, error);
        unmapWholeFile(mapped, size);
        return parsed;
    }
    std::string text;
    int readErrno = readWholeFile(descriptor, text);
    close(descriptor);
    if (readErrno != 0) {
        error = std::string(path) + ": cannot read: " + std::strerror(readErrno);
        return false;
    }
    return parseMesh(text, path, mesh, error);
}
