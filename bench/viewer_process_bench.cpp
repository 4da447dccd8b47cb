// Viewer section: the built meshview on the shipped head, watched from outside as a user would
// see it. Start-up is the wall time from starting the process to the first frame on screen; idle
// is the processor time it uses over a few wall seconds at rest and while spinning, with the
// frames it puts on screen meanwhile, counted as X damage to its window.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench.h"
#include "view/view_geometry.h"

namespace {

using Clock = std::chrono::steady_clock;

// Wall seconds for each watchIdle measurement; it is also the divisor that turns the damage count
// into frames per second.
const double IDLE_SECONDS = 5.0;
// How long waitForFirstFrame polls before it gives up on the first frame.
const double START_TIMEOUT_SECONDS = 30.0;
const int VIEWER_RUNS = 3;

// A pixel of the grey panel across the bottom of the first frame, 3 units in from its lower left
// corner and so clear of the caption text, and the grey it shows there.
const int PANEL_X = static_cast<int>((VIEW_HALF_WIDTH + PANEL_LEFT + 3) * DEFAULT_WINDOW_WIDTH /
                                     (2 * VIEW_HALF_WIDTH));
// Both probe coordinates map view coordinates, centred with y up, onto window pixels with y down:
// column (half width + x) * width / full width and row (half height - y) * height / full height.
// This holds for a window of the default size.
const int PANEL_Y = static_cast<int>((VIEW_HALF_HEIGHT - PANEL_BOTTOM - 3) * DEFAULT_WINDOW_HEIGHT /
                                     (2 * VIEW_HALF_HEIGHT));
// PANEL_GREY is a fraction from 0 to 1, scaled here to an 8-bit channel.
const int PANEL_PIXEL_GREY = static_cast<int>(std::lround(PANEL_GREY * 255));

// One running viewer: its process, the window taken from the first MapNotify seen, and the damage
// object created once a frame shows.
struct Viewer {
    pid_t pid = -1;
    Window window = 0;
    Damage damage = 0;
};

// Results of one run; spinFrames is a rate, damage events per second while spinning.
struct ViewerFigures {
    double startMilliseconds = 0;
    double restSeconds = 0;
    double spinSeconds = 0;
    double spinFrames = 0;
};

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The window may go at any moment; a failed request must not end the benchmark.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// What the program writes on the way (a converter's stage lines) would only slow the timing.
pid_t spawnViewer(const std::string& binary, const std::string& folder,
                  const std::vector<std::string>& arguments = {})
{
    // argv[0] is the binary path itself, followed by the arguments; the array is built before fork
    // so the child only redirects output and execs.
    std::vector<char*> argv = {const_cast<char*>(binary.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        // The viewer runs with folder as its working directory, which lets measureViewer start it
        // beside the head with no arguments. A failed chdir or exec ends the child with 127.
        if (chdir(folder.c_str()) == 0)
            execv(binary.c_str(), argv.data());
        std::_Exit(127);
    }
    return pid;
}

// Reads one pixel back from the window. The first frame counts as drawn once red, green and blue
// are each within 2 of the panel grey, so a grey of 128 accepts 126 to 130. Red is read from bits
// 16 to 23, as in a 24-bit visual.
bool panelShown(Display* display, Window window)
{
    XImage* image = XGetImage(display, window, PANEL_X, PANEL_Y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return false;
    unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // Writing channel + 2 >= grey avoids a subtraction, which would wrap for unsigned values.
    auto near = [](unsigned long channel) { return channel + 2 >= PANEL_PIXEL_GREY && channel <= PANEL_PIXEL_GREY + 2; };
    return near((pixel >> 16) & 0xff) && near((pixel >> 8) & 0xff) && near(pixel & 0xff);
}

// Waits for the viewer's window to be mapped, then for the panel of its first frame.
bool waitForFirstFrame(Display* display, Viewer& viewer, Clock::time_point start)
{
    // Polls every half millisecond. Each pass drains X events to catch the first window mapped
    // anywhere on the screen, which is taken to be the viewer's, checks the probe pixel, and stops
    // early if the viewer has exited.
    while (secondsSince(start) < START_TIMEOUT_SECONDS) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !viewer.window)
                viewer.window = event.xmap.window;
        }
        if (viewer.window && panelShown(display, viewer.window))
            return true;
        // WNOHANG only checks; a child that has exited is reaped here.
        if (waitpid(viewer.pid, nullptr, WNOHANG) == viewer.pid)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return false;
}

// Reads the process's user and system clock ticks and divides them by the tick rate; it gives 0 if
// the file is gone or does not parse.
double processorSeconds(pid_t pid)
{
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return 0;
    char line[1024];
    size_t got = std::fread(line, 1, sizeof line - 1, file);
    std::fclose(file);
    line[got] = '\0';
    // After "pid (name) ", utime and stime are fields 12 and 13 counting from the state.
    const char* rest = std::strrchr(line, ')');
    unsigned long user = 0, system = 0;
    // %*c skips the state. The next ten skipped fields are ppid, pgrp, session, tty, tpgid, flags,
    // minflt, cminflt, majflt and cmajflt, which leaves utime and stime.
    if (!rest || std::sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
        return 0;
    return static_cast<double>(user + system) / sysconf(_SC_CLK_TCK);
}

// Focuses the viewer's window and sends a key press and release through XTEST; XSync waits until
// the server has handled both.
void pressKey(Display* display, Viewer& viewer, KeySym key)
{
    XSetInputFocus(display, viewer.window, RevertToParent, CurrentTime);
    KeyCode code = XKeysymToKeycode(display, key);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
}

// Drains every pending event and counts only damage notifications; all other events are discarded.
int countDamage(Display* display, int damageEvent)
{
    int frames = 0;
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == damageEvent + XDamageNotify)
            ++frames;
    }
    return frames;
}

