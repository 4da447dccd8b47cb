// meshview given a file on its command line, and worked with the mouse and the letter keys: the
// real binary on the test X server, driven through XTest, its window read back.
// Level: end to end. Scans given to the viewer are in tomo2mesh_test.cpp, beside the scan writers.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "tests/support/gl_window.h"
#include "tests/support/mesh_image.h"
#include "tests/support/process_limits.h"
#include "tests/support/program_run.h"
#include "tests/support/snapshots.h"
#include "tests/support/temp_files.h"
#include "tests/support/x_driver.h"

namespace {

// A flat 200 by 200 square lying level (records are x, z, y). Tilted 20 degrees back as the view
// starts, its underside shows: unlit, as the light is above. Tilted the other way, its lit top
// shows, and taller.
const char FLOOR_MESH[] =
    "4\n"
    "-100 -100 0\n"
    "100 -100 0\n"
    "100 100 0\n"
    "-100 100 0\n"
    "2\n"
    "1 2 3\n"
    "1 3 4\n";

using StlTriangle = std::array<std::array<float, 3>, 3>;

const float CORNER[8][3] = {{0, 0, 0}, {60, 0, 0}, {60, 60, 0}, {0, 60, 0}, {0, 0, 60}, {60, 0, 60}, {60, 60, 60}, {0, 60, 60}};
const int CUBE_FACES[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                               {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};

std::vector<StlTriangle> cubeTriangles()
{
    std::vector<StlTriangle> triangles;
    for (const auto& face : CUBE_FACES)
        triangles.push_back({{{CORNER[face[0]][0], CORNER[face[0]][1], CORNER[face[0]][2]},
                              {CORNER[face[1]][0], CORNER[face[1]][1], CORNER[face[1]][2]},
                              {CORNER[face[2]][0], CORNER[face[2]][1], CORNER[face[2]][2]}}});
    return triangles;
}

// Binary STL: 80 bytes of header, the count, then per triangle a normal, three corners and two
// bytes. count stands for the real number of triangles where it is not -1.
std::string binaryStl(const std::vector<StlTriangle>& triangles, long long count = -1)
{
    std::string bytes(80, ' ');
    uint32_t written = count >= 0 ? uint32_t(count) : uint32_t(triangles.size());
    bytes.append(reinterpret_cast<const char*>(&written), 4);
    for (const StlTriangle& triangle : triangles) {
        float numbers[12] = {};
        for (int v = 0; v < 3; ++v)
            for (int axis = 0; axis < 3; ++axis)
                numbers[3 + 3 * v + axis] = triangle[v][axis];
        bytes.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
        bytes.append(2, '\0');
    }
    return bytes;
}

std::string asciiStl(const std::vector<StlTriangle>& triangles)
{
    std::string text = "solid cube\n";
    for (const StlTriangle& triangle : triangles) {
        text += "facet normal 0 0 0\nouter loop\n";
        for (const auto& corner : triangle)
            text += "vertex " + std::to_string(corner[0]) + " " + std::to_string(corner[1]) + " " +
                    std::to_string(corner[2]) + "\n";
        text += "endloop\nendfacet\n";
    }
    return text + "endsolid cube\n";
}

// The cube with what a scanner's STL may hold besides: a triangle given twice, a corner written as
// -0, a triangle with two equal corners, and one whose corners lie on a line reaching ten times
// as far as the cube. meshconvert drops the last two and the point only they use, so the cube
// alone decides the placement.
std::vector<StlTriangle> awkwardCube()
{
    std::vector<StlTriangle> triangles = cubeTriangles();
    triangles.push_back(triangles[3]);
    triangles[0][0] = {-0.0f, 0.0f, -0.0f};
    triangles.push_back({{{0, 0, 0}, {60, 0, 0}, {60, 0, 0}}});
    triangles.push_back({{{0, 60, 0}, {600, 60, 0}, {300, 60, 0}}});
    return triangles;
}

bool samePixel(Rgb a, Rgb b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

// The mean brightness of the lit pixels above the caption panel.
double meanBrightness(const WindowImage& image)
{
    double total = 0.0;
    int count = 0;
    for (int y = 0; y < image.height * 7 / 8; ++y)
        for (int x = 0; x < image.width; ++x) {
            Rgb pixel = imagePixel(image, x, y);
            if (lit(pixel)) {
                total += pixel.r + pixel.g + pixel.b;
                ++count;
            }
        }
    return count ? total / count : 0.0;
}

class OneCommand : public ::testing::Test {
protected:
    void TearDown() override
    {
        stopViewer(run);
        stopViewer(other);
        std::filesystem::remove_all(files);
    }

    // The viewer in a folder of its own with no dataTest.dat, given arguments.
    void start(ViewerRun& viewer, const std::vector<std::string>& arguments)
    {
        std::string failure;
        LaunchOptions options;
        options.arguments = arguments;
        ASSERT_TRUE(startViewerIn(viewer, makeTempFolder(), failure, options)) << failure;
    }

    WindowImage settled(ViewerRun& viewer)
    {
        EXPECT_TRUE(settleViewer(viewer));
        return captureWindow(viewer);
    }

    // The first frame the viewer shows for meshText as its own dataTest.dat.
    WindowImage firstFrameOf(const std::string& meshText)
    {
        std::string failure;
        EXPECT_TRUE(startViewer(other, meshText, failure)) << failure;
        return settled(other);
    }

    std::string files = makeTempFolder();
    ViewerRun run, other;
};

TEST_F(OneCommand, AMeshFileOfAnyNameInAnotherFolderOpensAsDataTestDatDoes)
{
    writeText(files + "/rectangle.mesh", RECTANGLE_MESH);
    start(run, {files + "/rectangle.mesh"});
    WindowImage given = settled(run);
    EXPECT_TRUE(isFaceted(given));
    EXPECT_TRUE(sameImage(given, firstFrameOf(RECTANGLE_MESH)));
}

// A binary STL is read by the viewer itself, placed as meshconvert places it: the frame is the one
// of meshconvert's file to the pixel, as meshconvert writes every float as it was computed.
TEST_F(OneCommand, ABinaryStlIsReadInTheViewerAndShowsAsItsConvertedFileDoes)
{
    writeText(files + "/cube.stl", binaryStl(awkwardCube()));
    ProgramRun converted = runProgram(MESHCONVERT_BINARY, files, {"cube.stl", "cube.dat"});
    ASSERT_EQ(converted.status, 0) << converted.err;
    ASSERT_NE(converted.out.find("8 vertices, 12 triangles; dropped 2 degenerate and 1 duplicate"), std::string::npos)
        << converted.out;
    start(run, {files + "/cube.stl"});
    WindowImage given = settled(run);
    EXPECT_GT(measureMesh(given).litPixels, 2000);
    EXPECT_TRUE(sameImage(given, firstFrameOf(readTextFile(files + "/cube.dat"))));
    readViewerOutput(run);
    EXPECT_EQ(run.errors.find("meshconvert"), std::string::npos) << run.errors;
    EXPECT_EQ(filesIn(run.folder), std::vector<std::string>{});
    EXPECT_EQ(filesIn(files), (std::vector<std::string>{"cube.dat", "cube.stl"}));
}

// A text STL is read by the viewer itself too, its numbers as Assimp reads them.
TEST_F(OneCommand, ATextStlIsReadInTheViewerAndShowsAsTheBinaryOneDoes)
{
    writeText(files + "/cube.stl", asciiStl(cubeTriangles()));
    writeText(files + "/binary.stl", binaryStl(cubeTriangles()));
    start(run, {files + "/cube.stl"});
    start(other, {files + "/binary.stl"});
    EXPECT_TRUE(sameImage(settled(run), settled(other)));
    readViewerOutput(run);
    EXPECT_EQ(run.errors.find("meshconvert"), std::string::npos) << run.errors;
    EXPECT_EQ(filesIn(run.folder), std::vector<std::string>{});
    EXPECT_EQ(filesIn(files), (std::vector<std::string>{"binary.stl", "cube.stl"}));
}

struct Refusal {
    const char* name;
    const char* file;       // made in the test's folder; empty for none
    std::string contents;
    const char* argument;   // relative to the folder, or absolute
    const char* message;    // expected on standard error
};

void PrintTo(const Refusal& refusal, std::ostream* out)
{
    *out << refusal.name;
}

class Refused : public ::testing::TestWithParam<Refusal> {
protected:
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string folder = makeTempFolder();
};

// Without a display, so any window the viewer tried to open first would fail with another message.
TEST_P(Refused, BeforeAnyWindowWithTheFileAndTheReason)
{
    const Refusal& refusal = GetParam();
    if (*refusal.file)
        writeText(folder + "/" + refusal.file, refusal.contents);
    WithoutVariable noDisplay("DISPLAY");
    ProgramRun viewer = runProgram(MESHVIEW_BINARY, folder, {refusal.argument});
    EXPECT_EQ(viewer.status, 1);
    EXPECT_NE(viewer.err.find(refusal.message), std::string::npos) << viewer.err;
    EXPECT_EQ(viewer.err.find("display"), std::string::npos) << viewer.err;
    EXPECT_EQ(viewer.out, "");
}

const Refusal REFUSALS[] = {
    {"missing", "", "", "no-such.stl", "meshview: no-such.stl: cannot read: No such file or directory"},
    // Reading a process's own memory at offset 0 fails, for root too.
    {"unreadable", "", "", "/proc/self/mem", "meshview: /proc/self/mem: cannot read: Input/output error"},
    {"unknown format", "noise.xyz", std::string("\x01\x02\x03 not a mesh at all\xff\xfe", 24), "noise.xyz",
     "meshview: noise.xyz: meshconvert failed with exit status 1"},
    {"bad own format", "head.dat", "3\n0 0 0\n1 1 x\n2 2 2\n1\n1 2 3\n", "head.dat", "meshview: head.dat:3: expected a real number"},
    // Binary STL, read by the viewer itself.
    {"stl cut short", "cut.stl", binaryStl(cubeTriangles(), 13), "cut.stl",
     "meshview: cut.stl: not a whole binary STL: its header announces 13 triangles, which take 734 bytes, but the "
     "file has 684\n"},
    {"stl of header alone", "header.stl", binaryStl({}, 12), "header.stl",
     "meshview: header.stl: not a whole binary STL: its header announces 12 triangles, which take 684 bytes, but "
     "the file has 84\n"},
    // 50 times the count wraps round to 50 in 32 bits: one triangle's worth.
    {"stl count wrapping round", "wrap.stl", binaryStl({cubeTriangles()[0]}, (1LL << 31) + 1), "wrap.stl",
     "meshview: wrap.stl: not a whole binary STL: its header announces 2147483649 triangles, which take "
     "107374182534 bytes, but the file has 134\n"},
    {"stl without triangles", "empty.stl", binaryStl({}), "empty.stl",
     "meshview: empty.stl: no triangles: the binary STL's count is 0\n"},
    {"stl shorter than its header", "tiny.stl", std::string(40, ' '), "tiny.stl",
     "meshview: tiny.stl: not a binary STL: 40 bytes, fewer than the 84 of the header and triangle count\n"},
    {"stl with nan", "nan.stl", binaryStl({cubeTriangles()[0], {{{0, 0, 0}, {1, 0, 0}, {0, NAN, 0}}}}), "nan.stl",
     "meshview: nan.stl: triangle 2 of 2: corner 3 has a coordinate that is not a finite number\n"},
    {"stl with infinity", "inf.stl", binaryStl({{{{0, 0, 0}, {-INFINITY, 0, 0}, {0, 1, 0}}}}), "inf.stl",
     "meshview: inf.stl: triangle 1 of 1: corner 2 has a coordinate that is not a finite number\n"},
    {"stl of one flat triangle", "flat.stl", binaryStl({{{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}}}), "flat.stl",
     "meshview: flat.stl: no triangles: every triangle is degenerate\n"},
    // Its size is 0, yet it reads as a number.
    {"kernel file", "", "", "/proc/sys/kernel/pid_max",
     "meshview: /proc/sys/kernel/pid_max: a file the system makes up as it is read (its size is 0, yet it has text), "
     "as those of /proc and /sys are; not a mesh file\n"},
    // The viewer's format under an STL's name, broken: the message says what it was taken for.
    {"own format named stl", "head.stl", "3\n0 0 0\n1 1 x\n2 2 2\n1\n1 2 3\n", "head.stl",
     "meshview: head.stl:3: expected a real number"},
    {"own format named stl says so", "head.stl", "3\n0 0 0\n1 1 x\n2 2 2\n1\n1 2 3\n", "head.stl",
     "(read as meshview's own mesh format, as it starts with a vertex count)\n"},
};

INSTANTIATE_TEST_SUITE_P(OneCommand, Refused, ::testing::ValuesIn(REFUSALS),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == ' ')
                                     c = '_';
                             return name;
                         });

// Files taken for another kind than they are, by a name, a size or a first number: each is drawn
// (a snapshot, with no display) through the reader its content asks for.
struct Judged {
    const char* name;
    const char* file;
    std::string contents;
    const char* said;  // on standard error, "" for nothing in particular
};

void PrintTo(const Judged& judged, std::ostream* out)
{
    *out << judged.name;
}

const char TRIANGLE_OWN[] = "3\n0 0 0\n10 0 0\n0 10 0\n1\n1 2 3\n";
const char ASCII_TRIANGLE[] = "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                              "endloop\nendfacet\nendsolid t\n";

const Judged JUDGED[] = {
    {"own_format_named_stl", "head.stl", TRIANGLE_OWN, ""},
    {"own_format_after_600_blanks", "blanks.dat", std::string(600, ' ') + TRIANGLE_OWN, ""},
    {"ascii_stl_with_a_byte_order_mark", "bom.stl", std::string("\xEF\xBB\xBF") + ASCII_TRIANGLE,
     "3 vertices, 1 triangles"},
    {"ascii_stl_ending_in_a_zero_byte", "zero.stl", std::string(ASCII_TRIANGLE) + '\0', "3 vertices, 1 triangles"},
    // Assimp's RAW: nine numbers a triangle. Its first number is no vertex count.
    {"raw_opening_with_zeros", "tri.raw", "0 0 0 1 0 0 0 1 0\n", "3 vertices, 1 triangles"},
    // Sides of 1e-10: not flat, for the viewer as for meshconvert.
    {"stl_triangle_of_tiny_sides", "tiny.stl", binaryStl({{{{0, 0, 0}, {1e-10f, 0, 0}, {0, 1e-10f, 0}}}}), ""},
    {"obj_triangle_of_tiny_sides", "tiny.obj", "v 0 0 0\nv 1e-10 0 0\nv 0 1e-10 0\nf 1 2 3\n", ""},
};

class Judging : public ::testing::TestWithParam<Judged> {
protected:
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string folder = makeTempFolder();
};

TEST_P(Judging, TakesEachFileForWhatItHolds)
{
    const Judged& judged = GetParam();
    writeText(folder + "/" + judged.file, judged.contents);
    WithoutVariable noDisplay("DISPLAY");
    ProgramRun viewer = runProgram(MESHVIEW_BINARY, folder, {"--snapshot", "out.png", judged.file});
    EXPECT_EQ(viewer.status, 0) << viewer.err;
    EXPECT_NE(viewer.err.find(judged.said), std::string::npos) << viewer.err;
    Image picture;
    std::string error;
    EXPECT_TRUE(readPng(folder + "/out.png", picture, error)) << error;
}

INSTANTIATE_TEST_SUITE_P(OneCommand, Judging, ::testing::ValuesIn(JUDGED),
                         [](const ::testing::TestParamInfo<Judged>& info) { return info.param.name; });

// A binary STL's count sizes nothing before its triangles are seen: a sparse file of a gigabyte
// costs no room on disk, and no more than the viewer's 512 MiB of tables is ever taken. Under a
// cap on the address space, which tables sized from the count would pass.
struct SparseStl {
    const char* name;
    uint32_t count;
    const char* message;
};

void PrintTo(const SparseStl& stl, std::ostream* out)
{
    *out << stl.name;
}

const SparseStl SPARSE_STLS[] = {
    {"twenty_million_flat_triangles", 20000000, "meshview: zeros.stl: no triangles: every triangle is degenerate\n"},
    {"count_past_the_tables", 50000000,
     "meshview: zeros.stl: 50000000 triangles, more than meshview takes (44739242: its tables may hold 512 MiB)\n"},
};

class SparseStlFile : public ::testing::TestWithParam<SparseStl> {
protected:
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string folder = makeTempFolder();
};

TEST_P(SparseStlFile, IsRefusedWithinTheViewersMemory)
{
    if (addressSanitized())
        GTEST_SKIP() << "AddressSanitizer cannot run under a cap on the address space";
    const SparseStl& stl = GetParam();
    std::string header = binaryStl({}, stl.count);
    ASSERT_TRUE(writeSparseFile(folder + "/zeros.stl", header, 84 + 50 * size_t(stl.count)));
    WithoutVariable noDisplay("DISPLAY");
    ProgramRun viewer = runProgram("prlimit", folder, {"--as=1073741824", MESHVIEW_BINARY, "zeros.stl"});
    EXPECT_EQ(viewer.status, 1);
    EXPECT_EQ(viewer.err, stl.message);
}

INSTANTIATE_TEST_SUITE_P(OneCommand, SparseStlFile, ::testing::ValuesIn(SPARSE_STLS),
                         [](const ::testing::TestParamInfo<SparseStl>& info) { return info.param.name; });

TEST(CommandLine, HelpAndVersionNeedNoDisplayAndBadOptionsAreUsageErrors)
{
    WithoutVariable noDisplay("DISPLAY");
    std::string folder = makeTempFolder();
    ProgramRun help = runProgram(MESHVIEW_BINARY, folder, {"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* part : {"Usage: meshview [OPTIONS] [PATH]", "NIfTI", "DICOM", "STL", "--version", "-geometry",
                             "Left drag", "Wheel", "Escape"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    ProgramRun version = runProgram(MESHVIEW_BINARY, folder, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("meshview (meshview) ", 0), 0u) << version.out;
    for (std::vector<std::string> args : {std::vector<std::string>{"--bogus"}, {"a.stl", "b.stl"}, {"-display"}}) {
        ProgramRun bad = runProgram(MESHVIEW_BINARY, folder, args);
        EXPECT_EQ(bad.status, 2) << args[0];
        EXPECT_NE(bad.err.find("Usage: meshview"), std::string::npos) << bad.err;
    }
    EXPECT_TRUE(filesIn(folder).empty());
    std::filesystem::remove_all(folder);
}

TEST_F(OneCommand, GlutsOwnOptionsStillReachGlut)
{
    writeText(files + "/rectangle.mesh", RECTANGLE_MESH);
    start(run, {"-display", getenv("DISPLAY"), "-sync", files + "/rectangle.mesh"});
    EXPECT_TRUE(isFaceted(settled(run)));
}

// An option means what its key means: --wireframe at 2 degrees shows the frame F2 shows after the
// first frame, lit as the facets before it left the light.
TEST_F(OneCommand, TheWireframeOptionShowsWhatF2ShowsAfterTheFirstFrame)
{
    writeText(files + "/cube.stl", binaryStl(cubeTriangles()));
    start(run, {files + "/cube.stl"});
    EXPECT_TRUE(isFaceted(settled(run)));
    pressKey(run, XK_F2);
    WindowImage afterF2 = settled(run);
    start(other, {"--wireframe", "--angle", "2", files + "/cube.stl"});
    EXPECT_TRUE(sameImage(settled(other), afterF2));
}

class Mouse : public OneCommand {
protected:
    void SetUp() override
    {
        writeText(files + "/mesh.dat", RECTANGLE_MESH);
        start(run, {files + "/mesh.dat"});
        first = settled(run);
    }

    WindowImage first;
};

// The surface follows the pointer: a drag down rolls the square's near edge down and its far edge
// up, towards the light above it.
TEST_F(Mouse, ADragDownShowsTheLitTopOfALevelSquare)
{
    stopViewer(run);
    writeText(files + "/floor.dat", FLOOR_MESH);
    start(run, {files + "/floor.dat"});
    WindowImage below = settled(run);
    // 100 pixels down tilt it 50 degrees: from 20 degrees below level to 30 above.
    dragMouse(run, 1, 0, 100);
    WindowImage above = settled(run);
    MeshShape before = measureMesh(below), after = measureMesh(above);
    // The square turns about the middle of the turning axis, 80 pixels below the window's middle;
    // its far edge rises 200 sin(30) pixels above that, where its near edge rose 200 sin(20).
    EXPECT_NEAR(before.box.top, 320 - 200 * std::sin(20 * PI / 180), 2);
    EXPECT_NEAR(after.box.top, 320 - 200 * std::sin(30 * PI / 180), 2);
    EXPECT_GT(meanBrightness(above), 2.0 * meanBrightness(below));
    // Sideways stays as it was: a still frame does not turn the square on.
    EXPECT_NEAR(after.box.left, before.box.left, 2);
}

TEST_F(Mouse, TheWheelEnlargesAboutThePointerAndResetBringsBackTheFirstFrame)
{
    MeshShape before = measureMesh(first);
    turnWheel(run, 3);
    WindowImage zoomed = settled(run);
    MeshShape after = measureMesh(zoomed);
    // 1.15 a notch; the rectangle is centred across the view, so it grows about the middle.
    double widthBefore = before.box.right - before.box.left + 1, widthAfter = after.box.right - after.box.left + 1;
    EXPECT_NEAR(widthAfter / widthBefore, 1.15 * 1.15 * 1.15, 0.02);
    EXPECT_NEAR((after.box.left + after.box.right) / 2.0, 319.5, 2);
    // The caption panel neither moves nor scales, and stays whole over the enlarged mesh.
    for (int y = 420; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            ASSERT_TRUE(samePixel(imagePixel(zoomed, x, y), imagePixel(first, x, y))) << x << "," << y;
    turnWheel(run, -3);
    EXPECT_TRUE(sameImage(settled(run), first));

    // Zoomed in far and out again over a point off the middle, the rectangle's corner: the point
    // stays put, and the first frame comes back, however far out of the middle the zoom took it.
    Box corner = measureMesh(first).box;
    int offsetX = corner.left + 2 - 320, offsetY = corner.top + 2 - 240;
    turnWheel(run, 2, offsetX, offsetY);
    MeshShape nearCorner = measureMesh(settled(run));
    EXPECT_NEAR(nearCorner.box.left, corner.left, 2);
    EXPECT_NEAR(nearCorner.box.top, corner.top, 2);
    turnWheel(run, 12, offsetX, offsetY);
    turnWheel(run, -14, offsetX, offsetY);
    EXPECT_TRUE(sameImage(settled(run), first));
    turnWheel(run, 14);
    turnWheel(run, -14);
    EXPECT_TRUE(sameImage(settled(run), first));

    dragMouse(run, 3, 60, 40);
    MeshShape moved = measureMesh(settled(run));
    EXPECT_NEAR(moved.box.left - before.box.left, 60, 2);
    EXPECT_NEAR(moved.box.top - before.box.top, 40, 2);
    dragMouse(run, 1, 50, -30);
    turnWheel(run, 2);
    EXPECT_FALSE(sameImage(settled(run), first));
    pressKey(run, XK_r);
    EXPECT_TRUE(sameImage(settled(run), first));
}

TEST_F(Mouse, HelpShowsOverTheMeshLeavesTheCaptionAndGoesAgain)
{
    pressKey(run, XK_h);
    WindowImage help = settled(run);
    EXPECT_FALSE(sameImage(help, first));
    // The caption panel's rows are untouched.
    for (int y = 420; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            ASSERT_TRUE(samePixel(imagePixel(help, x, y), imagePixel(first, x, y))) << x << "," << y;
    // The box darkens the rectangle under it to less than half, with light text on it, and lets
    // it show through.
    Box box = measureMesh(first).box;
    Rgb inside = imagePixel(help, box.right - 5, box.top + 5), under = imagePixel(first, box.right - 5, box.top + 5);
    EXPECT_LT(2 * (inside.r + inside.g + inside.b), under.r + under.g + under.b);
    EXPECT_GT(inside.r + inside.g + inside.b, 60) << "the box hides the rectangle";
    pressKey(run, XK_h);
    EXPECT_TRUE(sameImage(settled(run), first));
    // In perspective, where the caption's own text falls outside the view, the help still shows.
    pressKey(run, XK_F4);
    WindowImage perspective = settled(run);
    pressKey(run, XK_h);
    EXPECT_GT(measureMesh(settled(run)).litPixels, measureMesh(perspective).litPixels);
}

// In a 320 by 240 window the help closes its lines up above the panel, and the head shows through
// its box.
TEST_F(OneCommand, HelpFitsASmallWindowAndLetsTheHeadShow)
{
    writeText(files + "/head.dat", shippedHead());
    start(run, {"--size", "320x240", files + "/head.dat"});
    WindowImage before = settled(run);
    pressKey(run, XK_h);
    WindowImage help = settled(run);
    int panelTop = 240 - 30, keyText = 0, keyTextOverPanel = 0, headThrough = 0;
    for (int y = 0; y < help.height; ++y)
        for (int x = 0; x < help.width; ++x) {
            Rgb pixel = imagePixel(help, x, y);
            bool yellow = pixel.r > 200 && pixel.g > 170 && pixel.b < 120;
            (y < panelTop ? keyText : keyTextOverPanel) += yellow;
            Rgb under = imagePixel(before, x, y);
            headThrough += y < panelTop && !yellow && pixel.r > pixel.g + 20 && under.r > under.g + 40;
        }
    EXPECT_GT(keyText, 100);
    EXPECT_EQ(keyTextOverPanel, 0);
    EXPECT_GT(headThrough, 3000) << "the box hides the head";
}

TEST_F(Mouse, APictureIsWhatTheWindowShowsUnderANewName)
{
    writeText(run.folder + "/meshview-0001.png", "not ours");
    pressKey(run, XK_h);
    WindowImage shown = settled(run);
    pressKey(run, XK_s);
    ASSERT_TRUE(waitForOutput(run, "Picture saved: "));
    std::string path = run.folder + "/meshview-0002.png";
    EXPECT_NE(run.output.find(path), std::string::npos) << run.output;
    Image saved;
    std::string error;
    ASSERT_TRUE(readPng(path, saved, error)) << error;
    ASSERT_EQ(saved.width, shown.width);
    ASSERT_EQ(saved.height, shown.height);
    for (int y = 0; y < saved.height; ++y)
        for (int x = 0; x < saved.width; ++x) {
            const unsigned char* pixel = &saved.rgb[(size_t(y) * saved.width + x) * 3];
            ASSERT_TRUE(samePixel(imagePixel(shown, x, y), Rgb{pixel[0], pixel[1], pixel[2]})) << x << "," << y;
        }
    EXPECT_EQ(readTextFile(run.folder + "/meshview-0001.png"), "not ours");
    // Saving changes nothing on the screen.
    EXPECT_TRUE(sameImage(settled(run), shown));
}

// Where the working folder takes no picture, or is the shipped head's (as make run starts the
// viewer in the source tree's data/), S saves into the pictures folder, here the home folder, and
// says where.
TEST_F(Mouse, APictureGoesToThePicturesFolderFromAFolderThatIsNotTheUsers)
{
    stopViewer(run);
    std::string home = makeTempFolder();
    ASSERT_EQ(setenv("HOME", home.c_str(), 1), 0);
    std::vector<std::string> before = filesIn(std::string(SOURCE_DIR) + "/data");
    int number = 0;
    // /proc takes no new files, whoever asks.
    for (std::string folder : {std::string("/proc"), std::string(SOURCE_DIR) + "/data"}) {
        std::string failure;
        LaunchOptions options;
        options.arguments = {files + "/mesh.dat"};
        ASSERT_TRUE(startViewerIn(run, folder, failure, options)) << failure;
        run.folder.clear();
        pressKey(run, XK_s);
        char name[32];
        std::snprintf(name, sizeof name, "/meshview-%04d.png", ++number);
        EXPECT_TRUE(waitForOutput(run, "Picture saved: " + home + name)) << run.output << run.errors;
        EXPECT_TRUE(syncWithViewer(run));
        expectEscapeEndsCleanly(run);
        stopViewer(run);
    }
    EXPECT_EQ(filesIn(home), (std::vector<std::string>{"meshview-0001.png", "meshview-0002.png"}));
    EXPECT_EQ(filesIn(std::string(SOURCE_DIR) + "/data"), before);
}

// Cut short by a real signal mid-write (SIGXFSZ, as the file passes the size the process may
// write), the S key's picture leaves no file: neither a part of the picture nor a temporary one.
TEST_F(Mouse, APictureCutShortBySignalLeavesNoFile)
{
    std::vector<std::string> before = filesIn(run.folder);
    struct rlimit small = {1024, 1024};
    ASSERT_EQ(prlimit(run.pid, RLIMIT_FSIZE, &small, nullptr), 0) << std::strerror(errno);
    pressKey(run, XK_s);
    ASSERT_TRUE(waitForExit(run));
    EXPECT_EQ(run.signal, SIGXFSZ);
    EXPECT_EQ(filesIn(run.folder), before);
}

// ---- The tools the viewer runs, when they are not there or misbehave.

class Tools : public ::testing::Test {
protected:
    void TearDown() override
    {
        std::filesystem::remove_all(viewer);
        std::filesystem::remove_all(work);
    }

    // A copy of meshview in a folder of its own, beside the tools given (shell scripts), so that
    // it runs those and not this build's.
    void placeViewer(const std::vector<std::pair<std::string, std::string>>& tools)
    {
        std::filesystem::copy_file(MESHVIEW_BINARY, viewer + "/meshview");
        for (const auto& [name, script] : tools) {
            writeText(viewer + "/" + name, "#!/bin/sh\n" + script);
            chmod((viewer + "/" + name).c_str(), 0755);
        }
        // A format the viewer never reads itself.
        writeText(work + "/model.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    }

    ProgramRun runViewer(const std::vector<std::string>& environment)
    {
        std::vector<std::string> command = {"-u", "DISPLAY"};
        command.insert(command.end(), environment.begin(), environment.end());
        command.insert(command.end(), {viewer + "/meshview", "model.off"});
        return runProgram("/usr/bin/env", work, command);
    }

    std::string viewer = makeTempFolder(), work = makeTempFolder();
};

// Without PATH a program found in the working folder would run as meshconvert.
TEST_F(Tools, WithoutPathTheWorkingFolderIsNotSearched)
{
    placeViewer({});
    writeText(work + "/meshconvert", "#!/bin/sh\ntouch ran\n");
    chmod((work + "/meshconvert").c_str(), 0755);
    ProgramRun run = runViewer({"-u", "PATH"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("meshview: model.off: not meshview's own format, so it is read through meshconvert, and "
                           "there is no meshconvert beside meshview or on PATH"),
              std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(work + "/ran"));
}

struct Misbehaviour {
    const char* name;
    const char* script;
    const char* message;
};

void PrintTo(const Misbehaviour& m, std::ostream* out)
{
    *out << m.name;
}

class MisbehavingTool : public Tools, public ::testing::WithParamInterface<Misbehaviour> {};

// The viewer waits a bounded time, stops the tool and says why. Each would have kept it waiting
// past the minute after which runProgram gives up (status 124).
TEST_P(MisbehavingTool, IsGivenUpOnInSeconds)
{
    placeViewer({{"meshconvert", GetParam().script}});
    ProgramRun run = runViewer({});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    std::string sleeper = readTextFile(work + "/sleeper");
    if (!sleeper.empty())
        kill(std::stoi(sleeper), SIGKILL);
}

const Misbehaviour MISBEHAVIOURS[] = {
    // Past the 512 MiB cut the viewer asks it to stop and closes the pipe: both are ignored.
    {"ignores_sigterm_and_sigpipe", "trap '' TERM PIPE\ndd if=/dev/zero bs=1M count=600 2>/dev/null\nexec sleep 600\n",
     "meshview: model.off: meshconvert wrote more than 512 MiB, more than the viewer takes; it did not stop and "
     "was killed after 3 s\n"},
    // It ends with a whole mesh written, but a process it left holds its output open.
    {"leaves_a_child_holding_its_output",
     "printf '3\\n0 0 0\\n1 0 0\\n0 1 0\\n1\\n1 2 3\\n'\nsleep 600 &\necho $! > sleeper\nexit 0\n",
     "meshview: model.off: meshconvert ended, but a process it started still holds its output; not waited for past "
     "3 s\n"},
    // It writes its mesh and keeps running.
    {"does_not_end", "printf '3\\n0 0 0\\n1 0 0\\n0 1 0\\n1\\n1 2 3\\n'\nexec 1>&-\ntrap '' TERM\nexec sleep 600\n",
     "meshview: model.off: meshconvert did not end once its output ended and was killed after 3 s\n"},
};

INSTANTIATE_TEST_SUITE_P(OneCommand, MisbehavingTool, ::testing::ValuesIn(MISBEHAVIOURS),
                         [](const ::testing::TestParamInfo<Misbehaviour>& info) { return info.param.name; });

}  // namespace
