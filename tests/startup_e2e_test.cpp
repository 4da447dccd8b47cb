// The real meshview starting up: its window's title, size and place, the caption in each
// projection, a bad mesh file refused before any frame, and start-up on a server that resets.
// Level: end to end, for the caption as a user sees it; where each glyph lands is checked in
// overlay_test.cpp.
#include <gtest/gtest.h>
// Xlib defines macros such as None that gtest's headers also use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/temp_files.h"
#include "tests/support/x_driver.h"
#include "tests/support/x_server.h"

namespace {

const char SMALL_MESH[] = "3\n-50 0 0\n50 0 0\n0 0 80\n1\n1 2 3\n";
// A mesh file with a bad number, and what the viewer says of it.
const char BAD_MESH[] = "2\n0 0 0\n1 x 1\n0\n";
const char BAD_MESH_ERROR[] = "meshview: dataTest.dat:3: expected a real number for z of vertex 2, found 'x'\n";

// Starts the viewer in a new folder on BAD_MESH; it may end before its window is ever seen.
bool launchOnBadMesh(ViewerRun& run)
{
    std::string folder = makeTempFolder();
    std::ofstream(folder + "/dataTest.dat", std::ios::binary) << BAD_MESH;
    return launchViewer(run, folder);
}

class Startup : public testing::Test {
protected:
    void TearDown() override { stopViewer(run); }
    ViewerRun run;
};

TEST_F(Startup, WindowIs640By480AtTheOriginWithTheTitle)
{
    std::string failure;
    ASSERT_TRUE(startViewer(run, SMALL_MESH, failure)) << failure;
    int width = 0, height = 0;
    windowSize(run, width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    int x = -1, y = -1;
    Window child;
    XTranslateCoordinates(run.display, run.window, DefaultRootWindow(run.display), 0, 0, &x, &y, &child);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(windowProperty(run, "WM_NAME", "STRING"), VIEWER_TITLE_LATIN1);
    EXPECT_EQ(windowProperty(run, "_NET_WM_NAME", "UTF8_STRING"), VIEWER_TITLE_UTF8);
}

TEST_F(Startup, BadMeshIsReportedWithFileAndLineAndExitsWithStatusOne)
{
    ASSERT_TRUE(launchOnBadMesh(run));
    ASSERT_TRUE(waitForExit(run));
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, BAD_MESH_ERROR);
}

bool showsCaption(const WindowImage& image)
{
    return showsPanel(image) && captionPixels(image) > 500;
}

bool showsPanelOnly(const WindowImage& image)
{
    return showsPanel(image) && captionPixels(image) == 0;
}

// The frame that follows a reshape may come after the keys pressed to sync with the viewer, so
// each look is waited for rather than captured once.
TEST_F(Startup, CaptionTextShowsInOrthographicOnlyAndThePanelAlways)
{
    std::string failure;
    ASSERT_TRUE(startViewer(run, SMALL_MESH, failure)) << failure;
    WindowImage image;
    ASSERT_TRUE(waitForImage(run, showsCaption, image));
    // All of the text is in the panel, the bottom 60 rows.
    for (int y = 0; y < image.height - 60; ++y)
        for (int x = 0; x < image.width; ++x) {
            Rgb pixel = imagePixel(image, x, y);
            ASSERT_FALSE(captionColour(pixel)) << "caption colour at " << x << "," << y;
        }

    pressKey(run, XK_F4);
    ASSERT_TRUE(waitForWindowSize(run, 639, 479));
    EXPECT_TRUE(waitForImage(run, showsPanelOnly, image)) << captionPixels(image) << " caption pixels";

    pressKey(run, XK_F4);
    ASSERT_TRUE(waitForWindowSize(run, 638, 478));
    EXPECT_TRUE(waitForImage(run, showsCaption, image)) << captionPixels(image) << " caption pixels";
}

// A server started as xvfb-run starts it resets whenever its last client leaves. With the viewer
// as its only client, nothing may leave it without a connection between the viewer's first look
// at the display and GLUT's window, or GLUT connects while it resets and fails to open it. The
// bad mesh makes each run end right after start-up, so many starts fit in one test.
class ResettingServer : public testing::Test {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        savedDisplay = display ? display : "";
        std::string failure;
        ASSERT_TRUE(startResettingXServer(server, failure)) << failure;
        setenv("DISPLAY", server.display.c_str(), 1);
    }
    void TearDown() override
    {
        setenv("DISPLAY", savedDisplay.c_str(), 1);
        stopXServer(server);
    }
    XServer server;
    std::string savedDisplay;
};

TEST_F(ResettingServer, EveryStartReachesTheMeshWhenTheViewerIsTheOnlyClient)
{
    const int STARTS = 40;
    int failed = 0;
    std::string failures;
    for (int start = 1; start <= STARTS; ++start) {
        ViewerRun run;
        ASSERT_TRUE(launchOnBadMesh(run));
        bool ended = waitForExit(run);
        if (!ended || run.exitCode != 1 || run.errors != BAD_MESH_ERROR) {
            ++failed;
            failures += "start " + std::to_string(start) + (ended ? "" : " (still running)") + ": " +
                        run.errors + (run.errors.empty() ? "\n" : "");
        }
        stopViewer(run);
    }
    EXPECT_EQ(failed, 0) << "of " << STARTS << " starts:\n" << failures;
}

}  // namespace
