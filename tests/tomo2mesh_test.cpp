// tomo2mesh as a person runs it: scans of phantoms written here (NIfTI by hand, DICOM slices with
// GDCM) go in, and the viewer's own reader reads what comes out.
#include "mesh/mesh.h"
#include "tests/support/dicom_slices.h"
#include "tests/support/output_kinds.h"
#include "tests/support/phantoms.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_files.h"
#include "tests/support/mesh_image.h"
#include "tests/support/x_driver.h"

#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gdcmTrace.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSTLReader.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

const double PI = std::acos(-1.0);

ProgramRun runTomo2mesh(const std::string& folder, const std::vector<std::string>& args)
{
    return runProgram(TOMO2MESH_BINARY, folder, args);
}

Mesh readBack(const std::string& path)
{
    Mesh mesh;
    std::string error;
    EXPECT_TRUE(readMeshFile(path.c_str(), mesh, error)) << error;
    return mesh;
}

Vec3 vertexAt(const Mesh& mesh, int number)
{
    const MeshVertex& v = mesh.vertices[number];
    return {v.x, v.y, v.z};
}

// Edges that do not join exactly two triangles; none on a closed surface.
size_t openEdges(const Mesh& mesh)
{
    std::map<std::pair<int, int>, int> uses;
    for (size_t t = 1; t < mesh.triangles.size(); ++t) {
        const MeshTriangle& tri = mesh.triangles[t];
        for (auto edge : {std::minmax(tri.a, tri.b), std::minmax(tri.b, tri.c), std::minmax(tri.c, tri.a)})
            ++uses[edge];
    }
    return std::count_if(uses.begin(), uses.end(), [](const auto& use) { return use.second != 2; });
}

double surfaceArea(const Mesh& mesh)
{
    double area = 0.0;
    for (size_t t = 1; t < mesh.triangles.size(); ++t) {
        Vec3 a = vertexAt(mesh, mesh.triangles[t].a), b = vertexAt(mesh, mesh.triangles[t].b),
             c = vertexAt(mesh, mesh.triangles[t].c);
        Vec3 u = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        area += std::sqrt(std::pow(u[1] * w[2] - u[2] * w[1], 2) + std::pow(u[2] * w[0] - u[0] * w[2], 2) +
                          std::pow(u[0] * w[1] - u[1] * w[0], 2)) / 2.0;
    }
    return area;
}

// The volume enclosed, counted positive when the triangles run clockwise seen from outside: the
// viewer draws each triangle c, b, a, so that is the way round its front faces are.
double enclosedVolume(const Mesh& mesh)
{
    double volume = 0.0;
    for (size_t t = 1; t < mesh.triangles.size(); ++t) {
        Vec3 a = vertexAt(mesh, mesh.triangles[t].a), b = vertexAt(mesh, mesh.triangles[t].b),
             c = vertexAt(mesh, mesh.triangles[t].c);
        volume -= (a[0] * (b[1] * c[2] - b[2] * c[1]) + a[1] * (b[2] * c[0] - b[0] * c[2]) +
                   a[2] * (b[0] * c[1] - b[1] * c[0])) / 6.0;
    }
    return volume;
}

// The area of an ellipsoid, by the midpoint rule over its angles; with z from zFrom up only.
double ellipsoidArea(const Vec3& r, double zFrom = -1.0)
{
    const int STEPS = 1500;
    double area = 0.0, dTheta = PI / STEPS, dPhi = 2 * PI / STEPS;
    for (int t = 0; t < STEPS; ++t) {
        double theta = (t + 0.5) * dTheta, s = std::sin(theta), c = std::cos(theta);
        if (c < zFrom)
            continue;
        for (int p = 0; p < STEPS; ++p) {
            double phi = (p + 0.5) * dPhi;
            area += s * std::sqrt(std::pow(r[1] * r[2] * s * std::cos(phi), 2) +
                                  std::pow(r[0] * r[2] * s * std::sin(phi), 2) + std::pow(r[0] * r[1] * c, 2)) *
                    dTheta * dPhi;
        }
    }
    return area;
}

const std::array<Vec3, 3> RAS_AXES = {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};
const Vec3 OVAL_RADII = {30, 40, 25};

// The surface of an ellipsoid in millimetres (--keep): closed, its area and enclosed volume
// within 2% of the shape's, through each way the tool can go: voxels as they are, averaged and
// resampled into the default cells, reduced to fewer triangles, and cut by the edge of the scan. A hollow inside it,
// like the dark skull and fluid of an MRI, is filled, even where the scan cuts through it.
struct ShapeCase {
    const char* name;
    std::vector<std::string> options;
    bool cutInHalf;  // the scan starts at the ellipsoid's equator
    bool hollow;     // air inside, up to 0.7 of the radii
    Voxels voxels = FLOATS;
    double tissue = 100.0;  // the value inside; air is 0 and the threshold half of this
};

void PrintTo(const ShapeCase& c, std::ostream* out)
{
    *out << c.name;
}

