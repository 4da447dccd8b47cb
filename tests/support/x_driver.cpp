/*
 * Drives a meshview process under a real X server for tests. It forks the viewer in a folder with
 * its output on non-blocking pipes and finds its window by title mark and owning process through
 * the X-Resource extension. It sends keys, clicks, drags and wheel turns through XTest and reads
 * the window back as RGB pixels. A ViewerRun carries the process, pipes, display connection,
 * window and collected output between calls; connectDriver must have opened the display before X
 * is touched, which startViewer and the find functions ensure. Synchronising relies on a sync key
 * whose line the viewer prints, plus a /proc check that the viewer sleeps in select.
 */
#include "tests/support/x_driver.h"

// Before Xlib, whose macros such as None clash with names in gtest.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/process_limits.h"
#include "tests/support/temp_files.h"

// Pressed by syncWithViewer, which expects the viewer to print SYNC_LINE once per press.
const unsigned long SYNC_KEY = XK_F11;
const char SYNC_LINE[] = "Teclaram: 11\n";

const char VIEWER_TITLE_LATIN1[] =
    "qtm7302 Computa\xE7\xE3o Gr\xE1" "fica ZORV - Rota\xE7\xE3o de Objetos Facetados e Modelos de Arame";
const char VIEWER_TITLE_UTF8[] =
    "qtm7302 Computa\xC3\xA7\xC3\xA3o Gr\xC3\xA1" "fica ZORV - Rota\xC3\xA7\xC3\xA3o de Objetos Facetados e "
    "Modelos de Arame";

namespace {

// titleMatches takes any window whose name contains this as a candidate; findOwnedWindow also
// checks its process.
const char TITLE_MARK[] = "qtm7302";
// How long waitUntil sleeps between checks.
const std::chrono::milliseconds POLL_PERIOD{2};

std::vector<std::string>& viewerCommand()
{
    static std::vector<std::string> command{MESHVIEW_BINARY};
    return command;
}
// When set, readViewerOutput strips every carriage return so tests can match lines ending in a
// bare newline.
bool viewerWritesCrLf = false;

// A window can vanish between two requests (the viewer quits); X errors are then expected and
// must not end the test program, which is what Xlib's default handler does.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// Reads until the pipe is empty. The descriptor is non-blocking, so read returns -1 with EAGAIN
// when nothing is waiting, or 0 at end of file, and both end the loop; EINTR retries.
void readAvailable(int fd, std::string& text)
{
    if (fd < 0)
        return;
    char buffer[4096];
    for (;;) {
        ssize_t count = read(fd, buffer, sizeof buffer);
        if (count > 0)
            text.append(buffer, static_cast<size_t>(count));
        else if (count < 0 && errno == EINTR)
            continue;
        else
            return;
    }
}

void closeFd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// Counts without overlap, since the search resumes after each match: "aa" occurs twice in "aaaa",
// not three times.
size_t countOccurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

bool titleMatches(Display* display, Window window)
{
    XTextProperty name;
    // A window with no name fails XGetWMName or leaves value null; either counts as no match.
    if (!XGetWMName(display, window, &name) || !name.value)
        return false;
    bool matches = std::strstr(reinterpret_cast<const char*>(name.value), TITLE_MARK) != nullptr;
    XFree(name.value);
    return matches;
}

// Without a window manager nothing records a window's process, but the X-Resource extension
// knows which client created it and that client's process.
pid_t windowOwner(Display* display, Window window)
{
    XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    if (XResQueryClientIds(display, 1, &spec, &count, &values) != Success)
        return -1;
    pid_t owner = -1;
    // Only entries carrying a process id are used, and the last such entry wins.
    for (long i = 0; i < count; ++i)
        if (values[i].spec.mask == XRES_CLIENT_ID_PID_MASK)
            owner = XResGetClientPid(&values[i]);
    XResClientIdsDestroy(count, values);
    return owner;
}

// Searches only the root's direct children for a viewable one whose name has the mark and whose
// creating client's process is pid; returns 0 when none matches.
Window findOwnedWindow(Display* display, pid_t pid)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable && titleMatches(display, children[i]) &&
            windowOwner(display, children[i]) == pid)
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

