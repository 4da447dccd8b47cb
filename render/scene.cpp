// Fixed-function OpenGL state, the projection and the frame with the mesh.
#include "render/render.h"

#include <GL/glut.h>

#include "app/app.h"
#include "mesh/mesh.h"
#include "render/view_geometry.h"

namespace {

const GLfloat whiteLight[] = {1.0f, 1.0f, 1.0f, 1.0f};
const GLfloat facetAmbient[] = {0.2f, 0.2f, 0.4f, 1.0f};
const GLfloat lightPosition[] = {0.0f, 300.0f, 300.0f, 1.0f};

// A window can be shrunk to no height at all; treat it as one pixel high rather than divide by 0.
void loadPerspective(int width, int height)
{
    double aspect = static_cast<double>(width) / (height > 0 ? height : 1);
    gluPerspective(FIELD_OF_VIEW, aspect, PERSPECTIVE_NEAR, PERSPECTIVE_FAR);
}

void sendVertex(int number)
{
    const MeshVertex& v = vertices[number];
    glVertex3f(v.x, v.y, v.z);
}

// Turns the mesh by spinAngle about the vertical line through the centre of its bounding box,
// after tilting it forward; drawMesh has already shifted it in front of the eye.
void placeMesh()
{
    glRotatef(spinAngle, 0.0f, 1.0f, 0.0f);
    glRotatef(MESH_TILT_DEGREES, 1.0f, 0.0f, 0.0f);
    glTranslatef(-vertices[0].x, 0.0f, -vertices[0].z);
}

void drawWireframe()
{
    glEnable(GL_LIGHTING);
    glLightfv(GL_LIGHT0, GL_AMBIENT, whiteLight);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, whiteLight);
    glEnable(GL_LIGHT0);
    placeMesh();
    glEnable(GL_COLOR_MATERIAL);
    glColor3f(0.75f, 0.0f, 0.0f);
    for (int i = 1; i <= triangleCount; ++i) {
        glBegin(GL_LINE_LOOP);
        sendVertex(triangles[i].a);
        sendVertex(triangles[i].b);
        sendVertex(triangles[i].c);
        glEnd();
        glDisable(GL_COLOR_MATERIAL);
    }
}

// The light is positioned after the mesh transforms, so it is fixed to the mesh and turns with it.
void drawFacets()
{
    placeMesh();
    glEnable(GL_LIGHTING);
    glLightfv(GL_LIGHT0, GL_AMBIENT, facetAmbient);
    glLightfv(GL_LIGHT0, GL_SPECULAR, whiteLight);
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    glColor3f(0.75f, 0.3f, 0.3f);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, whiteLight);
    glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, 10);
    glBegin(GL_TRIANGLES);
    for (int i = 1; i <= triangleCount; ++i) {
        sendVertex(triangles[i].c);
        sendVertex(triangles[i].b);
        sendVertex(triangles[i].a);
    }
    glEnd();
    glDisable(GL_LIGHT0);
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
}

}  // namespace

void initScene(int width, int height)
{
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (!orthoView)
        loadPerspective(width, height);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glMatrixMode(GL_MODELVIEW);
}

void reshapeView(int width, int height)
{
    windowWidth = width;
    windowHeight = height;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (orthoView)
        glOrtho(-VIEW_HALF_WIDTH, VIEW_HALF_WIDTH, -VIEW_HALF_HEIGHT, VIEW_HALF_HEIGHT, ORTHO_NEAR, ORTHO_FAR);
    else
        loadPerspective(width, height);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// The modelview matrix stays the identity outside drawMesh, so the overlay is drawn in eye space.
void displayFrame()
{
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    glPushMatrix();
    drawMesh();
    glPopMatrix();
    drawPanel();
    drawCaption();
    glutSwapBuffers();
    glFinish();
}

void drawMesh()
{
    glTranslatef(MESH_SHIFT_X, MESH_SHIFT_Y, MESH_SHIFT_Z);
    if (drawMode != DRAW_FACETED)
        drawWireframe();
    else
        drawFacets();
    turnSpinAngle(2.0f);
}
