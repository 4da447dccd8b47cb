// meshview.exe, the Windows build, under Wine on the test X server, driven from outside as the
// Linux end-to-end tests drive meshview: its window, its first frame, its caption measured against
// GDI's own widths, its keys and how it ends. make test-windows builds the .exe and runs this
// program on an X server of its own.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "mesh/mesh.h"
#include "picture/picture.h"
#include "tests/support/mesh_image.h"
#include "tests/support/program_run.h"
#include "tests/support/snapshots.h"
#include "tests/support/temp_files.h"
#include "tests/support/x_driver.h"

namespace {

const std::string MESHVIEW_EXE = std::string(WINDOWS_BUILD_DIR) + "/meshview.exe";
const std::string CHAR_WIDTHS_EXE = std::string(WINDOWS_BUILD_DIR) + "/char_widths.exe";
const std::string HEAD_FILE = std::string(SOURCE_DIR) + "/data/dataTest.dat";
const std::string WINDOWS_ZIP = WINDOWS_ZIP_FILE;
const std::string WINDOWS_INSTALLER = WINDOWS_INSTALLER_FILE;
// What the installer holds, as make windows-installer staged it.
const std::string INSTALLER_STAGE = std::string(WINDOWS_BUILD_DIR) + "/packaging/installer/stage";

// The caption's two lines, Windows-1252 bytes.
const char LINE_1[] = "         Reconstru\xE7\xE3o 3D de cabe\xE7" "a a partir de uma tomografia.";
const char LINE_2[] = "   [F1] Facetas  [F2] Arame  [F3] Rotaciona/P\xE1ra  [F4] Perspectiva";

// Both lines start at eye x -150 of the 320 units across the 640 pixels.
const int LINE_LEFT = 20;
// The rows of each line's glyphs, and its baseline: the lowest row of a letter that does not
// descend. Line 1 stands on eye y -100 and line 2 on -113, of the 240 units down the 480 rows.
struct LineRows {
    int top, bottom, baseline;
};
const LineRows LINE_1_ROWS = {410, 446, 439};
const LineRows LINE_2_ROWS = {447, 477, 465};

// Within a word the glyphs' ink stands at most 3 columns apart; a space (6 pixels) parts words.
const int WORD_GAP = 5;

// The Wine prefix of the run, made by WinePrefix.
std::string winePrefix;

// The face GDI chose for the caption's font and its widths, from char_widths.exe.
std::string gdiFace;
int gdiWidths[256];

// Runs a shell command; false if it fails. Its standard output is added to output.
bool runCommand(const std::string& command, std::string& output)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    return pclose(pipe) == 0;
}

bool readGdiWidths(const std::string& output)
{
    std::istringstream lines(output);
    if (!std::getline(lines, gdiFace))
        return false;
    gdiFace.erase(gdiFace.find_last_not_of('\r') + 1);
    for (int& width : gdiWidths)
        if (!(lines >> width))
            return false;
    return true;
}

// One Wine prefix for the whole run: making one takes a quarter of a minute.
class WinePrefix : public testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(MESHVIEW_EXE)) << MESHVIEW_EXE << " is missing (make windows)";
        folder = makeTempFolder();
        winePrefix = folder + "/prefix";
        setenv("WINEPREFIX", winePrefix.c_str(), 1);
        // Wine's own messages would mix with the viewer's on its error output.
        setenv("WINEDEBUG", "-all", 1);
        // No offer to install Mono or Gecko, which nothing here uses; and the installer's Start
        // menu entry and file types stay in the prefix, out of the desktop's menus in $HOME.
        setenv("WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d", 1);
        // Wine takes its ANSI code page from the locale: Windows-1252 for this one.
        setenv("LC_ALL", "C.UTF-8", 1);
        std::string log;
        ASSERT_TRUE(runCommand("env -u DISPLAY wineboot -i 2>&1 && wineserver -w", log))
            << "cannot make a Wine prefix: " << log;
        std::string output;
        ASSERT_TRUE(runCommand("wine '" + CHAR_WIDTHS_EXE + "' Arial 22", output)) << output;
        ASSERT_TRUE(readGdiWidths(output)) << "char_widths.exe wrote: " << output;
        ASSERT_EQ(gdiFace, "Liberation Sans")
            << "Wine's Arial should be Liberation Sans, which has Arial's widths (fonts-liberation2)";
        setViewerCommand({"wine", MESHVIEW_EXE}, true);
    }

    void TearDown() override
    {
        std::string ignored;
        runCommand("wineserver -k 2>&1", ignored);
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

private:
    std::string folder;
};

int widthOf(const char* line, size_t from, size_t to)
{
    int total = 0;
    for (size_t i = from; i < to; ++i)
        total += gdiWidths[static_cast<unsigned char>(line[i])];
    return total;
}

// Where the cell of byte index of the line starts: the glyphs before it have moved the raster
// position on by their widths.
int cellLeft(const char* line, size_t index)
{
    return LINE_LEFT + widthOf(line, 0, index);
}

// The first column of each word of a line's ink.
std::vector<int> wordStarts(const WindowImage& image, const LineRows& rows)
{
    std::vector<int> starts;
    int lastInk = -WORD_GAP - 1;
    for (int x = 0; x < image.width; ++x) {
        bool ink = false;
        for (int y = rows.top; y <= rows.bottom && !ink; ++y)
            ink = captionColour(imagePixel(image, x, y));
        if (!ink)
            continue;
        if (x - lastInk > WORD_GAP)
            starts.push_back(x);
        lastInk = x;
    }
    return starts;
}

// The highest and lowest row of ink in the cell of byte index of the line; top > bottom if none.
struct InkRows {
    int top, bottom;
};

