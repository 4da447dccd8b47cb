// A real GLUT window with a current Mesa context, for tests that draw and read back.
#pragma once

#include <string>
#include <vector>

// Opens a double-buffered RGB window with a depth buffer, like the viewer's, and makes its
// context current. Later calls in the same process reuse the window, resized if the size differs.
void openTestWindow(int width = 640, int height = 480);

struct Rgb {
    unsigned char r, g, b;
};

// The back buffer as width * height pixels, bottom row first; read it before any swap.
std::vector<Rgb> readBackBuffer(int width, int height);
Rgb pixelAt(const std::vector<Rgb>& pixels, int width, int x, int y);

// Writes text to a new file and returns its path.
std::string writeTempFile(const std::string& name, const std::string& text);
// The whole file as it is, bytes and all; empty if it cannot be read.
std::string readTextFile(const std::string& path);
// A new empty folder under $TMPDIR (or /tmp), removed with all it holds when the test process
// ends, passed or failed.
std::string makeTempFolder();
// Removes them now, for a process that ends without running destructors (std::_Exit).
void removeTempFolders();
