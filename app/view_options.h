// The options that set the view a window starts with and a picture shows: the same state the keys
// and the mouse change, so each option means what its key means.
#pragma once

#include <vector>

#include "app/app.h"
#include "cli/cli.h"

const int LARGEST_VIEW_SIDE = 8192;

// The window's size in pixels (--size WxH), DEFAULT_WINDOW_WIDTH by DEFAULT_WINDOW_HEIGHT unless set,
// and its place on the screen (-geometry +X+Y), the top left corner unless set.
struct ViewSize {
    int width = DEFAULT_WINDOW_WIDTH;
    int height = DEFAULT_WINDOW_HEIGHT;
    int x = 0, y = 0;
};

// --wireframe (F2), --perspective (F4), --angle DEG (Left and Right), --tilt DEG (a left drag up or
// down), --size WxH.
std::vector<cli::Option> viewOptions(ViewState& view, ViewSize& size);

// "WxH", each side 1 to LARGEST_VIEW_SIDE.
bool parseViewSize(const std::string& text, ViewSize& size);

// X's geometry as GLUT's -geometry takes it, "WxH", "+X+Y" or "WxH+X+Y", the offsets from the
// screen's top left corner, 0 to LARGEST_VIEW_SIDE; an offset from the right or bottom (-X) is not
// taken.
bool parseGeometry(const std::string& text, ViewSize& size);
extern const std::string GEOMETRY_EXPECTED;
