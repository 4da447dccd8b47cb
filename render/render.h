// Scene rendering: OpenGL state, projection, the frame, the mesh and the caption overlay.
#pragma once

struct MeshVertex;

void initScene(int width, int height);
void reshapeView(int width, int height);   // GLUT reshape callback
void displayFrame();                       // GLUT display callback
void drawMesh();                           // draws the mesh, then turns it 2 degrees on
// The unit normal of the triangle drawn in this order (counter-clockwise seen from the side it
// points to); (0, 0, 1) for a triangle with no area.
MeshVertex faceNormal(const MeshVertex& first, const MeshVertex& second, const MeshVertex& third);

void createCaptionFont();                  // start-up: makes captionFont for the current window
void drawPanel();
void drawCaption();
