// The real meshview under abuse: no display, bad mesh files, a mesh file changed while it is read
// or one that never ends, closed standard descriptors, a console reader that leaves, a mesh file
// that is a FIFO or a folder, a window shrunk to nothing, keys pressed hundreds of times, extreme
// meshes and no font. A bad start ends with one line on
// standard error and status 1; anything else leaves the viewer running, to end on Escape with
// status 0 and nothing on standard error, where a sanitizer would report.
#include <gtest/gtest.h>
// Xlib defines macros such as None that gtest's headers also use as names.
#include <GL/glut.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "mesh/mesh.h"
#include "render/render.h"
#include "tests/support/fixtures.h"
#include "tests/support/gl_window.h"
#include "tests/support/mesh_image.h"
#include "tests/support/process_limits.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_files.h"
#include "tests/support/x_driver.h"

namespace {

// Sanitized builds start, draw and leak-check at exit several times slower.
const Deadline SLOW_DEADLINE{60000};

void expectEndsOnEscape(ViewerRun& run, const std::string& errors = "")
{
    ASSERT_TRUE(syncWithViewer(run, SLOW_DEADLINE)) << "the viewer stopped answering keys";
    pressKey(run, XK_Escape);
    ASSERT_TRUE(waitForExit(run, SLOW_DEADLINE)) << "the viewer did not end on Escape";
    EXPECT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, errors);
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

// A table of cases, each run against a viewer of its own, stopped after the case. Each row type
// has a name, which names the case.
template <typename Row>
class ViewerPerRow : public testing::TestWithParam<Row> {
protected:
    void TearDown() override { stopViewer(run); }
    ViewerRun run;
};

template <typename Row>
std::string rowName(const testing::TestParamInfo<Row>& info)
{
    return info.param.name;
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

class BadMeshFile : public ViewerPerRow<std::string> {};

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
    ASSERT_TRUE(parseMesh(RECTANGLE_MESH, MESH_FILE_NAME, viewState.mesh, error)) << error;
    initScene(640, 480, viewState.orthoView);
    const int SIZES[][2] = {{0, 0}, {640, 0}, {0, 480}, {1, 0}, {0, 1}, {1, 1}};
    for (bool ortho : {true, false})
        for (const auto& size : SIZES) {
            viewState.orthoView = ortho;
            reshapeView(size[0], size[1]);
            GLdouble projection[16];
            glGetDoublev(GL_PROJECTION_MATRIX, projection);
            for (GLdouble value : projection)
                EXPECT_TRUE(std::isfinite(value)) << size[0] << " by " << size[1] << ", ortho " << ortho;
            for (DrawMode mode : {DRAW_FACETED, DRAW_WIREFRAME}) {
                viewState.drawMode = mode;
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

// ---- Up and Down pressed together: the last key wins

struct KeyBurst {
    const char* name;
    bool fromFullScreen;
    std::vector<unsigned long> keys;
    bool endsFullScreen;  // or 640 by 480
};

const KeyBurst KEY_BURSTS[] = {
    {"up_down_up", false, {XK_Up, XK_Down, XK_Up}, true},
    {"down_up", false, {XK_Down, XK_Up}, true},
    {"up_down", false, {XK_Up, XK_Down}, false},
    {"up_down_up_down", false, {XK_Up, XK_Down, XK_Up, XK_Down}, false},
    {"f4_up", false, {XK_F4, XK_Up}, true},
    {"down_up_from_full_screen", true, {XK_Down, XK_Up}, true},
    {"down_up_down_from_full_screen", true, {XK_Down, XK_Up, XK_Down}, false},
    {"f4_up_from_full_screen", true, {XK_F4, XK_Up}, true},
};

void PrintTo(const KeyBurst& burst, std::ostream* out)
{
    *out << burst.name;
}

class KeyBurstTest : public ViewerPerRow<KeyBurst> {
protected:
    // Settles the viewer and says whether its window is full screen or 640 by 480. The server may
    // still be carrying out the viewer's last requests when it has settled, so the size is waited
    // for, then checked again once the viewer has handled more keys.
    void expectWindow(bool fullScreen, const std::string& after)
    {
        int width = 640, height = 480;
        if (fullScreen)
            screenSize(run, width, height);
        ASSERT_TRUE(settleViewer(run, SLOW_DEADLINE)) << after;
        EXPECT_TRUE(waitForWindowSize(run, width, height)) << after;
        ASSERT_TRUE(settleViewer(run, SLOW_DEADLINE)) << after;
        int shownWidth = 0, shownHeight = 0;
        windowSize(run, shownWidth, shownHeight);
        EXPECT_EQ(shownWidth, width) << after;
        EXPECT_EQ(shownHeight, height) << after;
    }
};

// All the keys reach the viewer together. Then the key of the other kind must still work, which
// it did not when freeglut took a 640 by 480 window for full screen.
TEST_P(KeyBurstTest, TheLastKeyDecidesAndTheNextStillWorks)
{
    std::string failure;
    ASSERT_TRUE(startViewer(run, RECTANGLE_MESH, failure)) << failure;
    if (GetParam().fromFullScreen) {
        pressKey(run, XK_Up);
        expectWindow(true, "Up");
    }
    pressKeys(run, GetParam().keys);
    expectWindow(GetParam().endsFullScreen, "the keys together");
    pressKey(run, GetParam().endsFullScreen ? XK_Down : XK_Up);
    expectWindow(!GetParam().endsFullScreen, "the next key");
}

INSTANTIATE_TEST_SUITE_P(Abuse, KeyBurstTest, testing::ValuesIn(KEY_BURSTS), rowName<KeyBurst>);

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

class ExtremeMeshTest : public ViewerPerRow<ExtremeMesh> {};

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

INSTANTIATE_TEST_SUITE_P(Abuse, ExtremeMeshTest, testing::ValuesIn(EXTREME_MESHES), rowName<ExtremeMesh>);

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

// A wall of side by side vertices, a fifth of a unit apart, facing the eye and split into
// 2 * (side - 1)^2 triangles. It is made here rather than kept in the repository: with 1001 a
// side, 2,000,000 triangles, it is about 40 MB of text.
std::string wallMesh(int side)
{
    std::string text;
    text.reserve(long(side) * side * 44);
    appendNumber(text, long(side) * side, '\n');
    for (int row = 0; row < side; ++row)
        for (int column = 0; column < side; ++column) {
            appendTenths(text, column * 2 - (side - 1), ' ');     // x
            appendNumber(text, (row + column) % 3, ' ');          // z
            appendTenths(text, row * 2 - (side - 1) / 2, '\n');   // y
        }
    const long CELLS = long(side - 1) * (side - 1);
    appendNumber(text, 2 * CELLS, '\n');
    for (int row = 0; row + 1 < side; ++row)
        for (int column = 0; column + 1 < side; ++column) {
            long corner = long(row) * side + column + 1;
            appendNumber(text, corner, ' ');
            appendNumber(text, corner + 1, ' ');
            appendNumber(text, corner + side, '\n');
            appendNumber(text, corner + 1, ' ');
            appendNumber(text, corner + side + 1, ' ');
            appendNumber(text, corner + side, '\n');
        }
    return text;
}

TEST_F(Running, AMeshOfTwoMillionTrianglesIsDrawnFacetedAndAsAWireframe)
{
    std::string failure;
    ASSERT_TRUE(startViewer(run, wallMesh(1001), failure, false)) << failure;
    WindowImage image;
    ASSERT_TRUE(waitForImage(run, showsPanel, image, SLOW_DEADLINE)) << "no first frame";
    pressKey(run, XK_F2);
    expectEndsOnEscape(run);
}

// ---- The mesh file changed while the viewer reads it

// Whether the process has path open or mapped.
bool holdsFile(pid_t pid, const std::string& path)
{
    std::string process = "/proc/" + std::to_string(pid);
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(process + "/fd", ignored))
        if (std::filesystem::read_symlink(entry.path(), ignored) == path)
            return true;
    return readTextFile(process + "/maps").find(path) != std::string::npos;
}

struct FileChange {
    const char* name;
    void (*change)(const std::string& path, const std::string& text);
    std::string (*changedText)(const std::string& text);  // what the file holds afterwards
};

void truncateToNothing(const std::string& path, const std::string&)
{
    truncate(path.c_str(), 0);
}

void cutToHalf(const std::string& path, const std::string& text)
{
    truncate(path.c_str(), static_cast<off_t>(text.size() / 2));
}

void rewriteInPlace(const std::string& path, const std::string&)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << RECTANGLE_MESH;
}

const FileChange FILE_CHANGES[] = {
    {"truncated_to_nothing", truncateToNothing, [](const std::string&) { return std::string(); }},
    {"cut_to_half", cutToHalf, [](const std::string& text) { return text.substr(0, text.size() / 2); }},
    {"rewritten_in_place", rewriteInPlace, [](const std::string&) { return std::string(RECTANGLE_MESH); }},
};

void PrintTo(const FileChange& change, std::ostream* out)
{
    *out << change.name;
}

class ChangedWhileRead : public ViewerPerRow<FileChange> {};

// Whether the viewer has ended or shows a frame, which it does only once the file is read.
bool viewerPastLoading(ViewerRun& run)
{
    if (!viewerRunning(run))
        return true;
    return (run.window || findViewerWindow(run, Deadline{0})) && showsPanel(captureWindow(run));
}

// Stops the viewer the moment it has the file open or mapped. The reading takes a few
// milliseconds, so this polls without sleeping; false if the viewer got past it unseen.
bool stopWhileItHoldsTheFile(ViewerRun& run, const std::string& path)
{
    auto end = std::chrono::steady_clock::now() + SLOW_DEADLINE;
    for (int poll = 1; std::chrono::steady_clock::now() < end; ++poll) {
        if (holdsFile(run.pid, path))
            return kill(run.pid, SIGSTOP) == 0;
        if (poll % 64 == 0 && viewerPastLoading(run))
            return false;
    }
    return false;
}

// The viewer is stopped while it reads the file, the file is changed, and the viewer goes on.
// It must then show the mesh as it was or as it is now, or refuse the file with a message, and
// never end on a signal (a mapped file cut short gave SIGBUS).
TEST_P(ChangedWhileRead, TheViewerShowsOneVersionOrSaysTheFileChanged)
{
    static const std::string TEXT = wallMesh(701);  // 20 MB
    const int ATTEMPTS = 5;
    std::string path;
    bool caught = false;
    for (int attempt = 0; attempt < ATTEMPTS && !caught; ++attempt) {
        stopViewer(run);
        run = ViewerRun();
        std::string folder = makeTempFolder();
        path = folder + "/" + MESH_FILE_NAME;
        std::ofstream(path, std::ios::binary) << TEXT;
        ASSERT_TRUE(launchViewer(run, folder));
        caught = stopWhileItHoldsTheFile(run, path);
    }
    ASSERT_TRUE(caught) << "the viewer was never seen reading the file";
    GetParam().change(path, TEXT);
    kill(run.pid, SIGCONT);

    ASSERT_TRUE(waitUntil([&] { return viewerPastLoading(run); }, SLOW_DEADLINE))
        << "the viewer neither ended nor drew a frame";
    if (viewerRunning(run)) {
        expectEndsOnEscape(run);
        return;
    }
    readViewerOutput(run);
    EXPECT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.exitCode, 1);
    const std::string CHANGED = "meshview: dataTest.dat: changed while it was read\n";
    Mesh mesh;
    std::string nowError;
    if (parseMesh(GetParam().changedText(TEXT), MESH_FILE_NAME, mesh, nowError))
        EXPECT_EQ(run.errors, CHANGED);
    else
        EXPECT_TRUE(run.errors == CHANGED || run.errors == "meshview: " + nowError + "\n") << run.errors;
}

INSTANTIATE_TEST_SUITE_P(Abuse, ChangedWhileRead, testing::ValuesIn(FILE_CHANGES), rowName<FileChange>);

// ---- Mesh files that never end or promise more than they hold

const char TOO_LONG[] =
    "meshview: dataTest.dat: holds more than 536870912 bytes (512 MiB), the most a mesh file may hold\n";

const size_t GIB = size_t(1) << 30;

struct HostileFile {
    const char* name;
    bool (*make)(const std::string& path);
    size_t addressSpaceCap;  // where the viewer's memory is capped; a sanitized build runs without
    std::string errors;
};

bool linkToZeros(const std::string& path)
{
    return symlink("/dev/zero", path.c_str()) == 0;
}

bool makePipe(const std::string& path)
{
    return mkfifo(path.c_str(), 0600) == 0;
}

bool writeOverTheLimit(const std::string& path)
{
    return writeSparseFile(path, "1\n0 0 0\n0\n", 536870913);
}

// 512 MiB, and a vertex count the file could hold if every vertex took six bytes: it takes none.
bool writeUnbackedCountAtTheLimit(const std::string& path)
{
    return writeSparseFile(path, "89478483\n", 536870912);
}

std::string zeroBytesShown()
{
    std::string shown = "'";
    for (int k = 0; k < 40; ++k)
        shown += "\\x00";
    return shown + "...'";
}

const HostileFile HOSTILE_FILES[] = {
    {"a_link_to_dev_zero", linkToZeros, 3 * GIB, TOO_LONG},
    {"a_pipe_that_never_ends", makePipe, 3 * GIB, TOO_LONG},
    {"a_file_over_the_limit", writeOverTheLimit, 0, TOO_LONG},
    {"a_count_the_file_does_not_back", writeUnbackedCountAtTheLimit, 7 * GIB / 4,
     "meshview: dataTest.dat:2: expected a real number for x of vertex 1, found " + zeroBytesShown() + "\n"},
};

void PrintTo(const HostileFile& file, std::ostream* out)
{
    *out << file.name;
}

// Writes to the pipe at path, once the viewer opens it, until the viewer closes it.
void feedForever(const std::string& path, const std::atomic<bool>& stop)
{
    int descriptor = -1;
    while (!stop && (descriptor = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (descriptor < 0)
        return;
    fcntl(descriptor, F_SETFL, 0);
    std::string lines;
    for (int k = 0; k < 32768; ++k)
        lines += "y\n";
    while (!stop && write(descriptor, lines.data(), lines.size()) > 0) {
    }
    close(descriptor);
}

class HostileMeshFile : public testing::TestWithParam<HostileFile> {
protected:
    void SetUp() override { signal(SIGPIPE, SIG_IGN); }
    void TearDown() override
    {
        stopViewer(run);
        stop = true;
        if (feeder.joinable())
            feeder.join();
    }
    ViewerRun run;
    std::atomic<bool> stop{false};
    std::thread feeder;
};

// Under a cap on its address space, memory that grew without bound ended the viewer on an
// uncaught std::bad_alloc; now reading stops at the limit, and records take memory only as the
// text gives them.
TEST_P(HostileMeshFile, IsRefusedInOneLineWithStatusOne)
{
    std::string folder = makeTempFolder();
    std::string path = folder + "/" + MESH_FILE_NAME;
    ASSERT_TRUE(GetParam().make(path));
    struct stat status {};
    if (lstat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode))
        feeder = std::thread(feedForever, path, std::cref(stop));
    LaunchOptions options;
    if (!addressSanitized())
        options.addressSpaceBytes = GetParam().addressSpaceCap;
    ASSERT_TRUE(launchViewer(run, folder, options));
    expectOneLineAndStatusOne(run);
    EXPECT_EQ(run.errors, GetParam().errors);
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Abuse, HostileMeshFile, testing::ValuesIn(HOSTILE_FILES), rowName<HostileFile>);

// ---- Standard descriptors closed at start

struct ClosedDescriptors {
    const char* name;
    std::vector<int> closed;
    bool badMesh;  // then the viewer ends at once with status 1
};

const ClosedDescriptors CLOSED_DESCRIPTORS[] = {
    {"standard_input", {0}, false},
    {"standard_output", {1}, false},
    {"standard_error", {2}, false},
    {"all_three", {0, 1, 2}, false},
    {"standard_error_and_a_bad_mesh", {2}, true},
    {"standard_output_and_a_bad_mesh", {1}, true},
};

void PrintTo(const ClosedDescriptors& c, std::ostream* out)
{
    *out << c.name;
}

class ClosedAtStart : public ViewerPerRow<ClosedDescriptors> {};

// Whatever the viewer opened first took a closed descriptor: "Teclaram: 5" went into the X
// connection and Escape then hung, and a load error did the same at exit.
TEST_P(ClosedAtStart, TheViewerRunsAndEndsAsWithThemOpen)
{
    LaunchOptions options;
    options.closedDescriptors = GetParam().closed;
    std::string failure;
    if (GetParam().badMesh) {
        std::string folder = makeTempFolder();
        std::ofstream(folder + "/" + MESH_FILE_NAME) << "2\n0 0 0\n1 x 1\n0\n";
        ASSERT_TRUE(launchViewer(run, folder, options));
        ASSERT_TRUE(waitForExit(run, SLOW_DEADLINE)) << "the viewer is still running";
        EXPECT_TRUE(run.exited) << "ended by signal " << run.signal;
        EXPECT_EQ(run.exitCode, 1);
        bool errorsShown = std::find(GetParam().closed.begin(), GetParam().closed.end(), 2) == GetParam().closed.end();
        EXPECT_EQ(run.errors, errorsShown ? "meshview: dataTest.dat:3: expected a real number for z of vertex 2, found 'x'\n" : "");
        return;
    }
    ASSERT_TRUE(startViewer(run, RECTANGLE_MESH, failure, true, options)) << failure;
    // F5 only writes its line; keys are handled in order, so Escape comes after that write.
    pressKey(run, XK_F5);
    pressKey(run, XK_Escape);
    ASSERT_TRUE(waitForExit(run, SLOW_DEADLINE)) << "the viewer did not end on Escape";
    EXPECT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.exitCode, 0);
    bool outputShown = std::find(GetParam().closed.begin(), GetParam().closed.end(), 1) == GetParam().closed.end();
    EXPECT_EQ(run.output, outputShown ? "Teclaram: 5\n" : "");
    EXPECT_EQ(run.errors, "");
}

INSTANTIATE_TEST_SUITE_P(Abuse, ClosedAtStart, testing::ValuesIn(CLOSED_DESCRIPTORS),
                         rowName<ClosedDescriptors>);

// ---- A console reader that leaves

struct LostReader {
    const char* name;
    bool firstLineRead;  // the reader takes the first key's line before it leaves, as head -1 does
};

const LostReader LOST_READERS[] = {
    {"before_any_line", false},
    {"after_the_first_line", true},
};

void PrintTo(const LostReader& r, std::ostream* out)
{
    *out << r.name;
}

class ConsoleReaderLeaves : public ViewerPerRow<LostReader> {};

// meshview | head -1: the next unbound key ended the viewer by SIGPIPE.
TEST_P(ConsoleReaderLeaves, TheViewerGoesOnAndEndsOnEscape)
{
    std::string failure;
    ASSERT_TRUE(startViewer(run, RECTANGLE_MESH, failure)) << failure;
    if (GetParam().firstLineRead) {
        pressKey(run, XK_F5);
        ASSERT_TRUE(waitForOutput(run, "Teclaram: 5\n"));
    }
    close(run.outputFd);
    run.outputFd = -1;
    // Keys are handled in order, so Escape comes after the lines that nobody reads.
    for (unsigned long key : {XK_F6, XK_F7, XK_Page_Up, XK_Escape})
        pressKey(run, key);
    ASSERT_TRUE(waitForExit(run, SLOW_DEADLINE)) << "the viewer did not end on Escape";
    EXPECT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, "");
}

