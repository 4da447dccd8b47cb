// The viewer's command line with meshes of every kind, through the real programs: names that look
// like options, standard input, the up axis the tools record, and the pictures they lead to.
// Level: end to end, the real binaries on real files; the pictures are drawn with no display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "surface/binary_stl.h"

#include "tests/support/fixtures.h"
#include "tests/support/phantoms.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_files.h"

namespace {

// A tetrahedron with its apex up the y axis, as OBJ text.
const char TETRAHEDRON_OBJ[] =
    "v -10 0 -10\nv 10 0 -10\nv 0 0 10\nv 0 25 0\n"
    "f 1 2 3\nf 1 4 2\nf 2 4 3\nf 3 4 1\n";

ProgramRun snapshot(const std::string& folder, const std::vector<std::string>& args)
{
    std::vector<std::string> command = {"-u", "DISPLAY", MESHVIEW_BINARY, "--snapshot", "picture.png"};
    command.insert(command.end(), args.begin(), args.end());
    return runProgram("/usr/bin/env", folder, command);
}

// The picture meshview draws of args, as bytes: one encoder, so one view gives one file.
std::string pictureOf(const std::string& folder, const std::vector<std::string>& args)
{
    ProgramRun run = snapshot(folder, args);
    EXPECT_EQ(run.status, 0) << run.err;
    return readTextFile(folder + "/picture.png");
}

struct DashName {
    const char* name;
    bool scan;
};

// Each name reaches the tool as a name, never as one of its options.
TEST(ViewerNames, ANameThatStartsWithADashIsAFileAfterTheDoubleDash)
{
    std::string folder = makeTempFolder();
    writeText(folder + "/plain.obj", TETRAHEDRON_OBJ);
    std::string plainMesh = pictureOf(folder, {"plain.obj"});
    std::string plainScan;
#ifdef TOMO2MESH_BINARY
    Grid grid = gridOver({Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}, {2, 2, 2}, {-30, -30, -30}, {30, 30, 30});
    std::vector<double> ball = scanValues(grid, {{{0, 0, 0}, {20, 22, 24}}}, 0.0, 100.0);
    writeNifti(folder + "/ball.nii", grid, ball);
    writeNifti(folder + "/-ball.nii", grid, ball);
    plainScan = pictureOf(folder, {"ball.nii"});
#endif
    const DashName NAMES[] = {{"-tet.obj", false}, {"--help", false}, {"-q", false}, {"-ball.nii", true}};
    for (const DashName& name : NAMES) {
        if (name.scan && plainScan.empty())
            continue;
        if (!name.scan)
            writeText(folder + "/" + name.name, TETRAHEDRON_OBJ);
        EXPECT_EQ(pictureOf(folder, {"--", name.name}), name.scan ? plainScan : plainMesh) << name.name;
    }
}

// The viewer's format through a pipe, as a tool writes it to standard output.
TEST(ViewerNames, ALoneDashReadsTheMeshFromStandardInput)
{
    std::string folder = makeTempFolder();
    writeText(folder + "/tet.obj", TETRAHEDRON_OBJ);
    std::string direct = pictureOf(folder, {"tet.obj"});
    ProgramRun piped = runProgram("/bin/sh", folder,
                                  {"-c", std::string("'") + MESHCONVERT_BINARY + "' -q tet.obj - | env -u DISPLAY '" +
                                             MESHVIEW_BINARY + "' --snapshot picture.png -"});
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(readTextFile(folder + "/picture.png"), direct);
    ProgramRun broken = runProgram("/bin/sh", folder,
                                   {"-c", std::string("echo 3 | env -u DISPLAY '") + MESHVIEW_BINARY +
                                              "' --snapshot picture.png -"});
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.err.rfind("meshview: -:", 0), 0u) << broken.err;
}