// Processor seconds over IDLE_SECONDS of wall time, and the damage events meanwhile.
double watchIdle(Display* display, Viewer& viewer, int damageEvent, int& damageCount)
{
    // Clears out older events so that they do not count toward this interval.
    countDamage(display, damageEvent);
    double before = processorSeconds(viewer.pid);
    Clock::time_point start = Clock::now();
    // The count is reset here, so after the second call the caller's count covers only the
    // spinning interval.
    damageCount = 0;
    while (secondsSince(start) < IDLE_SECONDS) {
        damageCount += countDamage(display, damageEvent);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    damageCount += countDamage(display, damageEvent);
    return processorSeconds(viewer.pid) - before;
}

// Asks the viewer to quit with Escape, waits up to 200 * 10 ms = 2 s, and kills it if it is still
// there.
void stopViewer(Display* display, Viewer& viewer)
{
    if (viewer.window)
        pressKey(display, viewer, XK_Escape);
    for (int i = 0; i < 200 && waitpid(viewer.pid, nullptr, WNOHANG) != viewer.pid; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Signal 0 only tests whether the pid can still be signalled; a child already reaped gives an
    // error, so only a remaining process gets SIGKILL and is then reaped.
    if (kill(viewer.pid, 0) == 0) {
        kill(viewer.pid, SIGKILL);
        waitpid(viewer.pid, nullptr, 0);
    }
}

// One run: start with no arguments in the head's folder and time it to the first frame. Then watch
// 5 s at rest, press F3, watch 5 s reported as spinning, press F3 again and stop. Returns false if
// no frame appeared in time.
bool measureViewer(Display* display, const BenchOptions& options, int damageEvent, ViewerFigures& figures)
{
    Viewer viewer;
    // With no slash, find_last_of gives npos and substr keeps the whole path.
    std::string folder = options.headPath.substr(0, options.headPath.find_last_of('/'));
    Clock::time_point start = Clock::now();
    viewer.pid = spawnViewer(options.meshviewPath, folder);
    bool shown = viewer.pid > 0 && waitForFirstFrame(display, viewer, start);
    figures.startMilliseconds = secondsSince(start) * 1000;
    if (!shown) {
        std::fprintf(stderr, "meshview_bench: %s showed no first frame\n", options.meshviewPath.c_str());
        stopViewer(display, viewer);
        return false;
    }
    // Damage is tracked only from the first frame on, so start-up drawing is not counted as
    // spinning frames.
    viewer.damage = XDamageCreate(display, viewer.window, XDamageReportRawRectangles);
    int damageCount = 0;
    figures.restSeconds = watchIdle(display, viewer, damageEvent, damageCount);
    pressKey(display, viewer, XK_F3);
    figures.spinSeconds = watchIdle(display, viewer, damageEvent, damageCount);
    // For example, 300 damage events in 5 s give 60 frames per second.
    figures.spinFrames = damageCount / IDLE_SECONDS;
    pressKey(display, viewer, XK_F3);
    stopViewer(display, viewer);
    return true;
}

}  // namespace

// Opens its own display connection, so each call stands alone. Selecting SubstructureNotify on the
// root before spawning means the viewer's MapNotify cannot be missed. Returns milliseconds to the
// first frame, or -1 when there is no display or no frame before the timeout.
double timeFirstFrame(const std::string& binary, const std::string& folder, const std::vector<std::string>& arguments)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return -1.0;
    XSetErrorHandler(ignoreXError);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    // XSync makes the event selection take effect on the server before the viewer starts.
    XSync(display, False);
    Viewer viewer;
    Clock::time_point start = Clock::now();
    viewer.pid = spawnViewer(binary, folder, arguments);
    bool shown = viewer.pid > 0 && waitForFirstFrame(display, viewer, start);
    double milliseconds = secondsSince(start) * 1000;
    stopViewer(display, viewer);
    XCloseDisplay(display);
    return shown ? milliseconds : -1.0;
}

