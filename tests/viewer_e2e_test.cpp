// The real meshview on the test X server, worked from the keyboard: what its window shows, what it
// prints and how it ends.
// Level: end to end, for what a user sees and gets. The exact view state each key sets is checked
// in keys_test.cpp; the panel's exact place in scene_test.cpp (what OpenGL is sent) and
// overlay_test.cpp (its pixels).
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "tests/support/mesh_image.h"
#include "tests/support/x_driver.h"

namespace {

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string failure;
        ASSERT_TRUE(startViewer(run, RECTANGLE_MESH, failure)) << failure;
    }

    void TearDown() override { stopViewer(run); }

    // Presses the key, then waits until it and the frame it asks for are done.
    void press(unsigned long keysym)
    {
        pressKey(run, keysym);
        ASSERT_TRUE(settleViewer(run)) << "the viewer stopped answering keys";
    }

    // Every frame adds 2 degrees, and F1 in faceted mode asks for one frame. The rectangle is
    // seen edge-on, and vanishes, exactly when the frame's angle is 90: after that frame the
    // angle is 92.
    void turnEdgeOn()
    {
        for (int presses = 0; presses < 50; ++presses) {
            press(XK_F1);
            if (isEmpty(captureWindow(run)))
                return;
        }
        FAIL() << "the rectangle never turned edge-on";
    }

    WindowImage stableFrame()
    {
        EXPECT_TRUE(settleViewer(run));
        return captureWindow(run);
    }

    ViewerRun run;
};

TEST_F(ViewerTest, FirstFrameIsTheFacetedRectangleInOrthographicProjection)
{
    WindowImage image = stableFrame();
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 480);

    Box expected = expectedBox(0.0, true, 640, 480);
    expectBoxNear(measureMesh(image).box, expected, 1);
    // 240 by 188 pixels: the view is 320 units wide in 640 pixels, and the 100 units of height
    // are foreshortened by the 20 degree tilt.
    EXPECT_EQ(expected.right - expected.left + 1, 240);
    EXPECT_NEAR(expected.bottom - expected.top + 1, 188, 1);

    // Faceted: filled, lit red, white where the light glints on the face turned towards it.
    for (int y = expected.top + 1; y < expected.bottom; ++y)
        for (int x = expected.left + 1; x < expected.right; ++x) {
            Rgb pixel = imagePixel(image, x, y);
            ASSERT_TRUE(lit(pixel) && pixel.r >= pixel.g && pixel.r >= pixel.b) << x << "," << y;
        }

    expectCaptionPanel(image);
}

TEST_F(ViewerTest, F2DrawsOutlinesOnlyAndF1FillsThemAgain)
{
    WindowImage image;
    ASSERT_TRUE(isFaceted(stableFrame()));

    pressKey(run, XK_F2);
    ASSERT_TRUE(waitForImage(run, isWireframe, image));
    // The frame is a turn or two past the first, which moves the corners by up to 3 pixels.
    expectBoxNear(measureMesh(image).box, expectedBox(0.0, true, 640, 480), 4);
    // Away from the edges and the diagonal of the two triangles, the inside is black.
    EXPECT_FALSE(lit(imagePixel(image, 250, 120)));
    EXPECT_FALSE(lit(imagePixel(image, 400, 260)));

    pressKey(run, XK_F1);
    EXPECT_TRUE(waitForImage(run, isFaceted, image));
}

TEST_F(ViewerTest, F3TurnsTheMeshOnItsOwnAndASecondF3StopsIt)
{
    WindowImage before = stableFrame(), turned, turnedAgain;
    pressKey(run, XK_F3);
    ASSERT_TRUE(waitForImage(run, [&](const WindowImage& now) { return !sameImage(now, before); }, turned));
    ASSERT_TRUE(waitForImage(run, [&](const WindowImage& now) { return !sameImage(now, turned); }, turnedAgain));

    pressKey(run, XK_F3);
    WindowImage stopped = stableFrame();
    WindowImage later = stableFrame();
    EXPECT_TRUE(sameImage(stopped, later)) << "frames still change after the second F3";
}

TEST_F(ViewerTest, F4ShrinksTheWindowAndSwitchesToPerspectiveAndBack)
{
    WindowImage image;
    pressKey(run, XK_F4);
    ASSERT_TRUE(waitForWindowSize(run, 639, 479));
    // Perspective: the rectangle, 350 units away, looks narrower than the 240 pixels it spans in
    // orthographic projection; its near lower edge is the widest row.
    Point lowerLeft = projectPoint(-60, 20, 0, 0.0, false, 639, 479);
    Point lowerRight = projectPoint(60, 20, 0, 0.0, false, 639, 479);
    double perspectiveWidth = lowerRight.x - lowerLeft.x;
    ASSERT_LT(perspectiveWidth, 200.0);
    auto widthNear = [](double width) {
        return [width](const WindowImage& now) {
            MeshShape shape = measureMesh(now);
            return filledShare(shape) > 0.5 && std::abs(shape.widestRow - width) <= 6;
        };
    };
    EXPECT_TRUE(waitForImage(run, widthNear(perspectiveWidth), image))
        << "widest row " << measureMesh(image).widestRow << ", expected about " << perspectiveWidth;

    pressKey(run, XK_F4);
    ASSERT_TRUE(waitForWindowSize(run, 638, 478));
    EXPECT_TRUE(waitForImage(run, widthNear(240.0 * 638 / 640), image))
        << "widest row " << measureMesh(image).widestRow << ", expected about 239";
}

