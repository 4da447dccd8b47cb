// meshview's pictures as the tests take them: the shipped head in a folder of its own, the viewer
// run there with no display, and the PNG it writes read back.
#pragma once

#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/x_driver.h"

std::string shippedHead();

// A folder holding a mesh (the head unless told) as dataTest.dat, removed with everything in it
// at the end.
struct HeadFolder {
    std::string path;
    explicit HeadFolder(const std::string& mesh = shippedHead());
    ~HeadFolder();
    HeadFolder(const HeadFolder&) = delete;
    HeadFolder& operator=(const HeadFolder&) = delete;
};

// meshview in folder with DISPLAY unset, so that any attempt to reach an X server fails.
ProgramRun runWithoutDisplay(const std::string& folder, const std::vector<std::string>& args);

// A PNG of any kind as RGB, alpha dropped.
bool readPng(const std::string& path, WindowImage& image);
// The alpha of every pixel of a PNG, rows top to bottom; empty when it cannot be read.
std::vector<unsigned char> readPngAlpha(const std::string& path);

// Draws args' picture of the mesh (the head unless told) with --snapshot and reads it back; a
// failure is a test failure.
WindowImage snapshotOf(const std::vector<std::string>& args, const std::string& mesh = shippedHead());

// Pixels that differ in any channel; -1 for pictures of different sizes.
int differingPixels(const WindowImage& a, const WindowImage& b);
