// The options that set the view a window starts with and a picture shows: the same state the keys
// and the mouse change, so each option means what its key means.
#pragma once

#include <vector>

#include "app/app.h"
#include "cli/cli.h"

const int LARGEST_VIEW_SIDE = 8192;

// The window's size in pixels (--size WxH), DEFAULT_WINDOW_WIDTH by DEFAULT_WINDOW_HEIGHT unless set.
struct ViewSize {
    int width = DEFAULT_WINDOW_WIDTH;
    int height = DEFAULT_WINDOW_HEIGHT;
};

// --wireframe (F2), --perspective (F4), --angle DEG (Left and Right), --tilt DEG (a left drag up or
// down), --size WxH.
std::vector<cli::Option> viewOptions(ViewState& view, ViewSize& size);

// "WxH", each side 1 to LARGEST_VIEW_SIDE.
bool parseViewSize(const std::string& text, ViewSize& size);