// What startViewer waits for: the panel plain grey in the first, faceted frame of any mesh, the
// extreme ones included, in its middle or, where smaller type brings the text there, near its
// right end.
bool firstFrameShown(const WindowImage& image)
{
    // Sampling needs the row 12 pixels from the bottom; with fewer than 16 rows or no width the
    // window is not showing a frame yet.
    if (image.width < 1 || image.height < 16)
        return false;
    // Two columns on the row 12 pixels above the bottom: the middle and one near the right edge.
    // Width 640 gives 320 and 640 - 8 - 3 = 629.
    for (int x : {image.width / 2, std::max(image.width - image.width / 80 - 3, 0)}) {
        Rgb pixel = imagePixel(image, x, image.height - 12);
        // Grey means equal channels; a level above 100 excludes black and dark greys.
        if (pixel.r > 100 && pixel.r == pixel.g && pixel.g == pixel.b)
            return true;
    }
    return false;
}

// Reads the lowest-addressed byte of the integer 1, which is 1 on a little-endian host.
int hostByteOrder()
{
    const std::uint32_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first ? LSBFirst : MSBFirst;
}

// Shifts the masked bits down to bit 0: mask 0xFF0000 gives a shift of 16, so pixel 0x123456
// yields 0x12. A zero mask has no set bit to find, so it returns 0 first.
int channel(unsigned long pixel, unsigned long mask)
{
    if (!mask)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    return static_cast<int>((pixel & mask) >> shift);
}

}  // namespace

// The condition is tested before the deadline on every pass, so one already true succeeds even
// with a zero deadline, and a last test follows the final sleep.
bool waitUntil(const std::function<bool()>& condition, Deadline deadline)
{
    auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(POLL_PERIOD);
    }
}

void setViewerCommand(const std::vector<std::string>& command, bool windowsLineEnds)
{
    viewerCommand() = command;
    viewerWritesCrLf = windowsLineEnds;
}

