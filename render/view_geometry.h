// Where the viewer puts things, in eye units: the view volume, the mesh's place and tilt, the
// caption panel and text, and the room those leave the mesh. The renderer draws by these numbers;
// meshconvert places meshes and the bench finds the panel by them. No OpenGL here.
#pragma once

const int DEFAULT_WINDOW_WIDTH = 640;
const int DEFAULT_WINDOW_HEIGHT = 480;

// Orthographic volume: x -160..160, y -120..120, whatever the window's size in pixels.
const double VIEW_HALF_WIDTH = 160.0;
const double VIEW_HALF_HEIGHT = 120.0;
const double ORTHO_NEAR = -100.0;
const double ORTHO_FAR = 1000.0;

// Perspective: vertical field of view in degrees, and the clipping planes.
const double FIELD_OF_VIEW = 45.0;
const double PERSPECTIVE_NEAR = 0.1;
const double PERSPECTIVE_FAR = 1000.0;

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

// The room a mesh has at every angle of its turn: 2 units in from the sides and the top of the
// view, and 2 units clear of the panel. In eye y that is -88 to 118, and the distance from the
// turning axis is at most 158.
const double MESH_MARGIN = 2.0;
const double MESH_LOWEST_EYE_Y = PANEL_TOP + MESH_MARGIN;
const double MESH_HIGHEST_EYE_Y = VIEW_HALF_HEIGHT - MESH_MARGIN;
const double MESH_LARGEST_RADIUS = VIEW_HALF_WIDTH - MESH_MARGIN;
