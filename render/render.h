// Scene rendering: OpenGL state, projection, the frame, the mesh and the caption overlay.
#pragma once

void initScene(int width, int height);
void reshapeView(int width, int height);   // GLUT reshape callback
void displayFrame();                       // GLUT display callback
void drawMesh();                           // draws the mesh, then turns it 2 degrees on

void createCaptionFont();                  // start-up: makes captionFont for the current window
void drawPanel();
void drawCaption();