class Shape : public testing::TestWithParam<ShapeCase> {};

TEST_P(Shape, isClosedWithTheAreaAndVolumeOfTheEllipsoid)
{
    const ShapeCase& c = GetParam();
    // 1 by 1 by 1.5 mm voxels; a cut scan starts half a slice above the equator, so that the cap
    // closing it lies on the equator itself.
    Vec3 low = {-36, -46, c.cutInHalf ? 0.75 : -31}, high = {36, 46, 31};
    Grid grid = gridOver(RAS_AXES, {1, 1, 1.5}, low, high);
    std::string folder = makeTempFolder();
    std::vector<Ellipsoid> holes;
    if (c.hollow)
        holes.push_back({{0, 0, 0}, {0.7 * OVAL_RADII[0], 0.7 * OVAL_RADII[1], 0.7 * OVAL_RADII[2]}});
    std::vector<double> values = scanValues(grid, {{{0, 0, 0}, OVAL_RADII}}, 0.0, c.tissue, holes);
    writeNifti(folder + "/oval.nii", grid, values, false, c.voxels);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--keep", "--iso", std::to_string(c.tissue / 2), "oval.nii", "out.dat"});
    ProgramRun run = runTomo2mesh(folder, args);
    ASSERT_EQ(run.status, 0) << run.err;
    Mesh mesh = readBack(folder + "/out.dat");

    double volume = 4.0 / 3.0 * PI * OVAL_RADII[0] * OVAL_RADII[1] * OVAL_RADII[2];
    double area = ellipsoidArea(OVAL_RADII);
    if (c.cutInHalf) {
        volume /= 2;
        area = ellipsoidArea(OVAL_RADII, 0.0) + PI * OVAL_RADII[0] * OVAL_RADII[1];
    }
    EXPECT_EQ(openEdges(mesh), 0u);
    EXPECT_NEAR(enclosedVolume(mesh) / volume, 1.0, 0.02);
    EXPECT_NEAR(surfaceArea(mesh) / area, 1.0, 0.02);
}

const ShapeCase SHAPES[] = {
    {"voxels_as_they_are", {"--triangles", "400000"}, false, false},
    {"default_cells", {}, false, false},
    {"reduced_to_3000_triangles", {"--triangles", "3000"}, false, false},
    {"cut_by_the_scan", {"--triangles", "400000"}, true, false},
    {"hollow", {}, false, true},
    {"hollow_and_cut_by_the_scan", {"--triangles", "400000"}, true, true},
    // Bytes over many steps are averaged as bytes, which drops the fractions; a mask of 0 and 1
    // cannot lose them.
    {"bytes", {}, false, false, BYTES, 200.0},
    {"mask_of_bytes", {}, false, false, BYTES, 1.0},
};

INSTANTIATE_TEST_SUITE_P(Tomo2mesh, Shape, testing::ValuesIn(SHAPES),
                         [](const testing::TestParamInfo<ShapeCase>& info) { return info.param.name; });

// The same CT phantom as a NIfTI file and as a folder of DICOM slices (named out of order, each
// with its own rescale) gives the same mesh. The threshold is found in the values, past the
// padding a CT scanner puts outside its round field of view.
TEST(Tomo2mesh, niftiAndDicomSeriesGiveTheSameMesh)
{
    // DICOM's usual axial slices: rows to the patient's left, columns to the back.
    Grid grid = gridOver({Vec3{-1, 0, 0}, Vec3{0, -1, 0}, Vec3{0, 0, 1}}, {1.5, 1.5, 2}, {-40, -50, -34},
                         {40, 50, 34});
    std::vector<double> values = scanValues(grid, {{{0, 0, 0}, OVAL_RADII}}, -1000.0, 40.0);
    const double FIELD_OF_VIEW_RADIUS = 48.0, PADDING = -3024.0;
    for (int k = 0, v = 0; k < grid.size[2]; ++k)
        for (int j = 0; j < grid.size[1]; ++j)
            for (int i = 0; i < grid.size[0]; ++i, ++v) {
                Vec3 p = grid.position(i, j, k);
                if (std::hypot(p[0], p[1]) > FIELD_OF_VIEW_RADIUS)
                    values[v] = PADDING;
            }
    values = quantised(grid, values);
    std::string folder = makeTempFolder();
    writeNifti(folder + "/oval.nii.gz", grid, values);
    writeDicomSeries(folder + "/slices", grid, values);

    ProgramRun nifti = runTomo2mesh(folder, {"--keep", "oval.nii.gz"});
    ASSERT_EQ(nifti.status, 0) << nifti.err;
    ProgramRun dicom = runTomo2mesh(folder, {"--keep", "slices", "from-dicom.dat"});
    ASSERT_EQ(dicom.status, 0) << dicom.err;
    for (const char* stage : {"read", "threshold", "surface", "smooth", "reduce", "write"})
        EXPECT_NE(nifti.err.find(std::string("tomo2mesh: ") + stage), std::string::npos) << nifti.err;

    Mesh fromNifti = readBack(folder + "/dataTest.dat"), fromDicom = readBack(folder + "/from-dicom.dat");
    ASSERT_GT(fromNifti.triangles.size(), 1000u);
    ASSERT_EQ(fromNifti.vertices.size(), fromDicom.vertices.size());
    ASSERT_EQ(fromNifti.triangles.size(), fromDicom.triangles.size());
    double furthest = 0.0;
    for (size_t v = 1; v < fromNifti.vertices.size(); ++v)
        for (int axis = 0; axis < 3; ++axis)
            furthest = std::max(furthest, std::fabs(vertexAt(fromNifti, v)[axis] - vertexAt(fromDicom, v)[axis]));
    EXPECT_LE(furthest, 0.011) << "the written coordinates have 2 decimals";
    EXPECT_EQ(openEdges(fromDicom), 0u);
    double volume = 4.0 / 3.0 * PI * OVAL_RADII[0] * OVAL_RADII[1] * OVAL_RADII[2];
    EXPECT_NEAR(enclosedVolume(fromDicom) / volume, 1.0, 0.05) << "a threshold far from the skin's";
}