InkRows cellInk(const WindowImage& image, const char* line, const LineRows& rows, size_t index)
{
    InkRows ink{rows.bottom + 1, rows.top - 1};
    for (int x = cellLeft(line, index); x < cellLeft(line, index + 1); ++x)
        for (int y = rows.top; y <= rows.bottom; ++y)
            if (captionColour(imagePixel(image, x, y))) {
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

size_t indexOf(const char* line, const char* part, size_t from = 0)
{
    const char* found = std::strstr(line + from, part);
    return found ? static_cast<size_t>(found - line) : std::string::npos;
}

bool showsCaption(const WindowImage& image)
{
    return showsPanel(image) && captionPixels(image) > 500;
}

class WineViewer : public testing::Test {
protected:
    void TearDown() override { stopViewer(run); }

    void start(const std::string& mesh)
    {
        std::string failure;
        ASSERT_TRUE(startViewer(run, mesh, failure)) << failure;
    }

    WindowImage captionFrame()
    {
        WindowImage image;
        EXPECT_TRUE(waitForImage(run, showsCaption, image)) << captionPixels(image) << " caption pixels";
        return image;
    }

    // Wine gives keys only to the window it has made active.
    void activate()
    {
        clickWindow(run);
        ASSERT_TRUE(syncWithViewer(run)) << "the viewer does not answer keys";
    }

    ViewerRun run;
};

// Wine moves the window by its frame, which freeglut for Windows reckons in and no window manager
// draws here, so its place is not the screen's origin.
TEST_F(WineViewer, WindowHasTheTitleAndSizeAndTheFirstFrameItsRectanglePanelAndCaption)
{
    ASSERT_NO_FATAL_FAILURE(start(RECTANGLE_MESH));
    int width = 0, height = 0;
    windowSize(run, width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(windowProperty(run, "_NET_WM_NAME", "UTF8_STRING"), VIEWER_TITLE_UTF8);
    EXPECT_EQ(windowProperty(run, "WM_NAME", "STRING"), VIEWER_TITLE_LATIN1);

    WindowImage image = captionFrame();
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 480);
    Box expected = expectedBox(0.0, true, 640, 480);
    expectBoxNear(measureMesh(image).box, expected, 1);
    for (int y = expected.top + 1; y < expected.bottom; ++y)
        for (int x = expected.left + 1; x < expected.right; ++x) {
            Rgb pixel = imagePixel(image, x, y);
            ASSERT_TRUE(lit(pixel) && pixel.r >= pixel.g && pixel.r >= pixel.b) << x << "," << y;
        }
    expectCaptionPanel(image);
    for (int y = 0; y < LINE_1_ROWS.top; ++y)
        for (int x = 0; x < image.width; ++x)
            ASSERT_FALSE(captionColour(imagePixel(image, x, y))) << "caption colour at " << x << "," << y;
}

// The shipped head is big enough to be read in two sections at once, on two threads.
TEST_F(WineViewer, HeadFillsWhereItsVerticesProjectAboveThePanel)
{
    Mesh head;
    std::string error;
    ASSERT_TRUE(readMeshFile(HEAD_FILE.c_str(), head, error)) << error;
    ASSERT_NO_FATAL_FAILURE(start(readTextFile(HEAD_FILE)));
    WindowImage image = captionFrame();
    MeshShape shape = measureMesh(image);

    // Wine may have the first frame drawn again, each time 2 degrees further on.
    MeshVertex centre = meshCentre(head);
    int bestError = 1 << 30;
    Box best{};
    for (double angle : {0.0, 2.0, 4.0}) {
        double left = 1e9, right = -1e9, top = 1e9;
        for (const MeshVertex& v : meshVertices(head)) {
            Point p = projectPoint(v.x - centre.x, v.y, v.z - centre.z, angle, true, 640, 480);
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            top = std::min(top, p.y);
        }
        Box box{static_cast<int>(std::ceil(left - 0.5)), static_cast<int>(std::ceil(top - 0.5)),
                static_cast<int>(std::floor(right - 0.5)), 0};
        int boxError = std::max({std::abs(box.left - shape.box.left), std::abs(box.right - shape.box.right),
                                 std::abs(box.top - shape.box.top)});
        if (boxError < bestError) {
            bestError = boxError;
            best = box;
        }
    }
    EXPECT_LE(bestError, 2) << "lit from x " << shape.box.left << " to " << shape.box.right << " and from row "
                            << shape.box.top << "; the vertices project from x " << best.left << " to "
                            << best.right << " and from row " << best.top;
    EXPECT_GT(filledShare(shape), 0.6);
    expectCaptionPanel(image);
}

// Each glyph list moves the raster position on by its byte's GetCharWidthA width, spaces and
// accented letters included: two words that start with the same glyph stand exactly the widths
// of the bytes between them apart.
TEST_F(WineViewer, CaptionGlyphsAdvanceByTheWidthsOfGetCharWidthA)
{
    ASSERT_NO_FATAL_FAILURE(start(RECTANGLE_MESH));
    WindowImage image = captionFrame();

    // "Reconstrução 3D de cabeça a partir de uma tomografia."
    std::vector<int> words = wordStarts(image, LINE_1_ROWS);
    ASSERT_EQ(words.size(), 9u);
    size_t de = indexOf(LINE_1, " de "), deAgain = indexOf(LINE_1, " de ", de + 1);
    EXPECT_EQ(words[6] - words[2], widthOf(LINE_1, de, deAgain));
    int ink = words[0] - cellLeft(LINE_1, 9);
    EXPECT_TRUE(ink >= 0 && ink <= 3) << "'R' starts " << ink << " pixels into its cell";

    // "[F1] Facetas  [F2] Arame  [F3] Rotaciona/Pára  [F4] Perspectiva"
    words = wordStarts(image, LINE_2_ROWS);
    ASSERT_EQ(words.size(), 8u);
    size_t bracket[4];
    for (int k = 0; k < 4; ++k)
        bracket[k] = indexOf(LINE_2, "[", k ? bracket[k - 1] + 1 : 0);
    for (int k = 1; k < 4; ++k)
        EXPECT_EQ(words[2 * k] - words[0], widthOf(LINE_2, bracket[0], bracket[k])) << "[F" << k + 1 << "]";
    ink = words[0] - cellLeft(LINE_2, 3);
    EXPECT_TRUE(ink >= 0 && ink <= 3) << "'[' starts " << ink << " pixels into its cell";
}

// The accents are the glyphs of bytes 0xE7, 0xE3 and 0xE1, set against the plain letters.
TEST_F(WineViewer, AccentedLettersAreDrawnWithTheirMarks)
{
    ASSERT_NO_FATAL_FAILURE(start(RECTANGLE_MESH));
    WindowImage image = captionFrame();

    InkRows c = cellInk(image, LINE_1, LINE_1_ROWS, indexOf(LINE_1, "Rec") + 2);
    InkRows cCedilla = cellInk(image, LINE_1, LINE_1_ROWS, indexOf(LINE_1, "\xE7"));
    EXPECT_EQ(c.bottom, LINE_1_ROWS.baseline);
    EXPECT_GT(cCedilla.bottom, LINE_1_ROWS.baseline + 1) << "no cedilla below the line";

    InkRows a = cellInk(image, LINE_1, LINE_1_ROWS, indexOf(LINE_1, " a ") + 1);
    InkRows aTilde = cellInk(image, LINE_1, LINE_1_ROWS, indexOf(LINE_1, "\xE3"));
    EXPECT_LT(aTilde.top, a.top - 2) << "no tilde above the a";

    InkRows aPlain = cellInk(image, LINE_2, LINE_2_ROWS, indexOf(LINE_2, "ra ") + 1);
    InkRows aAcute = cellInk(image, LINE_2, LINE_2_ROWS, indexOf(LINE_2, "\xE1"));
    EXPECT_LT(aAcute.top, aPlain.top - 2) << "no acute accent above the a";
}

TEST_F(WineViewer, F2DrawsOutlinesOnlyAndF1FillsThemAgain)
{
    ASSERT_NO_FATAL_FAILURE(start(RECTANGLE_MESH));
    WindowImage image;
    ASSERT_TRUE(waitForImage(run, isFaceted, image));
    ASSERT_NO_FATAL_FAILURE(activate());

    pressKey(run, XK_F2);
    ASSERT_TRUE(waitForImage(run, isWireframe, image));
    // Wine has the window drawn again as the click makes it active, so the frame may be a few
    // turns of 2 degrees past the first.
    Box box = measureMesh(image).box;
    bool placed = false;
    for (int frame = 0; frame < 8 && !placed; ++frame) {
        Box expected = expectedBox(2.0 * frame, true, 640, 480);
        placed = std::abs(box.left - expected.left) <= 1 && std::abs(box.right - expected.right) <= 1 &&
                 std::abs(box.top - expected.top) <= 1 && std::abs(box.bottom - expected.bottom) <= 1;
    }
    EXPECT_TRUE(placed) << "outlines from " << box.left << "," << box.top << " to " << box.right << ","
                        << box.bottom;
    EXPECT_FALSE(lit(imagePixel(image, 250, 120)));
    EXPECT_FALSE(lit(imagePixel(image, 400, 260)));

    pressKey(run, XK_F1);
    EXPECT_TRUE(waitForImage(run, isFaceted, image));
}

TEST_F(WineViewer, SpecialKeysWithoutACommandPrintTheirLineAtOnce)
{
    struct Case {
        unsigned long key;
        const char* line;
    };
    const Case cases[] = {{XK_F5, "Teclaram: 5\n"}, {XK_F12, "Teclaram: 12\n"}, {XK_Prior, "Teclaram: 104\n"},
                          {XK_Home, "Teclaram: 106\n"}, {XK_Insert, "Teclaram: 108\n"}};
    ASSERT_NO_FATAL_FAILURE(start(RECTANGLE_MESH));
    ASSERT_NO_FATAL_FAILURE(activate());
    readViewerOutput(run);
    run.output.clear();
    std::string expected;
    for (const Case& c : cases) {
        pressKey(run, c.key);
        expected += c.line;
        // Read while the viewer runs: the line reaches the pipe without waiting for more output.
        EXPECT_TRUE(waitForOutput(run, c.line)) << c.line;
    }
    EXPECT_EQ(run.output, expected);
}

TEST_F(WineViewer, EscapeEndsTheProgramWithStatusZero)
{
    ASSERT_NO_FATAL_FAILURE(start(RECTANGLE_MESH));
    ASSERT_NO_FATAL_FAILURE(activate());
    expectEscapeEndsCleanly(run);
}

// The window may come and go before any frame, so the process alone is watched.
TEST(WineBadMesh, EndsWithStatusOneAndSaysWhereAndWhat)
{
    struct Case {
        const char* name;
        bool folder;  // dataTest.dat is a folder, which Windows will not open as a file at all
        const char* errors;
    };
    const Case cases[] = {
        {"a bad number", false, "meshview: dataTest.dat:3: expected a real number for z of vertex 2, found 'x'\n"},
        // It said "cannot open: Permission denied".
        {"a folder", true, "meshview: dataTest.dat: is a folder, not a mesh file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = makeTempFolder();
        if (c.folder)
            std::filesystem::create_directory(folder + "/dataTest.dat");
        else
            std::ofstream(folder + "/dataTest.dat", std::ios::binary) << "2\n0 0 0\n1 x 1\n0\n";
        ViewerRun run;
        ASSERT_TRUE(launchViewer(run, folder));
        bool ended = waitForExit(run, Deadline{30000});
        stopViewer(run);
        ASSERT_TRUE(ended);
        EXPECT_TRUE(run.exited) << "ended by signal " << run.signal;
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_EQ(run.output, "");
    }
}

// ---- F4 soon after Up

struct SoonAfterUp {
    const char* name;
    std::vector<unsigned long> keys;  // pressed this far apart
    int gapMs;
    bool shrunk;  // F4 last, or full screen
};

const SoonAfterUp SOON_AFTER_UP[] = {
    {"up_alone", {XK_Up}, 20, false},
    {"up_then_f4_20ms_later", {XK_Up, XK_F4}, 20, true},
    {"up_then_f4_40ms_later", {XK_Up, XK_F4}, 40, true},
    {"up_down_f4_20ms_apart", {XK_Up, XK_Down, XK_F4}, 20, true},
};

void PrintTo(const SoonAfterUp& row, std::ostream* out)
{
    *out << row.name;
}

class WineSoonAfterUp : public testing::TestWithParam<SoonAfterUp> {
protected:
    void TearDown() override { stopViewer(run); }
    ViewerRun run;
};

// F4 shrinks the window it is pressed in by a pixel each way, and that is 640 by 480 or the
// screen. It left 647 by 506: the inside of the window once full screen had dropped its frame and
// not yet filled the screen. Then Down still gives 640 by 480.
TEST_P(WineSoonAfterUp, F4ShrinksTheWindowOrTheScreenByOnePixel)
{
    std::string failure;
    ASSERT_TRUE(startViewer(run, RECTANGLE_MESH, failure)) << failure;
    clickWindow(run);
    ASSERT_TRUE(syncWithViewer(run)) << "the viewer does not answer keys";
    for (unsigned long key : GetParam().keys) {
        pressKey(run, key);
        std::this_thread::sleep_for(std::chrono::milliseconds(GetParam().gapMs));
    }
    int screenWidth = 0, screenHeight = 0, width = 0, height = 0;
    screenSize(run, screenWidth, screenHeight);
    auto expected = [&] {
        windowSize(run, width, height);
        if (!GetParam().shrunk)
            return width == screenWidth && height == screenHeight;
        return (width == 639 && height == 479) || (width == screenWidth - 1 && height == screenHeight - 1);
    };
    ASSERT_TRUE(syncWithViewer(run));
    EXPECT_TRUE(waitUntil(expected)) << width << " by " << height;
    // And it stays so.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(syncWithViewer(run));
    EXPECT_TRUE(expected()) << width << " by " << height;
    pressKey(run, XK_Down);
    ASSERT_TRUE(syncWithViewer(run));
    EXPECT_TRUE(waitForWindowSize(run, 640, 480)) << "after Down";
}

INSTANTIATE_TEST_SUITE_P(Keys, WineSoonAfterUp, testing::ValuesIn(SOON_AFTER_UP),
                         [](const testing::TestParamInfo<SoonAfterUp>& info) { return std::string(info.param.name); });

// The same one command as on Linux for a file of the viewer's own format: given by path from
// another folder; then the wheel, the help, the reset and the picture keys.
TEST_F(WineViewer, AMeshGivenByPathOpensAndTheWheelHelpResetAndPictureKeysWork)
{
    std::string files = makeTempFolder();
    std::ofstream(files + "/rectangle.mesh", std::ios::binary) << RECTANGLE_MESH;
    LaunchOptions options;
    options.arguments = {files + "/rectangle.mesh"};
    ASSERT_TRUE(connectDriver(run));
    ASSERT_TRUE(launchViewer(run, makeTempFolder(), options));
    ASSERT_TRUE(findViewerWindow(run, Deadline{30000}));
    WindowImage image = captionFrame();
    ASSERT_NO_FATAL_FAILURE(activate());
    // Wine may redraw the window once it is active; the frame H must come back to is the one
    // that stays on screen after that.
    WindowImage before = captureWindow(run);
    for (int look = 0; look < 20; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        WindowImage again = captureWindow(run);
        if (sameImage(again, before))
            break;
        before = again;
    }

    pressKey(run, XK_h);
    ASSERT_TRUE(syncWithViewer(run));
    ASSERT_TRUE(waitForImage(run, [](const WindowImage& shown) {
        Rgb box = imagePixel(shown, 16, 16);
        return box.b > box.r && box.b > 10 && box.b < 60;
    }, image)) << "no help box";
    pressKey(run, XK_h);
    ASSERT_TRUE(syncWithViewer(run));
    EXPECT_TRUE(waitForImage(run, [&](const WindowImage& shown) { return sameImage(shown, before); }, image));

    double widthBefore = measureMesh(before).box.right - measureMesh(before).box.left + 1;
    turnWheel(run, 3);
    ASSERT_TRUE(syncWithViewer(run));
    EXPECT_TRUE(waitForImage(run, [&](const WindowImage& shown) {
        Box box = measureMesh(shown).box;
        return std::abs((box.right - box.left + 1) / widthBefore - 1.15 * 1.15 * 1.15) < 0.03;
    }, image)) << "the wheel did not zoom";

    pressKey(run, XK_r);
    ASSERT_TRUE(syncWithViewer(run));
    Box expected = expectedBox(0.0, true, 640, 480);
    EXPECT_TRUE(waitForImage(run, [&](const WindowImage& shown) {
        Box box = measureMesh(shown).box;
        return std::abs(box.left - expected.left) <= 1 && std::abs(box.right - expected.right) <= 1 &&
               std::abs(box.top - expected.top) <= 1 && std::abs(box.bottom - expected.bottom) <= 1;
    }, image)) << "R did not bring back the first frame";

    pressKey(run, XK_s);
    ASSERT_TRUE(waitForOutput(run, "Picture saved: meshview-0001.png\n")) << run.output << run.errors;
    Image saved;
    std::string error;
    ASSERT_TRUE(readPng(run.folder + "/meshview-0001.png", saved, error)) << error;
    WindowImage shown = captureWindow(run);
    ASSERT_EQ(saved.width, shown.width);
    ASSERT_EQ(saved.height, shown.height);
    size_t differing = 0;
    for (int y = 0; y < saved.height; ++y)
        for (int x = 0; x < saved.width; ++x) {
            const unsigned char* pixel = &saved.rgb[(size_t(y) * saved.width + x) * 3];
            Rgb window = imagePixel(shown, x, y);
            differing += window.r != pixel[0] || window.g != pixel[1] || window.b != pixel[2];
        }
    EXPECT_EQ(differing, 0u);
}

// A path as Windows names it: Wine's drive Z: is the root.
std::string windowsPath(std::string path)
{
    std::replace(path.begin(), path.end(), '/', '\\');
    return "Z:" + path;
}

// The shipped head, lit above the panel.
bool showsHead(const WindowImage& frame)
{
    int skin = 0;
    for (int y = 0; y + 80 < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            Rgb pixel = imagePixel(frame, x, y);
            skin += pixel.r > 60 && pixel.r > pixel.g + 20;
        }
    return skin > 20000;
}

// A viewer that wine start began writes to a console of its own, so nothing tells when Wine has
// made it (or its message box) active and gives it keys: the key is pressed until it ends, which
// it must do with status.
void expectKeyEndsStartedViewer(ViewerRun& run, unsigned long key, int status)
{
    ASSERT_TRUE(waitUntil([&] {
        clickWindow(run);
        pressKey(run, key);
        return waitForExit(run, Deadline{3000});
    }, Deadline{60000}));
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, status);
}

// A folder whose name has blanks, letters of Windows-1252 and letters of none of the ANSI code pages
// but UTF-8's, so that every program opens it only through its UTF-8 code page.
std::string awkwardFolder()
{
    std::string folder = makeTempFolder() + "/a folder \xC3\xA7\xC3\xA3o \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1";
    std::filesystem::create_directories(folder);
    return folder;
}

void putLittleEndian(std::string& bytes, const void* value)
{
    bytes.append(static_cast<const char*>(value), 4);
}

// The shipped head as a binary STL, which the viewer reads itself.
std::string headAsStl(const Mesh& head)
{
    std::string bytes(80, ' ');
    uint32_t count = static_cast<uint32_t>(meshTriangles(head).size());
    putLittleEndian(bytes, &count);
    for (const MeshTriangle& t : meshTriangles(head)) {
        const float normal[3] = {0, 0, 0};
        for (float n : normal)
            putLittleEndian(bytes, &n);
        for (int corner : {t.a, t.b, t.c}) {
            const MeshVertex& v = meshVertex(head, corner);
            for (float x : {v.x, v.y, v.z})
                putLittleEndian(bytes, &x);
        }
        bytes.append(2, '\0');
    }
    return bytes;
}

// The shipped head's own file, unchanged.
std::string headAsItIs(const Mesh&)
{
    return readTextFile(HEAD_FILE);
}

struct ModelCase {
    const char* name;
    const char* file;
    std::string (*write)(const Mesh&);
};

void PrintTo(const ModelCase& model, std::ostream* out)
{
    *out << model.file;
}

// The rows above the caption's panel, where both builds draw the mesh alike.
const int ROWS_ABOVE_PANEL = 420;

int differingAbovePanel(const WindowImage& a, const WindowImage& b)
{
    if (a.width != b.width || a.height != b.height)
        return -1;
    int differing = 0;
    for (int y = 0; y < ROWS_ABOVE_PANEL; ++y)
        for (int x = 0; x < a.width; ++x) {
            Rgb p = imagePixel(a, x, y), q = imagePixel(b, x, y);
            differing += p.r != q.r || p.g != q.g || p.b != q.b;
        }
    return differing;
}

class WineModels : public WineViewer, public testing::WithParamInterface<ModelCase> {
};

// A mesh named on the command line, in a folder with blanks and letters beyond Windows-1252 in its
// name, shows as the Linux viewer shows the same file: the same pixels above the panel, at one of
// the angles the turning view may have reached when the frame was taken.
TEST_P(WineModels, ShowsTheHeadAsTheLinuxViewerShowsTheSameFile)
{
    Mesh head;
    std::string error;
    ASSERT_TRUE(readMeshFile(HEAD_FILE.c_str(), head, error)) << error;
    std::string path = awkwardFolder() + "/head \xC3\xA9" + GetParam().file;
    writeText(path, GetParam().write(head));

    LaunchOptions options;
    options.arguments = {path};
    ASSERT_TRUE(connectDriver(run));
    ASSERT_TRUE(launchViewer(run, makeTempFolder(), options));
    ASSERT_TRUE(findViewerWindow(run, Deadline{60000})) << run.output << run.errors;
    WindowImage shown = captionFrame();
    int fewest = -1;
    double angleOfFewest = 0;
    for (double angle : {0.0, 2.0, 4.0, 6.0}) {
        std::ostringstream degrees;
        degrees << angle;
        int differing = differingAbovePanel(shown, snapshotOf({"--angle", degrees.str(), path}));
        if (differing >= 0 && (fewest < 0 || differing < fewest)) {
            fewest = differing;
            angleOfFewest = angle;
        }
    }
    EXPECT_EQ(fewest, 0) << "the nearest Linux picture, at " << angleOfFewest << " degrees";
    EXPECT_GT(filledShare(measureMesh(shown)), 0.6);
}

const ModelCase MODELS[] = {
    {"binary_stl", ".stl", headAsStl},
    {"own_format", ".dat", headAsItIs},
};
INSTANTIATE_TEST_SUITE_P(Formats, WineModels, testing::ValuesIn(MODELS),
                         [](const testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

// The zip of make windows-zip, unpacked as a user does and started as Explorer starts a program
// that is double-clicked: by wine start, in a console of its own, in the .exe's folder.
class WindowsZip : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(WINDOWS_ZIP)) << WINDOWS_ZIP << " is missing (make windows-zip)";
        folder = makeTempFolder();
        std::string log;
        ASSERT_TRUE(runCommand("cd '" + folder + "' && unzip -q '" + WINDOWS_ZIP + "' 2>&1", log)) << log;
        unpacked = folder + "/" + std::filesystem::path(WINDOWS_ZIP).stem().string();
        std::filesystem::create_directory(folder + "/elsewhere");
    }

    void TearDown() override
    {
        stopViewer(run);
        setViewerCommand({"wine", MESHVIEW_EXE}, true);
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    // From another folder, so that only what Explorer sets (start's /d) makes the working folder.
    void doubleClick()
    {
        setViewerCommand({"wine", "start", "/wait", "/d", windowsPath(unpacked), "/unix", unpacked + "/meshview.exe"},
                         true);
        ASSERT_TRUE(launchViewer(run, folder + "/elsewhere"));
        run.folder.clear();
    }

    std::string folder, unpacked;
    ViewerRun run;
};

TEST_F(WindowsZip, HoldsTheProgramTheHeadAReadmeInCrLfAndTheLicences)
{
    EXPECT_EQ(filesIn(unpacked), (std::vector<std::string>{"LICENSE-freeglut.txt", "LICENSE-head.txt",
                                                            "LICENSE-winpthreads.txt", "README.txt", "dataTest.dat",
                                                            "meshview.exe"}));
    EXPECT_EQ(readTextFile(unpacked + "/dataTest.dat"), readTextFile(HEAD_FILE));
    for (const char* text : {"README.txt", "LICENSE-head.txt", "LICENSE-freeglut.txt", "LICENSE-winpthreads.txt"}) {
        std::string bytes = readTextFile(unpacked + "/" + text);
        ASSERT_FALSE(bytes.empty()) << text;
        for (size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 1))
            ASSERT_TRUE(at > 0 && bytes[at - 1] == '\r') << text << ": a line ends without CR at byte " << at;
    }
    EXPECT_NE(readTextFile(unpacked + "/README.txt").find("meshview " PROJECT_VERSION " for Windows"), std::string::npos);
}

// Stripped, with the icon freeglut gives its window too and the version Explorer shows.
TEST_F(WindowsZip, ProgramIsStrippedAndCarriesItsIconAndVersion)
{
    std::string exe = unpacked + "/meshview.exe", symbols, headers;
    runCommand("x86_64-w64-mingw32-nm '" + exe + "' 2>&1", symbols);
    EXPECT_NE(symbols.find("no symbols"), std::string::npos) << symbols.substr(0, 200);
    ASSERT_TRUE(runCommand("x86_64-w64-mingw32-objdump -p '" + exe + "'", headers));
    // Resource types 14 (an icon group, here named) and 16 (the version).
    EXPECT_NE(headers.find("Entry: ID: 0x00000e"), std::string::npos) << "no icon";
    EXPECT_NE(headers.find("GLUT_ICON"), std::string::npos) << "the icon is not freeglut's GLUT_ICON";
    EXPECT_NE(headers.find("Entry: ID: 0x000010"), std::string::npos) << "no version";
    // The version's strings are UTF-16 in the resource.
    std::string bytes = readTextFile(exe), wide;
    for (char c : std::string("ProductVersion") + '\0' + PROJECT_VERSION) {
        wide += c;
        wide += '\0';
    }
    EXPECT_NE(bytes.find(wide), std::string::npos) << "no ProductVersion " PROJECT_VERSION;
}

TEST_F(WindowsZip, DoubleClickedItShowsTheHeadBesideIt)
{
    ASSERT_NO_FATAL_FAILURE(doubleClick());
    ASSERT_TRUE(findWindowTitled(run, VIEWER_TITLE_LATIN1, Deadline{60000})) << "no viewer window";
    WindowImage image;
    EXPECT_TRUE(waitForImage(run, showsHead, image)) << "the head is not drawn";
    // A windowed program: no console window opens beside it.
    EXPECT_EQ(viewableWindowTitles(run), std::vector<std::string>{VIEWER_TITLE_LATIN1});
    expectKeyEndsStartedViewer(run, XK_Escape, 0);
}

struct FatalCase {
    const char* name;
    const char* mesh;  // null: no dataTest.dat
    const char* message;
};

class WindowsZipFatal : public WindowsZip, public testing::WithParamInterface<FatalCase> {
};

// Double-clicked, the viewer's console closes as it exits: the message stays in a box, naming the
// folder, until it is answered. The box is watched as an X window; what it says, as Wine's own
// trace of the message box it made records it.
TEST_P(WindowsZipFatal, DoubleClickedItShowsTheErrorInAMessageBoxUntilAnswered)
{
    std::string mesh = unpacked + "/dataTest.dat";
    std::filesystem::remove(mesh);
    if (GetParam().mesh)
        std::ofstream(mesh, std::ios::binary) << GetParam().mesh;
    setenv("WINEDEBUG", "-all,+msgbox", 1);
    doubleClick();
    setenv("WINEDEBUG", "-all", 1);
    // Wine starting on a busy machine may take most of a minute.
    ASSERT_TRUE(findWindowTitled(run, "meshview", Deadline{60000})) << "no message box";
    // Wine writes the text as a C string: a backslash doubled, a line break as \n.
    std::string folderText;
    for (char c : windowsPath(unpacked))
        folderText += c == '\\' ? std::string("\\\\") : std::string(1, c);
    std::string expected = std::string(GetParam().message) + "\\n\\nmeshview looked for its files in this folder:\\n" +
                           folderText + "\"";
    EXPECT_TRUE(waitUntil([&] {
        readViewerOutput(run);
        return run.errors.find("MSGBOX_OnInit") != std::string::npos;
    })) << run.errors;
    EXPECT_NE(run.errors.find(expected), std::string::npos) << "expected " << expected << " in " << run.errors;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(viewerRunning(run)) << "it ended before the box was answered";
    expectKeyEndsStartedViewer(run, XK_Return, 1);
}

const FatalCase FATAL_CASES[] = {
    {"no_mesh_file", nullptr, "dataTest.dat: cannot open: No such file or directory"},
    {"bad_line", "2\n0 0 0\n1 x 1\n0\n", "dataTest.dat:3: expected a real number for z of vertex 2, found 'x'"},
};
INSTANTIATE_TEST_SUITE_P(Cases, WindowsZipFatal, testing::ValuesIn(FATAL_CASES),
                         [](const testing::TestParamInfo<FatalCase>& info) { return std::string(info.param.name); });

// Started from a console (cmd in a terminal, here script's pseudo-terminal), the windowed viewer
// writes its message to that console and shows no box, which would keep it waiting. Wine's
// console draws the text with cursor moves between the words, so only the words are compared.
TEST(WineConsole, StartedFromAConsoleItWritesItsErrorThereAndShowsNoBox)
{
    std::string folder = makeTempFolder(), output;
    std::string command = "cmd /c '" + windowsPath(MESHVIEW_EXE) + "' missing.mesh";
    bool ended = runCommand("cd '" + folder + "' && timeout 120 script -qec \"wine " + command +
                                "; echo status \\$?\" /dev/null < /dev/null",
                            output);
    EXPECT_TRUE(ended) << output;
    auto words = [](const std::string& text) {
        std::string kept;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\x1b') {
                while (i < text.size() && !std::isalpha(static_cast<unsigned char>(text[i])))
                    ++i;
            } else if (!std::isspace(static_cast<unsigned char>(text[i]))) {
                kept += text[i];
            }
        }
        return kept;
    };
    EXPECT_NE(words(output).find(words("meshview: missing.mesh: cannot read: No such file or directory")),
              std::string::npos)
        << output;
    EXPECT_NE(words(output).find("status1"), std::string::npos) << output;
    std::filesystem::remove_all(folder);
}

