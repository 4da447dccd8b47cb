// Binary STL. Reading: the triangles streamed from the file a block at a time, their corners joined
// as they come (corner_table.h).
#include "surface/binary_stl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "surface/corner_table.h"

namespace surface {

namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "binary STL is little-endian, read here in place");

const size_t TRIANGLES_PER_BLOCK = 16384;  // 800 KiB of the file at a time
// The tables of a mesh are held to what the viewer's own format may hold, 512 MiB, whatever count
// a header announces: a sparse file of a gigabyte costs no room on disk.
const uint64_t MOST_TABLE_BYTES = uint64_t(512) << 20;

// The whole of a block, or false with errno set (0 when the file ended first).
bool readFully(int fd, unsigned char* buffer, size_t size)
{
    size_t got = 0;
    while (got < size) {
        ssize_t part = read(fd, buffer + got, size - got);
        if (part < 0 && errno == EINTR)
            continue;
        if (part <= 0) {
            if (part == 0)
                errno = 0;
            return false;
        }
        got += static_cast<size_t>(part);
    }
    return true;
}

std::string readFailure(const std::string& path)
{
    return path + (errno == 0 ? ": changed while it was read (it ends before its last triangle)"
                              : ": cannot read: " + std::string(std::strerror(errno)));
}

bool readCount(int fd, const std::string& path, uint32_t& count, std::string& error)
{
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = path + ": cannot read: not a regular file";
        return false;
    }
    unsigned char header[STL_HEADER_BYTES];
    uint64_t size = static_cast<uint64_t>(info.st_size);
    if (size < STL_HEADER_BYTES) {
        error = path + ": not a binary STL: " + std::to_string(size) + " bytes, fewer than the " +
                std::to_string(STL_HEADER_BYTES) + " of the header and triangle count";
        return false;
    }
    if (!readFully(fd, header, sizeof header)) {
        error = readFailure(path);
        return false;
    }
    std::memcpy(&count, header + 80, sizeof count);
    if (size != binaryStlSize(count)) {
        error = path + ": not a whole binary STL: its header announces " + std::to_string(count) +
                " triangles, which take " + std::to_string(binaryStlSize(count)) + " bytes, but the file has " +
                std::to_string(size);
        return false;
    }
    if (count == 0) {
        error = path + ": no triangles: the binary STL's count is 0";
        return false;
    }
    if (uint64_t(count) * sizeof(Face) > MOST_TABLE_BYTES) {
        error = path + ": " + std::to_string(count) + " triangles, more than meshview takes (" +
                std::to_string(MOST_TABLE_BYTES / sizeof(Face)) + ": its tables may hold " +
                std::to_string(MOST_TABLE_BYTES >> 20) + " MiB)";
        return false;
    }
    return true;
}

uint64_t tableBytes(const CornerTable& table, const Surface& surface)
{
    return cornerTableBytes(table) + surface.faces.size() * sizeof(Face);
}

bool readTriangles(int fd, const std::string& path, uint32_t count, Surface& surface, std::string& error)
{
    CornerTable table;
    startCornerTable(table, count);
    surface.faces.clear();
    reserveRecords(surface.faces, count);
    std::vector<unsigned char> block(TRIANGLES_PER_BLOCK * STL_TRIANGLE_BYTES);
    std::vector<Corner> corners(3 * TRIANGLES_PER_BLOCK);
    std::vector<uint64_t> hashes(3 * TRIANGLES_PER_BLOCK);
    for (uint32_t first = 0; first < count; first += TRIANGLES_PER_BLOCK) {
        size_t triangles = std::min<size_t>(TRIANGLES_PER_BLOCK, count - first);
        if (!readFully(fd, block.data(), triangles * STL_TRIANGLE_BYTES)) {
            error = readFailure(path);
            return false;
        }
        // The slots are random places in a table larger than the caches: they are asked for a few
        // corners ahead, so that the memory serves several at once.
        const size_t AHEAD = 16;
        size_t cornerCount = 3 * triangles;
        for (size_t i = 0; i < cornerCount; ++i) {
            // The normal's 12 bytes come first; the viewer works the normals out from the corners.
            const unsigned char* at = block.data() + i / 3 * STL_TRIANGLE_BYTES + 12 + 12 * (i % 3);
            float xyz[3];
            std::memcpy(xyz, at, sizeof xyz);
            if (!cornerFromFloats(xyz, corners[i])) {
                error = path + ": triangle " + std::to_string(first + i / 3 + 1) + " of " + std::to_string(count) +
                        ": corner " + std::to_string(i % 3 + 1) + " has a coordinate that is not a finite number";
                return false;
            }
            hashes[i] = cornerHash(corners[i]);
        }
        for (size_t i = 0; i < cornerCount; i += 3) {
            // A triangle without area is never drawn: it takes no room, however many the file holds.
            const Corner triangle[3] = {corners[i], corners[i + 1], corners[i + 2]};
            if (isFlat(triangle))
                continue;
            int numbers[3];
            for (size_t c = 0; c < 3; ++c) {
                if (i + c + AHEAD < cornerCount)
                    __builtin_prefetch(firstSlot(table, hashes[i + c + AHEAD]));
                numbers[c] = cornerNumber(table, corners[i + c], hashes[i + c]);
            }
            surface.faces.push_back({numbers[0], numbers[1], numbers[2]});
        }
        if (tableBytes(table, surface) > MOST_TABLE_BYTES) {
            error = path + ": its triangles need more than " + std::to_string(MOST_TABLE_BYTES >> 20) +
                    " MiB of tables by triangle " + std::to_string(first + triangles) + " of " +
                    std::to_string(count) + ", more than meshview takes";
            return false;
        }
    }
    cornerPoints(table, surface.points);
    return true;
}

