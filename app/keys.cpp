// The key commands: one table maps each key to its action; every other special key of GLUT 3 is
// reported on standard output.
#include "app/app.h"

#include <GL/freeglut.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "app/window_requests.h"
#include "render/view_geometry.h"

namespace {

const int ESCAPE_KEY = 27;
constexpr float ANGLE_STEP = 0.5f;

void quit()
{
    glutDestroyWindow(viewState.windowId);
    std::exit(0);
}

void showFacets()
{
    viewState.drawMode = DRAW_FACETED;
    glutPostRedisplay();
}

void showWireframe()
{
    viewState.drawMode = DRAW_WIREFRAME;
    glutPostRedisplay();
}

// Facets, smooth, wireframe and round again: F1 and F2 reach two of them directly.
void cycleDrawMode()
{
    // What follows faceted, wireframe and smooth, in the order DrawMode gives them.
    DrawMode next[] = {DRAW_SMOOTH, DRAW_FACETED, DRAW_WIREFRAME};
    viewState.drawMode = next[static_cast<int>(viewState.drawMode)];
    prepareDrawMode();
    requestStillFrame();
}

// No redisplay: turning starts with the next idle call, and when it stops the last frame stays
// (drawn again from the whole mesh if it was of the reduced copy).
void toggleSpinning()
{
    viewState.spinning = !viewState.spinning;
    showWholeMeshWhenStill();
}

void turnLeft()
{
    turnSpinAngle(-ANGLE_STEP);
    glutPostRedisplay();
}

void turnRight()
{
    turnSpinAngle(ANGLE_STEP);
    glutPostRedisplay();
}

// The projection follows orthoView only on a reshape, so the window is shrunk by a pixel to get
// one. The stored size drops at once, so a second press before the reshape shrinks it further.
// X refuses a window with no width or height, so it stops at 1 by 1.
void toggleProjection()
{
    viewState.orthoView = !viewState.orthoView;
    int width = std::max(viewState.windowWidth - 1, 1);
    int height = std::max(viewState.windowHeight - 1, 1);
    requestSize(viewState.windowRequests, width, height);
    viewState.windowWidth = width;
    viewState.windowHeight = height;
    turnLeft();
}

void goFullScreen()
{
    requestFullScreen(viewState.windowRequests);
}

void restoreWindowSize()
{
    requestSize(viewState.windowRequests, DEFAULT_WINDOW_WIDTH, DEFAULT_WINDOW_HEIGHT);
}

void toggleHelp()
{
    viewState.helpShown = !viewState.helpShown;
    requestStillFrame();
}

std::string workingFolder()
{
#ifdef _WIN32
    return "";
#else
    char folder[4096];
    return getcwd(folder, sizeof folder) ? std::string(folder) + "/" : "";
#endif
}

#ifdef _WIN32
bool isShippedDataFolder()
{
    return false;
}

std::string picturesFolder()
{
    return "";
}
#else
bool sameFolder(const std::string& a, const std::string& b)
{
    struct stat first, second;
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// The working folder is the one the shipped head lies in: share/meshview beside an installed
// viewer's bin/, or the source tree's data/ beside the build folder, where make run starts it.
bool isShippedDataFolder()
{
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return false;
    std::string programFolder(self, size_t(length));
    programFolder.erase(programFolder.find_last_of('/'));
    return sameFolder(".", programFolder + "/../share/meshview") || sameFolder(".", programFolder + "/../data");
}

// The user's pictures folder as xdg-user-dir names it, or else the home folder.
std::string picturesFolder()
{
    std::string folder;
    if (FILE* pipe = popen("xdg-user-dir PICTURES 2>/dev/null", "r")) {
        char line[4096];
        if (std::fgets(line, sizeof line, pipe))
            folder = line;
        pclose(pipe);
    }
    while (!folder.empty() && folder.back() == '\n')
        folder.pop_back();
    struct stat info;
    if (folder.empty() || stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        const char* home = std::getenv("HOME");
        folder = home ? home : "";
    }
    return folder;
}
#endif

// What the window shows, help and all, under a name no file has: in the working folder, or in the
// pictures folder when that is the shipped head's folder or takes no new file.
void savePicture()
{
    Image frame = redrawShownFrame();
    std::string path, error;
    bool here = !isShippedDataFolder();
    if (here && writeNewPng("meshview", frame, path, error)) {
        std::printf("Picture saved: %s%s\n", workingFolder().c_str(), path.c_str());
        std::fflush(stdout);
        return;
    }
    std::string folder = picturesFolder();
    std::string hereError = error;
    if (!folder.empty() && writeNewPng(folder + "/meshview", frame, path, error)) {
        if (here)
            std::fprintf(stderr, "meshview: the working folder takes no picture (%s); saved in %s instead\n",
                         hereError.c_str(), folder.c_str());
        std::printf("Picture saved: %s\n", path.c_str());
        std::fflush(stdout);
        return;
    }
    if (folder.empty())
        error = hereError.empty() ? "no pictures folder: HOME is not set" : hereError;
    std::fprintf(stderr, "meshview: cannot save the picture: %s\n", error.c_str());
}

enum KeyKind { CHARACTER_KEY, SPECIAL_KEY, MOUSE_ACTION };

// The help's words are written against the step they name.
static_assert(ANGLE_STEP == 0.5f, "Left and Right's help says half a degree");

std::string defaultWindowSize()
{
    return std::to_string(DEFAULT_WINDOW_WIDTH) + " x " + std::to_string(DEFAULT_WINDOW_HEIGHT);
}

// One row a key, with its name and what it does for the help overlay, --help and the manual page.
// A row with no name is listed with the row above it; the mouse's rows (MOUSE_ACTION, which
// mouse.cpp dispatches) are here only to be listed among the keys.
struct KeyCommand {
    KeyKind kind;
    int code;  // the character, or GLUT's special key code
    void (*action)();
    std::string keys;
    std::string help;
};

const KeyCommand KEY_COMMANDS[] = {
    {SPECIAL_KEY, GLUT_KEY_F1, showFacets, "F1", "facets"},
    {SPECIAL_KEY, GLUT_KEY_F2, showWireframe, "F2", "wireframe"},
    {CHARACTER_KEY, 'm', cycleDrawMode, "M", "facets, smooth or wireframe in turn"},
    {CHARACTER_KEY, 'M', cycleDrawMode, "", ""},
    {SPECIAL_KEY, GLUT_KEY_F3, toggleSpinning, "F3", "start or stop turning"},
    {SPECIAL_KEY, GLUT_KEY_F4, toggleProjection, "F4", "orthographic or perspective"},
    {SPECIAL_KEY, GLUT_KEY_LEFT, turnLeft, "Left, Right", "turn by half a degree"},
    {SPECIAL_KEY, GLUT_KEY_RIGHT, turnRight, "", ""},
    {SPECIAL_KEY, GLUT_KEY_UP, goFullScreen, "Up, Down", "full screen, " + defaultWindowSize() + " window"},
    {SPECIAL_KEY, GLUT_KEY_DOWN, restoreWindowSize, "", ""},
    {MOUSE_ACTION, 0, nullptr, "Left drag", "turn and tilt: the surface follows the pointer"},
    {MOUSE_ACTION, 0, nullptr, "Right or middle drag", "move across the view"},
    {MOUSE_ACTION, 0, nullptr, "Wheel", "zoom in or out"},
    {CHARACTER_KEY, 'r', resetView, "R", "the view as at start-up"},
    {CHARACTER_KEY, 'R', resetView, "", ""},
    {CHARACTER_KEY, 's', savePicture, "S", "save a picture (meshview-NNNN.png)"},
    {CHARACTER_KEY, 'S', savePicture, "", ""},
    {CHARACTER_KEY, 'h', toggleHelp, "H", "show or hide this help"},
    {CHARACTER_KEY, 'H', toggleHelp, "", ""},
    {CHARACTER_KEY, ESCAPE_KEY, quit, "Escape", "quit"},
};

const KeyCommand* findKeyCommand(KeyKind kind, int code)
{
    for (const KeyCommand& command : KEY_COMMANDS)
        if (command.kind == kind && command.code == code)
            return &command;
    return nullptr;
}

// A command may start or stop the turning, or make a window request wait for the idle callback.
void runKeyCommand(const KeyCommand& command)
{
    command.action();
    registerIdleStep();
}

// GLUT 3 reported only F1 to F12 and the cursor block (Left to Insert) as special keys. freeglut
// adds Num Lock, Begin, Delete and the modifiers (109 to 119), so Shift alone would print a line
// and Shift+F5 two; those stay silent.
bool isGlut3SpecialKey(int key)
{
    return (key >= GLUT_KEY_F1 && key <= GLUT_KEY_F12) || (key >= GLUT_KEY_LEFT && key <= GLUT_KEY_INSERT);
}

}  // namespace

const std::vector<HelpEntry>& keyHelp()
{
    static std::vector<HelpEntry> entries;
    if (entries.empty())
        for (const KeyCommand& command : KEY_COMMANDS)
            if (!command.keys.empty())
                entries.push_back({command.keys.c_str(), command.help.c_str()});
    return entries;
}

void handleKey(unsigned char key, int, int)
{
    if (const KeyCommand* command = findKeyCommand(CHARACTER_KEY, key))
        runKeyCommand(*command);
}

// Flushed at once, so that a pipe sees each line as the key is pressed.
void handleSpecialKey(int key, int, int)
{
    if (const KeyCommand* command = findKeyCommand(SPECIAL_KEY, key)) {
        runKeyCommand(*command);
        return;
    }
    if (!isGlut3SpecialKey(key))
        return;
    std::printf("Teclaram: %d\n", key);
    std::fflush(stdout);
}
