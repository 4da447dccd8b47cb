// The viewer on Windows.
#include "app/platform.h"

#include <GL/freeglut.h>

#include <cstdlib>
#include <string>

const char BUILD_HELP_NOTE[] = "This build draws no pictures off screen: --snapshot and --turntable are Linux's.\n";

// Windows has no display connection to probe. But freeglut for Windows takes DISPLAY, which
// names an X display wherever it is set (under Wine, or beside an X server for Windows), for a
// display device, and warns at every start that there is none of that name; so it is cleared.
bool displayAvailable(int, char**)
{
    _putenv("DISPLAY=");
    return true;
}

// The program's code page is UTF-8 (its manifest says so, for the names it opens), in which
// freeglut's Windows-1252 title is garbled: the window is given it again in UTF-16.
void setUtf8WindowName(const char* title)
{
    HWND window = WindowFromDC(wglGetCurrentDC());
    const UINT WINDOWS_1252 = 1252;
    int length = MultiByteToWideChar(WINDOWS_1252, 0, title, -1, nullptr, 0);
    if (!window || length <= 0)
        return;
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(WINDOWS_1252, 0, title, -1, &wide[0], length);
    SetWindowTextW(window, wide.c_str());
}

void closeDisplayProbe()
{
}

// A write to a pipe that has lost its reader fails there, with no signal.
void ignoreLostConsoleReader()
{
}

// A console program on Windows gets no descriptor numbers that others could take.
bool openStandardDescriptors()
{
    return true;
}

void keepFreedMemory()
{
}

// freeglut for Windows goes full screen in two passes: the first drops the frame, which leaves
// the inside as large as the frame was (648 by 507 for 640 by 480) and reshapes to that, and only
// the next fills the screen. A key between them (F4 shrinking the size last reshaped) took that
// passing size for the window's. With a size and a place asked for in the same pass, which
// freeglut then replaces by the screen's, it drops the frame and fills the screen at once.
void fillScreenInOnePass()
{
    glutPositionWindow(0, 0);
    glutReshapeWindow(glutGet(GLUT_SCREEN_WIDTH), glutGet(GLUT_SCREEN_HEIGHT));
}
