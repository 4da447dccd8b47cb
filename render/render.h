// Scene rendering: OpenGL state, projection, the frame, the mesh and the caption overlay. It draws
// what it is handed and keeps no state of the program's own; the caller owns the mesh, the view
// state and the font, and does the buffer swap.
#pragma once

#include "mesh/mesh.h"
#include "picture/picture.h"

struct BitmapFont;

// What the mouse adds to the fixed view: a tilt in degrees about the screen's horizontal axis
// through the turning axis, on top of the mesh's own; an enlargement about the middle of the view
// (the same in both projections, as it scales eye x and y alone); and a shift across the view in
// eye units. The default adds nothing.
struct ViewMotion {
    float tilt = 0.0f;
    float zoom = 1.0f;
    float panX = 0.0f;
    float panY = 0.0f;
};

// How drawMesh shows the mesh: lit facets, or red line loops round each triangle.
enum class DrawMode { Faceted, Wireframe };
const DrawMode DRAW_FACETED = DrawMode::Faceted;
const DrawMode DRAW_WIREFRAME = DrawMode::Wireframe;

// One-time state set-up for a window of the given size; orthoView selects the orthographic
// projection, which the first reshape loads.
void initScene(int width, int height, bool orthoView);
// What a reshape needs: the viewport, and the projection that orthoView selects.
void loadProjection(int width, int height, bool orthoView);

// A whole frame short of the swap: beginFrame, the mesh turned by spinAngle inside a push and pop
// of the modelview matrix, then the panel and the caption. A null font leaves the caption out.
void drawFrame(const Mesh& mesh, DrawMode drawMode, float spinAngle, BitmapFont* font,
               const ViewMotion& motion = ViewMotion());
// Clears the buffers and sets the lighting model every frame starts with.
void beginFrame();
void drawMesh(const Mesh& mesh, DrawMode drawMode, float spinAngle, const ViewMotion& motion = ViewMotion());
struct FaceNormal {
    float x, y, z;
};

// The unit normal of the triangle drawn in this order (counter-clockwise seen from the side it
// points to); (0, 0, 1) for a triangle with no area. Faceted mode gives each triangle its own.
FaceNormal faceNormal(const MeshVertex& first, const MeshVertex& second, const MeshVertex& third);
// The transforms, light and material drawMesh sets for drawMode, for the caller to send the
// triangles (and in faceted mode their normals) itself; endMeshState then leaves the state as
// drawMesh does, the current normal included.
void beginMeshState(const Mesh& mesh, DrawMode drawMode, float spinAngle,
                    const ViewMotion& motion = ViewMotion());
void endMeshState(DrawMode drawMode, const ViewMotion& motion = ViewMotion());
// Leaves the light and material as a faceted frame at spinAngle leaves them, drawing nothing: what
// a wireframe frame after it starts from.
void leaveFacetedState(const Mesh& mesh, float spinAngle, const ViewMotion& motion = ViewMotion());

// The caption's font for the window whose context is current; null when it cannot be made.
BitmapFont* createCaptionFont();
void drawPanel();
void drawCaption(BitmapFont* font);

// One line of the help overlay: the keys or mouse action, and what it does.
struct HelpEntry {
    const char* keys;
    const char* action;
};
// The help overlay: the entries in the caption's font on a dark box over the upper part of the
// window, clear of the caption panel. Drawn in window pixels, so it shows in both projections.
void drawHelp(BitmapFont* font, const HelpEntry* entries, int count);

// The frame just drawn, width by height pixels from the lower left corner of the buffer being
// drawn, as RGB rows top to bottom. Read it before the swap.
Image readFrame(int width, int height);
