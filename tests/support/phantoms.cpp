// Phantom scans: partial-volume ellipsoids on a grid, written as NIfTI-1, NRRD and MetaImage.
#include "tests/support/phantoms.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace {

// How much of a voxel of the given size at p lies inside the shapes: a ramp one voxel wide across
// each surface, as a scanner's partial volume gives it. The distance to an ellipsoid is taken to
// first order, (F - 1) / |grad F| with F = |(p - centre) / radii|.
double insideFraction(const std::vector<Ellipsoid>& shapes, const Vec3& p, double voxel)
{
    // The shapes combine as a union. Each shape gives a fraction and the largest one wins, so
    // overlapping shapes never add up past 1.
    double inside = 0.0;
    for (const Ellipsoid& e : shapes) {
        double f2 = 0.0, gradient2 = 0.0;
        Vec3 q;
        for (int i = 0; i < 3; ++i) {
            q[i] = (p[i] - e.centre[i]) / e.radii[i];
            f2 += q[i] * q[i];
        }
        double f = std::sqrt(f2);
        // At the exact centre F is 0, and the gradient below would divide by zero. The point is
        // wholly inside, and 1 is already the most any shape can give, so the remaining shapes
        // need not be checked.
        if (f == 0.0)
            return 1.0;
        // dF/dp_i = q_i / (radii_i * F), so gradient2 is |grad F| squared.
        for (int i = 0; i < 3; ++i)
            gradient2 += std::pow(q[i] / (e.radii[i] * f), 2);
        // Example: for a sphere of radius 10 and a point 10.5 mm from its centre, F = 1.05 and
        // |grad F| = 0.1, so distance = 0.5 mm. With 2 mm voxels the fraction is 0.5 - 0.25 =
        // 0.25.
        double distance = (f - 1.0) / std::sqrt(gradient2);
        // The ramp is 0.5 on the surface, 1 from half a voxel inside and 0 from half a voxel
        // outside.
        inside = std::max(inside, std::clamp(0.5 - distance / voxel, 0.0, 1.0));
    }
    return inside;
}

// Writes value at offset in this machine's byte order, or in the other one.
template <typename T>
void put(std::vector<char>& bytes, size_t offset, T value, bool swapped = false)
{
    // The bytes are copied in this machine's order first; reversing them in place then gives the
    // other order.
    std::memcpy(bytes.data() + offset, &value, sizeof value);
    if (swapped)
        std::reverse(bytes.begin() + static_cast<long>(offset), bytes.begin() + static_cast<long>(offset + sizeof value));
}

// Each value is narrowed to a 32-bit float and written in this machine's byte order, in the order
// given.
void writeRawFloats(std::ofstream& file, const std::vector<double>& values)
{
    for (double v : values) {
        float f = static_cast<float>(v);
        file.write(reinterpret_cast<const char*>(&f), sizeof f);
    }
}

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The header's file, and the one its voxels go to: the same one unless dataFile names another
// in the header's folder.
struct HeaderAndData {
    std::ofstream header, separate;
    // Without a slash in path, rfind gives npos and npos + 1 wraps to 0, so the data file is
    // opened by its bare name in the working folder.
    HeaderAndData(const std::string& path, const std::string& dataFile) : header(path, std::ios::binary)
    {
        if (!dataFile.empty())
            separate.open(path.substr(0, path.rfind('/') + 1) + dataFile, std::ios::binary);
    }
    // The voxels follow the header in the same file unless a separate data file was opened.
    std::ofstream& data() { return separate.is_open() ? separate : header; }
};

}  // namespace

Grid gridOver(const std::array<Vec3, 3>& axes, const Vec3& spacing, const Vec3& low, const Vec3& high)
{
    Grid grid{{0, 0, 0}, spacing, axes, {0, 0, 0}};
    for (int a = 0; a < 3; ++a) {
        // The extent of the box along this axis, and where the axis starts.
        double from = 0.0, to = 0.0;
        for (int r = 0; r < 3; ++r) {
            // This is the box's projection onto the axis. Each coordinate adds the smaller and the
            // larger of its two ends times that component, so a negative component swaps them.
            double lo = axes[a][r] * low[r], hi = axes[a][r] * high[r];
            from += std::min(lo, hi);
            to += std::max(lo, hi);
        }
        // Example: with RAS axes, spacing 2 and a box from -30 to 30, the extent is 60, giving 31
        // voxels with the last one on 30. An extent of 61 gives 32 voxels, reaching past the high
        // end.
        grid.size[a] = static_cast<int>(std::ceil((to - from) / spacing[a])) + 1;
        // The origin moves along this axis to the point where the box starts on it.
        for (int r = 0; r < 3; ++r)
            grid.origin[r] += from * axes[a][r];
    }
    return grid;
}

std::vector<double> scanValues(const Grid& grid, const std::vector<Ellipsoid>& shapes, double air, double tissue,
                               const std::vector<Ellipsoid>& holes)
{
    std::vector<double> values;
    values.reserve(grid.count());
    // The ramp width is the geometric mean of the three spacings: 2 for both 2 x 2 x 2 and 1 x 2 x
    // 4.
    double voxel = std::cbrt(grid.spacing[0] * grid.spacing[1] * grid.spacing[2]);
    // The loops run with k outermost and i innermost, so x varies fastest. A voxel half inside a
    // shape and clear of any hole gets air + (tissue - air) * 0.5, e.g. 50 for air 0 and tissue
    // 100. With no holes the second factor is 1.
    for (int k = 0; k < grid.size[2]; ++k)
        for (int j = 0; j < grid.size[1]; ++j)
            for (int i = 0; i < grid.size[0]; ++i)
                values.push_back(air + (tissue - air) * insideFraction(shapes, grid.position(i, j, k), voxel) *
                                           (1.0 - insideFraction(holes, grid.position(i, j, k), voxel)));
    return values;
}

