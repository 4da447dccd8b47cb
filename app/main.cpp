// meshview: shows the head mesh of "dataTest.dat", or of the mesh or scan it is given, lit and
// faceted or as a wireframe, turning about the vertical axis. Keys: F1 facets, F2 wireframe, F3
// start/stop turning, F4 orthographic or perspective, Left/Right step the angle, Up full screen,
// Down 640 by 480, Escape quits; H lists the rest, and the mouse turns, tilts, zooms and moves.
#include <GL/freeglut.h>
#ifndef _WIN32
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/command_line.h"
#include "mesh/mesh.h"
#include "render/render.h"
#include "render/view_geometry.h"
#include "text/bitmap_font.h"

namespace {

// Windows-1252 bytes: 0xE7 ç, 0xE3 ã, 0xE1 á.
const char WINDOW_TITLE[] = "qtm7302 Computa\xE7\xE3o Gr\xE1" "fica ZORV - Rota\xE7\xE3o de Objetos Facetados e Modelos de Arame";

#ifdef _WIN32
// Windows has no display connection to probe. But freeglut for Windows takes DISPLAY, which
// names an X display wherever it is set (under Wine, or beside an X server for Windows), for a
// display device, and warns at every start that there is none of that name; so it is cleared.
bool displayAvailable(int, char**)
{
    _putenv("DISPLAY=");
    return true;
}

// Windows takes the title's Windows-1252 bytes as they are.
void setUtf8WindowName(const char*)
{
}

void closeDisplayProbe()
{
}

// A console program on Windows gets no descriptor numbers that others could take.
bool openStandardDescriptors()
{
    return true;
}
#else
// Kept open until GLUT has a connection of its own: an X server resets when its last client
// leaves, and one whose only client is this viewer (as xvfb-run starts it) would otherwise be
// resetting while glutInit connects, which then fails to open the display.
Display* displayProbe = nullptr;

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
#endif

}  // namespace

int main(int argc, char** argv)
{
    if (!openStandardDescriptors())
        return 1;
    CommandLine line;
    int status = parseCommandLine(argc, argv, line);
    if (status >= 0)
        return status;
    // A mesh named on the command line is read, converted if need be, before any window opens.
    std::string error;
    if (line.hasPath && !loadMeshFrom(line.path, error)) {
        std::fprintf(stderr, "meshview: %s\n", error.c_str());
        return 1;
    }
    std::vector<char*> glutArgv;
    for (std::string& argument : line.glutArguments)
        glutArgv.push_back(&argument[0]);
    int glutArgc = static_cast<int>(glutArgv.size());
    glutArgv.push_back(nullptr);
    if (!displayAvailable(glutArgc, glutArgv.data()))
        return 1;
    glutInit(&glutArgc, glutArgv.data());
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(DEFAULT_WINDOW_WIDTH, DEFAULT_WINDOW_HEIGHT);
    glutInitWindowPosition(0, 0);
    viewState.windowId = glutCreateWindow(WINDOW_TITLE);
    closeDisplayProbe();
    setUtf8WindowName(WINDOW_TITLE);
    glutReshapeFunc(reshapeView);
    glutDisplayFunc(displayFrame);
    glutKeyboardFunc(handleKey);
    glutSpecialFunc(handleSpecialKey);
    glutMouseFunc(handleMouseButton);
    glutMotionFunc(handleMouseMotion);
    glutMouseWheelFunc(handleMouseWheel);
    viewState.captionFont = createCaptionFont();
    registerIdleStep();
    initScene(DEFAULT_WINDOW_WIDTH, DEFAULT_WINDOW_HEIGHT, viewState.orthoView);
    if (!line.hasPath && !loadMesh(error)) {
        std::fprintf(stderr, "meshview: %s\n", error.c_str());
        return 1;
    }
    glutMainLoop();
    return 0;
}
