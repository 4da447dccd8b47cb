// Drives the real meshview binary on the X server of DISPLAY the way a user would: starts it in a
// folder of its own, finds its window, presses keys with XTest, captures the window and reads its
// standard output, error output and exit status. Every wait has a deadline.
//
// Tests run in parallel on one server, so nothing here relies on global X state: the window is
// told apart from other viewers by the process that owns it, each key press sets the focus
// itself, and windows are kept in off-screen storage so that overlapping ones never spoil a
// capture.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/gl_window.h"

// Xlib's headers define macros such as None and Bool that break other headers; they are left to
// the files that use Xlib.
struct _XDisplay;

using Deadline = std::chrono::milliseconds;
const Deadline DEFAULT_DEADLINE{10000};

struct ViewerRun {
    pid_t pid = -1;              // -1 once it has been waited for
    int outputFd = -1;           // read ends of its standard output and error output
    int errorFd = -1;
    std::string output;          // what it has written so far
    std::string errors;
    std::string folder;          // its working folder, holding dataTest.dat
    _XDisplay* display = nullptr;  // the driver's own connection (an Xlib Display)
    unsigned long window = 0;      // the viewer's window (an Xlib Window)
    bool exited = false;         // ended by exit(): exitCode is its status
    int exitCode = -1;
    int signal = 0;              // ended by this signal
};

// A window's pixels, top row first.
struct WindowImage {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
};

// The viewer's title as X holds it: in Latin-1 (WM_NAME, type STRING) and in UTF-8.
extern const char VIEWER_TITLE_LATIN1[];
extern const char VIEWER_TITLE_UTF8[];

// The command that starts the viewer, followed by launchViewer's arguments: by default the
// meshview binary of this build alone. A viewer built for Windows ends its lines with CR LF, which
// the driver then reads as LF.
void setViewerCommand(const std::vector<std::string>& command, bool windowsLineEnds = false);

// Opens the driver's own connection to the X server, once per run.
bool connectDriver(ViewerRun& run);

// Polls condition until it holds or the deadline passes; returns whether it held.
bool waitUntil(const std::function<bool()>& condition, Deadline deadline = DEFAULT_DEADLINE);

// How the binary is started besides its folder.
struct LaunchOptions {
    std::vector<std::string> arguments;   // its command line after the program name
    std::vector<int> closedDescriptors;   // standard descriptors it starts without
    size_t addressSpaceBytes = 0;         // a cap on its address space; 0 for none
};

// Starts the binary in a new temporary folder holding a dataTest.dat with meshText. With
// waitForFrame it then waits until its window is mapped and shows a first frame (the grey
// panel). Returns false, with the reason in failure, if that does not happen in time.
bool startViewer(ViewerRun& run, const std::string& meshText, std::string& failure,
                 bool waitForFrame = true, const LaunchOptions& options = {});

// Starts the binary in folder, prepared by the caller (which stopViewer then removes), and waits
// for its first frame as startViewer does.
bool startViewerIn(ViewerRun& run, const std::string& folder, std::string& failure, const LaunchOptions& options = {});

// Starts the binary in folder, prepared by the caller, and returns at once.
bool launchViewer(ViewerRun& run, const std::string& folder, const LaunchOptions& options = {});
// Kills the viewer if it still runs, waits for it, closes the connection and removes the folder.
void stopViewer(ViewerRun& run);

// Finds the viewer's window among the server's top-level windows: the one whose title contains
// "qtm7302" and which belongs to its process.
bool findViewerWindow(ViewerRun& run, Deadline deadline = DEFAULT_DEADLINE);

// Finds a viewable top-level window titled exactly title, of any process, and makes it run's
// window: for programs that Wine starts in a process of its own (wine start).
bool findWindowTitled(ViewerRun& run, const std::string& title, Deadline deadline = DEFAULT_DEADLINE);

