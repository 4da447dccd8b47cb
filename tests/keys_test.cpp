// The key callbacks called directly in a real GLUT window: what they change, what they print and
// which frames and window sizes they ask GLUT for.
// Level: in-process, for each key's exact effect on the view state and its GLUT requests. What a
// user sees the keys do to the real viewer is checked end to end in viewer_e2e_test.cpp.
#include <gtest/gtest.h>
// After gtest: Xlib, which GLX brings in, defines macros that clash with it.
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/extensions/Xcomposite.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "app/app.h"
#include "tests/support/gl_window.h"
#include "tests/support/view_state.h"

namespace {

int framesDrawn = 0;
int reshapeWidth = 0;
int reshapeHeight = 0;

void countFrame()
{
    ++framesDrawn;
}

// Keeps the size the way the viewer's reshape does, and notes what GLUT delivered.
void noteReshape(int width, int height)
{
    reshapeWidth = viewState.windowWidth = width;
    reshapeHeight = viewState.windowHeight = height;
}

// One pass of GLUT's loop with a window request waiting, as glutMainLoop runs it: events and
// GLUT's work, then the idle callback that sends the request (not spinning here, so it draws
// nothing).
void windowPass()
{
    glutMainLoopEvent();
    idleStep();
}

// Runs passes of GLUT's loop until the X server has nothing more for the window.
void settle()
{
    Display* display = glXGetCurrentDisplay();
    for (int quietPasses = 0; quietPasses < 3;) {
        XSync(display, False);
        quietPasses = XPending(display) ? 0 : quietPasses + 1;
        windowPass();
    }
}

// Runs GLUT's loop until the window has been reshaped to the size, or a few seconds pass.
bool waitForReshape(int width, int height)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        windowPass();
        if (reshapeWidth == width && reshapeHeight == height)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Whether the last key asked for a frame: one pass of GLUT's loop draws it.
bool frameRequested()
{
    framesDrawn = 0;
    glutMainLoopEvent();
    return framesDrawn > 0;
}

// The part of the view state the keys change; the window size is checked on its own.
ViewState viewWith(DrawMode drawMode, bool spinning, bool orthoView, float spinAngle)
{
    ViewState state;
    state.drawMode = drawMode;
    state.spinning = spinning;
    state.orthoView = orthoView;
    state.spinAngle = spinAngle;
    return state;
}

void setViewState(const ViewState& state)
{
    viewState.drawMode = state.drawMode;
    viewState.spinning = state.spinning;
    viewState.orthoView = state.orthoView;
    viewState.spinAngle = state.spinAngle;
}

void expectViewState(const ViewState& state, const std::string& label)
{
    EXPECT_EQ(viewState.drawMode, state.drawMode) << label;
    EXPECT_EQ(viewState.spinning, state.spinning) << label;
    EXPECT_EQ(viewState.orthoView, state.orthoView) << label;
    EXPECT_FLOAT_EQ(viewState.spinAngle, state.spinAngle) << label;
}

class KeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        openTestWindow(640, 480);
        resetViewState();
        viewState.windowId = glutGetWindow();
        // In storage of its own the window is never exposed by the windows of tests running
        // beside this one, so every frame drawn here was asked for by a key.
        static bool redirected = false;
        if (!redirected)
            XCompositeRedirectWindow(glXGetCurrentDisplay(), glXGetCurrentDrawable(),
                                     CompositeRedirectAutomatic);
        redirected = true;
        glutDisplayFunc(countFrame);
        glutReshapeFunc(noteReshape);
        // The idle callback that settle runs draws while turning, and no mesh is loaded here.
        viewState.spinning = false;
        // A test before this one may have left the window full screen, or of another size.
        if (glutGet(GLUT_FULL_SCREEN))
            glutLeaveFullScreen();
        settle();
        glutReshapeWindow(640, 480);
        settle();
        noteReshape(glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT));
        ASSERT_EQ(viewState.windowWidth, 640);
        ASSERT_EQ(viewState.windowHeight, 480);
    }
};