// A head of nested ellipsoids, each inset millimetres inside the head's outline and of its own
// value: a tissue's partial volume rises from the one outside it.
struct Layer {
    double inset, value;
};

std::vector<double> layeredHead(const Grid& grid, const Vec3& head, double air, const std::vector<Layer>& layers)
{
    std::vector<double> values(grid.count(), air);
    double outside = air;
    for (const Layer& layer : layers) {
        Vec3 radii = {head[0] - layer.inset, head[1] - layer.inset, head[2] - layer.inset};
        std::vector<double> inside = scanValues(grid, {{{0, 0, 0}, radii}}, 0.0, 1.0);
        for (size_t v = 0; v < values.size(); ++v)
            values[v] += inside[v] * (layer.value - outside);
        outside = layer.value;
    }
    return values;
}

// The threshold the tool chose, from its stage line.
double thresholdOf(const std::string& err)
{
    size_t line = err.find("tomo2mesh: threshold");
    EXPECT_NE(line, std::string::npos) << err;
    if (line == std::string::npos)
        return std::nan("");
    size_t seconds = err.find(" s ", line);
    return std::strtod(err.c_str() + seconds + 3, nullptr);
}

// A CT whose air is one value, -1024, everywhere outside the head, as many scanners write it
// (nothing between it and -300, where the body's outline starts): skin, fat, the skull and the
// brain. The threshold falls between the air and the skin, not among the tissues, and the head
// keeps its size (the tool took the air for padding and the threshold fell in the bone, 386, and
// the head lost its skin and fat). A threshold among the tissues gets a warning.
TEST(Tomo2mesh, ctWithAirOfOneValueKeepsTheSkin)
{
    Grid grid = gridOver(RAS_AXES, {1.5, 1.5, 1.5}, {-60, -75, -70}, {60, 75, 70});
    const Vec3 HEAD = {45, 60, 55};
    std::vector<double> values = layeredHead(grid, HEAD, -1024.0, {{0, 40}, {1.5, -100}, {5, 1200}, {11, 35}});
    for (double& v : values)
        if (v < -300.0)
            v = -1024.0;
    std::string folder = makeTempFolder();
    writeNifti(folder + "/ct.nii.gz", grid, values);
    ProgramRun run = runTomo2mesh(folder, {"--keep", "ct.nii.gz"});
    ASSERT_EQ(run.status, 0) << run.err;
    double threshold = thresholdOf(run.err);
    EXPECT_GT(threshold, -1000.0) << run.err;
    EXPECT_LT(threshold, -300.0) << run.err;
    EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
    double volume = 4.0 / 3.0 * PI * HEAD[0] * HEAD[1] * HEAD[2];
    EXPECT_NEAR(enclosedVolume(readBack(folder + "/dataTest.dat")) / volume, 1.0, 0.05);

    // Above the skin and the fat, a threshold strips both.
    ProgramRun stripped = runTomo2mesh(folder, {"--keep", "--iso", "100", "ct.nii.gz", "stripped.dat"});
    ASSERT_EQ(stripped.status, 0) << stripped.err;
    EXPECT_NE(stripped.err.find("tomo2mesh: warning: ct.nii.gz: the threshold 100 leaves the head's outline in doubt: "
                                "halfway from it to the air, the head is "),
              std::string::npos)
        << stripped.err;
}