// The titles of the server's viewable top-level windows that have one, sorted.
std::vector<std::string> viewableWindowTitles(ViewerRun& run);
// Gives the window the keyboard focus and presses and releases the key (an X keysym such as
// XK_F1), all while no other client can move the focus. The server may still deliver the key
// after that, so tests that press keys take turns (a CTest resource lock).
void pressKey(ViewerRun& run, unsigned long keysym);
// Clicks the middle of the window with the first button. Wine gives keys only to a window it has
// made active, which a click does.
void clickWindow(ViewerRun& run);
// Raises the window, then drags with the X button (1 left, 2 middle, 3 right) from its middle by
// dx, dy pixels in steps motion events, all while no other client can come between.
void dragMouse(ViewerRun& run, int button, int dx, int dy, int steps = 10);
// The same drag without letting go: the button stays down, the view moving, until releaseMouse.
void holdDrag(ViewerRun& run, int button, int dx, int dy, int steps = 10);
// Moves the pointer to dx, dy pixels from the middle of the window in one motion event.
void moveMouse(ViewerRun& run, int dx, int dy);
void releaseMouse(ViewerRun& run, int button);
// Turns the wheel over the middle of the window (or offsetX, offsetY pixels from it) by notches:
// towards the screen (X button 4, GLUT's 3) when positive, back (X button 5) when negative.
void turnWheel(ViewerRun& run, int notches, int offsetX = 0, int offsetY = 0);
// Presses and releases the keys in turn, all in one go, so that the viewer gets them together.
// Presses the keys in order, then releases them in reverse: a chord such as Shift+F5.
void pressChord(ViewerRun& run, const std::vector<unsigned long>& keysyms);
void pressKeys(ViewerRun& run, const std::vector<unsigned long>& keysyms);
// Presses, twice, a key whose only effect is a line on standard output, waiting for each line.
// Every key pressed before it has then been handled; the frames and sizes they asked for are
// almost always done too, but only settleViewer makes sure of that.
bool syncWithViewer(ViewerRun& run, Deadline deadline = DEFAULT_DEADLINE);
// For a viewer that is not turning: syncs, then waits until it sleeps until the next event. The
// frames and window sizes asked for by every key before are then drawn and sent.
bool settleViewer(ViewerRun& run, Deadline deadline = DEFAULT_DEADLINE);
// The key syncWithViewer presses, and the line it waits for.
extern const unsigned long SYNC_KEY;
extern const char SYNC_LINE[];

// The window's current pixels as the X server holds them.
WindowImage captureWindow(ViewerRun& run);
Rgb imagePixel(const WindowImage& image, int x, int y);
// Captures until check accepts the image; returns the last capture in image.
bool waitForImage(ViewerRun& run, const std::function<bool(const WindowImage&)>& check,
                  WindowImage& image, Deadline deadline = DEFAULT_DEADLINE);
bool sameImage(const WindowImage& a, const WindowImage& b);
// Whether the grey caption panel, drawn in every frame, shows near the lower left corner.
bool showsPanel(const WindowImage& image);
// Pixels of the caption's text colour (captionColour in fixtures.h).
int captionPixels(const WindowImage& image);

// A property of the viewer's window as bytes, empty if it has none of that type.
std::string windowProperty(ViewerRun& run, const char* name, const char* type);

// The size of the screen, which a full-screen window covers.
void screenSize(ViewerRun& run, int& width, int& height);
// The window's size as the X server has it.
void windowSize(ViewerRun& run, int& width, int& height);
bool waitForWindowSize(ViewerRun& run, int width, int height, Deadline deadline = DEFAULT_DEADLINE);

// Reads what the viewer has written so far, without waiting.
void readViewerOutput(ViewerRun& run);
// Reads its output until it holds text count times.
bool waitForOutput(ViewerRun& run, const std::string& text, int count = 1,
                   Deadline deadline = DEFAULT_DEADLINE);
// Waits for the process to end and records how it ended; reads its remaining output.
bool waitForExit(ViewerRun& run, Deadline deadline = DEFAULT_DEADLINE);
// Presses Escape and expects the viewer to end with status 0, writing nothing more.
void expectEscapeEndsCleanly(ViewerRun& run);
// Whether the process is still running, recording how it ended if not.
bool viewerRunning(ViewerRun& run);