// ---- The installer of make windows-installer

// A Wine registry file (system.reg holds HKEY_LOCAL_MACHINE, user.reg HKEY_CURRENT_USER): each key,
// its name lower-cased, with its values as written ("@" the default one), strings unquoted.
using RegistryKey = std::map<std::string, std::string>;
using Registry = std::map<std::string, RegistryKey>;

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Wine writes a name or a string in quotes with \\ and \" escaped.
std::string unquote(const std::string& text)
{
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return text;
    std::string plain;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == '\\' && i + 2 < text.size())
            ++i;
        plain += text[i];
    }
    return plain;
}

Registry readRegistry(const std::string& file)
{
    Registry registry;
    std::istringstream lines(readTextFile(winePrefix + "/" + file));
    RegistryKey* key = nullptr;
    for (std::string line; std::getline(lines, line);) {
        if (line.size() > 1 && line[0] == '[') {
            std::string name = unquote('"' + line.substr(1, line.find(']') - 1) + '"');
            key = &registry[lowerCase(name)];
        } else if (key && (line.rfind("@=", 0) == 0 || line.rfind("\"", 0) == 0)) {
            size_t equals = line[0] == '@' ? 1 : line.find("\"=") + 1;
            (*key)[line[0] == '@' ? "@" : unquote(line.substr(0, equals))] = unquote(line.substr(equals + 1));
        }
    }
    return registry;
}

