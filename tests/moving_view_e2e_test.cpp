// A big mesh while the view moves: the real viewer dragged by XTest draws a reduced copy while
// the button is held, when a frame of the whole mesh takes longer than the frame budget, and the
// whole mesh again once the view is still, pixel for pixel the frame it draws when no frame exceeds
// the budget, as before there was a copy. MESHVIEW_FRAME_BUDGET_MS sets the budget, so the tests
// choose the outcome rather than time anything.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench.h"
#include "tests/support/snapshots.h"
#include "tests/support/x_driver.h"

namespace {

const char BUDGET_VARIABLE[] = "MESHVIEW_FRAME_BUDGET_MS";
const char ALWAYS_OVER[] = "0";
const char NEVER_OVER[] = "1000000";
// 110,000 triangles: more than a mesh needs to get a reduced copy, and little enough to read and
// draw quickly.
const int RINGS = 250;
const int SIDES = 220;
const int DRAG_UP = -60;
const Deadline COPY_DEADLINE{30000};

const std::string& bigMesh()
{
    static const std::string text = torusMeshText(RINGS, SIDES, 90.0, 30.0);
    return text;
}

// With the button held 60 pixels up, until the frame shown is not the whole mesh's: the copy is
// made in the background, so the pointer goes back and up again until it is there.
bool waitForReducedFrame(ViewerRun& run, const WindowImage& whole, WindowImage& held)
{
    return waitUntil(
        [&] {
            moveMouse(run, 0, 0);
            moveMouse(run, 0, DRAG_UP);
            if (!settleViewer(run))
                return false;
            held = captureWindow(run);
            return differingPixels(held, whole) != 0;
        },
        COPY_DEADLINE);
}

// The frame held in the middle of a drag and the still one after it.
struct DragFrames {
    WindowImage held, still;
};

// The viewer on mesh with the view options look and the frame budget given: a drag 60 pixels up,
// held once the reduced copy has had a second to be made, then let go.
DragFrames dragAfterASecond(const std::string& mesh, const std::vector<std::string>& look, const char* budget)
{
    WithVariable budgetSet(BUDGET_VARIABLE, budget);
    DragFrames frames;
    ViewerRun run;
    std::string failure;
    LaunchOptions options;
    options.arguments = look;
    EXPECT_TRUE(startViewer(run, mesh, failure, true, options)) << failure;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    holdDrag(run, 1, 0, DRAG_UP);
    EXPECT_TRUE(settleViewer(run));
    frames.held = captureWindow(run);
    releaseMouse(run, 1);
    EXPECT_TRUE(settleViewer(run));
    frames.still = captureWindow(run);
    expectEscapeEndsCleanly(run);
    stopViewer(run);
    return frames;
}

// Where the mesh's red shows: the least box round the pixels far redder than blue.
struct RedBox {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

RedBox redBox(const WindowImage& image)
{
    RedBox box;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            Rgb pixel = imagePixel(image, x, y);
            if (pixel.r > pixel.b + 32) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
    return box;
}

struct DragCase {
    const char* label;
    bool bigOne;                    // the big torus, or the shipped head
    std::vector<std::string> look;  // the options of the view
};

class DragDetail : public testing::TestWithParam<DragCase> {};

// The frames of a budget no frame exceeds are the whole mesh's, as before there was a copy; with
// a budget every frame exceeds, the big mesh's drag frames are its copy's and the still frame is
// the same again. The shipped head is too small for a copy: nothing changes.
TEST_P(DragDetail, TheStillFrameAfterADragIsTheWholeMeshsFrame)
{
    const DragCase& c = GetParam();
    const std::string& mesh = c.bigOne ? bigMesh() : shippedHead();
    DragFrames whole = dragAfterASecond(mesh, c.look, NEVER_OVER);
    EXPECT_EQ(differingPixels(whole.held, whole.still), 0) << "a frame within the budget was not the whole mesh's";

    if (!c.bigOne) {
        DragFrames head = dragAfterASecond(mesh, c.look, ALWAYS_OVER);
        EXPECT_EQ(differingPixels(head.held, whole.still), 0) << "the head was reduced";
        EXPECT_EQ(differingPixels(head.still, whole.still), 0);
        return;
    }
    WithVariable budget(BUDGET_VARIABLE, ALWAYS_OVER);
    ViewerRun run;
    std::string failure;
    LaunchOptions options;
    options.arguments = c.look;
    ASSERT_TRUE(startViewer(run, mesh, failure, true, options)) << failure;
    holdDrag(run, 1, 0, DRAG_UP);
    WindowImage held;
    ASSERT_TRUE(waitForReducedFrame(run, whole.still, held)) << "the drag never showed the reduced copy";
    releaseMouse(run, 1);
    ASSERT_TRUE(settleViewer(run));
    WindowImage still = captureWindow(run);
    expectEscapeEndsCleanly(run);
    stopViewer(run);
    EXPECT_EQ(differingPixels(still, whole.still), 0) << "the still frame is not the whole mesh's";
    // The copy's surface lies where the mesh's does.
    RedBox copyBox = redBox(held), meshBox = redBox(whole.still);
    EXPECT_NEAR(copyBox.left, meshBox.left, 3);
    EXPECT_NEAR(copyBox.right, meshBox.right, 3);
    EXPECT_NEAR(copyBox.top, meshBox.top, 3);
    EXPECT_NEAR(copyBox.bottom, meshBox.bottom, 3);
}

INSTANTIATE_TEST_SUITE_P(Meshes, DragDetail,
                         testing::Values(DragCase{"faceted", true, {}}, DragCase{"wireframe", true, {"--wireframe"}},
                                         DragCase{"smooth", true, {"--smooth"}}, DragCase{"shippedHead", false, {}}),
                         [](const testing::TestParamInfo<DragCase>& info) { return std::string(info.param.label); });

// F3 turns the view on with the reduced copy; when F3 stops it, the frame left on the screen is
// the whole mesh at the angle it stopped at: the same as the still frames the help key asks for
// after it, which take back no turn but the last frame's.
TEST(SpinDetail, TheFrameLeftWhenTheTurningStopsIsTheWholeMesh)
{
    WithVariable budget(BUDGET_VARIABLE, ALWAYS_OVER);
    ViewerRun run;
    std::string failure;
    ASSERT_TRUE(startViewer(run, bigMesh(), failure)) << failure;
    WindowImage whole = captureWindow(run);
    holdDrag(run, 1, 0, DRAG_UP);
    WindowImage held;
    ASSERT_TRUE(waitForReducedFrame(run, dragAfterASecond(bigMesh(), {}, NEVER_OVER).still, held));
    releaseMouse(run, 1);
    pressKey(run, XK_F3);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    pressKey(run, XK_F3);
    ASSERT_TRUE(settleViewer(run));
    WindowImage stopped = captureWindow(run);
    pressKeys(run, {XK_h, XK_h});
    ASSERT_TRUE(settleViewer(run));
    WindowImage still = captureWindow(run);
    expectEscapeEndsCleanly(run);
    stopViewer(run);
    EXPECT_NE(differingPixels(stopped, whole), 0) << "the view did not turn";
    EXPECT_EQ(differingPixels(stopped, still), 0) << "the turning stopped on a frame of the reduced copy";
}

}  // namespace
