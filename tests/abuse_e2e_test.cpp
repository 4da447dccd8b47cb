// The real meshview under abuse: no display, bad mesh files, a window shrunk to nothing, keys
// pressed hundreds of times, extreme meshes and no font. A bad start ends with one line on
// standard error and status 1; anything else leaves the viewer running, to end on Escape with
// status 0 and nothing on standard error, where a sanitizer would report.
#include <gtest/gtest.h>
// Xlib defines macros such as None that gtest's headers also use as names.
#include <GL/glut.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "mesh/mesh.h"
#include "render/render.h"
#include "tests/support/fixtures.h"
#include "tests/support/gl_window.h"
#include "tests/support/mesh_image.h"
#include "tests/support/x_driver.h"

namespace {

// Sanitized builds start, draw and leak-check at exit several times slower.
const Deadline SLOW_DEADLINE{60000};

void expectEndsOnEscape(ViewerRun& run)
{
    ASSERT_TRUE(syncWithViewer(run, SLOW_DEADLINE)) << "the viewer stopped answering keys";
    pressKey(run, XK_Escape);
    ASSERT_TRUE(waitForExit(run, SLOW_DEADLINE)) << "the viewer did not end on Escape";
    EXPECT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, "");
}

void expectOneLineAndStatusOne(ViewerRun& run)
{
    ASSERT_TRUE(waitForExit(run, SLOW_DEADLINE)) << "the viewer is still running";
    EXPECT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "");
    ASSERT_FALSE(run.errors.empty());
    EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << run.errors;
}

// ---- No display

class DisplayEnvironment : public testing::Test {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        saved = display ? display : "";
    }
    void TearDown() override
    {
        stopViewer(run);
        setenv("DISPLAY", saved.c_str(), 1);
    }
    ViewerRun run;
    std::string saved;
};

TEST_F(DisplayEnvironment, WithoutDisplayTheViewerSaysSoAndEndsWithStatusOne)
{
    unsetenv("DISPLAY");
    ASSERT_TRUE(launchViewer(run, makeTempFolder()));
    expectOneLineAndStatusOne(run);
    EXPECT_EQ(run.errors.rfind("meshview: no display: DISPLAY is not set", 0), 0u) << run.errors;
}

TEST_F(DisplayEnvironment, AnUnreachableDisplayIsNamed)
{
    setenv("DISPLAY", ":65000", 1);
    ASSERT_TRUE(launchViewer(run, makeTempFolder()));
    expectOneLineAndStatusOne(run);
    EXPECT_EQ(run.errors, "meshview: cannot open the X display ':65000'\n");
}

// ---- Missing and malformed dataTest.dat