// The files under the prefix, by path.
std::vector<std::string> prefixFiles()
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(winePrefix))
        if (!entry.is_directory())
            files.push_back(entry.path().string().substr(winePrefix.size()));
    std::sort(files.begin(), files.end());
    return files;
}

// Runs a Windows program under Wine, off the X server, and waits until every Wine process has
// ended: the registry is then written to its files.
void runWine(const std::string& arguments)
{
    std::string log;
    EXPECT_TRUE(runCommand("env -u DISPLAY wine " + arguments + " 2>&1 && timeout 120 wineserver -w", log))
        << arguments << ": " << log;
}

// Closes the viewer as its window's close button does (taskkill without /f asks it to close), and
// waits until it and wine start have ended: through a shortcut, wine start does not wait for it.
void closeStartedViewer(ViewerRun& run)
{
    runWine("taskkill /im meshview.exe");
    EXPECT_TRUE(waitForExit(run));
    stopViewer(run);
}

std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

const char PROGID[] = "meshview.mesh";
const char* const OFFERED_EXTENSIONS[] = {".stl", ".obj", ".ply", ".nii", ".gz", ".dat"};
// Another program's file type, which the installer must leave to it.
const char OTHER_PROGID[] = "Other.obj";

struct InstallMode {
    const char* name;
    const char* option;
    const char* registryFile;   // where the mode writes its keys
    const char* folder;         // where it installs, under drive C:, USER for the user's name
    const char* startMenu;      // its Start menu entry, under drive C:
    bool opensByAssociation;    // whether wine start finds the file type
};