TEST_F(KeysTest, SpecialKeyCommandsChangeTheViewStateAndAskForTheirFrame)
{
    struct Case {
        const char* label;
        int key;
        ViewState before;
        ViewState after;
        bool frame;
    };
    const Case cases[] = {
        {"F1 from wireframe", GLUT_KEY_F1, viewWith(DRAW_WIREFRAME, false, true, 10), viewWith(DRAW_FACETED, false, true, 10), true},
        {"F1 when already faceted", GLUT_KEY_F1, viewWith(DRAW_FACETED, false, true, 10), viewWith(DRAW_FACETED, false, true, 10), true},
        {"F2 from faceted", GLUT_KEY_F2, viewWith(DRAW_FACETED, false, true, 10), viewWith(DRAW_WIREFRAME, false, true, 10), true},
        {"F2 when already wireframe", GLUT_KEY_F2, viewWith(DRAW_WIREFRAME, true, false, 10), viewWith(DRAW_WIREFRAME, true, false, 10), true},
        {"F3 starts turning", GLUT_KEY_F3, viewWith(DRAW_FACETED, false, true, 10), viewWith(DRAW_FACETED, true, true, 10), false},
        {"F3 stops turning", GLUT_KEY_F3, viewWith(DRAW_WIREFRAME, true, false, 10), viewWith(DRAW_WIREFRAME, false, false, 10), false},
        {"Left", GLUT_KEY_LEFT, viewWith(DRAW_FACETED, false, true, 10), viewWith(DRAW_FACETED, false, true, 9.5f), true},
        {"Right", GLUT_KEY_RIGHT, viewWith(DRAW_WIREFRAME, true, false, 10), viewWith(DRAW_WIREFRAME, true, false, 10.5f), true},
        {"Left past 0", GLUT_KEY_LEFT, viewWith(DRAW_FACETED, false, true, 0.25f), viewWith(DRAW_FACETED, false, true, -0.25f), true},
        // Whole turns are dropped once the angle leaves (-360, 360), so half degrees are never lost.
        {"Right past a whole turn", GLUT_KEY_RIGHT, viewWith(DRAW_FACETED, false, true, 359.75f), viewWith(DRAW_FACETED, false, true, 0.25f), true},
        {"Left past minus a whole turn", GLUT_KEY_LEFT, viewWith(DRAW_FACETED, false, true, -359.75f), viewWith(DRAW_FACETED, false, true, -0.25f), true},
    };
    for (const Case& c : cases) {
        setViewState(c.before);
        handleSpecialKey(c.key, 3, 4);
        expectViewState(c.after, c.label);
        EXPECT_EQ(frameRequested(), c.frame) << c.label;
    }
}

TEST_F(KeysTest, F4TogglesTheProjectionShrinksTheWindowAtOnceAndTurnsLikeLeft)
{
    setViewState(viewWith(DRAW_FACETED, false, true, 10));
    handleSpecialKey(GLUT_KEY_F4, 0, 0);
    expectViewState(viewWith(DRAW_FACETED, false, false, 9.5f), "first F4");
    EXPECT_EQ(viewState.windowWidth, 639);
    EXPECT_EQ(viewState.windowHeight, 479);
    EXPECT_TRUE(frameRequested());
    EXPECT_TRUE(waitForReshape(639, 479));

    // A second press before the reshape shrinks from the size stored by the first.
    handleSpecialKey(GLUT_KEY_F4, 0, 0);
    handleSpecialKey(GLUT_KEY_F4, 0, 0);
    expectViewState(viewWith(DRAW_FACETED, false, false, 8.5f), "two more F4");
    EXPECT_EQ(viewState.windowWidth, 637);
    EXPECT_EQ(viewState.windowHeight, 477);
    EXPECT_TRUE(waitForReshape(637, 477));
}

