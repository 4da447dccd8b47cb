// The look a user may prefer to the viewer's own: smooth shading, the light at the eye, another
// background, no caption, anti-aliasing. Chosen by options, or kept in a settings file whose lines
// the options override.
#pragma once

#include <string>
#include <vector>

#include "app/app.h"
#include "cli/cli.h"

// --smooth, --faceted, --light eye|mesh, --background COLOR, --caption, --no-caption,
// --antialias, --no-antialias.
std::vector<cli::Option> lookOptions(ViewState& view);

// A colour name (black, white, grey, ...), #rrggbb, or none (transparent black), as RGBA.
bool parseColour(const std::string& text, float rgba[4]);

// $XDG_CONFIG_HOME/meshview/settings, or ~/.config/meshview/settings; empty when neither
// variable is set.
std::string settingsPath();

// Takes every line of the settings file at path as one of lookOptions without its dashes
// ("smooth", "light eye", "background #202830"); blank lines and lines starting with '#' are
// skipped. A missing file is no fault. A line it cannot take, or a file it cannot read, makes it
// return false with error as "PATH:LINE: what was wrong".
bool applySettings(const std::string& path, ViewState& view, std::string& error);