bool launchViewer(ViewerRun& run, const std::string& folder, const LaunchOptions& options)
{
    // The pointers refer to strings in viewerCommand() and options, which stay alive through fork
    // and exec; execvp needs the trailing null.
    std::vector<char*> argv;
    for (const std::string& word : viewerCommand())
        argv.push_back(const_cast<char*>(word.c_str()));
    for (const std::string& argument : options.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int output[2], errors[2];
    // O_CLOEXEC keeps the pipe ends out of the exec'd program; the copies that dup2 makes onto
    // stdout and stderr do not carry the flag.
    if (pipe2(output, O_CLOEXEC) != 0)
        return false;
    if (pipe2(errors, O_CLOEXEC) != 0) {
        close(output[0]);
        close(output[1]);
        return false;
    }
    pid_t pid = fork();
    if (pid == 0) {
        // The child is killed if the test process dies, so no viewer outlives it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Distinct exit codes tell where the child failed: 126 for chdir, 125 for the
        // address-space cap and 127 when exec fails.
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        dup2(output[1], STDOUT_FILENO);
        dup2(errors[1], STDERR_FILENO);
        // Closes the descriptors the test lists before exec, so the viewer starts without them.
        for (int descriptor : options.closedDescriptors)
            close(descriptor);
        if (options.addressSpaceBytes && !capAddressSpace(options.addressSpaceBytes))
            _exit(125);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // The parent keeps only the read ends; closing its write ends lets reads see end of file once
    // the viewer exits.
    close(output[1]);
    close(errors[1]);
    if (pid < 0) {
        close(output[0]);
        close(errors[0]);
        return false;
    }
    // Non-blocking, so readAvailable can drain the pipes without waiting for the viewer.
    fcntl(output[0], F_SETFL, O_NONBLOCK);
    fcntl(errors[0], F_SETFL, O_NONBLOCK);
    run.pid = pid;
    run.outputFd = output[0];
    run.errorFd = errors[0];
    run.folder = folder;
    return true;
}

bool connectDriver(ViewerRun& run)
{
    // One connection per run; later calls reuse it.
    if (run.display)
        return true;
    // The handler is installed for the whole process, not for this display alone.
    XSetErrorHandler(ignoreXError);
    run.display = XOpenDisplay(nullptr);
    if (!run.display)
        return false;
    // Every top-level window made from now on draws into storage of its own, so a window that
    // another test puts on top of the viewer's neither spoils a capture nor makes it redraw.
    XCompositeRedirectSubwindows(run.display, DefaultRootWindow(run.display),
                                 CompositeRedirectAutomatic);
    // Waits until the server has processed the redirection before any window is made.
    XSync(run.display, False);
    return true;
}

namespace {

bool startViewerWaiting(ViewerRun& run, const std::string& folder, std::string& failure, bool waitForFrame,
                        const LaunchOptions& options)
{
    if (!connectDriver(run)) {
        failure = "cannot open the X display (is DISPLAY set?)";
        return false;
    }
    if (!launchViewer(run, folder, options)) {
        failure = "cannot start " + viewerCommand()[0] + ": " + std::strerror(errno);
        return false;
    }
    // findViewerWindow stops waiting early when the viewer exits, so its error output shows why.
    if (!findViewerWindow(run)) {
        readViewerOutput(run);
        failure = "no viewer window appeared; its error output: " + run.errors;
        return false;
    }
    WindowImage image;
    // Captures frames until firstFrameShown sees the grey panel; the image itself is discarded.
    if (waitForFrame && !waitForImage(run, firstFrameShown, image)) {
        failure = "the viewer window showed no first frame";
        return false;
    }
    return true;
}

}  // namespace

bool startViewer(ViewerRun& run, const std::string& meshText, std::string& failure,
                 bool waitForFrame, const LaunchOptions& options)
{
    // A fresh temporary folder, which stopViewer removes through run.folder.
    std::string folder = makeTempFolder();
    // Binary mode writes the mesh's bytes, line ends included, exactly as given.
    std::ofstream(folder + "/dataTest.dat", std::ios::binary) << meshText;
    return startViewerWaiting(run, folder, failure, waitForFrame, options);
}

bool startViewerIn(ViewerRun& run, const std::string& folder, std::string& failure, const LaunchOptions& options)
{
    // Always waits for the first frame. The folder belongs to the caller, yet launchViewer stores
    // it in run.folder, so stopViewer removes it too.
    return startViewerWaiting(run, folder, failure, true, options);
}

void stopViewer(ViewerRun& run)
{
    if (run.pid > 0) {
        // SIGKILL then waitpid, so the process is gone and reaped before its pipes are closed.
        kill(run.pid, SIGKILL);
        waitpid(run.pid, nullptr, 0);
        run.pid = -1;
    }
    closeFd(run.outputFd);
    closeFd(run.errorFd);
    if (run.display)
        XCloseDisplay(run.display);
    run.display = nullptr;
    // Removes the folder the viewer ran in, ignoring errors.
    if (!run.folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(run.folder, ignored);
    }
    run.folder.clear();
}

bool findViewerWindow(ViewerRun& run, Deadline deadline)
{
    if (!connectDriver(run))
        return false;
    return waitUntil(
        [&] {
            run.window = findOwnedWindow(run.display, run.pid);
            // Stops early once the viewer has ended, and the check after waitUntil turns that case
            // into false.
            return run.window != 0 || !viewerRunning(run);
        },
        deadline) &&
           run.window != 0;
}

bool findWindowTitled(ViewerRun& run, const std::string& title, Deadline deadline)
{
    if (!connectDriver(run))
        return false;
    auto titled = [&](Window window) {
        XTextProperty name;
        if (!XGetWMName(run.display, window, &name) || !name.value)
            return false;
        // Matches the whole name exactly, unlike titleMatches; the owner is not checked, so any
        // client's window counts.
        bool same = title == reinterpret_cast<const char*>(name.value);
        XFree(name.value);
        return same;
    };
    return waitUntil(
        [&] {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            // Cleared on each try, so a failed search leaves run.window 0.
            run.window = 0;
            if (!XQueryTree(run.display, DefaultRootWindow(run.display), &root, &parent, &children, &count))
                return false;
            for (unsigned int i = 0; i < count && !run.window; ++i) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(run.display, children[i], &attributes) &&
                    attributes.map_state == IsViewable && titled(children[i]))
                    run.window = children[i];
            }
            if (children)
                XFree(children);
            return run.window != 0;
        },
        deadline);
}

std::vector<std::string> viewableWindowTitles(ViewerRun& run)
{
    std::vector<std::string> titles;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!connectDriver(run) ||
        !XQueryTree(run.display, DefaultRootWindow(run.display), &root, &parent, &children, &count))
        return titles;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        XTextProperty name;
        if (!XGetWindowAttributes(run.display, children[i], &attributes) || attributes.map_state != IsViewable ||
            !XGetWMName(run.display, children[i], &name) || !name.value)
            continue;
        titles.push_back(reinterpret_cast<const char*>(name.value));
        XFree(name.value);
    }
    if (children)
        XFree(children);
    // Sorted, so the list does not depend on stacking order.
    std::sort(titles.begin(), titles.end());
    return titles;
}

