// What the viewer does its own way on each platform: on X11 (platform_x11.cpp) and on Windows
// (platform_win32.cpp).
#pragma once

// Whether a display can be opened (GLUT's -display NAME, among argv, names it); when not, says
// why on standard error. GLUT would end the process with its own message.
bool displayAvailable(int argc, char** argv);
// Once GLUT has opened its window: lets go of what displayAvailable held.
void closeDisplayProbe();
// Gives the window the title as UTF-8 too, where the window manager reads that.
void setUtf8WindowName(const char* title);
// A console reader that leaves (meshview | head -1) must not end the viewer.
void ignoreLostConsoleReader();
// Opens a standard descriptor left closed by whoever started the viewer; false when it cannot.
bool openStandardDescriptors();
// Keeps the memory Mesa frees for its next draw, where the C library would hand it back.
void keepFreedMemory();
// Called after glutFullScreen: whatever the platform's freeglut needs to fill the screen in the
// pass of its loop that asked.
void fillScreenInOnePass();

// A line of --help on what this build lacks; empty when it lacks nothing.
extern const char BUILD_HELP_NOTE[];