void writeNifti(const std::string& path, const Grid& grid, const std::vector<double>& values, bool swapped,
                Voxels voxels)
{
    // The buffer holds 348 header bytes and 4 extension bytes left zero, meaning no extensions
    // follow; the voxels of a single file start at 352.
    std::vector<char> bytes(352, 0);
    // Every numeric field, and every float voxel below, goes through this lambda, so swapped
    // reverses the whole file's byte order. A reader tells the order by whether the first field
    // reads as 348.
    auto put = [&bytes, swapped](size_t offset, auto value) { ::put(bytes, offset, value, swapped); };
    put(0, int32_t{348});
    // This is the count of dimensions: 2 when the grid is a single slice, otherwise 3.
    put(40, static_cast<int16_t>(grid.size[2] > 1 ? 3 : 2));
    for (int a = 0; a < 3; ++a)
        put(42 + 2 * a, static_cast<int16_t>(grid.size[a]));
    put(48, int16_t{1});
    put(70, static_cast<int16_t>(voxels == BYTES ? 2 : 16));  // uint8 or float32
    put(72, static_cast<int16_t>(voxels == BYTES ? 8 : 32));
    put(76, 1.0f);  // qfac
    for (int a = 0; a < 3; ++a)
        put(80 + 4 * a, static_cast<float>(grid.spacing[a]));
    // A pair (.hdr and .img) holds the voxels from the start of the .img.
    bool pair = endsWith(path, ".hdr");
    // This is the offset where the voxels begin: 0 for a pair, whose .img holds nothing else.
    put(108, pair ? 0.0f : 352.0f);
    put(254, int16_t{1});  // sform_code: scanner coordinates
    // Row r maps voxel indices to RAS. Column a is axes[a][r] * spacing[a] and the fourth entry is
    // origin[r], the same sum that Grid::position makes.
    for (int r = 0; r < 3; ++r) {
        for (int a = 0; a < 3; ++a)
            put(280 + 16 * r + 4 * a, static_cast<float>(grid.axes[a][r] * grid.spacing[a]));
        put(280 + 16 * r + 12, static_cast<float>(grid.origin[r]));
    }
    // The magic string, with its NUL, is bytes rather than a number, so it is never swapped.
    std::memcpy(bytes.data() + 344, pair ? "ni1" : "n+1", 4);
    bytes.resize(352 + (voxels == BYTES ? 1 : 4) * values.size());
    for (size_t v = 0; v < values.size(); ++v) {
        if (voxels == BYTES)
            bytes[352 + v] = static_cast<char>(static_cast<unsigned char>(std::lround(values[v])));
        else
            put(352 + 4 * v, static_cast<float>(values[v]));
    }
    if (pair) {
        // The .hdr gets only the 348 header bytes, without the extension bytes. The .img, named by
        // cutting .hdr off the path, gets the voxels.
        std::ofstream(path, std::ios::binary).write(bytes.data(), 348);
        std::ofstream(path.substr(0, path.size() - 4) + ".img", std::ios::binary)
            .write(bytes.data() + 352, static_cast<std::streamsize>(bytes.size() - 352));
    } else if (endsWith(path, ".gz")) {
        gzFile file = gzopen(path.c_str(), "wb");
        // Each ASSERT_ returns from this void function at the first failure and fails the test.
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
        ASSERT_EQ(gzclose(file), Z_OK);
    } else {
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
}

void writeNrrd(const std::string& path, const Grid& grid, const std::vector<double>& values, const std::string& dataFile)
{
    HeaderAndData files(path, dataFile);
    // sizes and spacings list x, y and z, matching the x-fastest order of the values.
    files.header << "NRRD0004\ntype: float\ndimension: 3\nsizes: " << grid.size[0] << " " << grid.size[1] << " "
                 << grid.size[2] << "\nspacings: " << grid.spacing[0] << " " << grid.spacing[1] << " "
                 << grid.spacing[2] << "\nencoding: raw\nendian: little\n";
    // Only the detached form names a data file. Otherwise the voxels follow the blank line that
    // ends the header, in the same file.
    if (!dataFile.empty())
        files.header << "data file: " << dataFile << "\n";
    files.header << "\n";
    writeRawFloats(files.data(), values);
}

void writeMetaImage(const std::string& path, const Grid& grid, const std::vector<double>& values,
                    const std::string& dataFile)
{
    HeaderAndData files(path, dataFile);
    std::ofstream& file = files.header;
    file << "ObjectType = Image\nNDims = 3\nBinaryData = True\nBinaryDataByteOrderMSB = False\nTransformMatrix =";
    // Going from RAS to ITK's LPS flips the signs of x and y, so each axis direction is written
    // with those two components negated.
    for (const Vec3& axis : grid.axes)
        file << " " << -axis[0] << " " << -axis[1] << " " << axis[2];
    // The origin is flipped the same way: (-30, -30, -30) in RAS is written as Offset = 30 30 -30.
    file << "\nOffset = " << -grid.origin[0] << " " << -grid.origin[1] << " " << grid.origin[2]
         << "\nElementSpacing = " << grid.spacing[0] << " " << grid.spacing[1] << " " << grid.spacing[2]
         << "\nDimSize = " << grid.size[0] << " " << grid.size[1] << " " << grid.size[2]
         << "\nElementType = MET_FLOAT\nElementDataFile = " << (dataFile.empty() ? "LOCAL" : dataFile) << "\n";
    writeRawFloats(files.data(), values);
}