namespace {

struct KeyEvent {
    unsigned long keysym;
    bool press;
};

// The server is grabbed so that no other client can move the focus between the requests.
void sendKeyEvents(ViewerRun& run, const std::vector<KeyEvent>& events)
{
    // XTestFakeKeyEvent delivers to the focus window, which is why the viewer gets the focus
    // first.
    Display* display = run.display;
    XGrabServer(display);
    XSetInputFocus(display, run.window, RevertToPointerRoot, CurrentTime);
    for (const KeyEvent& event : events)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, event.keysym), event.press, CurrentTime);
    // The first sync makes the server handle every event while still grabbed; the second sends the
    // ungrab.
    XSync(display, False);
    XUngrabServer(display);
    XSync(display, False);
}

}  // namespace

void pressKeys(ViewerRun& run, const std::vector<unsigned long>& keysyms)
{
    std::vector<KeyEvent> events;
    for (unsigned long keysym : keysyms) {
        // Each key is pressed and released before the next one.
        events.push_back({keysym, true});
        events.push_back({keysym, false});
    }
    sendKeyEvents(run, events);
}

void pressChord(ViewerRun& run, const std::vector<unsigned long>& keysyms)
{
    std::vector<KeyEvent> events;
    // All keys go down in order, then come up in reverse: {Control, a} gives Control down, a down,
    // a up, Control up.
    for (unsigned long keysym : keysyms)
        events.push_back({keysym, true});
    for (auto keysym = keysyms.rbegin(); keysym != keysyms.rend(); ++keysym)
        events.push_back({*keysym, false});
    sendKeyEvents(run, events);
}

void clickWindow(ViewerRun& run)
{
    Display* display = run.display;
    int width = 0, height = 0, x = 0, y = 0;
    windowSize(run, width, height);
    Window child;
    // The window's middle in root coordinates, since XTest moves the pointer on the root window.
    XTranslateCoordinates(display, run.window, DefaultRootWindow(display), width / 2, height / 2, &x,
                          &y, &child);
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    // Button 1 with no server grab, unlike the drag and wheel functions.
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
}

namespace {

// The window is raised and the pointer put on its middle (or offsetX, offsetY pixels from it)
// under a server grab, so the pointer's events reach this viewer even where others' windows
// overlap it.
void pointAtMiddle(ViewerRun& run, int& x, int& y, int offsetX = 0, int offsetY = 0)
{
    Display* display = run.display;
    int width = 0, height = 0;
    windowSize(run, width, height);
    Window child;
    XTranslateCoordinates(display, run.window, DefaultRootWindow(display), width / 2 + offsetX, height / 2 + offsetY,
                          &x, &y, &child);
    // Raised before the motion so the pointer lands on this window.
    XRaiseWindow(display, run.window);
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
}

// From the middle of the window with the button down, by dx, dy pixels; the caller holds the server.
void fakeDrag(ViewerRun& run, int button, int dx, int dy, int steps)
{
    Display* display = run.display;
    int x = 0, y = 0;
    pointAtMiddle(run, x, y);
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    for (int step = 1; step <= steps; ++step) {
        // Integer division spreads the motion evenly and ends exactly at dx, dy: dx 10 in 3 steps
        // moves to +3, +6, then +10.
        XTestFakeMotionEvent(display, DefaultScreen(display), x + dx * step / steps, y + dy * step / steps, CurrentTime);
        // A sync after each step makes the server handle every motion as its own event.
        XSync(display, False);
    }
}

}  // namespace

void dragMouse(ViewerRun& run, int button, int dx, int dy, int steps)
{
    Display* display = run.display;
    XGrabServer(display);
    fakeDrag(run, button, dx, dy, steps);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XSync(display, False);
    XUngrabServer(display);
    XSync(display, False);
}

void holdDrag(ViewerRun& run, int button, int dx, int dy, int steps)
{
    Display* display = run.display;
    XGrabServer(display);
    // The button stays down so moveMouse and releaseMouse can continue the drag.
    fakeDrag(run, button, dx, dy, steps);
    XUngrabServer(display);
    XSync(display, False);
}

void moveMouse(ViewerRun& run, int dx, int dy)
{
    int x = 0, y = 0;
    // The offsets are from the window's middle, not from the pointer's last position, and no
    // server grab is taken.
    pointAtMiddle(run, x, y, dx, dy);
    XSync(run.display, False);
}

void releaseMouse(ViewerRun& run, int button)
{
    XTestFakeButtonEvent(run.display, button, False, CurrentTime);
    XSync(run.display, False);
}

