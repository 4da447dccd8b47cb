// Scans of phantoms written the way scanners write them: ellipsoids of tissue in air, sampled on a
// grid of voxels, saved as NIfTI-1 field by field, or as NRRD or MetaImage. For tests that run tomo2mesh on real files.
#pragma once

#include <array>
#include <string>
#include <vector>

using Vec3 = std::array<double, 3>;

// Shapes in the patient's millimetres: x to the right, y to the front, z to the top (RAS).
struct Ellipsoid {
    Vec3 centre, radii;
};

// Where a scan's voxels lie: voxel (i, j, k) is at origin + i * spacing[0] * axes[0] + ..., in RAS.
struct Grid {
    std::array<int, 3> size;
    Vec3 spacing;
    std::array<Vec3, 3> axes;
    Vec3 origin;

    Vec3 position(int i, int j, int k) const
    {
        Vec3 p = origin;
        for (int r = 0; r < 3; ++r)
            p[r] += i * spacing[0] * axes[0][r] + j * spacing[1] * axes[1][r] + k * spacing[2] * axes[2][r];
        return p;
    }
    size_t count() const { return static_cast<size_t>(size[0]) * size[1] * size[2]; }
};

// A grid along the given axes that covers the box low..high (RAS) with voxels of the spacing.
Grid gridOver(const std::array<Vec3, 3>& axes, const Vec3& spacing, const Vec3& low, const Vec3& high);

// The scan's values, x fastest: air where nothing is, tissue inside the shapes but not their holes.
std::vector<double> scanValues(const Grid& grid, const std::vector<Ellipsoid>& shapes, double air, double tissue,
                               const std::vector<Ellipsoid>& holes = {});

// A NIfTI-1 file of float voxels (or bytes, the values rounded) with an sform (code 1) from the
// grid, written field by field at the offsets of the format, in this machine's byte order or the
// other; gzipped when the name ends in .gz; a pair, the header in NAME.hdr and the voxels in
// NAME.img, when it ends in .hdr.
enum Voxels { FLOATS, BYTES };

void writeNifti(const std::string& path, const Grid& grid, const std::vector<double>& values, bool swapped = false,
                Voxels voxels = FLOATS);

// An NRRD file of float voxels; VTK's reader takes the spacing and origin, not the directions.
// With dataFile, the voxels go to that file beside the header, which names it.
void writeNrrd(const std::string& path, const Grid& grid, const std::vector<double>& values,
               const std::string& dataFile = "");

// A MetaImage file of float voxels. Its space is ITK's, left-posterior-superior; TransformMatrix
// lists the direction of the file's x, then y, then z. With dataFile, the voxels go to that file
// beside the header, which names it.
void writeMetaImage(const std::string& path, const Grid& grid, const std::vector<double>& values,
                    const std::string& dataFile = "");