INSTANTIATE_TEST_SUITE_P(Abuse, ConsoleReaderLeaves, testing::ValuesIn(LOST_READERS), rowName<LostReader>);

// ---- The mesh file a FIFO or a folder

struct FifoMesh {
    const char* name;
    const char* fileName;
    std::vector<std::string> arguments;
};

const FifoMesh FIFO_MESHES[] = {
    {"data_test_dat", MESH_FILE_NAME, {}},
    {"named_on_the_command_line", "head.fifo", {"head.fifo"}},
};

void PrintTo(const FifoMesh& f, std::ostream* out)
{
    *out << f.name;
}

class FifoMeshFile : public ViewerPerRow<FifoMesh> {};

// A FIFO with no writer held the viewer with no window and no word. Now it says that it waits,
// and shows the mesh that a program then writes into it.
TEST_P(FifoMeshFile, TheViewerSaysItWaitsAndShowsWhatIsWrittenLater)
{
    std::string folder = makeTempFolder();
    std::string path = folder + "/" + GetParam().fileName;
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    ASSERT_TRUE(connectDriver(run));
    LaunchOptions options;
    options.arguments = GetParam().arguments;
    ASSERT_TRUE(launchViewer(run, folder, options));
    std::string notice = std::string("meshview: ") + GetParam().fileName +
                         ": a FIFO: waiting for a program to write the mesh into it\n";
    EXPECT_TRUE(waitUntil([&] { readViewerOutput(run); return !run.errors.empty() || !viewerRunning(run); },
                          SLOW_DEADLINE));
    ASSERT_EQ(run.errors, notice);
    run.errors.clear();
    writeText(path, RECTANGLE_MESH);
    ASSERT_TRUE(findViewerWindow(run, SLOW_DEADLINE)) << viewerState(run);
    WindowImage image;
    EXPECT_TRUE(waitForImage(
        run, [](const WindowImage& shown) { return showsPanel(shown) && measureMesh(shown).litPixels > 1000; },
        image, SLOW_DEADLINE));
    expectEndsOnEscape(run);
}

INSTANTIATE_TEST_SUITE_P(Abuse, FifoMeshFile, testing::ValuesIn(FIFO_MESHES), rowName<FifoMesh>);

// Said "Is a directory" on Linux and "Permission denied" on Windows.
TEST_F(Running, ADataTestDatThatIsAFolderIsRefusedInOneLineWithStatusOne)
{
    std::string folder = makeTempFolder();
    ASSERT_EQ(mkdir((folder + "/" + MESH_FILE_NAME).c_str(), 0700), 0);
    ASSERT_TRUE(launchViewer(run, folder));
    expectOneLineAndStatusOne(run);
    EXPECT_EQ(run.errors, "meshview: dataTest.dat: is a folder, not a mesh file\n");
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
    // Said once, however many frames and pictures go without text.
    pressKey(run, XK_s);
    expectEndsOnEscape(run, "meshview: warning: no font for the caption and the help (Arial, or a sans-serif font "
                            "in its place): they show no text\n");
}

}  // namespace