void turnWheel(ViewerRun& run, int notches, int offsetX, int offsetY)
{
    Display* display = run.display;
    // Buttons 4 and 5 are X's wheel buttons: positive notches press 4 and negative ones 5, while
    // zero sends nothing.
    unsigned button = notches > 0 ? 4 : 5;
    int x = 0, y = 0;
    XGrabServer(display);
    pointAtMiddle(run, x, y, offsetX, offsetY);
    for (int notch = 0; notch < std::abs(notches); ++notch) {
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
    }
    XSync(display, False);
    XUngrabServer(display);
    XSync(display, False);
}

void pressKey(ViewerRun& run, unsigned long keysym)
{
    pressKeys(run, {keysym});
}

// Keys are handled in order in the event phase of one pass of GLUT's loop, and the frames and
// window sizes they ask for are sent at the end of that pass. The second sync key is pressed only
// once the first one's line is out, so it usually lands in a later pass; but a viewer that loses
// the processor right after writing that line can still be reading events when it arrives.
bool syncWithViewer(ViewerRun& run, Deadline deadline)
{
    readViewerOutput(run);
    int seen = static_cast<int>(countOccurrences(run.output, SYNC_LINE));
    // seen counts sync lines printed earlier, so only this call's presses count: the second wait
    // needs seen + 2.
    for (int press = 1; press <= 2; ++press) {
        pressKey(run, SYNC_KEY);
        if (!waitForOutput(run, SYNC_LINE, seen + press, deadline))
            return false;
    }
    return true;
}

// GLUT waits for the next event in select only when no event is queued and no window has work
// left, so a main thread blocked there has sent everything the keys before asked for.
bool viewerAsleep(const ViewerRun& run)
{
    std::string process = "/proc/" + std::to_string(run.pid);
    std::string stat = readTextFile(process + "/stat");
    // In /proc/pid/stat the state letter sits two characters after the name's closing parenthesis;
    // searching from the end copes with parentheses inside the name, and 'S' is interruptible
    // sleep.
    size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos || nameEnd + 2 >= stat.size() || stat[nameEnd + 2] != 'S')
        return false;
    long call = -1;
    // The first number in /proc/pid/syscall is the system call the process is blocked in.
    if (!(std::ifstream(process + "/syscall") >> call))
        return false;
    return call == SYS_select || call == SYS_pselect6;
}

bool settleViewer(ViewerRun& run, Deadline deadline)
{
    if (!syncWithViewer(run, deadline) || !waitUntil([&] { return viewerAsleep(run); }, deadline))
        return false;
    // What the viewer sent last is then in the server's queue ahead of anything sent from here.
    XSync(run.display, False);
    return true;
}

WindowImage captureWindow(ViewerRun& run)
{
    WindowImage image;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(run.display, run.window, &attributes))
        return image;
    // AllPlanes with ZPixmap asks for whole pixel values, one after another along each row.
    XImage* captured = XGetImage(run.display, run.window, 0, 0, attributes.width,
                                 attributes.height, AllPlanes, ZPixmap);
    if (!captured)
        return image;
    image.width = attributes.width;
    image.height = attributes.height;
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    // Xvfb's 24-bit visuals come as 32-bit words: read them directly when their byte order is
    // ours, which is many times faster than XGetPixel on a full-screen window.
    bool directWords = captured->bits_per_pixel == 32 &&
                       captured->byte_order == hostByteOrder();
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            unsigned long pixel;
            if (directWords) {
                std::uint32_t word;
                // Rows are bytes_per_line apart, which can be more than the width times 4.
                std::memcpy(&word, captured->data + y * captured->bytes_per_line + x * 4, 4);
                pixel = word;
            } else {
                pixel = XGetPixel(captured, x, y);
            }
            // Each channel is taken through its own mask, whatever order the visual stores them
            // in.
            image.pixels[static_cast<size_t>(y) * image.width + x] = {
                static_cast<unsigned char>(channel(pixel, captured->red_mask)),
                static_cast<unsigned char>(channel(pixel, captured->green_mask)),
                static_cast<unsigned char>(channel(pixel, captured->blue_mask))};
        }
    XDestroyImage(captured);
    return image;
}

bool showsPanel(const WindowImage& image)
{
    // The sample sits 8 pixels from the left and 6 from the bottom.
    if (image.width < 16 || image.height < 16)
        return false;
    Rgb pixel = imagePixel(image, 8, image.height - 6);
    // A pixel counts as panel when it is grey with a level from 176 to 180.
    return pixel.r == pixel.g && pixel.g == pixel.b && pixel.r >= 176 && pixel.r <= 180;
}