// Wine 8 reads a file's type from HKEY_LOCAL_MACHINE\Software\Classes alone, where Windows
// looks in the user's classes first, so under Wine only an install for all users opens a file
// by its type.
const InstallMode INSTALL_MODES[] = {
    {"all_users", "/AllUsers", "system.reg", "Program Files/meshview",
     "ProgramData/Microsoft/Windows/Start Menu/Programs/meshview.lnk", true},
    {"current_user", "/CurrentUser", "user.reg", "users/USER/AppData/Local/Programs/meshview",
     "users/USER/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/meshview.lnk", false},
};

void PrintTo(const InstallMode& mode, std::ostream* out)
{
    *out << mode.name;
}

// A path under drive C: in the prefix, and as Windows names it.
std::string onDriveC(std::string path)
{
    size_t user = path.find("USER");
    if (user != std::string::npos)
        path.replace(user, 4, getpwuid(getuid())->pw_name);
    return winePrefix + "/drive_c/" + path;
}

std::string windowsPathOnDriveC(const std::string& path)
{
    std::string windows = "C:" + path.substr((winePrefix + "/drive_c").size());
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}

class WindowsInstaller : public testing::TestWithParam<InstallMode> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(WINDOWS_INSTALLER)) << WINDOWS_INSTALLER << " is missing (make windows-installer)";
        folder = makeTempFolder();
        installed = onDriveC(GetParam().folder);
    }

    void TearDown() override
    {
        stopViewer(run);
        setViewerCommand({"wine", MESHVIEW_EXE}, true);
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    // Double-clicked in Explorer: wine start opens what the file's type names.
    void open(const std::string& path)
    {
        setViewerCommand({"wine", "start", "/wait", path}, true);
        ASSERT_TRUE(launchViewer(run, folder));
        run.folder.clear();
    }

    std::string folder, installed;
    ViewerRun run;
};