// Of two separate balls, only the larger one is kept: with the larger one in the middle of the
// scan, and with the smaller one there.
TEST(Tomo2mesh, keepsTheLargestPiece)
{
    for (double right : {60.0, 108.0}) {
        Grid grid = gridOver(RAS_AXES, {1, 1, 1}, {-24, -25, -25}, {right, 25, 25});
        Vec3 big = {20, 20, 20}, small = {12, 12, 12};
        std::string folder = makeTempFolder();
        writeNifti(folder + "/balls.nii", grid, scanValues(grid, {{{0, 0, 0}, big}, {{42, 0, 0}, small}}, 0.0, 100.0));
        ProgramRun run = runTomo2mesh(folder, {"--keep", "--iso", "50", "balls.nii"});
        ASSERT_EQ(run.status, 0) << run.err;
        Mesh mesh = readBack(folder + "/dataTest.dat");
        EXPECT_NEAR(enclosedVolume(mesh) / (4.0 / 3.0 * PI * 8000.0), 1.0, 0.02) << "scan up to x " << right;
        // The viewer's x is the patient's left, so the small ball would lie at x -42.
        for (size_t v = 1; v < mesh.vertices.size(); ++v)
            ASSERT_GT(mesh.vertices[v].x, -22.0f) << "vertex " << v << " is on the small ball; scan up to x " << right;
    }
}

// GDCM is loaded only for DICOM input, from the tool's folder: without it beside the tool, a
// NIfTI scan is still made into a mesh, and a DICOM series gets a clear error.
TEST(Tomo2mesh, readsNiftiWithoutItsDicomModule)
{
    std::string folder = makeTempFolder();
    std::string alone = copyProgramAlone(TOMO2MESH_BINARY, folder);
    Grid grid = gridOver(RAS_AXES, {2, 2, 2}, {-20, -20, -20}, {20, 20, 20});
    std::vector<double> values = scanValues(grid, {{{0, 0, 0}, {10, 12, 14}}}, 0.0, 100.0);
    writeNifti(folder + "/oval.nii.gz", grid, values);
    writeDicomSeries(folder + "/slices", grid, quantised(grid, values));

    ProgramRun nifti = runProgram(alone, folder, {"oval.nii.gz", "out.dat"});
    EXPECT_EQ(nifti.status, 0) << nifti.err;
    ProgramRun dicom = runProgram(alone, folder, {"slices", "from-dicom.dat"});
    EXPECT_EQ(dicom.status, 1) << dicom.err;
    EXPECT_NE(dicom.err.find("tomo2mesh: slices: cannot load the DICOM reader: "), std::string::npos) << dicom.err;
    EXPECT_EQ(access((folder + "/from-dicom.dat").c_str(), F_OK), -1);
}

// A head with a nose to the front, a knob on top and an ear on the left, stored along different
// axes and in each format: in the viewer's frame (x to the patient's left, y up, z out of the
// face) the tips lie where the head's shape puts them.
enum Format { NIFTI, DICOM, NRRD, METAIMAGE, NIFTI_GZ, NIFTI_GZ_SWAPPED };

struct Layout {
    const char* name;
    std::array<Vec3, 3> axes;  // where the file's x, y and z point, in RAS
    Format format;
    std::vector<std::string> options;
};

void PrintTo(const Layout& layout, std::ostream* out)
{
    *out << layout.name;
}

class Orientation : public testing::TestWithParam<Layout> {};

TEST_P(Orientation, standsTheHeadUprightFacingTheViewer)
{
    const Layout& layout = GetParam();
    std::vector<Ellipsoid> head = {
        {{0, 0, 0}, {35, 45, 50}},
        {{0, 45, -10}, {8, 8, 8}},   // nose: its tip at the front, 53 mm, 10 mm below the middle
        {{0, -10, 50}, {8, 8, 8}},   // knob: its tip at the top, 58 mm
        {{-35, 0, 15}, {7, 7, 7}},   // ear: on the patient's left, its tip at -42 mm
    };
    Grid grid = gridOver(layout.axes, {2, 2, 2}, {-60, -60, -60}, {60, 60, 66});
    std::string folder = makeTempFolder();
    const char* INPUTS[] = {"head.nii", "slices", "head.nrrd", "head.mha", "head.nii.gz", "head.nii.gz"};
    std::string input = INPUTS[layout.format];
    if (layout.format == DICOM)
        writeDicomSeries(folder + "/" + input, grid, quantised(grid, scanValues(grid, head, -1000.0, 40.0)));
    else if (layout.format == NRRD)
        writeNrrd(folder + "/" + input, grid, scanValues(grid, head, 0.0, 100.0));
    else if (layout.format == METAIMAGE)
        writeMetaImage(folder + "/" + input, grid, scanValues(grid, head, 0.0, 100.0));
    else
        writeNifti(folder + "/" + input, grid, scanValues(grid, head, 0.0, 100.0), layout.format == NIFTI_GZ_SWAPPED);
    std::vector<std::string> args = layout.options;
    args.insert(args.end(), {"--keep", input});
    ProgramRun run = runTomo2mesh(folder, args);
    ASSERT_EQ(run.status, 0) << run.err;
    Mesh mesh = readBack(folder + "/dataTest.dat");

    // Where each tip lies from the knob's, which the file's origin does not move.
    struct Tip {
        const char* what;
        int axis;   // the viewer's axis it sticks out furthest along
        Vec3 at;    // where it is, in the viewer's frame
    };
    const Tip TIPS[] = {{"knob on top", 1, {0, 58, -10}}, {"nose", 2, {0, -10, 53}}, {"left ear", 0, {42, 15, 0}}};
    Vec3 knob;
    for (const Tip& tip : TIPS) {
        int furthest = 1;
        for (size_t v = 2; v < mesh.vertices.size(); ++v)
            if (vertexAt(mesh, v)[tip.axis] > vertexAt(mesh, furthest)[tip.axis])
                furthest = static_cast<int>(v);
        Vec3 found = vertexAt(mesh, furthest);
        if (&tip == &TIPS[0])
            knob = found;
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(found[axis] - knob[axis], tip.at[axis] - TIPS[0].at[axis], 2.5) << tip.what << ", axis " << axis;
    }
}