// Turned edge-on the rectangle shows no pixels; a little either side of that it is a sliver
// 240 * |cos(angle)| pixels wide in every row. Left lowers the angle by half a degree before its
// frame adds 2, Right raises it by half a degree.
TEST_F(ViewerTest, LeftTurnsBackHalfADegreeBeforeItsFrame)
{
    turnEdgeOn();
    press(XK_Left);
    EXPECT_NEAR(measureMesh(captureWindow(run)).widestRow, 240.0 * std::abs(std::cos(91.5 * PI / 180.0)), 1.0);
}

TEST_F(ViewerTest, RightTurnsOnHalfADegreeBeforeItsFrame)
{
    turnEdgeOn();
    press(XK_Right);
    EXPECT_NEAR(measureMesh(captureWindow(run)).widestRow, 240.0 * std::abs(std::cos(92.5 * PI / 180.0)), 1.0);
}

TEST_F(ViewerTest, UpGoesFullScreenAndDownRestores640By480)
{
    int screenWidth = 0, screenHeight = 0;
    screenSize(run, screenWidth, screenHeight);
    WindowImage image;
    // F4 first, so that the size before full screen is not the one Down asks for.
    pressKey(run, XK_F4);
    ASSERT_TRUE(waitForWindowSize(run, 639, 479));

    pressKey(run, XK_Up);
    ASSERT_TRUE(waitForWindowSize(run, screenWidth, screenHeight));
    ASSERT_TRUE(waitForImage(run, [&](const WindowImage& now) {
        return now.width == screenWidth && measureMesh(now).litPixels > 0;
    }, image));

    pressKey(run, XK_Down);
    ASSERT_TRUE(waitForWindowSize(run, 640, 480));
    ASSERT_TRUE(settleViewer(run));
    int width = 0, height = 0;
    windowSize(run, width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_TRUE(waitForImage(run, [](const WindowImage& now) {
        return now.width == 640 && measureMesh(now).litPixels > 0;
    }, image));
}

TEST_F(ViewerTest, F4InFullScreenLeavesAWindowOnePixelSmallerThanTheScreen)
{
    int screenWidth = 0, screenHeight = 0;
    screenSize(run, screenWidth, screenHeight);
    pressKey(run, XK_Up);
    ASSERT_TRUE(waitForWindowSize(run, screenWidth, screenHeight));
    ASSERT_TRUE(settleViewer(run));
    pressKey(run, XK_F4);
    ASSERT_TRUE(waitForWindowSize(run, screenWidth - 1, screenHeight - 1));
    ASSERT_TRUE(settleViewer(run));
    int width = 0, height = 0;
    windowSize(run, width, height);
    EXPECT_EQ(width, screenWidth - 1);
    EXPECT_EQ(height, screenHeight - 1);
}

// While turning, frames keep coming through the hand-off into and out of full screen, and the
// window ends at the size asked for last.
class TurningViewerTest : public ViewerTest {
protected:
    // A resize redraws the window once or twice by itself, so more new frames than that are
    // waited for.
    bool stillTurning()
    {
        WindowImage last = captureWindow(run);
        for (int frame = 0; frame < 5; ++frame) {
            WindowImage next;
            if (!waitForImage(run, [&](const WindowImage& now) { return !sameImage(now, last); }, next))
                return false;
            last = next;
        }
        return true;
    }

    void turnInFullScreen()
    {
        screenSize(run, screenWidth, screenHeight);
        pressKey(run, XK_Up);
        ASSERT_TRUE(waitForWindowSize(run, screenWidth, screenHeight));
        pressKey(run, XK_F3);
        ASSERT_TRUE(stillTurning()) << "F3 in full screen did not start the turning";
    }

    // The size must also hold: no late request of the hand-off may undo it.
    void expectTurningAtSize(int width, int height)
    {
        ASSERT_TRUE(waitForWindowSize(run, width, height)) << "asked for " << width << " by " << height;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        int now = 0, nowHeight = 0;
        windowSize(run, now, nowHeight);
        EXPECT_EQ(now, width);
        EXPECT_EQ(nowHeight, height);
        EXPECT_TRUE(stillTurning()) << "the turning stopped";
        EXPECT_TRUE(viewerRunning(run));
    }

    int screenWidth = 0;
    int screenHeight = 0;
};

TEST_F(TurningViewerTest, DownFromFullScreenWhileTurningKeepsTurningIn640By480)
{
    turnInFullScreen();
    pressKey(run, XK_Down);
    expectTurningAtSize(640, 480);
}

TEST_F(TurningViewerTest, F4InFullScreenWhileTurningKeepsTurningOnePixelSmaller)
{
    turnInFullScreen();
    pressKey(run, XK_F4);
    expectTurningAtSize(screenWidth - 1, screenHeight - 1);
}

// Full screen widens the orthographic view to the screen's shape around its 320 by 240 units,
// so the rectangle keeps its proportions: as high as 94 of 240 units of the screen's height, and
// each row 120 * cos(angle) units wide, within a few pixels of 120 for the few degrees turned
// here, at the same pixels a unit.
TEST_F(ViewerTest, TheOrthographicViewKeepsItsProportionsFullScreen)
{
    int screenWidth = 0, screenHeight = 0;
    screenSize(run, screenWidth, screenHeight);
    pressKey(run, XK_Up);
    ASSERT_TRUE(waitForWindowSize(run, screenWidth, screenHeight));
    WindowImage image;
    Box expected = expectedBox(0.0, true, screenWidth, screenHeight);
    ASSERT_TRUE(waitForImage(run, [&](const WindowImage& now) {
        Box box = measureMesh(now).box;
        return now.width == screenWidth && std::abs(box.top - expected.top) <= 1 &&
               std::abs(box.bottom - expected.bottom) <= 1;
    }, image)) << "the rectangle's rows are not where a 240-unit high view puts them";
    MeshShape shape = measureMesh(image);
    double pixelsPerUnit = std::min(screenWidth / 320.0, screenHeight / 240.0);
    EXPECT_LE(shape.widestRow, 120.0 * pixelsPerUnit + 1);
    EXPECT_GE(shape.widestRow, 120.0 * pixelsPerUnit * std::cos(10 * PI / 180) - 1);
    EXPECT_NEAR(shape.box.bottom - shape.box.top + 1, 94.0 * pixelsPerUnit, 2.0);
}

TEST_F(ViewerTest, SpecialKeysWithoutACommandPrintTheirCodeAtOnce)
{
    struct Case {
        unsigned long key;
        const char* line;
    };
    const Case cases[] = {{XK_F5, "Teclaram: 5\n"},        {XK_F12, "Teclaram: 12\n"},
                          {XK_Prior, "Teclaram: 104\n"},   {XK_Next, "Teclaram: 105\n"},
                          {XK_Home, "Teclaram: 106\n"},    {XK_End, "Teclaram: 107\n"},
                          {XK_Insert, "Teclaram: 108\n"}};
    std::string expected;
    WindowImage before = stableFrame();
    readViewerOutput(run);
    run.output.clear();
    for (const Case& c : cases) {
        pressKey(run, c.key);
        // Read while the viewer runs: the line reaches the pipe without waiting for more output.
        ASSERT_TRUE(waitForOutput(run, c.line)) << c.line;
        expected += c.line;
    }
    EXPECT_EQ(run.output, expected);
    EXPECT_TRUE(sameImage(before, stableFrame())) << "a key without a command redrew the window";
}

// freeglut reports these as special keys 109 to 119; GLUT 3 never did, and they print nothing.
// With Shift held, F5 prints its own line once.
TEST_F(ViewerTest, ModifierAndLockKeysPrintNothing)
{
    WindowImage before = stableFrame();
    readViewerOutput(run);
    run.output.clear();
    // Num Lock twice, to leave the keyboard's lock as it was; KP_Begin is the keypad's 5 without it.
    for (unsigned long key : {XK_Shift_L, XK_Shift_R, XK_Control_L, XK_Control_R, XK_Alt_L, XK_Alt_R,
                              XK_Super_L, XK_Super_R, XK_Num_Lock, XK_Num_Lock, XK_KP_Begin})
        pressKey(run, key);
    pressChord(run, {XK_Shift_L, XK_F5});
    ASSERT_TRUE(settleViewer(run));
    EXPECT_EQ(run.output, std::string("Teclaram: 5\n") + SYNC_LINE + SYNC_LINE);
    EXPECT_TRUE(sameImage(before, captureWindow(run)));
}

TEST_F(ViewerTest, CharacterKeysOtherThanEscapeChangeNothing)
{
    WindowImage before = stableFrame();
    readViewerOutput(run);
    run.output.clear();
    for (unsigned long key : {XK_q, XK_a, XK_1, XK_space, XK_Return, XK_Tab, XK_BackSpace, XK_Delete})
        pressKey(run, key);
    WindowImage after = stableFrame();
    EXPECT_TRUE(sameImage(before, after));
    EXPECT_EQ(run.output, std::string(SYNC_LINE) + SYNC_LINE);
    int width = 0, height = 0;
    windowSize(run, width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_TRUE(viewerRunning(run));
}

TEST_F(ViewerTest, EscapeEndsTheProgramWithStatusZero)
{
    expectEscapeEndsCleanly(run);
    EXPECT_EQ(run.output, "");
}

}  // namespace