// Another program already has .obj; nothing has .stl. The installer gives .stl to meshview and
// offers it for .obj in "Open with" alone; the uninstaller takes back what it wrote and nothing
// else. The Start menu entry shows the head in either mode.
TEST_P(WindowsInstaller, InstallsSilentlyOpensByTypeAndFromTheMenuAndUninstallsClean)
{
    const InstallMode& mode = GetParam();
    runWine("reg add 'HKLM\\Software\\Classes\\.obj' /ve /d " + std::string(OTHER_PROGID) + " /f");
    std::vector<std::string> filesBefore = prefixFiles();
    Registry machineBefore = readRegistry("system.reg"), userBefore = readRegistry("user.reg");

    runWine(quoted(WINDOWS_INSTALLER) + " /S " + mode.option);
    std::vector<std::string> expectedFiles = filesIn(INSTALLER_STAGE);
    expectedFiles.push_back("uninstall.exe");
    std::sort(expectedFiles.begin(), expectedFiles.end());
    ASSERT_EQ(filesIn(installed), expectedFiles) << installed;
    EXPECT_EQ(readTextFile(installed + "/meshview.exe"), readTextFile(INSTALLER_STAGE + "/meshview.exe"));
    EXPECT_TRUE(std::filesystem::exists(onDriveC(mode.startMenu))) << "no Start menu entry";

    Registry registry = readRegistry(mode.registryFile);
    std::string exe = windowsPathOnDriveC(installed) + "\\meshview.exe";
    EXPECT_EQ(registry["software\\classes\\meshview.mesh\\shell\\open\\command"]["@"], "\"" + exe + "\" \"%1\"");
    EXPECT_EQ(registry["software\\classes\\applications\\meshview.exe\\shell\\open\\command"]["@"],
              "\"" + exe + "\" \"%1\"");
    for (const char* extension : OFFERED_EXTENSIONS)
        EXPECT_EQ(registry["software\\classes\\" + std::string(extension) + "\\openwithprogids"].count(PROGID), 1u)
            << "meshview is not offered for " << extension;
    EXPECT_EQ(registry["software\\classes\\.stl"]["@"], PROGID);
    EXPECT_EQ(registry["software\\classes\\.ply"]["@"], PROGID);
    EXPECT_EQ(readRegistry("system.reg")["software\\classes\\.obj"]["@"], OTHER_PROGID);
    if (std::string(mode.registryFile) != "system.reg") {
        EXPECT_EQ(registry["software\\classes\\.obj"].count("@"), 0u) << "the user's .obj would hide the machine's";
    }
    // Too general to take: a .gz may be any archive, a .dat any data.
    EXPECT_EQ(registry["software\\classes\\.gz"].count("@"), 0u);
    EXPECT_EQ(registry["software\\classes\\.dat"].count("@"), 0u);
    EXPECT_EQ(registry["software\\microsoft\\windows\\currentversion\\uninstall\\meshview"]["DisplayVersion"],
              PROJECT_VERSION);

    ASSERT_NO_FATAL_FAILURE(open(windowsPathOnDriveC(onDriveC(mode.startMenu))));
    ASSERT_TRUE(findWindowTitled(run, VIEWER_TITLE_LATIN1, Deadline{60000})) << "the Start menu entry opens no viewer";
    WindowImage image;
    EXPECT_TRUE(waitForImage(run, showsHead, image)) << "the Start menu entry does not show the head";
    closeStartedViewer(run);

    if (mode.opensByAssociation) {
        // In a folder and under a name with spaces, which the command's "%1" keeps whole.
        std::string model = folder + "/my models/a rectangle.stl";
        std::filesystem::create_directory(folder + "/my models");
        std::ofstream(model, std::ios::binary) << RECTANGLE_MESH;
        ASSERT_NO_FATAL_FAILURE(open(windowsPath(model)));
        ASSERT_TRUE(findWindowTitled(run, VIEWER_TITLE_LATIN1, Deadline{60000})) << "a .stl opens no viewer";
        Box expected = expectedBox(0.0, true, 640, 480);
        EXPECT_TRUE(waitForImage(run, [&](const WindowImage& shown) {
            Box box = measureMesh(shown).box;
            return showsPanel(shown) && std::abs(box.left - expected.left) <= 1 &&
                   std::abs(box.right - expected.right) <= 1 && std::abs(box.top - expected.top) <= 1 &&
                   std::abs(box.bottom - expected.bottom) <= 1;
        }, image, Deadline{30000})) << "the .stl's rectangle is not drawn";
        closeStartedViewer(run);
    }

    // The uninstaller runs from a copy in the temporary folder, which Windows removes when it
    // next starts: wineboot -r starts the prefix again.
    runWine(quoted(installed + "/uninstall.exe") + " /S");
    runWine("wineboot -r");
    EXPECT_FALSE(std::filesystem::exists(installed));
    std::vector<std::string> filesAfter = prefixFiles(), added;
    std::set_difference(filesAfter.begin(), filesAfter.end(), filesBefore.begin(), filesBefore.end(),
                        std::back_inserter(added));
    EXPECT_EQ(added, std::vector<std::string>{}) << "left in the prefix";
    Registry machineAfter = readRegistry("system.reg"), userAfter = readRegistry("user.reg");
    for (const Registry* after : {&machineAfter, &userAfter})
        for (const auto& [name, values] : *after) {
            EXPECT_EQ(name.find("meshview"), std::string::npos) << "left in the registry: " << name;
            for (const auto& [value, data] : values)
                EXPECT_EQ(lowerCase(value + "=" + data).find("meshview"), std::string::npos)
                    << "left in the registry: " << name << " " << value << "=" << data;
        }
    for (const char* extension : OFFERED_EXTENSIONS) {
        std::string key = "software\\classes\\" + std::string(extension);
        EXPECT_EQ(machineAfter.count(key), machineBefore.count(key)) << extension;
        EXPECT_EQ(userAfter.count(key), userBefore.count(key)) << extension;
    }
    EXPECT_EQ(machineAfter["software\\classes\\.obj"]["@"], OTHER_PROGID);
    runWine("reg delete 'HKLM\\Software\\Classes\\.obj' /f");
}

INSTANTIATE_TEST_SUITE_P(Modes, WindowsInstaller, testing::ValuesIn(INSTALL_MODES),
                         [](const testing::TestParamInfo<InstallMode>& info) { return std::string(info.param.name); });

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new WinePrefix);
    return RUN_ALL_TESTS();
}