TEST_F(KeysTest, F4NeverAsksForAWindowSmallerThanOnePixel)
{
    struct Case {
        int width, height;          // stored size before the press
        int shrunkWidth, shrunkHeight;
    };
    const Case cases[] = {{1, 1, 1, 1}, {0, 0, 1, 1}, {5, 1, 4, 1}, {1, -3, 1, 1}, {2, 3, 1, 2}};
    for (const Case& c : cases) {
        viewState.windowWidth = c.width;
        viewState.windowHeight = c.height;
        handleSpecialKey(GLUT_KEY_F4, 0, 0);
        EXPECT_EQ(viewState.windowWidth, c.shrunkWidth) << c.width << "x" << c.height;
        EXPECT_EQ(viewState.windowHeight, c.shrunkHeight) << c.width << "x" << c.height;
        EXPECT_TRUE(waitForReshape(c.shrunkWidth, c.shrunkHeight)) << c.width << "x" << c.height;
    }
}

TEST_F(KeysTest, UpAndDownOnlyAskForAWindowSize)
{
    Display* display = glXGetCurrentDisplay();
    int screenWidth = DisplayWidth(display, DefaultScreen(display));
    int screenHeight = DisplayHeight(display, DefaultScreen(display));
    const ViewState state = viewWith(DRAW_WIREFRAME, false, true, 42);

    setViewState(state);
    handleSpecialKey(GLUT_KEY_UP, 0, 0);
    expectViewState(state, "Up");
    EXPECT_EQ(viewState.windowWidth, 640) << "Up waits for the reshape";
    EXPECT_TRUE(waitForReshape(screenWidth, screenHeight));
    EXPECT_TRUE(glutGet(GLUT_FULL_SCREEN));

    // Down from full screen: the 640 by 480 request comes from the idle callback once GLUT has
    // left full screen (the viewer end-to-end tests cover that), so here from a plain window.
    glutLeaveFullScreen();
    settle();
    glutReshapeWindow(300, 200);
    ASSERT_TRUE(waitForReshape(300, 200));
    setViewState(state);
    handleSpecialKey(GLUT_KEY_DOWN, 0, 0);
    expectViewState(state, "Down");
    EXPECT_EQ(viewState.windowWidth, 300) << "Down waits for the reshape";
    EXPECT_TRUE(waitForReshape(640, 480));
}

// GLUT 3's special keys without a command print their code; freeglut's additions (Num Lock 109,
// Begin, Delete, Shift, Ctrl, Alt, Super up to 119) and codes no GLUT sends print nothing.
TEST_F(KeysTest, SpecialKeysWithoutACommandPrintOnlyGlut3CodesAndChangeNothing)
{
    struct Case {
        int code;
        const char* line;  // empty: silent
    };
    const Case cases[] = {
        {GLUT_KEY_F5, "Teclaram: 5\n"},          {GLUT_KEY_F6, "Teclaram: 6\n"},
        {GLUT_KEY_F11, "Teclaram: 11\n"},        {GLUT_KEY_F12, "Teclaram: 12\n"},
        {GLUT_KEY_PAGE_UP, "Teclaram: 104\n"},   {GLUT_KEY_PAGE_DOWN, "Teclaram: 105\n"},
        {GLUT_KEY_HOME, "Teclaram: 106\n"},      {GLUT_KEY_END, "Teclaram: 107\n"},
        {GLUT_KEY_INSERT, "Teclaram: 108\n"},
        {GLUT_KEY_NUM_LOCK, ""}, {GLUT_KEY_BEGIN, ""}, {GLUT_KEY_DELETE, ""}, {GLUT_KEY_SHIFT_L, ""},
        {GLUT_KEY_SHIFT_R, ""},  {GLUT_KEY_CTRL_L, ""}, {GLUT_KEY_CTRL_R, ""}, {GLUT_KEY_ALT_L, ""},
        {GLUT_KEY_ALT_R, ""},    {GLUT_KEY_SUPER_L, ""}, {GLUT_KEY_SUPER_R, ""},
        {0, ""}, {13, ""}, {99, ""}, {120, ""}, {-1, ""}, {1000, ""},
    };
    const ViewState state = viewWith(DRAW_WIREFRAME, true, false, 42);
    for (const Case& c : cases) {
        setViewState(state);
        testing::internal::CaptureStdout();
        handleSpecialKey(c.code, 10, 20);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line) << c.code;
        expectViewState(state, std::to_string(c.code));
        EXPECT_FALSE(frameRequested()) << c.code;
    }
    EXPECT_EQ(viewState.windowWidth, 640);
}

