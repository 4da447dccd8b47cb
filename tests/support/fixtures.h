// Inputs and pixel checks that more than one test file uses.
#pragma once

#include <string>
#include <vector>

#include "tests/support/gl_window.h"

// A flat 120 by 100 rectangle standing upright, two triangles meeting on the diagonal from the
// lower left to the upper right corner. Vertex records are x, z, y: corners (x, y) (-60, 20),
// (60, 20), (60, 120) and (-60, 120), all at z 0. Its bounding-box centre has x 0 and z 0, so it
// turns about its own vertical centre line and every turn changes the picture.
extern const char RECTANGLE_MESH[];

// Writes a fontconfig configuration that offers no fonts at all and returns its path; pointed at
// by FONTCONFIG_FILE before fontconfig is first used, it makes every font creation fail.
std::string writeNoFontsConfig();

// The caption's text colour, (0, 0.5, 1), as the frame buffer holds it.
bool isCaptionBlue(Rgb pixel);
int countCaptionBlue(const std::vector<Rgb>& pixels);
// Pixels with any colour at all.
int countLit(const std::vector<Rgb>& pixels);
