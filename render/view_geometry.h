// Where the viewer puts things, in eye units: the view volume, the mesh's place and tilt, the
// caption panel and text, and the room those leave the mesh. The renderer draws by these numbers;
// meshconvert places meshes and the bench finds the panel by them. No OpenGL here.
#pragma once

const int DEFAULT_WINDOW_WIDTH = 640;
const int DEFAULT_WINDOW_HEIGHT = 480;

// Orthographic volume: x -160..160, y -120..120 in a 4:3 window. Any other window shows more,
// widened or heightened to its shape (viewSpread), so the mesh keeps its proportions.
const double VIEW_HALF_WIDTH = 160.0;
const double VIEW_HALF_HEIGHT = 120.0;
const double ORTHO_NEAR = -100.0;
const double ORTHO_FAR = 1000.0;

// Perspective: vertical field of view in degrees in a 4:3 or wider window, and the clipping
// planes. A taller window widens the vertical field instead, as viewSpread says.
const double FIELD_OF_VIEW = 45.0;
const double PERSPECTIVE_NEAR = 0.1;
const double PERSPECTIVE_FAR = 1000.0;

// How much more than the 4:3 view a window of this shape shows across and up: a wider window
// widens it (x above 1), a taller one heightens it (y above 1), a 4:3 one shows it as it is.
// Decided in whole numbers, so that a 640 by 480 window gets exactly 1 and 1.
struct ViewSpread {
    double x = 1.0, y = 1.0;
};

inline ViewSpread viewSpread(int width, int height)
{
    ViewSpread spread;
    long across = 3L * width, up = 4L * (height > 0 ? height : 1);
    if (across > up)
        spread.x = double(across) / double(up);
    else if (up > across)
        spread.y = double(up) / double(across > 0 ? across : 1);
    return spread;
}

// The mesh is centred in x and z on its bounding box, tilted about x, turned about y and then
// shifted: it turns about the vertical line x 0, z -350 of eye space, 40 units below the eye.
const float MESH_TILT_DEGREES = -20.0f;
const float MESH_SHIFT_X = 0.0f;
const float MESH_SHIFT_Y = -40.0f;
const float MESH_SHIFT_Z = -350.0f;
// The tilt the mouse and --tilt add on top stays within this many degrees either way: tilted past
// straight up or down the head would stand on its top, and the turn covers the rest.
const float TILT_LIMIT_DEGREES = 90.0f;
// Every frame drawn turns the mesh on by this much about the vertical axis.
const float FRAME_TURN_DEGREES = 2.0f;

// The grey panel lies 2 units in from the sides and the bottom of the orthographic view, nearer
// the eye than the turning axis.
const double PANEL_INSET = 2.0;
const double PANEL_LEFT = -VIEW_HALF_WIDTH + PANEL_INSET;
const double PANEL_RIGHT = VIEW_HALF_WIDTH - PANEL_INSET;
const double PANEL_BOTTOM = -VIEW_HALF_HEIGHT + PANEL_INSET;
const double PANEL_TOP = -90.0;
const double PANEL_DEPTH = -289.0;
const float PANEL_GREY = 0.7f;

// The caption's two lines start at these raster positions, nearer still than the panel.
const int CAPTION_LEFT = -150;
const int CAPTION_LINE_1_Y = -100;
const int CAPTION_LINE_2_Y = -113;
const int CAPTION_DEPTH = -250;

// The caption's type is 22 pixels high in a window down to 95% of 640 by 480 (608 by 456), where
// both lines still fit the panel; in a smaller one it shrinks with the panel, a tenth more than
// the panel does, as small type sets wider; the text is left out when it would be under 8 pixels
// (a window under about 243 by 182). Whole pixels, rounded.
const int CAPTION_FONT_PIXELS = 22;
const int CAPTION_SMALLEST_FONT_PIXELS = 8;

inline int captionFontPixels(int width, int height)
{
    double across = double(width) / DEFAULT_WINDOW_WIDTH, up = double(height) / DEFAULT_WINDOW_HEIGHT;
    double scale = across < up ? across : up;
    int pixels = scale >= 0.95 ? CAPTION_FONT_PIXELS : int(CAPTION_FONT_PIXELS * scale * 0.9 + 0.5);
    return pixels < CAPTION_SMALLEST_FONT_PIXELS ? 0 : pixels;
}

// The room a mesh has at every angle of its turn: 2 units in from the sides and the top of the
// view, and 2 units clear of the panel. In eye y that is -88 to 118, and the distance from the
// turning axis is at most 158.
const double MESH_MARGIN = 2.0;
const double MESH_LOWEST_EYE_Y = PANEL_TOP + MESH_MARGIN;
const double MESH_HIGHEST_EYE_Y = VIEW_HALF_HEIGHT - MESH_MARGIN;
const double MESH_LARGEST_RADIUS = VIEW_HALF_WIDTH - MESH_MARGIN;