// Measures VIEWER_RUNS runs on one display connection and reports the median of each figure. A
// failed run sets table.failed and ends the loop, keeping the figures of earlier runs.
void benchViewerProcess(const BenchOptions& options, BenchTable& table)
{
    std::string title = "Viewer: " + options.meshviewPath + " on " + options.headPath + ", " +
                        std::to_string(VIEWER_RUNS) + " runs";
    // A missing head becomes a row rather than a failure, so the other sections still run and the
    // exit status is unaffected.
    if (access(options.headPath.c_str(), R_OK) != 0) {
        table.sections.emplace_back(title, std::vector<BenchRow>{{"shipped head not found", "", "", "", ""}});
        return;
    }
    Display* display = XOpenDisplay(nullptr);
    int damageEvent = 0, damageError = 0;
    // damageEvent is the DAMAGE extension's event base, which countDamage adds to XDamageNotify to
    // recognise its events.
    if (!display || !XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fprintf(stderr, "meshview_bench: needs an X display with the DAMAGE extension\n");
        table.failed = true;
        return;
    }
    XSetErrorHandler(ignoreXError);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

    std::vector<double> starts, rests, spins, rates;
    for (int run = 0; run < VIEWER_RUNS; ++run) {
        ViewerFigures figures;
        if (!measureViewer(display, options, damageEvent, figures)) {
            table.failed = true;
            break;
        }
        starts.push_back(figures.startMilliseconds);
        rests.push_back(figures.restSeconds);
        spins.push_back(figures.spinSeconds);
        rates.push_back(figures.spinFrames);
    }
    XCloseDisplay(display);
    std::string window = formatFixed(IDLE_SECONDS, 0) + " s";
    // If the first run fails, each list is empty and medianOf gives 0 for every figure.
    table.sections.emplace_back(
        title, std::vector<BenchRow>{
                   {"start-up to first frame on screen", formatFixed(medianOf(starts), 0) + " ms", "", "", ""},
                   {"processor time at rest", formatFixed(medianOf(rests), 2) + " s in " + window, "", "", ""},
                   {"processor time while spinning", formatFixed(medianOf(spins), 2) + " s in " + window, "", "", ""},
                   {"frame rate while spinning", formatFixed(medianOf(rates), 1) + " frames/s", "", "", ""}});
}