// Escape, and the letters of the help, the reset and the picture (one_command_e2e_test.cpp), in
// either case.
// M goes from the facets to the smooth surface, the wireframe and the facets again, each with a
// frame, and whatever else the view holds stays.
TEST_F(KeysTest, MCyclesFacetsSmoothAndWireframe)
{
    setViewState(viewWith(DRAW_FACETED, false, false, 42));
    for (DrawMode expected : {DRAW_SMOOTH, DRAW_WIREFRAME, DRAW_FACETED, DRAW_SMOOTH}) {
        handleKey('m', 0, 0);
        EXPECT_EQ(viewState.drawMode, expected);
        EXPECT_TRUE(frameRequested());
        settle();
    }
    handleKey('M', 0, 0);
    EXPECT_EQ(viewState.drawMode, DRAW_WIREFRAME);
    EXPECT_FALSE(viewState.orthoView);
    EXPECT_FALSE(viewState.spinning);
}

TEST_F(KeysTest, OtherCharacterKeysDoNothing)
{
    const ViewState state = viewWith(DRAW_WIREFRAME, true, false, 42);
    setViewState(state);
    testing::internal::CaptureStdout();
    for (int key = 0; key < 256; ++key)
        if (key != 27 && (key == 0 || !std::strchr("hHmMrRsS", key)))
            handleKey(static_cast<unsigned char>(key), 1, 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    expectViewState(state, "character keys");
    EXPECT_FALSE(frameRequested());
    EXPECT_EQ(viewState.windowWidth, 640);
    EXPECT_EQ(viewState.windowHeight, 480);
}

TEST_F(KeysTest, EscapeDestroysTheWindowAndExitsWithStatusZero)
{
    // The child runs the test afresh, with a window and X connection of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(handleKey(27, 0, 0), testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

// The keys one by one: "Left, Right" is two.
std::set<std::string> keyNames(const std::string& names)
{
    std::set<std::string> keys;
    size_t start = 0;
    for (size_t end; start <= names.size(); start = end + 2) {
        end = names.find(", ", start);
        if (end == std::string::npos)
            end = names.size();
        std::string key = names.substr(start, end - start);
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
        keys.insert(key);
    }
    return keys;
}

// The README's tables of the keys and the mouse name every key and mouse action of the key table
// (which --help, the help overlay and the manual page list), and no other.
TEST(KeyTable, theReadmeTablesNameTheSameKeys)
{
    std::ifstream readme(std::string(SOURCE_DIR) + "/README.md");
    std::set<std::string> documented;
    std::string line, section;
    while (std::getline(readme, line)) {
        if (line.rfind("## ", 0) == 0)
            section = line;
        bool keysTable = section == "## Keys" || section == "## The mouse";
        if (!keysTable || line.rfind("| ", 0) != 0 || line.rfind("| key |", 0) == 0 || line.rfind("| action |", 0) == 0)
            continue;
        std::set<std::string> keys = keyNames(line.substr(2, line.find(" |", 2) - 2));
        documented.insert(keys.begin(), keys.end());
    }
    std::set<std::string> listed;
    for (const HelpEntry& entry : keyHelp()) {
        std::set<std::string> keys = keyNames(entry.keys);
        listed.insert(keys.begin(), keys.end());
    }
    EXPECT_EQ(documented, listed);
}

}  // namespace
