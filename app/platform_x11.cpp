// The viewer on X11, with glibc.
#include "app/platform.h"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "text/bitmap_font.h"

const char BUILD_HELP_NOTE[] = "";

namespace {

// Kept open until GLUT has a connection of its own: an X server resets when its last client
// leaves, and one whose only client is this viewer (as xvfb-run starts it) would otherwise be
// resetting while glutInit connects, which then fails to open the display.
Display* displayProbe = nullptr;

}  // namespace

// GLUT would end the process with its own message; say plainly what is missing instead.
bool displayAvailable(int argc, char** argv)
{
    const char* name = nullptr;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-display") == 0)
            name = argv[i + 1];
    Display* display = XOpenDisplay(name);
    if (display) {
        displayProbe = display;
        return true;
    }
    const char* shown = name ? name : std::getenv("DISPLAY");
    if (!shown || !*shown)
        std::fprintf(stderr, "meshview: no display: DISPLAY is not set, so there is no screen to open the window on\n");
    else
        std::fprintf(stderr, "meshview: cannot open the X display '%s'\n", shown);
    return false;
}

void closeDisplayProbe()
{
    XCloseDisplay(displayProbe);
    displayProbe = nullptr;
}

// GLUT hands the title to X as Latin-1, which matches Windows-1252 for every character of ours;
// modern window managers read the UTF-8 name instead.
void setUtf8WindowName(const char* title)
{
    Display* display = glXGetCurrentDisplay();
    Window window = glXGetCurrentDrawable();
    if (!display || !window)
        return;
    std::string name = windows1252ToUtf8(title);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(name.data()), static_cast<int>(name.size()));
}

// A console reader that leaves (meshview | head -1) must not end the viewer at its next line:
// the write fails, and the viewer goes on.
void ignoreLostConsoleReader()
{
    signal(SIGPIPE, SIG_IGN);
}

// A standard descriptor left closed by whoever started the viewer would be taken by the next
// file it opens, the X connection first: "Teclaram" lines and messages would then go into it.
bool openStandardDescriptors()
{
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor)
        if (fcntl(descriptor, F_GETFD) < 0 && errno == EBADF && open("/dev/null", O_RDWR) != descriptor) {
            std::fprintf(stderr, "meshview: cannot open /dev/null for closed descriptor %d: %s\n", descriptor,
                         std::strerror(errno));
            return false;
        }
    return true;
}

#ifdef __GLIBC__
// Mesa's llvmpipe takes and frees blocks of megabytes at every draw of a big mesh. glibc would hand
// each back to the kernel, and every page of the next would fault in afresh, which on a virtual
// machine costs a million triangles' first frame a third of its processor time. Kept for reuse,
// they cost nothing more: the resident size is that of the biggest draw either way.
void keepFreedMemory()
{
    const int LARGEST_MAPPED_THRESHOLD = 32 << 20;  // the most glibc takes
    mallopt(M_MMAP_THRESHOLD, LARGEST_MAPPED_THRESHOLD);
    mallopt(M_TRIM_THRESHOLD, 8 * LARGEST_MAPPED_THRESHOLD);
}
#else
void keepFreedMemory()
{
}
#endif

// freeglut for X11 asks the window manager, or the server, for the screen's size in one step.
void fillScreenInOnePass()
{
}