bool readOpenStl(int fd, const std::string& path, Surface& surface, std::string& error)
{
    uint32_t count = 0;
    if (!readCount(fd, path, count, error) || !readTriangles(fd, path, count, surface, error))
        return false;
    // One more byte would mean the file grew while it was read.
    unsigned char extra;
    if (read(fd, &extra, 1) != 0) {
        error = path + ": changed while it was read (it grew)";
        return false;
    }
    return true;
}

// Binary STL is written here, 50 bytes a triangle: Assimp's exporter makes a deep copy of the
// scene and normals of its own, and copies the file three times through streams (the figures are
// in docs/performance.md). Its normals were not the triangles' own, either: each was the mean of
// those of the triangles that last used its corners.
void putLittleEndian(char*& at, uint32_t bits)
{
    for (int byte = 0; byte < 4; ++byte)
        *at++ = static_cast<char>(bits >> (8 * byte));
}

void putFloat(char*& at, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putLittleEndian(at, bits);
}

}  // namespace

bool readBinaryStl(const std::string& path, Surface& surface, std::string& error)
{
#ifdef _WIN32
    int fd = open(path.c_str(), O_RDONLY | O_BINARY);
#else
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
#endif
    if (fd < 0) {
        error = path + ": cannot read: " + std::strerror(errno);
        return false;
    }
    bool done = false;
    try {
        done = readOpenStl(fd, path, surface, error);
    } catch (const std::bad_alloc&) {
        error = path + ": not enough memory to read it";
    }
    close(fd);
    return done;
}

std::string binaryStlBytes(const Surface& surface, const std::string& note)
{
    // Anything but "solid" at the start, which marks the text form.
    std::string header = ("binary STL, " + note).substr(0, STL_HEADER_BYTES - 4);
    std::string bytes(binaryStlSize(static_cast<uint32_t>(surface.faces.size())), '\0');
    char* at = &bytes[0];
    std::memcpy(at, header.data(), header.size());
    at += STL_HEADER_BYTES - 4;
    putLittleEndian(at, static_cast<uint32_t>(surface.faces.size()));
    for (const Face& f : surface.faces) {
        float corner[3][3];
        for (int c = 0; c < 3; ++c) {
            const Point& p = surface.points[c == 0 ? f.a : c == 1 ? f.b : f.c];
            corner[c][0] = static_cast<float>(p.x), corner[c][1] = static_cast<float>(p.y);
            corner[c][2] = static_cast<float>(p.z);
        }
        float u[3], v[3];
        for (int axis = 0; axis < 3; ++axis) {
            u[axis] = corner[1][axis] - corner[0][axis];
            v[axis] = corner[2][axis] - corner[0][axis];
        }
        float normal[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        for (float n : normal)
            putFloat(at, length > 0.0f ? n / length : 0.0f);
        for (const auto& point : corner)
            for (float x : point)
                putFloat(at, x);
        at += 2;  // no attribute
    }
    return bytes;
}

}  // namespace surface
