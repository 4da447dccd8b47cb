// Fixed-function OpenGL state, the projection and the frame with the mesh.
#include "render/render.h"

#include <GL/glut.h>

#include <cmath>

#include "app/app.h"
#include "mesh/mesh.h"

namespace {

const GLfloat whiteLight[] = {1.0f, 1.0f, 1.0f, 1.0f};
const GLfloat facetAmbient[] = {0.2f, 0.2f, 0.4f, 1.0f};
const GLfloat lightPosition[] = {0.0f, 300.0f, 300.0f, 1.0f};

const GLdouble FIELD_OF_VIEW = 45.0;
const GLdouble NEAR_PLANE = 0.1;
const GLdouble FAR_PLANE = 1000.0;

// A window can be shrunk to no height at all; treat it as one pixel high rather than divide by 0.
void loadPerspective(int width, int height)
{
    double aspect = static_cast<double>(width) / (height > 0 ? height : 1);
    gluPerspective(FIELD_OF_VIEW, aspect, NEAR_PLANE, FAR_PLANE);
}

void sendVertex(int number)
{
    const MeshVertex& v = vertices[number];
    glVertex3f(v.x, v.y, v.z);
}

// Stands the mesh 350 units in front of the eye and 40 down, tilted forward, turned by spinAngle
// about the vertical line through the centre of its bounding box.
void placeMesh()
{
    glRotatef(spinAngle, 0.0f, 1.0f, 0.0f);
    glRotatef(-20.0f, 1.0f, 0.0f, 0.0f);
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
        const MeshTriangle& t = triangles[i];
        // The original viewer set no normal, so OpenGL's one current normal lit every triangle
        // alike and the facets did not show: each triangle gets the normal of its face instead.
        MeshVertex normal = faceNormal(vertices[t.c], vertices[t.b], vertices[t.a]);
        glNormal3f(normal.x, normal.y, normal.z);
        sendVertex(t.c);
        sendVertex(t.b);
        sendVertex(t.a);
    }
    glEnd();
    // The wireframe and the overlay are lit with the normal OpenGL starts with.
    glNormal3f(0.0f, 0.0f, 1.0f);
    glDisable(GL_LIGHT0);
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
}

}  // namespace

// In double, where the cross product of the largest float coordinates cannot overflow.
MeshVertex faceNormal(const MeshVertex& first, const MeshVertex& second, const MeshVertex& third)
{
    double ux = double(second.x) - first.x, uy = double(second.y) - first.y, uz = double(second.z) - first.z;
    double vx = double(third.x) - first.x, vy = double(third.y) - first.y, vz = double(third.z) - first.z;
    double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (!(length > 0.0))
        return {0.0f, 0.0f, 1.0f};
    return {float(nx / length), float(ny / length), float(nz / length)};
}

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
        glOrtho(-160.0, 160.0, -120.0, 120.0, -100.0, 1000.0);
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
    glTranslatef(0.0f, -40.0f, -350.0f);
    if (drawMode != DRAW_FACETED)
        drawWireframe();
    else
        drawFacets();
    turnSpinAngle(2.0f);
}