// The loader's table of bad files, kept as the fuzzer's seeds, and no file at all.
std::vector<std::string> badMeshFiles()
{
    std::vector<std::string> paths{""};
    for (const auto& entry : std::filesystem::directory_iterator(SOURCE_DIR "/tests/fuzz/corpus"))
        if (entry.path().filename().string().rfind("bad-", 0) == 0)
            paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

class BadMeshFile : public testing::TestWithParam<std::string> {
protected:
    void TearDown() override { stopViewer(run); }
    ViewerRun run;
};

// The viewer ends before its event loop, so no frame is ever drawn from what was read, and its
// window goes with it.
TEST_P(BadMeshFile, IsReportedInOneLineAndTheViewerEndsWithStatusOne)
{
    std::string folder = makeTempFolder();
    std::string expected = "meshview: dataTest.dat: cannot open: No such file or directory\n";
    if (!GetParam().empty()) {
        std::string text = readTextFile(GetParam());
        std::ofstream(folder + "/" + MESH_FILE_NAME, std::ios::binary) << text;
        Mesh mesh;
        std::string error;
        ASSERT_FALSE(parseMesh(text, MESH_FILE_NAME, mesh, error));
        expected = "meshview: " + error + "\n";
    }
    ASSERT_TRUE(launchViewer(run, folder));
    expectOneLineAndStatusOne(run);
    EXPECT_EQ(run.errors, expected);
}

INSTANTIATE_TEST_SUITE_P(Abuse, BadMeshFile, testing::ValuesIn(badMeshFiles()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = std::filesystem::path(info.param).stem().string();
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name.empty() ? std::string("missing") : name;
                         });

// ---- A window shrunk to nothing

void resizeWindow(ViewerRun& run, int width, int height)
{
    XResizeWindow(run.display, run.window, width, height);
    XSync(run.display, False);
}

// For a failure message: whether the viewer still runs, its window's size and what it said.
std::string viewerState(ViewerRun& run)
{
    bool running = viewerRunning(run);
    readViewerOutput(run);
    int width = 0, height = 0;
    windowSize(run, width, height);
    return (running ? "the viewer runs" : "the viewer has ended (status " + std::to_string(run.exitCode) +
                                              ", signal " + std::to_string(run.signal) + ")") +
           ", its window is " + std::to_string(width) + " by " + std::to_string(height) + ", it wrote:\n" +
           run.errors;
}

class Running : public testing::Test {
protected:
    void start(const std::string& meshText)
    {
        std::string failure;
        ASSERT_TRUE(startViewer(run, meshText, failure)) << failure;
    }
    void TearDown() override { stopViewer(run); }
    ViewerRun run;
};

TEST_F(Running, AWindowOfOnePixelIsDrawnInBothProjectionsAndWhileTurning)
{
    start(RECTANGLE_MESH);
    resizeWindow(run, 1, 1);
    ASSERT_TRUE(waitForWindowSize(run, 1, 1));
    ASSERT_TRUE(settleViewer(run)) << viewerState(run);
    // F4 asks for a window one pixel smaller than that. Those requests change nothing the server
    // reports, so the viewer must be settled before the window is resized from here: one sent
    // late would undo that resize.
    for (unsigned long key : {XK_F4, XK_F2, XK_F4, XK_F1})
        pressKey(run, key);
    ASSERT_TRUE(settleViewer(run)) << viewerState(run);
    pressKey(run, XK_F3);
    ASSERT_TRUE(syncWithViewer(run)) << viewerState(run);
    resizeWindow(run, 1, 200);
    resizeWindow(run, 200, 1);
    ASSERT_TRUE(waitForWindowSize(run, 200, 1)) << viewerState(run);
    pressKey(run, XK_F3);
    ASSERT_TRUE(settleViewer(run)) << viewerState(run);
    resizeWindow(run, 640, 480);
    ASSERT_TRUE(waitForWindowSize(run, 640, 480)) << viewerState(run);
    // With the turning stopped, F1 asks for the frame to look at.
    pressKey(run, XK_F1);
    WindowImage image;
    EXPECT_TRUE(waitForImage(run, showsPanel, image)) << viewerState(run);
    expectEndsOnEscape(run);
}

// Reshape is called directly here, as no window system makes a window without height.
TEST(ReshapeToNothing, EverySizeDownToZeroGivesAFiniteProjectionAndAFrame)
{
    openTestWindow();
    std::string error;
    ASSERT_TRUE(parseMesh(RECTANGLE_MESH, MESH_FILE_NAME, shownMesh, error)) << error;
    initScene(640, 480, orthoView);
    const int SIZES[][2] = {{0, 0}, {640, 0}, {0, 480}, {1, 0}, {0, 1}, {1, 1}};
    for (int ortho : {1, 0})
        for (const auto& size : SIZES) {
            orthoView = ortho;
            reshapeView(size[0], size[1]);
            GLdouble projection[16];
            glGetDoublev(GL_PROJECTION_MATRIX, projection);
            for (GLdouble value : projection)
                EXPECT_TRUE(std::isfinite(value)) << size[0] << " by " << size[1] << ", ortho " << ortho;
            for (int mode : {DRAW_FACETED, DRAW_WIREFRAME}) {
                drawMode = mode;
                displayFrame();
            }
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }
}

// ---- Keys pressed hundreds of times

TEST_F(Running, F4SixHundredTimesInARow)
{
    start(RECTANGLE_MESH);
    for (int press = 0; press < 600; ++press)
        pressKey(run, XK_F4);
    ASSERT_TRUE(settleViewer(run, SLOW_DEADLINE));
    int width = 0, height = 0;
    windowSize(run, width, height);
    EXPECT_GE(width, 1);
    EXPECT_LT(width, 640);
    EXPECT_GE(height, 1);
    expectEndsOnEscape(run);
}

TEST_F(Running, ABurstOfAThousandLeftAndRightPresses)
{
    start(RECTANGLE_MESH);
    for (int press = 0; press < 1000; ++press)
        pressKey(run, press % 3 == 0 ? XK_Right : XK_Left);
    expectEndsOnEscape(run);
}

TEST_F(Running, F1F2AndF3ToggledHundredsOfTimesWhileTurning)
{
    start(RECTANGLE_MESH);
    pressKey(run, XK_F3);
    for (int round = 0; round < 300; ++round)
        for (unsigned long key : {XK_F2, XK_F3, XK_F1, XK_F3})
            pressKey(run, key);
    ASSERT_TRUE(syncWithViewer(run));
    // Still turning: the picture keeps changing.
    WindowImage first = captureWindow(run), later;
    EXPECT_TRUE(waitForImage(
        run, [&](const WindowImage& shown) { return !sameImage(shown, first); }, later));
    expectEndsOnEscape(run);
}

// ---- Extreme meshes

struct ExtremeMesh {
    const char* name;
    const char* text;
};

const ExtremeMesh EXTREME_MESHES[] = {
    {"no_triangles", "3\n0 0 0\n10 0 0\n0 0 10\n0\n"},
    {"no_vertices_and_no_triangles", "0\n0\n"},
    {"every_vertex_the_same_point", "3\n5 5 5\n5 5 5\n5 5 5\n3\n1 2 3\n3 2 1\n0 1 2\n"},
    {"coordinates_of_1e30", "3\n1e30 -1e30 1e30\n-1e30 1e30 -1e30\n1e30 1e30 -1e30\n2\n1 2 3\n0 1 2\n"},
    {"coordinates_at_the_float_limit",
     "3\n3.4e38 -3.4e38 3.4e38\n-3.4e38 3.4e38 -3.4e38\n3.4e38 1 -3.4e38\n2\n1 2 3\n0 1 2\n"},
    {"coordinates_of_1e_minus_30", "3\n1e-30 0 0\n0 1e-30 0\n0 0 1e-30\n1\n1 2 3\n"},
};

void PrintTo(const ExtremeMesh& mesh, std::ostream* out)
{
    *out << mesh.name;
}

class ExtremeMeshTest : public testing::TestWithParam<ExtremeMesh> {
protected:
    void TearDown() override { stopViewer(run); }
    ViewerRun run;
};

// Every way of drawing it: faceted, wireframe, perspective, turning.
void drawEveryWay(ViewerRun& run)
{
    for (unsigned long key : {XK_F2, XK_F4, XK_F1, XK_F4, XK_F3})
        pressKey(run, key);
    ASSERT_TRUE(syncWithViewer(run, SLOW_DEADLINE));
    pressKey(run, XK_F3);
}

TEST_P(ExtremeMeshTest, IsDrawnEveryWayAndTheViewerEndsOnEscape)
{
    std::string failure;
    ASSERT_TRUE(startViewer(run, GetParam().text, failure)) << failure;
    drawEveryWay(run);
    expectEndsOnEscape(run);
}

INSTANTIATE_TEST_SUITE_P(Abuse, ExtremeMeshTest, testing::ValuesIn(EXTREME_MESHES),
                         [](const testing::TestParamInfo<ExtremeMesh>& info) { return info.param.name; });

void appendNumber(std::string& text, long number, char after)
{
    appendInteger(text, number);
    text += after;
}

void appendTenths(std::string& text, long tenths, char after)
{
    appendReal(text, tenths / 10.0, 1);
    text += after;
}

// A wall of 1001 by 1001 vertices, 200 units across, facing the eye and split into 2,000,000
// triangles. It is made here rather than kept in the repository: about 40 MB of text.
std::string wallOfTwoMillionTriangles()
{
    const int SIDE = 1001;
    std::string text;
    text.reserve(48u << 20);
    appendNumber(text, long(SIDE) * SIDE, '\n');
    for (int row = 0; row < SIDE; ++row)
        for (int column = 0; column < SIDE; ++column) {
            appendTenths(text, column * 2 - 1000, ' ');   // x
            appendNumber(text, (row + column) % 3, ' ');  // z
            appendTenths(text, row * 2 - 500, '\n');      // y
        }
    const long CELLS = long(SIDE - 1) * (SIDE - 1);
    appendNumber(text, 2 * CELLS, '\n');
    for (int row = 0; row + 1 < SIDE; ++row)
        for (int column = 0; column + 1 < SIDE; ++column) {
            long corner = long(row) * SIDE + column + 1;
            appendNumber(text, corner, ' ');
            appendNumber(text, corner + 1, ' ');
            appendNumber(text, corner + SIDE, '\n');
            appendNumber(text, corner + 1, ' ');
            appendNumber(text, corner + SIDE + 1, ' ');
            appendNumber(text, corner + SIDE, '\n');
        }
    return text;
}

TEST_F(Running, AMeshOfTwoMillionTrianglesIsDrawnFacetedAndAsAWireframe)
{
    std::string failure;
    ASSERT_TRUE(startViewer(run, wallOfTwoMillionTriangles(), failure, false)) << failure;
    WindowImage image;
    ASSERT_TRUE(waitForImage(run, showsPanel, image, SLOW_DEADLINE)) << "no first frame";
    pressKey(run, XK_F2);
    expectEndsOnEscape(run);
}

// ---- No usable font

TEST_F(Running, WithoutAFontThePanelShowsWithoutText)
{
    ASSERT_EQ(setenv("FONTCONFIG_FILE", writeNoFontsConfig().c_str(), 1), 0);
    start(RECTANGLE_MESH);
    unsetenv("FONTCONFIG_FILE");
    ASSERT_TRUE(settleViewer(run));
    EXPECT_EQ(captionPixels(captureWindow(run)), 0);
    drawEveryWay(run);
    expectEndsOnEscape(run);
}

}  // namespace
