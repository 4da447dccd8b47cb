// A font configuration and pixel checks that more than one test file uses.
#pragma once

#include <string>
#include <vector>

#include "tests/support/gl_window.h"

// Writes a fontconfig configuration that offers no fonts at all and returns its path; pointed at
// by FONTCONFIG_FILE before fontconfig is first used, it makes every font creation fail.
std::string writeNoFontsConfig();

// The caption's text colour, (0, 0.5, 1) in a faceted frame: blue with half green.
bool captionColour(Rgb pixel);
int captionPixels(const std::vector<Rgb>& pixels);
// Pixels with any colour at all.
int countLit(const std::vector<Rgb>& pixels);