int captionPixels(const WindowImage& image)
{
    return captionPixels(image.pixels);
}

std::string windowProperty(ViewerRun& run, const char* name, const char* type)
{
    Display* display = run.display;
    Atom actualType;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string value;
    // Asks for up to 1024 32-bit units of the property, of the named type only. value takes count
    // bytes, which is the whole value for 8-bit properties such as strings; it stays empty when
    // the request fails or returns no data.
    if (XGetWindowProperty(display, run.window, XInternAtom(display, name, False), 0, 1024, False,
                           XInternAtom(display, type, False), &actualType, &format, &count, &after,
                           &data) == Success &&
        data) {
        value.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return value;
}

Rgb imagePixel(const WindowImage& image, int x, int y)
{
    // Row-major; x must be below the width and y below the height.
    return image.pixels[static_cast<size_t>(y) * image.width + x];
}

bool waitForImage(ViewerRun& run, const std::function<bool(const WindowImage&)>& check,
                  WindowImage& image, Deadline deadline)
{
    return waitUntil(
        [&] {
            // Takes a new capture on each try, so image holds the last one whether or not it
            // passed.
            image = captureWindow(run);
            return check(image);
        },
        deadline);
}

bool sameImage(const WindowImage& a, const WindowImage& b)
{
    // Requires the same size and byte-identical pixel buffers.
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size() * sizeof(Rgb)) == 0;
}

void screenSize(ViewerRun& run, int& width, int& height)
{
    width = DisplayWidth(run.display, DefaultScreen(run.display));
    height = DisplayHeight(run.display, DefaultScreen(run.display));
}

void windowSize(ViewerRun& run, int& width, int& height)
{
    XWindowAttributes attributes;
    // Both stay zero when the window cannot be queried, for instance after it is gone.
    width = height = 0;
    if (XGetWindowAttributes(run.display, run.window, &attributes)) {
        width = attributes.width;
        height = attributes.height;
    }
}

bool waitForWindowSize(ViewerRun& run, int width, int height, Deadline deadline)
{
    return waitUntil(
        [&] {
            int w = 0, h = 0;
            windowSize(run, w, h);
            return w == width && h == height;
        },
        deadline);
}

void readViewerOutput(ViewerRun& run)
{
    readAvailable(run.outputFd, run.output);
    readAvailable(run.errorFd, run.errors);
    // Strips carriage returns from the whole texts, earlier output included, on every call.
    if (viewerWritesCrLf)
        for (std::string* text : {&run.output, &run.errors})
            text->erase(std::remove(text->begin(), text->end(), '\r'), text->end());
}

bool waitForOutput(ViewerRun& run, const std::string& text, int count, Deadline deadline)
{
    auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        readViewerOutput(run);
        if (countOccurrences(run.output, text) >= static_cast<size_t>(count))
            return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        // With no pipe there is nothing to wait on, so it fails at once.
        if (left.count() <= 0 || run.outputFd < 0)
            return false;
        pollfd wanted{run.outputFd, POLLIN, 0};
        // Sleeps until output arrives or the time left runs out; the result is ignored because the
        // loop reads and counts again.
        poll(&wanted, 1, static_cast<int>(left.count()));
    }
}

bool viewerRunning(ViewerRun& run)
{
    if (run.pid <= 0)
        return false;
    int status = 0;
    // Non-blocking: while the child runs waitpid returns 0, and any result other than its pid,
    // errors included, is taken as still running.
    if (waitpid(run.pid, &status, WNOHANG) != run.pid)
        return true;
    // Only the first reap sees the status; pid -1 makes later calls return false without waiting.
    run.pid = -1;
    run.exited = WIFEXITED(status);
    run.exitCode = run.exited ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return false;
}

bool waitForExit(ViewerRun& run, Deadline deadline)
{
    bool ended = waitUntil([&] { return !viewerRunning(run); }, deadline);
    // Collects what the viewer wrote even when it has not ended.
    readViewerOutput(run);
    return ended;
}

void expectEscapeEndsCleanly(ViewerRun& run)
{
    readViewerOutput(run);
    // Records the lengths so far, so only what Escape causes is checked.
    size_t output = run.output.size(), errors = run.errors.size();
    pressKey(run, XK_Escape);
    // ASSERT ends the test here when the viewer does not exit within the default deadline.
    ASSERT_TRUE(waitForExit(run));
    EXPECT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.substr(output), "");
    EXPECT_EQ(run.errors.substr(errors), "");
}