const Layout LAYOUTS[] = {
    {"nifti_right_front_top", {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}, NIFTI, {}},
    // A mirrored layout (left, front, top), as radiological files have it.
    {"nifti_left_front_top", {Vec3{-1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}, NIFTI, {}},
    {"nifti_back_down_right", {Vec3{0, -1, 0}, Vec3{0, 0, -1}, Vec3{1, 0, 0}}, NIFTI, {}},
    // Gzipped, which the tool inflates itself; mirrored, so the slices are read in reverse.
    {"nifti_gz_left_front_top", {Vec3{-1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}, NIFTI_GZ, {}},
    // Gzipped, with the bytes of every number in the other order from this machine's.
    {"nifti_gz_other_byte_order", {Vec3{0, -1, 0}, Vec3{0, 0, -1}, Vec3{1, 0, 0}}, NIFTI_GZ_SWAPPED, {}},
    // Coronal slices: rows to the left, columns downwards, slices towards the back.
    {"dicom_coronal", {Vec3{-1, 0, 0}, Vec3{0, 0, -1}, Vec3{0, -1, 0}}, DICOM, {}},
    {"metaimage_front_left_down", {Vec3{0, 1, 0}, Vec3{-1, 0, 0}, Vec3{0, 0, -1}}, METAIMAGE, {}},
    // The file does not say; the options do: its y runs down, its z to the back.
    {"nrrd_told_by_options", {Vec3{-1, 0, 0}, Vec3{0, 0, -1}, Vec3{0, -1, 0}}, NRRD, {"--up", "-y", "--face", "-z"}},
};

INSTANTIATE_TEST_SUITE_P(Tomo2mesh, Orientation, testing::ValuesIn(LAYOUTS),
                         [](const testing::TestParamInfo<Layout>& info) { return info.param.name; });

// Each failure names the input and what is wrong, exits with 1 (2 for a bad command line) and
// leaves no output file, not even a temporary one.
struct ErrorCase {
    const char* name;
    void (*prepare)(const std::string& folder);
    std::vector<std::string> args;
    int status;
    const char* message;
};

void smallOval(const std::string& folder)
{
    Grid grid = gridOver(RAS_AXES, {2, 2, 2}, {-20, -20, -20}, {20, 20, 20});
    writeNifti(folder + "/oval.nii", grid, scanValues(grid, {{{0, 0, 0}, {10, 12, 14}}}, 0.0, 100.0));
}

void flatImage(const std::string& folder)
{
    Grid grid{{32, 32, 1}, {1, 1, 1}, RAS_AXES, {0, 0, 0}};
    writeNifti(folder + "/flat.nii", grid, scanValues(grid, {{{16, 16, 0}, {8, 8, 8}}}, 0.0, 100.0));
}

void truncatedNiftiGz(const std::string& folder)
{
    Grid grid = gridOver(RAS_AXES, {1, 1, 1}, {-20, -20, -20}, {20, 20, 20});
    std::string path = folder + "/cut.nii.gz";
    writeNifti(path, grid, scanValues(grid, {{{0, 0, 0}, {10, 12, 14}}}, 0.0, 100.0));
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    ASSERT_EQ(truncate(path.c_str(), info.st_size / 2), 0);
}

void folderWithoutDicom(const std::string& folder)
{
    mkdir((folder + "/slices").c_str(), 0755);
    writeText(folder + "/slices/readme.txt", "the slices went elsewhere\n");
    writeText(folder + "/slices/IM0001", "not a DICOM file either\n");
}

void textFile(const std::string& folder)
{
    writeText(folder + "/notes.txt", "a head, 2024\n");
}

void textNamedNifti(const std::string& folder)
{
    writeText(folder + "/scan.nii", "this is not a NIfTI header, though it is named like one\n");
}

void nothing(const std::string&) {}

const ErrorCase ERRORS[] = {
    {"nothing_above_threshold", smallOval, {"--iso", "1000", "oval.nii", "out.dat"}, 1,
     "tomo2mesh: oval.nii: nothing to show: no voxel reaches the threshold 1000"},
    {"image_2d", flatImage, {"flat.nii", "out.dat"}, 1, "tomo2mesh: flat.nii: a 2D image (32 x 32 x 1 voxels)"},
    {"truncated_nii_gz", truncatedNiftiGz, {"cut.nii.gz", "out.dat"}, 1, "tomo2mesh: cut.nii.gz: cannot read: "},
    {"folder_without_dicom_slices", folderWithoutDicom, {"slices", "out.dat"}, 1,
     "tomo2mesh: slices: no DICOM slices"},
    {"not_a_volume", textFile, {"notes.txt", "out.dat"}, 1, "tomo2mesh: notes.txt: not a volume"},
    {"text_named_nifti", textNamedNifti, {"scan.nii", "out.dat"}, 1,
     "tomo2mesh: scan.nii: cannot read: not a NIfTI file"},
    {"missing_input", nothing, {"absent.nii", "out.dat"}, 1,
     "tomo2mesh: absent.nii: cannot read: No such file or directory"},
    {"output_is_the_input", smallOval, {"oval.nii", "./oval.nii"}, 1,
     "tomo2mesh: ./oval.nii: is the input scan; choose another output"},
    {"bad_triangle_count", smallOval, {"--triangles", "many", "oval.nii", "out.dat"}, 2,
     "tomo2mesh: --triangles expects a whole number"},
    {"up_without_face", smallOval, {"--up", "+z", "oval.nii", "out.dat"}, 2,
     "tomo2mesh: --up and --face go together"},
};

void PrintTo(const ErrorCase& c, std::ostream* out)
{
    *out << c.name;
}

class Errors : public testing::TestWithParam<ErrorCase> {};

TEST_P(Errors, saysWhatIsWrongAndWritesNothing)
{
    const ErrorCase& c = GetParam();
    std::string folder = makeTempFolder();
    c.prepare(folder);
    std::vector<std::string> before = filesIn(folder);
    ProgramRun run = runTomo2mesh(folder, c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(filesIn(folder), before);
}

INSTANTIATE_TEST_SUITE_P(Tomo2mesh, Errors, testing::ValuesIn(ERRORS),
                         [](const testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

// Standard output, FIFOs, devices and links are written into as meshconvert writes into them, and
// the scan is never an output.
class Outputs : public testing::TestWithParam<OutputCase> {};

TEST_P(Outputs, areStreamedIntoOrReplacedThroughALinkNeverReplaced)
{
    checkOutputCase({TOMO2MESH_BINARY, {}, "oval.nii", smallOval}, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Tomo2mesh, Outputs, testing::ValuesIn(OUTPUT_CASES),
                         [](const testing::TestParamInfo<OutputCase>& info) { return outputCaseName(info.param); });

// -q leaves out the stage lines; the mesh is written all the same.
TEST(Tomo2mesh, quietPrintsNothingOnSuccess)
{
    std::string folder = makeTempFolder();
    smallOval(folder);
    ProgramRun run = runTomo2mesh(folder, {"-q", "oval.nii", "out.dat"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_GT(readBack(folder + "/out.dat").triangles.size(), 100u);
}

// What a printer gets: a head of the Orientation test's shape, in 1 mm voxels, written --keep as
// binary STL. Assimp and VTK read the same triangles back; the surface is closed, each triangle
// counter-clockwise seen from outside, in millimetres, with z up and the face towards -y.
using Corners = std::array<float, 9>;

std::vector<Corners> readStlWithAssimp(const std::string& path)
{
    std::vector<Corners> triangles;
    const aiScene* scene = aiImportFile(path.c_str(), aiProcess_JoinIdenticalVertices);
    EXPECT_NE(scene, nullptr) << aiGetErrorString();
    if (scene == nullptr)
        return triangles;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            Corners corners;
            for (int c = 0; c < 3; ++c) {
                const aiVector3D& v = mesh->mVertices[mesh->mFaces[f].mIndices[c]];
                corners[3 * c] = v.x, corners[3 * c + 1] = v.y, corners[3 * c + 2] = v.z;
            }
            triangles.push_back(corners);
        }
    }
    aiReleaseImport(scene);
    return triangles;
}

std::vector<Corners> readStlWithVtk(const std::string& path)
{
    vtkNew<vtkSTLReader> reader;
    reader->SetFileName(path.c_str());
    reader->Update();
    std::vector<Corners> triangles;
    vtkPolyData* data = reader->GetOutput();
    vtkCellArray* polys = data->GetPolys();
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    for (polys->InitTraversal(); polys->GetNextCell(count, ids);) {
        Corners corners;
        for (int c = 0; c < 3; ++c) {
            double p[3];
            data->GetPoint(ids[c], p);
            for (int axis = 0; axis < 3; ++axis)
                corners[3 * c + axis] = static_cast<float>(p[axis]);
        }
        triangles.push_back(corners);
    }
    return triangles;
}

// How many of a binary STL's triangles have a stored normal that is not their own (the unit
// normal of their corners, counter-clockwise); -1 when the file is not a binary STL of its count.
long foreignNormals(const std::string& path)
{
    std::string bytes = readTextFile(path);
    if (bytes.size() < 84 || bytes.compare(0, 5, "solid") == 0)
        return -1;
    uint32_t count;
    std::memcpy(&count, &bytes[80], sizeof count);
    if (bytes.size() != 84 + 50 * size_t{count})
        return -1;
    long foreign = 0;
    for (uint32_t t = 0; t < count; ++t) {
        float v[12];
        std::memcpy(v, &bytes[84 + 50 * size_t{t}], sizeof v);
        Vec3 u = {v[6] - v[3], v[7] - v[4], v[8] - v[5]}, w = {v[9] - v[3], v[10] - v[4], v[11] - v[5]};
        Vec3 n = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        double along = (n[0] * v[0] + n[1] * v[1] + n[2] * v[2]) / length;
        double stored = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
        foreign += !(along > 0.999 && std::fabs(stored - 1.0) < 1e-5);
    }
    return foreign;
}

struct Solid {
    size_t edgesNotShared = 0;  // edges not used by exactly two triangles
    size_t edgesOneWay = 0;     // shared edges that both triangles run along the same way
    double volume = 0.0;        // positive when the triangles turn counter-clockwise seen from outside
    Vec3 low = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, high = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
};

Solid solidOf(const std::vector<Corners>& triangles)
{
    Solid solid;
    std::map<std::array<float, 3>, int> numbers;
    std::map<std::pair<int, int>, int> runs;  // +1 for each triangle that runs from the first to the second
    std::map<std::pair<int, int>, int> uses;
    for (const Corners& t : triangles) {
        int corner[3];
        for (int c = 0; c < 3; ++c) {
            std::array<float, 3> key = {t[3 * c], t[3 * c + 1], t[3 * c + 2]};
            corner[c] = numbers.emplace(key, static_cast<int>(numbers.size())).first->second;
            for (int axis = 0; axis < 3; ++axis) {
                solid.low[axis] = std::min<double>(solid.low[axis], key[axis]);
                solid.high[axis] = std::max<double>(solid.high[axis], key[axis]);
            }
        }
        for (int c = 0; c < 3; ++c) {
            int from = corner[c], to = corner[(c + 1) % 3];
            ++uses[std::minmax(from, to)];
            runs[std::minmax(from, to)] += from < to ? 1 : -1;
        }
        solid.volume += (double(t[0]) * (double(t[4]) * t[8] - double(t[5]) * t[7]) +
                         double(t[1]) * (double(t[5]) * t[6] - double(t[3]) * t[8]) +
                         double(t[2]) * (double(t[3]) * t[7] - double(t[4]) * t[6])) / 6.0;
    }
    for (const auto& use : uses) {
        if (use.second != 2)
            ++solid.edgesNotShared;
        else if (runs[use.first] != 0)
            ++solid.edgesOneWay;
    }
    return solid;
}

TEST(Tomo2mesh, writesAClosedOutwardStlInMillimetresThatAssimpAndVtkReadAlike)
{
    std::vector<Ellipsoid> head = {
        {{0, 0, 0}, {35, 45, 50}},
        {{0, 45, -10}, {8, 8, 8}},  // nose, its tip 53 mm to the front
        {{0, -10, 50}, {8, 8, 8}},  // knob, its tip 58 mm up
    };
    Grid grid = gridOver(RAS_AXES, {1, 1, 1}, {-45, -55, -60}, {45, 60, 66});
    std::string folder = makeTempFolder();
    writeNifti(folder + "/head.nii.gz", grid, scanValues(grid, head, 0.0, 100.0));
    ProgramRun run = runTomo2mesh(folder, {"head.nii.gz", "head.stl", "--keep"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;

    std::vector<Corners> byAssimp = readStlWithAssimp(folder + "/head.stl");
    std::vector<Corners> byVtk = readStlWithVtk(folder + "/head.stl");
    ASSERT_GT(byAssimp.size(), 10000u);
    ASSERT_EQ(byAssimp.size(), byVtk.size());
    EXPECT_TRUE(byAssimp == byVtk) << "the two libraries read different triangles";
    EXPECT_EQ(foreignNormals(folder + "/head.stl"), 0) << "normals that are not the triangles' own";
    Solid solid = solidOf(byAssimp);
    EXPECT_EQ(solid.edgesNotShared, 0u);
    EXPECT_EQ(solid.edgesOneWay, 0u);
    double ovalVolume = 4.0 / 3.0 * PI * 35 * 45 * 50;
    EXPECT_GT(solid.volume, ovalVolume) << "inside out, or not in millimetres";
    EXPECT_LT(solid.volume, 1.05 * ovalVolume);
    // z up, y to the back of the head: the knob on top, the nose towards -y.
    EXPECT_NEAR(solid.high[2] - solid.low[2], 108.0, 2.0);
    EXPECT_NEAR(solid.high[1] - solid.low[1], 98.0, 2.0);
    EXPECT_NEAR(solid.high[0] - solid.low[0], 70.0, 2.0);
    EXPECT_NEAR(solid.low[1], -53.0, 2.0) << "the nose";
    EXPECT_NEAR(solid.high[2], 58.0, 2.0) << "the knob";
}

// The viewer given a scan runs tomo2mesh itself and shows what it makes: a NIfTI file, a DICOM
// folder and one slice of it open on the same frame as the tool's own output file, with the tool's
// stage lines on the console and no file written anywhere.
TEST(ViewerOnScans, niftiDicomFolderAndOneSliceShowWhatTomo2meshMakes)
{
    Grid grid = gridOver({Vec3{-1, 0, 0}, Vec3{0, -1, 0}, Vec3{0, 0, 1}}, {2, 2, 2}, {-40, -50, -34}, {40, 50, 34});
    std::vector<double> values = quantised(grid, scanValues(grid, {{{0, 0, 0}, OVAL_RADII}}, -1000.0, 40.0));
    std::string scans = makeTempFolder();
    writeNifti(scans + "/oval.nii.gz", grid, values);
    writeDicomSeries(scans + "/slices", grid, values);
    ProgramRun tool = runTomo2mesh(scans, {"oval.nii.gz", "oval.dat"});
    ASSERT_EQ(tool.status, 0) << tool.err;
    std::string meshText = readTextFile(scans + "/oval.dat");
    std::filesystem::remove(scans + "/oval.dat");
    std::vector<std::string> before = filesIn(scans), slices = filesIn(scans + "/slices");
    ASSERT_FALSE(slices.empty());

    ViewerRun fromFile;
    std::string failure;
    ASSERT_TRUE(startViewer(fromFile, meshText, failure)) << failure;
    ASSERT_TRUE(settleViewer(fromFile));
    WindowImage expected = captureWindow(fromFile);
    stopViewer(fromFile);
    EXPECT_GT(measureMesh(expected).litPixels, 5000);

    for (std::string path : {scans + "/oval.nii.gz", scans + "/slices", scans + "/slices/" + slices[1]}) {
        ViewerRun viewer;
        LaunchOptions options;
        options.arguments = {path};
        ASSERT_TRUE(startViewerIn(viewer, makeTempFolder(), failure, options)) << path << ": " << failure;
        ASSERT_TRUE(settleViewer(viewer));
        EXPECT_TRUE(sameImage(captureWindow(viewer), expected)) << path;
        readViewerOutput(viewer);
        for (const char* stage : {"read", "surface", "write"})
            EXPECT_NE(viewer.errors.find(std::string("tomo2mesh: ") + stage), std::string::npos) << viewer.errors;
        EXPECT_TRUE(filesIn(viewer.folder).empty()) << path;
        stopViewer(viewer);
    }
    EXPECT_EQ(filesIn(scans), before);
    EXPECT_EQ(filesIn(scans + "/slices"), slices);
    std::filesystem::remove_all(scans);
}

pid_t childOf(pid_t parent)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
            continue;
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        char state;
        pid_t ppid = 0;
        fields >> state >> ppid;
        if (ppid == parent)
            return std::atoi(entry.path().filename().c_str());
    }
    return 0;
}

// Stopped while tomo2mesh works, the viewer stops the tool, waits for it and ends by the same
// signal: no process stays behind, and nothing is left in the temporary folder or beside the scan.
TEST(ViewerOnScans, aSignalDuringTheReconstructionStopsTheToolAndLeavesNothing)
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        Grid grid = gridOver(RAS_AXES, {1, 1, 1}, {-90, -90, -90}, {90, 90, 90});
        std::string scans = makeTempFolder(), temporary = makeTempFolder(), working = makeTempFolder();
        writeNifti(scans + "/big.nii", grid, scanValues(grid, {{{0, 0, 0}, {70, 80, 60}}}, 0.0, 100.0));
        setenv("TMPDIR", temporary.c_str(), 1);
        ViewerRun viewer;
        LaunchOptions options;
        options.arguments = {scans + "/big.nii"};
        ASSERT_TRUE(connectDriver(viewer));
        ASSERT_TRUE(launchViewer(viewer, working, options));
        unsetenv("TMPDIR");
        pid_t tool = 0;
        ASSERT_TRUE(waitUntil([&] { return (tool = childOf(viewer.pid)) > 0; })) << "tomo2mesh never started";
        kill(viewer.pid, signal);
        ASSERT_TRUE(waitForExit(viewer));
        EXPECT_EQ(viewer.signal, signal) << viewer.errors;
        EXPECT_NE(kill(tool, 0), 0) << "tomo2mesh " << tool << " still runs";
        EXPECT_TRUE(filesIn(temporary).empty());
        EXPECT_TRUE(filesIn(viewer.folder).empty());
        EXPECT_EQ(filesIn(scans), std::vector<std::string>{"big.nii"});
        stopViewer(viewer);
        std::filesystem::remove_all(scans);
        std::filesystem::remove_all(temporary);
    }
}

}  // namespace