// No font: the pictures are drawn all the same, their caption blank, and that is said once.
TEST(Font, NoneToBeFoundIsSaidOnce)
{
    std::string folder = makeTempFolder();
    writeText(folder + "/tet.obj", TETRAHEDRON_OBJ);
    const std::string config = "FONTCONFIG_FILE=" + writeNoFontsConfig();
    ProgramRun run = runProgram("/usr/bin/env", folder,
                                {"-u", "DISPLAY", config, MESHVIEW_BINARY, "--snapshot", "a.png", "--turntable",
                                 "t.gif", "--frames", "2", "tet.obj"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string warning = "meshview: warning: no font for the caption and the help";
    size_t first = run.err.find(warning);
    EXPECT_NE(first, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(warning, first + 1), std::string::npos) << run.err;
    EXPECT_EQ(snapshot(folder, {"tet.obj"}).err.find(warning), std::string::npos);
}

struct SizeCase {
    std::vector<std::string> args;
    int status, width, height;
};

// -geometry sets the size as --size does, the later of the two winning; what it cannot honour is
// refused.
TEST(Geometry, SetsTheSizeAsSizeDoesAndTheLaterWins)
{
    std::string folder = makeTempFolder();
    writeText(folder + "/tet.obj", TETRAHEDRON_OBJ);
    const SizeCase CASES[] = {
        {{"-geometry", "320x240+10+20"}, 0, 320, 240},
        {{"-geometry", "+10+20"}, 0, 640, 480},
        {{"--size", "200x100", "-geometry", "320x240"}, 0, 320, 240},
        {{"-geometry", "320x240", "--size", "200x100"}, 0, 200, 100},
        {{"-geometry", "320x240-10-20"}, 2, 0, 0},
        {{"-geometry", "320"}, 2, 0, 0},
        {{"-geometry", "0x240"}, 2, 0, 0},
        {{"-geometry", "+10"}, 2, 0, 0},
    };
    for (const SizeCase& c : CASES) {
        std::remove((folder + "/picture.png").c_str());
        std::vector<std::string> args = c.args;
        args.push_back("tet.obj");
        ProgramRun run = snapshot(folder, args);
        EXPECT_EQ(run.status, c.status) << c.args[1] << run.err;
        Image image;
        std::string error;
        if (c.status != 0) {
            EXPECT_NE(run.err.find("-geometry expects WxH+X+Y"), std::string::npos) << run.err;
            EXPECT_FALSE(readPng(folder + "/picture.png", image, error));
            continue;
        }
        ASSERT_TRUE(readPng(folder + "/picture.png", image, error)) << error;
        EXPECT_EQ(image.width, c.width) << c.args[1];
        EXPECT_EQ(image.height, c.height) << c.args[1];
    }
}

// The share of pixels that differ by more than tolerance in a channel between two pictures of one
// size; 1 when the sizes differ.
double differingShare(const std::string& pngA, const std::string& pngB, int tolerance = 0)
{
    std::string folder = makeTempFolder();
    writeText(folder + "/a.png", pngA);
    writeText(folder + "/b.png", pngB);
    Image a, b;
    std::string error;
    if (!readPng(folder + "/a.png", a, error) || !readPng(folder + "/b.png", b, error) || a.width != b.width ||
        a.height != b.height)
        return 1.0;
    size_t differing = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3)
        for (size_t c = i; c < i + 3; ++c)
            if (std::abs(a.rgb[c] - b.rgb[c]) > tolerance) {
                ++differing;
                break;
            }
    return double(differing) / (a.rgb.size() / 3);
}

// The file without its up record, as another program would have written the same triangles.
std::string withoutRecord(const std::string& bytes)
{
    std::string copy = bytes;
    for (const char* record : {"# meshview up +z\n", "comment meshview up +z\n"}) {
        size_t at = copy.find(record);
        if (at != std::string::npos)
            copy.erase(at, std::string(record).size());
    }
    size_t at = copy.find("meshview up +z");
    if (at != std::string::npos && at < 80)
        copy.replace(at, 14, std::string(14, ' '));
    return copy;
}

// What the tools write for printers (z up) opens upright, as the model they read; the same
// triangles without the record open as before, and --up says what the record would have.
TEST(UpAxis, ThePrintedFormatsOpenUprightByTheirRecordOrByUp)
{
    std::string folder = makeTempFolder();
    writeText(folder + "/tet.obj", TETRAHEDRON_OBJ);
    std::string upright = pictureOf(folder, {"tet.obj"});
    for (const char* name : {"tet.stl", "tet.ply", "tet.obj"}) {
        std::string output = std::string("out-") + name;
        ProgramRun written = runProgram(MESHCONVERT_BINARY, folder, {"-q", "tet.obj", output});
        ASSERT_EQ(written.status, 0) << written.err;
        EXPECT_EQ(pictureOf(folder, {output}), upright) << output;
        writeText(folder + "/bare-" + output, withoutRecord(readTextFile(folder + "/" + output)));
        ASSERT_NE(readTextFile(folder + "/bare-" + output), readTextFile(folder + "/" + output)) << output;
        std::string lying = pictureOf(folder, {"bare-" + output});
        EXPECT_GT(differingShare(lying, upright), 0.01) << output << " without its record is turned all the same";
        EXPECT_EQ(pictureOf(folder, {"--up", "z", "bare-" + output}), upright) << output;
        EXPECT_EQ(pictureOf(folder, {"--up=+z", "--face", "-y", "bare-" + output}), upright) << output;
        EXPECT_EQ(pictureOf(folder, {"--up", "y", output}), lying) << output << ": --up y keeps the file as it is";
    }
}

// A mesh of the viewer's own format is turned as meshconvert turns one, and placed again.
TEST(UpAxis, TheViewersOwnFormatTurnsAsMeshconvertTurnsItsModel)
{
    std::string folder = makeTempFolder();
    writeText(folder + "/tet.obj", TETRAHEDRON_OBJ);
    for (std::vector<std::string> axes : {std::vector<std::string>{"--up", "x"}, {"--up", "-z", "--face", "x"}}) {
        ASSERT_EQ(runProgram(MESHCONVERT_BINARY, folder, {"-q", "tet.obj", "tet.dat"}).status, 0);
        std::vector<std::string> convert = axes;
        for (const char* name : {"tet.obj", "turned.dat"})
            convert.push_back(name);
        ASSERT_EQ(runProgram(MESHCONVERT_BINARY, folder, convert).status, 0);
        std::vector<std::string> view = axes;
        view.push_back("tet.dat");
        EXPECT_LT(differingShare(pictureOf(folder, view), pictureOf(folder, {"turned.dat"})), 0.002) << axes[1];
    }
}

struct AxisUsage {
    std::vector<std::string> args;
    const char* message;
};

TEST(UpAxis, BadAxesAreUsageErrorsBeforeAnyWork)
{
    std::string folder = makeTempFolder();
    const AxisUsage CASES[] = {
        {{"--up", "w", "missing.stl"}, "--up expects an axis: +x, -x, +y, -y, +z or -z"},
        {{"--face", "+", "missing.stl"}, "--face expects an axis"},
        {{"--up", "z", "--face", "-z", "missing.stl"}, "--up and --face expect two different axes, found +z and -z"},
        {{"--up", "x", "missing.stl"}, "missing.stl"},
    };
    for (const AxisUsage& c : CASES) {
        ProgramRun run = snapshot(folder, c.args);
        EXPECT_EQ(run.status, c.args[1] == "x" ? 1 : 2) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{});
}

// The longest side of a binary STL's box, and the shortest.
void stlExtent(const std::string& path, double& longest, double& shortest)
{
    surface::Surface surface;
    std::string error;
    ASSERT_TRUE(surface::readBinaryStl(path, surface, error)) << error;
    double low[3] = {1e30, 1e30, 1e30}, high[3] = {-1e30, -1e30, -1e30};
    for (const surface::Point& p : surface.points) {
        const double v[3] = {p.x, p.y, p.z};
        for (int axis = 0; axis < 3; ++axis)
            low[axis] = std::min(low[axis], v[axis]), high[axis] = std::max(high[axis], v[axis]);
    }
    longest = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
    shortest = std::min({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
}

// STL, PLY and OBJ hold millimetres unless --fit asks for the view's placement.
TEST(Millimetres, ThePrintedFormatsKeepTheModelsSizeUnlessFitted)
{
    std::string folder = makeTempFolder();
    writeText(folder + "/tet.obj", TETRAHEDRON_OBJ);
    double longest = 0, shortest = 0;
    ASSERT_EQ(runProgram(MESHCONVERT_BINARY, folder, {"-q", "tet.obj", "mm.stl"}).status, 0);
    stlExtent(folder + "/mm.stl", longest, shortest);
    EXPECT_NEAR(longest, 25.0, 1e-4);
    EXPECT_NEAR(shortest, 20.0, 1e-4);
    ASSERT_EQ(runProgram(MESHCONVERT_BINARY, folder, {"-q", "--fit", "tet.obj", "fit.stl"}).status, 0);
    stlExtent(folder + "/fit.stl", longest, shortest);
    EXPECT_GT(longest, 100.0);
    ProgramRun both = runProgram(MESHCONVERT_BINARY, folder, {"--keep", "--fit", "tet.obj", "x.stl"});
    EXPECT_EQ(both.status, 2);
    EXPECT_NE(both.err.find("--keep and --fit"), std::string::npos) << both.err;
#ifdef TOMO2MESH_BINARY
    // A tall ellipsoid, 40 by 44 by 60 mm, comes out at its size, and upright in the viewer.
    Grid grid = gridOver({Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}, {1, 1, 1}, {-26, -26, -36}, {26, 26, 36});
    writeNifti(folder + "/tall.nii", grid, scanValues(grid, {{{0, 0, 0}, {20, 22, 30}}}, 0.0, 100.0));
    for (const char* output : {"tall.stl", "tall.dat"}) {
        ProgramRun run = runProgram(TOMO2MESH_BINARY, folder, {"-q", "tall.nii", output});
        ASSERT_EQ(run.status, 0) << run.err;
    }
    stlExtent(folder + "/tall.stl", longest, shortest);
    EXPECT_NEAR(longest, 60.0, 2.0);
    EXPECT_NEAR(shortest, 40.0, 2.0);
    // The two decimals of each file round different lengths, which shades a facet a little apart.
    std::string fromStl = pictureOf(folder, {"tall.stl"}), fromText = pictureOf(folder, {"tall.dat"});
    EXPECT_LT(differingShare(fromStl, fromText, 16), 0.01);
    EXPECT_GT(differingShare(fromStl, pictureOf(folder, {"--up", "y", "tall.stl"}), 16), 0.05);
#endif
}

}  // namespace
